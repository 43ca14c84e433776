/*
 * Passes UYVY pictures on byte for byte under another subtype, so only the media type changes
 * between input and output. The output type is a copy of the connected input type with a new
 * format code. The allocator's buffers and the copy in Transform are both sized by PictureBytes
 * from that same input type, so the two must stay in step.
 */
#include "CRepackFilter.h"
#include "CompressorIds.h"
#include "common/HResult.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

// The sign of the height does not matter for the size: 480 and -480 give the same number of bytes.
long PictureBytes(const BITMAPINFOHEADER& bih)
{
    return video::PackedRowBytes(bih.biWidth) * std::labs(bih.biHeight);
}

}  // namespace

CUnknown* CRepackFilter::Create(IUnknown* outer, HRESULT* hr)
{
    // The constructor reports no errors, so hr is written only when the allocation fails.
    auto* filter = new (std::nothrow) CRepackFilter(outer);
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

CRepackFilter::CRepackFilter(IUnknown* outer)
    : CTransformFilter("Stand-in UYVY repacker", outer, standins::RepackerClsid)
{}

HRESULT CRepackFilter::CheckInputType(const CMediaType* in)
{
    RETURN_HR_IF(E_POINTER, !in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 in->majortype != MEDIATYPE_Video || in->subtype != MEDIASUBTYPE_UYVY);
    const VIDEOINFOHEADER* vih = VideoInfoOf(*in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vih || vih->bmiHeader.biWidth < 2 || vih->bmiHeader.biHeight == 0);
    return S_OK;
}

HRESULT CRepackFilter::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    // Must come first: it proves that vin below is not null.
    RETURN_IF_FAILED(CheckInputType(in));
    RETURN_HR_IF(E_POINTER, !out);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 out->majortype != MEDIATYPE_Video || out->subtype != standins::SubtypeRepacked);
    const VIDEOINFOHEADER* vin = VideoInfoOf(*in);
    const VIDEOINFOHEADER* vout = VideoInfoOf(*out);
    // Heights must match with their signs, since the rows are copied in the order they come: 480
    // in and -480 out is refused.
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vout || vout->bmiHeader.biWidth != vin->bmiHeader.biWidth ||
                                              vout->bmiHeader.biHeight != vin->bmiHeader.biHeight);
    return S_OK;
}

HRESULT CRepackFilter::GetMediaType(int position, CMediaType* out)
{
    RETURN_HR_IF(E_POINTER, !out);
    RETURN_HR_IF(E_INVALIDARG, position < 0);
    // There is one output type, at position 0, and none before the input is connected, because it
    // is made from the input's type.
    RETURN_HR_IF(VFW_S_NO_MORE_ITEMS, position > 0 || !InputPin()->IsConnected());
    RETURN_IF_FAILED(out->Set(InputPin()->CurrentMediaType()));
    VIDEOINFOHEADER* vih = out->VideoInfo();
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vih);
    // The header's code and the subtype name the same format, so they change together. Size, bit
    // depth and frame rate stay those of the input.
    vih->bmiHeader.biCompression = standins::FourccRepacked;
    out->SetSubtype(&standins::SubtypeRepacked);
    return S_OK;
}

HRESULT CRepackFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    RETURN_HR_IF(E_POINTER, !allocator || !props);
    const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo();
    RETURN_HR_IF(E_UNEXPECTED, !vin);
    const long need = PictureBytes(vin->bmiHeader);
    // Asks for at least 4 buffers but keeps a larger request: 2 becomes 4, 6 stays 6.
    props->cBuffers = std::max<long>(props->cBuffers, 4);
    props->cbBuffer = std::max<long>(props->cbBuffer, need);
    props->cbAlign = std::max<long>(props->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    // Success from SetProperties does not prove the sizes were met; a smaller buffer would make
    // Transform drop its pictures.
    RETURN_HR_IF(E_FAIL, actual.cbBuffer < need || actual.cBuffers < 1);
    return S_OK;
}

HRESULT CRepackFilter::Transform(IMediaSample* in, IMediaSample* out)
{
    const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo();
    RETURN_HR_IF(E_UNEXPECTED, !vin);
    const long bytes = PictureBytes(vin->bmiHeader);
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    RETURN_IF_FAILED(in->GetPointer(&src));
    RETURN_IF_FAILED(out->GetPointer(&dst));
    // Checked before the copy, which would otherwise read past a short input or write past a small
    // output. S_FALSE drops the sample and streaming goes on; input bytes beyond the picture are
    // left out.
    if (in->GetActualDataLength() < bytes || out->GetSize() < bytes) return S_FALSE;
    std::memcpy(dst, src, static_cast<size_t>(bytes));
    // The buffer may be larger than the picture, so the next filter needs the real length.
    RETURN_IF_FAILED(out->SetActualDataLength(bytes));
    return S_OK;
}
