/*
 * Negotiates formats and buffers for a compressor that turns one picture into one frame, and
 * leaves the compression and the size bound to the derived class. The output type is built from
 * the connected input type, so the input pin has to be connected first. Buffers are then sized for
 * the largest frame, and Transform hands the pictures to Compress one by one. A picture that
 * cannot be compressed is dropped without stopping the stream.
 */
#include "CMjpegTransform.h"
#include "CompressorIds.h"
#include "common/HResult.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Null unless the format block holds a whole VIDEOINFOHEADER, so callers may read bmiHeader
// without a size check of their own.
const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

size_t UyvyStride(const BITMAPINFOHEADER& bih)
{
    return static_cast<size_t>(video::PackedRowBytes(bih.biWidth));
}

}  // namespace

CMjpegTransform::CMjpegTransform(const char* name, IUnknown* outer, REFCLSID clsid)
    : CTransformFilter(name, outer, clsid)
{}

HRESULT CMjpegTransform::CheckInputType(const CMediaType* in)
{
    RETURN_HR_IF(E_POINTER, !in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, in->majortype != MEDIATYPE_Video);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 in->subtype != MEDIASUBTYPE_UYVY && in->subtype != video::SubtypeHdyc);
    const VIDEOINFOHEADER* vih = VideoInfoOf(*in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vih);
    const BITMAPINFOHEADER& bih = vih->bmiHeader;
    // UYVY keeps two pixels in four bytes, so an odd width would end in half a pair. The upper
    // limits keep sizes within a long: 8192 × 8192 at 3 bytes a pixel is 201326592.
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, bih.biWidth < 2 || (bih.biWidth & 1) || bih.biWidth > 8192);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, bih.biHeight == 0 || std::labs(bih.biHeight) > 8192);
    return S_OK;
}

HRESULT CMjpegTransform::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    // Virtual, so a derived filter's narrower input check counts here too. It also proves the
    // input's format block, which is why vin is not tested below.
    RETURN_IF_FAILED(CheckInputType(in));
    RETURN_HR_IF(E_POINTER, !out);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 out->majortype != MEDIATYPE_Video || out->subtype != standins::SubtypeMjpg);
    const VIDEOINFOHEADER* vin = VideoInfoOf(*in);
    const VIDEOINFOHEADER* vout = VideoInfoOf(*out);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vout);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, vout->bmiHeader.biCompression != standins::FourccMjpg);
    // Heights are compared without their sign because GetMediaType offers a positive one: input
    // -480 goes with output 480.
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 vout->bmiHeader.biWidth != vin->bmiHeader.biWidth ||
                     std::labs(vout->bmiHeader.biHeight) != std::labs(vin->bmiHeader.biHeight));
    return S_OK;
}

HRESULT CMjpegTransform::GetMediaType(int position, CMediaType* out)
{
    RETURN_HR_IF(E_POINTER, !out);
    RETURN_HR_IF(E_INVALIDARG, position < 0);
    RETURN_HR_IF(VFW_S_NO_MORE_ITEMS, position > 0 || !InputPin()->IsConnected());
    // Starts as a copy, so the frame rate and the width carry over; only what differs for the
    // compressed stream is changed below.
    RETURN_IF_FAILED(out->Set(InputPin()->CurrentMediaType()));
    VIDEOINFOHEADER* vih = out->VideoInfo();
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vih);
    BITMAPINFOHEADER& bih = vih->bmiHeader;
    bih.biHeight = std::labs(bih.biHeight);
    bih.biCompression = standins::FourccMjpg;
    bih.biBitCount = 24;
    bih.biSizeImage = static_cast<DWORD>(MaxCompressedSize(bih));
    out->SetSubtype(&standins::SubtypeMjpg);
    // Frames differ in length, and each stands alone without its neighbours.
    out->SetVariableSize();
    out->SetTemporalCompression(FALSE);
    return S_OK;
}

HRESULT CMjpegTransform::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    RETURN_HR_IF(E_POINTER, !allocator || !props);
    const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo();
    RETURN_HR_IF(E_UNEXPECTED, !vin);
    const long need = static_cast<long>(MaxCompressedSize(vin->bmiHeader));
    // A few buffers so the multiplexer may hold some while the next is filled.
    props->cBuffers = std::max<long>(props->cBuffers, 4);
    // Taking the larger value keeps a bigger request that is already in props.
    props->cbBuffer = std::max<long>(props->cbBuffer, need);
    props->cbAlign = std::max<long>(props->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    // An allocator may succeed and still grant less than was asked, so what it really gave is
    // checked.
    RETURN_HR_IF(E_FAIL, actual.cbBuffer < need || actual.cBuffers < 1);
    return S_OK;
}

HRESULT CMjpegTransform::Transform(IMediaSample* in, IMediaSample* out)
{
    // Stopped formats only change with a reconnection, so the pin's type holds.
    const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo();
    RETURN_HR_IF(E_UNEXPECTED, !vin);
    const BITMAPINFOHEADER& bih = vin->bmiHeader;
    const size_t stride = UyvyStride(bih);
    const size_t rows = static_cast<size_t>(std::labs(bih.biHeight));
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    RETURN_IF_FAILED(in->GetPointer(&src));
    RETURN_IF_FAILED(out->GetPointer(&dst));
    // A short sample is not a picture: drop it rather than read past its end.
    if (static_cast<size_t>(in->GetActualDataLength()) < stride * rows) return S_FALSE;
    const size_t size = Compress(src, stride, bih, dst, static_cast<size_t>(out->GetSize()));
    // S_FALSE makes the base class skip this sample and go on, where an error code would go back
    // to the sender.
    if (size == 0) return S_FALSE;
    RETURN_IF_FAILED(out->SetActualDataLength(static_cast<long>(size)));
    Ignore(out->SetSyncPoint(TRUE));
    return S_OK;
}
