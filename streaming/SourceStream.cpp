#include "SourceStream.h"
#include "../common/ComPtr.h"
#include "../common/HResult.h"

CSourceStream::CSourceStream(const char* objectName, HRESULT* phr, CSource* filter, LPCWSTR name)
    : CBaseOutputPin(objectName, filter, phr, name),
      m_pSource(filter),
      m_hStopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    HRESULT hr = m_hStopEvent ? m_pSource->AddPin(this) : HRESULT_FROM_WIN32(GetLastError());
    if (FAILED(hr) && phr && SUCCEEDED(*phr)) *phr = hr;
}

CSourceStream::~CSourceStream()
{
    // The filter is destroyed stopped, so no thread runs; a stray one is ended here.
    Ignore(StopThread());
    Ignore(m_pSource->RemovePin(this));
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* mt)
{
    for (int i = 0;; ++i) {
        CMediaType offered;
        if (GetMediaType(i, &offered) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
        if (offered == *mt) return S_OK;
    }
}

bool CSourceStream::WaitForStop(DWORD ms)
{
    return WaitForSingleObject(m_hStopEvent.Get(), ms) == WAIT_OBJECT_0;
}

HRESULT CSourceStream::Active()
{
    RETURN_IF_FAILED(CBaseOutputPin::Active());
    if (m_hThread) return S_OK;
    ResetEvent(m_hStopEvent.Get());
    m_hThread.Reset(CreateThread(nullptr, 0, &CSourceStream::ThreadProc, this, 0, nullptr));
    if (!m_hThread) {
        HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        Ignore(CBaseOutputPin::Inactive());
        return hr;
    }
    return S_OK;
}

HRESULT CSourceStream::Inactive()
{
    // Order matters: ask the thread to end, decommit so a wait for a buffer returns,
    // then wait for the thread (it takes no lock of the filter).
    SetEvent(m_hStopEvent.Get());
    HRESULT hr = m_pAllocator ? CBaseOutputPin::Inactive() : S_OK;
    HRESULT hr2 = StopThread();
    return FAILED(hr) ? hr : hr2;
}

HRESULT CSourceStream::StopThread()
{
    if (!m_hThread) return S_OK;
    SetEvent(m_hStopEvent.Get());
    if (m_pAllocator) Ignore(m_pAllocator->Decommit());
    WaitForSingleObject(m_hThread.Get(), INFINITE);
    m_hThread.Reset();
    return S_OK;
}

DWORD WINAPI CSourceStream::ThreadProc(void* self)
{
    HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    static_cast<CSourceStream*>(self)->StreamLoop();
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

void CSourceStream::IdleUntilStop()
{
    WaitForStop(INFINITE);
}

void CSourceStream::StreamLoop()
{
    HRESULT hr = OnThreadStart();
    if (FAILED(hr)) {
        Ignore(m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0));
        Ignore(DeliverEndOfStream());
        IdleUntilStop();
        Ignore(OnThreadStop());
        return;
    }
    while (!StopRequested()) {
        ComPtr<IMediaSample> sample;
        hr = GetDeliveryBuffer(sample.Put());
        if (FAILED(hr)) {
            // Decommitted: Stop is under way (or the allocator broke; nothing to do
            // until Stop either way).
            IdleUntilStop();
            break;
        }
        hr = FillBuffer(sample.Get());
        if (StopRequested()) break;
        if (hr == S_OK) {
            hr = Deliver(sample.Get());
            sample = nullptr;
            // Downstream refuses (stopping, flushing, error): it has said so, wait.
            if (hr != S_OK) {
                IdleUntilStop();
                break;
            }
            continue;
        }
        // The buffer goes back before the thread idles, as after a delivery.
        sample = nullptr;
        if (FAILED(hr)) Ignore(m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0));
        Ignore(DeliverEndOfStream());
        IdleUntilStop();
        break;
    }
    Ignore(OnThreadStop());
}
