/*
 * Writes a byte stream to disk, each sample at the offset given by its start time, so earlier
 * parts of the file can be overwritten later. Name and mode are set beforehand; Pause opens the
 * file when leaving Stopped, the input pin then calls Write for samples and StreamEnded at the
 * end, and Stop closes the file. Control calls take m_Lock, while m_FileLock keeps the handle
 * stable between Write on the streaming thread and opening or closing.
 */
#include "CFileWriter.h"
#include "CFileWriterInput.h"
#include "common/HResult.h"

#include <new>

CUnknown* CFileWriter::Create(IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* writer = new (std::nothrow) CFileWriter(hr);
    // When the allocation fails no constructor runs, so the error has to be set here.
    if (!writer) *hr = E_OUTOFMEMORY;
    return writer;
}

CFileWriter::CFileWriter(HRESULT* phr) : CBaseFilter("File writer", nullptr, CLSID_FileWriter)
{
    m_pInput.reset(new (std::nothrow) CFileWriterInput(this, phr));
    if (!m_pInput && phr) *phr = E_OUTOFMEMORY;
}

CFileWriter::~CFileWriter() = default;

STDMETHODIMP CFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IFileSinkFilter) return GetInterface(static_cast<IFileSinkFilter*>(this), ppv);
    if (riid == IID_IFileSinkFilter2) return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
    if (riid == IID_IAMFilterMiscFlags) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CFileWriter::GetPin(int index)
{
    return index == 0 ? m_pInput.get() : nullptr;
}

HRESULT CFileWriter::OpenFile()
{
    // Without a name nothing can be opened, and Pause fails with this error.
    if (m_FileName.empty()) return E_FAIL;
    // Mode 0 leaves an existing file alone: it is opened as it is and keeps
    // whatever lies past the last byte written.
    const DWORD disposition = (m_Mode & AM_FILE_OVERWRITE) ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE h = CreateFileW(m_FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // The old handle and failure flag stay untouched when opening fails.
    if (h == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
    AutoLock lock(m_FileLock);
    m_hFile.Reset(h);
    // Each opened file may report one write failure of its own.
    m_bFailed = false;
    return S_OK;
}

void CFileWriter::CloseFile()
{
    AutoLock lock(m_FileLock);
    m_hFile.Reset();
}

STDMETHODIMP CFileWriter::Pause()
{
    AutoLock lock(m_Lock);
    // Only the step out of Stopped opens the file. A pause from Running must not, as CREATE_ALWAYS
    // would empty what has been written; an unconnected writer needs no file.
    if (m_State == State_Stopped && m_pInput->IsConnected()) RETURN_IF_FAILED(OpenFile());
    return CBaseFilter::Pause();
}

STDMETHODIMP CFileWriter::Stop()
{
    AutoLock lock(m_Lock);
    HRESULT hr = CBaseFilter::Stop();
    // The handle is closed under m_FileLock, so a write in progress finishes first and a later one
    // finds no handle and gets VFW_E_WRONG_STATE.
    CloseFile();
    return hr;
}

HRESULT CFileWriter::Write(IMediaSample* sample)
{
    BYTE* data = nullptr;
    RETURN_IF_FAILED(sample->GetPointer(&data));
    const long length = sample->GetActualDataLength();
    REFERENCE_TIME start = 0, stop = 0;
    // The start time is the file position, so a sample without time stamps can't be placed and is
    // refused.
    RETURN_IF_FAILED(sample->GetTime(&start, &stop));
    if (length < 0 || start < 0) return E_INVALIDARG;

    AutoLock lock(m_FileLock);
    if (!m_hFile) return VFW_E_WRONG_STATE;
    LARGE_INTEGER at;
    at.QuadPart = start;
    DWORD written = 0;
    HRESULT hr = S_OK;
    // A sample with start 4096 and length 100 fills bytes 4096 to 4195. The position is set for
    // every write because samples may jump back to patch headers.
    if (!SetFilePointerEx(m_hFile.Get(), at, nullptr, FILE_BEGIN) ||
        !WriteFile(m_hFile.Get(), data, static_cast<DWORD>(length), &written, nullptr))
        hr = HRESULT_FROM_WIN32(GetLastError());
    else if (written != static_cast<DWORD>(length))
        hr = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    if (SUCCEEDED(hr)) return S_OK;
    // Later failures still return their error, but the graph hears only of the first one.
    if (!m_bFailed) {
        m_bFailed = true;
        (void)NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    return hr;
}

void CFileWriter::StreamEnded()
{
    (void)NotifyEvent(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
}

STDMETHODIMP CFileWriter::SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*)
{
    // The media type is ignored. A new name takes effect at the next pause out of Stopped; a file
    // already open is not switched.
    RETURN_HR_IF(E_POINTER, !name);
    AutoLock lock(m_Lock);
    m_FileName = name;
    return S_OK;
}

STDMETHODIMP CFileWriter::GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* mt)
{
    RETURN_HR_IF(E_POINTER, !name);
    AutoLock lock(m_Lock);
    *name = nullptr;
    // The optional media type is filled in before the name is checked, so it is valid even when no
    // name is set and the call fails.
    if (mt) {
        ZeroMemory(mt, sizeof(*mt));
        mt->majortype = MEDIATYPE_Stream;
    }
    if (m_FileName.empty()) return E_FAIL;
    // The terminating null is included. The caller owns the copy and frees it with CoTaskMemFree.
    const size_t bytes = (m_FileName.size() + 1) * sizeof(WCHAR);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    RETURN_IF_NULL_ALLOC(*name);
    CopyMemory(*name, m_FileName.c_str(), bytes);
    return S_OK;
}

STDMETHODIMP CFileWriter::SetMode(DWORD flags)
{
    // Any flag other than AM_FILE_OVERWRITE is refused, and the old mode stays.
    RETURN_HR_IF(E_INVALIDARG, flags & ~DWORD(AM_FILE_OVERWRITE));
    AutoLock lock(m_Lock);
    m_Mode = flags;
    return S_OK;
}

STDMETHODIMP CFileWriter::GetMode(DWORD* flags)
{
    RETURN_HR_IF(E_POINTER, !flags);
    AutoLock lock(m_Lock);
    *flags = m_Mode;
    return S_OK;
}

STDMETHODIMP_(ULONG) CFileWriter::GetMiscFlags()
{
    return AM_FILTER_MISC_FLAGS_IS_RENDERER;
}
