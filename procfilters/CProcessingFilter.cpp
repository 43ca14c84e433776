#include "CProcessingFilter.h"

#include "common/HResult.h"
#include "common/PackedOutputType.h"
#include "common/VideoFormat.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr REFERENCE_TIME DefaultFrameTime = 333667;  // 29.97 frames per second

const VIDEOINFOHEADER* VideoInfoOf(const AM_MEDIA_TYPE& mt)
{
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

}  // namespace

CProcessingFilter::CProcessingFilter(const char* name, IUnknown* outer, REFCLSID clsid)
    : CTransformFilter(name, outer, clsid)
{}

CProcessingFilter::~CProcessingFilter() = default;

LONG CProcessingFilter::StrideOf(const VIDEOINFOHEADER& vih)
{
    return static_cast<LONG>(video::PackedRowBytes(vih.bmiHeader.biWidth));
}

HRESULT CProcessingFilter::CheckInputType(const CMediaType* in)
{
    RETURN_HR_IF(E_POINTER, !in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, in->majortype != MEDIATYPE_Video);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED,
                 in->subtype != MEDIASUBTYPE_UYVY && in->subtype != video::SubtypeHdyc);
    const VIDEOINFOHEADER* vih = VideoInfoOf(*in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vih);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, vih->bmiHeader.biWidth < 2 || vih->bmiHeader.biHeight == 0 ||
                                              vih->bmiHeader.biHeight == LONG_MIN);
    return S_OK;
}

HRESULT CProcessingFilter::CheckTransform(const CMediaType* in, const CMediaType* out)
{
    RETURN_HR_IF(E_POINTER, !in || !out);
    const VIDEOINFOHEADER* vin = VideoInfoOf(*in);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vin || out->majortype != MEDIATYPE_Video);
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !video::IsWholeUyvyOutput(*vin, *out));
    return S_OK;
}

HRESULT CProcessingFilter::GetMediaType(int position, CMediaType* out)
{
    RETURN_HR_IF(E_POINTER, !out);
    RETURN_HR_IF(E_INVALIDARG, position < 0);
    RETURN_HR_IF(VFW_S_NO_MORE_ITEMS, position > 0);
    RETURN_HR_IF(VFW_S_NO_MORE_ITEMS, !InputPin()->IsConnected());
    RETURN_IF_FAILED(out->Set(InputPin()->CurrentMediaType()));
    VIDEOINFOHEADER* vih = out->VideoInfo();
    RETURN_HR_IF(VFW_E_TYPE_NOT_ACCEPTED, !vih);
    out->SetSubtype(&MEDIASUBTYPE_UYVY);
    vih->bmiHeader.biCompression = video::FourccUyvy;
    vih->bmiHeader.biBitCount = 16;
    vih->bmiHeader.biSizeImage = static_cast<DWORD>(StrideOf(*vih) * std::labs(vih->bmiHeader.biHeight));
    if (vih->AvgTimePerFrame > 0) vih->AvgTimePerFrame /= RateFactor();
    out->SetSampleSize(vih->bmiHeader.biSizeImage);
    out->SetTemporalCompression(FALSE);
    return S_OK;
}

HRESULT CProcessingFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    RETURN_HR_IF(E_POINTER, !allocator || !props);
    const CMediaType& mt = OutputPin()->CurrentMediaType();
    const VIDEOINFOHEADER* vih = mt.VideoInfo();
    RETURN_HR_IF(E_UNEXPECTED, !vih);
    const LONG need = StrideOf(*vih) * std::labs(vih->bmiHeader.biHeight);
    // Three buffers: a field-rate filter delivers two frames per input while the
    // renderer may still hold the last one.
    props->cBuffers = std::max<long>(props->cBuffers, 3);
    props->cbBuffer = std::max<long>(props->cbBuffer, need);
    props->cbAlign = std::max<long>(props->cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    RETURN_HR_IF(E_FAIL, actual.cbBuffer < need || actual.cBuffers < 1);
    return S_OK;
}

LONG CProcessingFilter::InputStride() const
{
    return static_cast<LONG>(video::PackedRowBytes(m_InWidth));
}

picture::FrameGeometry CProcessingFilter::FitGeometry(LONG outSize) const
{
    picture::FrameGeometry g;
    const LONG inStride = InputStride();
    const LONG inLength = m_pIn ? m_pIn->GetActualDataLength() : 0;
    if (inStride <= 0 || m_OutStride <= 0 || inLength <= 0 || outSize <= 0) return g;
    g.rowBytes = static_cast<int>(std::min<LONG>(m_InWidth / 2 * 4, m_OutStride) & ~3);
    g.rows = static_cast<int>(std::min({m_InRows, inLength / inStride, outSize / m_OutStride}));
    return g;
}

void CProcessingFilter::TakeOutputFormat(const AM_MEDIA_TYPE& mt)
{
    if (const VIDEOINFOHEADER* vih = VideoInfoOf(mt)) m_OutStride = StrideOf(*vih);
}

HRESULT CProcessingFilter::StartStreaming()
{
    // Stopped: nothing streams, so the formats can be read from the pins.
    const VIDEOINFOHEADER* vin = InputPin()->CurrentMediaType().VideoInfo();
    m_InWidth = vin ? vin->bmiHeader.biWidth : 0;
    m_InRows = vin ? std::labs(vin->bmiHeader.biHeight) : 0;
    m_InAvgTime = vin ? vin->AvgTimePerFrame : 0;
    m_OutStride = 0;
    TakeOutputFormat(OutputPin()->StreamMediaType());
    m_bResetPending = true;
    return S_OK;
}

HRESULT CProcessingFilter::EndFlush()
{
    m_bResetPending = true;
    return CTransformFilter::EndFlush();
}

HRESULT CProcessingFilter::Receive(IMediaSample* in)
{
    RETURN_HR_IF(E_POINTER, !in);
    // A format change that comes with the sample (upstream dynamic change).
    UniqueMediaType changed;
    if (in->GetMediaType(changed.Put()) == S_OK && changed) {
        if (const VIDEOINFOHEADER* vih = VideoInfoOf(*changed.Get())) {
            m_InWidth = vih->bmiHeader.biWidth;
            m_InRows = vih->bmiHeader.biHeight == LONG_MIN ? 0 : std::labs(vih->bmiHeader.biHeight);
            m_InAvgTime = vih->AvgTimePerFrame;
        }
        m_bResetPending = true;
    }
    if (m_bResetPending.exchange(false)) {
        m_LastArrivalStop = 0;
        ResetHistory();
    } else if (in->IsDiscontinuity() == S_OK) {
        ResetHistory();
    }

    BYTE* src = nullptr;
    RETURN_IF_FAILED(in->GetPointer(&src));
    m_pIn = in;

    HRESULT hr = InitializeOutputSample(in, m_pPending.Put());
    if (FAILED(hr)) {
        m_pIn = nullptr;
        return hr;
    }
    TakeOutputFormat(OutputPin()->StreamMediaType());  // a renderer may ask for another stride
    const picture::FrameGeometry g = FitGeometry(m_pPending->GetSize());
    const Timing t = TimingOf(in);

    m_Delivered = 0;
    if (g.Empty()) {
        // Nothing of the frame fits: pass an empty frame on so timing goes on.
        hr = DeliverFrame(t.known, t.start, t.start + t.duration, nullptr);
    } else {
        hr = ProcessFrame(picture::FrameIn{src, InputStride()}, g, t);
    }
    m_pPending.Release();
    m_pIn = nullptr;
    if (FAILED(hr) && hr != VFW_E_NOT_COMMITTED && hr != VFW_E_WRONG_STATE) {
        m_bStreamError = true;
        Ignore(NotifyEvent(EC_ERRORABORT, hr, 0));
    }
    return hr;
}

// The input's times, unless it has none or comes too late to be shown in its own
// time (a preview stream carries no times; a capture stream arrives when its frame
// has ended). Then the frame is shown from its arrival on the stream clock, so the
// renderer spaces the outputs (two fields, the film cadence) instead of drawing
// them one right after the other.
CProcessingFilter::Timing CProcessingFilter::TimingOf(IMediaSample* in)
{
    Timing t;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = in->GetTime(&start, &stop);
    t.known = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
    t.start = start;
    t.duration =
        timed == S_OK && stop > start ? stop - start : (m_InAvgTime > 0 ? m_InAvgTime : DefaultFrameTime);
    REFERENCE_TIME now = 0;
    if (StreamTime(&now) != S_OK) return t;  // no clock, or not running: as it came
    if (t.known && t.start + t.duration > now) return t;
    t.known = true;
    // Never before the previous frame so stamped has ended: times only go forward.
    t.start = std::max(now, m_LastArrivalStop);
    m_LastArrivalStop = t.start + t.duration;
    return t;
}

HRESULT CProcessingFilter::DeliverFrame(bool timed, REFERENCE_TIME start, REFERENCE_TIME stop,
                                        const Fill& fill)
{
    // A flush that began after the first output: the rest of this input is stale.
    if (m_Delivered > 0 && InputPin()->IsFlushing()) return S_FALSE;
    ComPtr<IMediaSample> out = std::move(m_pPending);
    if (!out) {
        RETURN_IF_FAILED(InitializeOutputSample(m_pIn, out.Put()));
        TakeOutputFormat(OutputPin()->StreamMediaType());
    }
    BYTE* dst = nullptr;
    HRESULT hr = out->GetPointer(&dst);
    if (SUCCEEDED(hr)) {
        // The kernels' geometry is what fits this buffer too.
        const picture::FrameGeometry g = fill ? FitGeometry(out->GetSize()) : picture::FrameGeometry{};
        if (!g.Empty()) fill(picture::FrameOut{dst, m_OutStride}, g);
        Ignore(out->SetActualDataLength(g.Empty() ? 0 : g.rows * m_OutStride));
        if (timed)
            Ignore(out->SetTime(&start, &stop));
        else
            Ignore(out->SetTime(nullptr, nullptr));
        Ignore(out->SetSyncPoint(TRUE));
        if (m_Delivered > 0) Ignore(out->SetDiscontinuity(FALSE));
        hr = Deliver(out.Get());
        ++m_Delivered;
    }
    return hr;
}
