#include "CRecordingPin.h"
#include "CRecordingSink.h"

#include "common/HResult.h"
#include "common/VideoFormat.h"

#include <algorithm>

namespace peers {

CRecordingPin::CRecordingPin(CRecordingSink* sink, HRESULT* phr)
    : CBaseInputPin("Recording pin", sink, phr, L"In"), m_pSink(sink)
{}

HRESULT CRecordingPin::CheckMediaType(const CMediaType* mt)
{
    const SinkSetup& setup = m_pSink->Setup();
    if (setup.anyType) return S_OK;
    const VIDEOINFOHEADER* vih = mt->VideoInfo();
    if (mt->majortype != MEDIATYPE_Video || mt->subtype != setup.subtype || !vih)
        return VFW_E_TYPE_NOT_ACCEPTED;
    if (setup.width > 0 && vih->bmiHeader.biWidth != setup.width) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CRecordingPin::GetMediaType(int position, CMediaType* mt)
{
    const SinkSetup& setup = m_pSink->Setup();
    if (position < 0) return E_INVALIDARG;
    if (position > 0 || setup.width <= 0) return VFW_S_NO_MORE_ITEMS;
    return mt->SetVideoInfo(MEDIASUBTYPE_UYVY, setup.width, setup.height, 16, video::FourccUyvy, 0);
}

STDMETHODIMP CRecordingPin::GetAllocator(IMemAllocator** allocator)
{
    const SinkSetup& setup = m_pSink->Setup();
    if (!setup.allocator) return CBaseInputPin::GetAllocator(allocator);
    RETURN_HR_IF(E_POINTER, !allocator);
    return setup.allocator.CopyTo(allocator);
}

STDMETHODIMP CRecordingPin::Receive(IMediaSample* sample)
{
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    ReceivedSample r;
    BYTE* p = nullptr;
    if (FAILED(sample->GetPointer(&p))) p = nullptr;
    r.address = p;
    r.size = sample->GetSize();
    r.length = sample->GetActualDataLength();
    REFERENCE_TIME now = 0;
    if (m_pFilter->StreamTime(&now) == S_OK) r.arrival = now;
    r.timeResult = sample->GetTime(&r.start, &r.stop);
    if (FAILED(r.timeResult)) r.start = r.stop = -1;
    r.sync = sample->IsSyncPoint() == S_OK;
    r.discontinuity = sample->IsDiscontinuity() == S_OK;
    // Never past the buffer, whatever length a faulty filter set.
    const long readable = p ? std::min(r.length, r.size) : 0;
    if (readable > 0) r.first = p[0];
    if (readable > 0 && m_pSink->Setup().keepBytes) r.bytes.assign(p, p + readable);
    m_pSink->Record(std::move(r));
    return S_OK;
}

STDMETHODIMP CRecordingPin::EndOfStream()
{
    const HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr == S_OK) m_pSink->Ended();
    return hr;
}

}  // namespace peers
