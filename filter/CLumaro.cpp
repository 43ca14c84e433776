#include "CLumaro.h"

#include "YcExpand.h"
#include "common/HResult.h"
#include "common/PackedOutputType.h"
#include "common/VideoFormat.h"

#include <cstdlib>
#include <new>

namespace {

// Bytes of one frame of the type: biSizeImage, or the packed rows when it is 0.
ULONG FrameBytes(const VIDEOINFOHEADER* vih)
{
    if (!vih) return 0;
    const BITMAPINFOHEADER& bmi = vih->bmiHeader;
    if (bmi.biSizeImage) return bmi.biSizeImage;
    uint64_t bytes = video::PackedRowBytes(bmi.biWidth) * static_cast<uint64_t>(std::llabs(bmi.biHeight));
    return bytes > 0x7fffffff ? 0 : static_cast<ULONG>(bytes);
}

}  // namespace

CLumaro::CLumaro() : CTransformFilter("Tamsel Lumaro", nullptr, CLSID_Lumaro) {}

CUnknown* CLumaro::Create(IUnknown* outer, HRESULT* hr)
{
    // The filter is always its own controlling unknown: handing a non-delegating
    // object to a client that asked to aggregate it would break that client's
    // QueryInterface and reference counting.
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    CLumaro* filter = new (std::nothrow) CLumaro();
    if (!filter) *hr = E_OUTOFMEMORY;
    return filter;
}

STDMETHODIMP CLumaro::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IYCEx) return GetInterface(static_cast<IYCEx*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CLumaro::SetYCEx(bool on)
{
    m_bYCEx.store(on, std::memory_order_relaxed);
    return S_OK;
}

// The major type and the format are left to CheckTransform: an input that is not a
// VIDEOINFOHEADER connects, but no output type can then pass. Packed 4:2:2 has
// whole pixel pairs only, so an odd width names no frame of these subtypes: its
// rows would hold half a macropixel, and rows and macropixels would not line up.
HRESULT CLumaro::CheckInputType(const CMediaType* in)
{
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 *in->Subtype() != MEDIASUBTYPE_UYVY && *in->Subtype() != video::SubtypeHdyc);
    const VIDEOINFOHEADER* vih = in->VideoInfo();
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, vih && (vih->bmiHeader.biWidth & 1));
    return S_OK;
}

// The output is always UYVY bytes, written from the top-left corner of the buffer:
// it may be wider (a renderer's stride; rows keep their own length) and may have
// the other sign of biHeight (packed 4:2:2 rows are top-down either way), but
// another subtype or a picture placed elsewhere in the buffer would be a wrong
// label on these bytes.
HRESULT CLumaro::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    const VIDEOINFOHEADER* vin = in->VideoInfo();
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vin || !video::IsWholeUyvyOutput(*vin, *out));
    return S_OK;
}

// One output type: the input's, relabelled UYVY.
HRESULT CLumaro::GetMediaType(int position, CMediaType* out)
{
    RETURN_HR_IF(E_INVALIDARG, position < 0);
    RETURN_HR_IF(VFW_S_NO_MORE_ITEMS, position > 0);
    RETURN_IF_FAILED(out->Set(InputPin()->CurrentMediaType()));
    out->SetSubtype(&MEDIASUBTYPE_UYVY);
    if (VIDEOINFOHEADER* vih = out->VideoInfo()) vih->bmiHeader.biCompression = video::FourccUyvy;
    return S_OK;
}

// One buffer of the output's sample size. A type without fixed-size samples would
// ask for empty buffers into which no frame fits, so the frame size of its
// VIDEOINFOHEADER stands in for it.
HRESULT CLumaro::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    const CMediaType& mt = OutputPin()->CurrentMediaType();
    ULONG size = mt.GetSampleSize();
    if (size == 0) size = FrameBytes(mt.VideoInfo());
    RETURN_HR_IF(E_FAIL, size == 0);

    props->cBuffers = 1;
    props->cbBuffer = static_cast<long>(size);
    ALLOCATOR_PROPERTIES actual = {};
    Ignore(allocator->SetProperties(props, &actual));
    RETURN_HR_IF(E_FAIL, actual.cbBuffer < props->cbBuffer);
    return S_OK;
}

// Runs on the streaming thread under the streaming lock. The input's connection
// type changes only while the filter is stopped, so it is read without the filter
// lock; the output is written in the type of the stream, which follows a type a
// downstream allocator attached to a buffer (a renderer's padded rows).
HRESULT CLumaro::Transform(IMediaSample* in, IMediaSample* out)
{
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    // Nothing to read or write: the sample is dropped.
    RETURN_HR_IF(S_FALSE, FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst)) || !src || !dst);
    const bool expand = m_bYCEx.load(std::memory_order_relaxed);

    const long len = in->GetActualDataLength();
    const long size = out->GetSize();
    picture::YcLayout layout;
    if (const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo()) {
        layout.width = vin->bmiHeader.biWidth;
        layout.height = vin->bmiHeader.biHeight;
        layout.outWidth = layout.width;
        if (const VIDEOINFOHEADER* vout = OutputPin()->StreamMediaType().VideoInfo())
            layout.outWidth = vout->bmiHeader.biWidth;
    }

    size_t written =
        picture::YcProcessFrame(src, len > 0 ? len : 0, dst, size > 0 ? size : 0, layout, expand, nullptr);
    Ignore(out->SetActualDataLength(static_cast<long>(written)));
    Ignore(out->SetSyncPoint(TRUE));
    return S_OK;
}
