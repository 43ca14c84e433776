/*
 * Compresses through an installed Video for Windows codec and opens that codec's dialogs, state
 * and messages to applications. One codec handle, opened in the constructor and closed in the
 * destructor, serves all of this. StartStreaming copies the connected formats and begins the run,
 * Compress uses those copies for its pictures, and StopStreaming ends the run. Format negotiation
 * is left to the base class.
 */
#include "CVfwMjpegFilter.h"
#include "CompressorIds.h"
#include "common/HResult.h"

#include <cstdlib>
#include <new>

CUnknown* CVfwMjpegFilter::Create(IUnknown* outer, HRESULT* hr)
{
    // A filter can be returned with a failure in hr, when the codec did not open, so the caller
    // has to look at both.
    auto* filter = new (std::nothrow) CVfwMjpegFilter(outer, hr);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

CVfwMjpegFilter::CVfwMjpegFilter(IUnknown* outer, HRESULT* hr)
    : CMjpegTransform("Stand-in Motion JPEG (VfW dialogs)", outer, standins::VfwMjpegFilterClsid)
{
    m_hCodec = ICOpen(ICTYPE_VIDEO, standins::FourccMjpg, ICMODE_COMPRESS);
    // Without the installed codec there is nothing to wrap: creation fails.
    if (!m_hCodec && hr) *hr = REGDB_E_CLASSNOTREG;
}

CVfwMjpegFilter::~CVfwMjpegFilter()
{
    if (m_hCodec) ICClose(m_hCodec);
}

STDMETHODIMP CVfwMjpegFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMVfwCompressDialogs)
        return GetInterface(static_cast<IAMVfwCompressDialogs*>(this), ppv);
    return CMjpegTransform::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CVfwMjpegFilter::ShowDialog(int dialog, HWND parent)
{
    RETURN_HR_IF(E_UNEXPECTED, !m_hCodec);
    // The codec is in use while streaming.
    RETURN_HR_IF(VFW_E_NOT_STOPPED, dialog != VfwCompressDialog_QueryConfig &&
                                        dialog != VfwCompressDialog_QueryAbout && State() != State_Stopped);
    switch (dialog) {
    case VfwCompressDialog_QueryConfig:
        // The two queries open no window and answer yes or no as S_OK or S_FALSE, which is why
        // they are allowed while streaming.
        return ICQueryConfigure(m_hCodec) ? S_OK : S_FALSE;
    case VfwCompressDialog_Config:
        return ICConfigure(m_hCodec, parent) == ICERR_OK ? S_OK : E_FAIL;
    case VfwCompressDialog_QueryAbout:
        return ICQueryAbout(m_hCodec) ? S_OK : S_FALSE;
    case VfwCompressDialog_About:
        return ICAbout(m_hCodec, parent) == ICERR_OK ? S_OK : E_FAIL;
    }
    // Reached by an unknown dialog number only while stopped; otherwise the state check above has
    // already refused it.
    return E_INVALIDARG;
}

STDMETHODIMP CVfwMjpegFilter::GetState(LPVOID state, int* size)
{
    RETURN_HR_IF(E_UNEXPECTED, !m_hCodec);
    RETURN_HR_IF(E_POINTER, !size);
    const LRESULT needed = ICGetStateSize(m_hCodec);
    // Callers ask twice: with a null state for the size, then with a buffer of at least that size.
    if (!state) {
        *size = static_cast<int>(needed);
        return S_OK;
    }
    RETURN_HR_IF(E_INVALIDARG, *size < needed);
    ICGetState(m_hCodec, state, static_cast<DWORD>(*size));
    *size = static_cast<int>(needed);
    return S_OK;
}

STDMETHODIMP CVfwMjpegFilter::SetState(LPVOID state, int size)
{
    RETURN_HR_IF(E_UNEXPECTED, !m_hCodec);
    RETURN_HR_IF(E_POINTER, !state);
    // ICSetState returns the number of bytes the codec took, so any other count than size is a
    // failure.
    return ICSetState(m_hCodec, state, static_cast<DWORD>(size)) == size ? S_OK : E_FAIL;
}

STDMETHODIMP CVfwMjpegFilter::SendDriverMessage(int msg, long p1, long p2)
{
    RETURN_HR_IF(E_UNEXPECTED, !m_hCodec);
    // The reply is the codec's own, and its meaning depends on the message.
    return static_cast<HRESULT>(ICSendMessage(m_hCodec, static_cast<UINT>(msg), p1, p2));
}

HRESULT CVfwMjpegFilter::StartStreaming()
{
    RETURN_HR_IF(E_UNEXPECTED, !m_hCodec);
    const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo();
    const VIDEOINFOHEADER* vout = OutputPin()->CurrentMediaType().VideoInfo();
    RETURN_HR_IF(E_UNEXPECTED, !vin || !vout);
    // Kept as members because the codec takes non-const headers and Compress needs the same ones
    // for the whole run.
    m_InFormat = vin->bmiHeader;
    m_OutFormat = vout->bmiHeader;
    // Frame numbers start again at 0 with each run.
    m_Frame = 0;
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 ICCompressBegin(m_hCodec, reinterpret_cast<BITMAPINFO*>(&m_InFormat),
                                 reinterpret_cast<BITMAPINFO*>(&m_OutFormat)) != ICERR_OK);
    return S_OK;
}

HRESULT CVfwMjpegFilter::StopStreaming()
{
    if (m_hCodec) ICCompressEnd(m_hCodec);
    return S_OK;
}

size_t CVfwMjpegFilter::Compress(const uint8_t* picture, size_t, const BITMAPINFOHEADER&, uint8_t* out,
                                 size_t capacity)
{
    // A fresh copy for each picture: the codec writes the compressed size into biSizeImage, and
    // m_OutFormat must stay as it was at ICCompressBegin.
    BITMAPINFOHEADER outHeader = m_OutFormat;
    outHeader.biSizeImage = static_cast<DWORD>(capacity);
    DWORD flags = 0;
    DWORD ckid = 0;
    // Asked for as a key frame, so no previous format or picture is passed. The frame number moves
    // on even when the call fails.
    const DWORD result =
        ICCompress(m_hCodec, ICCOMPRESS_KEYFRAME, &outHeader, out, &m_InFormat, const_cast<uint8_t*>(picture),
                   &ckid, &flags, m_Frame++, 0, 0, nullptr, nullptr);
    // 0 tells Transform to drop the picture.
    return result == ICERR_OK ? outHeader.biSizeImage : 0;
}

size_t CVfwMjpegFilter::MaxCompressedSize(const BITMAPINFOHEADER& in)
{
    // The codec call takes a non-const header, so it gets a copy.
    BITMAPINFOHEADER header = in;
    return m_hCodec ? static_cast<size_t>(ICCompressGetSize(m_hCodec, &header, nullptr)) : 0;
}
