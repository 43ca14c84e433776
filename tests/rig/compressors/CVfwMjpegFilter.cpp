#include "CVfwMjpegFilter.h"
#include "CompressorIds.h"
#include "common/HResult.h"

#include <cstdlib>
#include <new>

CUnknown* CVfwMjpegFilter::Create(IUnknown* outer, HRESULT* hr)
{
    auto* filter = new (std::nothrow) CVfwMjpegFilter(outer, hr);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

CVfwMjpegFilter::CVfwMjpegFilter(IUnknown* outer, HRESULT* hr)
    : CMjpegTransform("Stand-in Motion JPEG (VfW dialogs)", outer, standins::VfwMjpegFilterClsid)
{
    codec_ = ICOpen(ICTYPE_VIDEO, standins::FourccMjpg, ICMODE_COMPRESS);
    // Without the installed codec there is nothing to wrap: creation fails.
    if (!codec_ && hr) *hr = REGDB_E_CLASSNOTREG;
}

CVfwMjpegFilter::~CVfwMjpegFilter()
{
    if (codec_) ICClose(codec_);
}

STDMETHODIMP CVfwMjpegFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMVfwCompressDialogs)
        return GetInterface(static_cast<IAMVfwCompressDialogs*>(this), ppv);
    return CMjpegTransform::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CVfwMjpegFilter::ShowDialog(int dialog, HWND parent)
{
    RETURN_HR_IF(E_UNEXPECTED, !codec_);
    // The codec is in use while streaming.
    RETURN_HR_IF(VFW_E_NOT_STOPPED, dialog != VfwCompressDialog_QueryConfig &&
                                        dialog != VfwCompressDialog_QueryAbout && State() != State_Stopped);
    switch (dialog) {
    case VfwCompressDialog_QueryConfig:
        return ICQueryConfigure(codec_) ? S_OK : S_FALSE;
    case VfwCompressDialog_Config:
        return ICConfigure(codec_, parent) == ICERR_OK ? S_OK : E_FAIL;
    case VfwCompressDialog_QueryAbout:
        return ICQueryAbout(codec_) ? S_OK : S_FALSE;
    case VfwCompressDialog_About:
        return ICAbout(codec_, parent) == ICERR_OK ? S_OK : E_FAIL;
    }
    return E_INVALIDARG;
}

STDMETHODIMP CVfwMjpegFilter::GetState(LPVOID state, int* size)
{
    RETURN_HR_IF(E_UNEXPECTED, !codec_);
    RETURN_HR_IF(E_POINTER, !size);
    const LRESULT needed = ICGetStateSize(codec_);
    if (!state) {
        *size = static_cast<int>(needed);
        return S_OK;
    }
    RETURN_HR_IF(E_INVALIDARG, *size < needed);
    ICGetState(codec_, state, static_cast<DWORD>(*size));
    *size = static_cast<int>(needed);
    return S_OK;
}

STDMETHODIMP CVfwMjpegFilter::SetState(LPVOID state, int size)
{
    RETURN_HR_IF(E_UNEXPECTED, !codec_);
    RETURN_HR_IF(E_POINTER, !state);
    return ICSetState(codec_, state, static_cast<DWORD>(size)) == size ? S_OK : E_FAIL;
}

STDMETHODIMP CVfwMjpegFilter::SendDriverMessage(int msg, long p1, long p2)
{
    RETURN_HR_IF(E_UNEXPECTED, !codec_);
    return static_cast<HRESULT>(ICSendMessage(codec_, static_cast<UINT>(msg), p1, p2));
}

HRESULT CVfwMjpegFilter::StartStreaming()
{
    RETURN_HR_IF(E_UNEXPECTED, !codec_);
    const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo();
    const VIDEOINFOHEADER* vout = OutputPin()->CurrentMediaType().VideoInfo();
    RETURN_HR_IF(E_UNEXPECTED, !vin || !vout);
    inFormat_ = vin->bmiHeader;
    outFormat_ = vout->bmiHeader;
    frame_ = 0;
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 ICCompressBegin(codec_, reinterpret_cast<BITMAPINFO*>(&inFormat_),
                                 reinterpret_cast<BITMAPINFO*>(&outFormat_)) != ICERR_OK);
    return S_OK;
}

HRESULT CVfwMjpegFilter::StopStreaming()
{
    if (codec_) ICCompressEnd(codec_);
    return S_OK;
}

size_t CVfwMjpegFilter::Compress(const uint8_t* picture, size_t, const BITMAPINFOHEADER&, uint8_t* out,
                                 size_t capacity)
{
    BITMAPINFOHEADER outHeader = outFormat_;
    outHeader.biSizeImage = static_cast<DWORD>(capacity);
    DWORD flags = 0;
    DWORD ckid = 0;
    const DWORD result =
        ICCompress(codec_, ICCOMPRESS_KEYFRAME, &outHeader, out, &inFormat_, const_cast<uint8_t*>(picture),
                   &ckid, &flags, frame_++, 0, 0, nullptr, nullptr);
    return result == ICERR_OK ? outHeader.biSizeImage : 0;
}

size_t CVfwMjpegFilter::MaxCompressedSize(const BITMAPINFOHEADER& in)
{
    BITMAPINFOHEADER header = in;
    return codec_ ? static_cast<size_t>(ICCompressGetSize(codec_, &header, nullptr)) : 0;
}
