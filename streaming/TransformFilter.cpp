#include "TransformFilter.h"
#include "../common/ComPtr.h"
#include "../common/HResult.h"
#include "../common/Owners.h"
#include <new>

CTransformFilter::CTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid)
    : CBaseFilter(name, outer, clsid)
{
    m_pInput.reset(new (std::nothrow) CTransformInputPin("Transform input", this, &m_hrPins, L"Input"));
    m_pOutput.reset(new (std::nothrow) CTransformOutputPin("Transform output", this, &m_hrPins, L"Output"));
    if (!m_pInput || !m_pOutput) m_hrPins = E_OUTOFMEMORY;
}

HRESULT CTransformFilter::ConstructionResult() const
{
    return m_hrPins;
}

// The pins go first (output, then input), while the filter they point to is whole.
CTransformFilter::~CTransformFilter() = default;

CBasePin* CTransformFilter::GetPin(int index)
{
    if (index == 0) return m_pInput.get();
    if (index == 1) return m_pOutput.get();
    return nullptr;
}

HRESULT CTransformFilter::Pause()
{
    AutoLock lock(m_Lock);
    HRESULT hr = S_OK;
    // A filter with a free pin streams nothing: it pauses and runs idle, so a
    // compressor waiting unconnected in the graph does not fail the graph's Run.
    if (m_State == State_Stopped && m_pInput->IsConnected() && m_pOutput->IsConnected()) {
        m_bStreamError = false;
        m_pOutput->StartStreamType();
        hr = StartStreaming();
        if (FAILED(hr)) return hr;
    }
    return CBaseFilter::Pause();
}

HRESULT CTransformFilter::Stop()
{
    AutoLock lock(m_Lock);
    if (m_State == State_Stopped) return S_OK;
    // First make Receive refuse new samples and unblock one waiting for a buffer
    // (the pins' Inactive decommits the allocators), then wait for a Receive in
    // flight by taking the streaming lock.
    HRESULT hr = CBaseFilter::Stop();
    AutoLock receive(m_csReceive);
    HRESULT hr2 = StopStreaming();
    m_pOutput->ApplySampleType();
    return FAILED(hr) ? hr : hr2;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*)
{
    return E_UNEXPECTED;
}

HRESULT CTransformFilter::GetDeliveryBuffer(IMediaSample** out)
{
    return m_pOutput->GetDeliveryBuffer(out);
}

HRESULT CTransformFilter::Deliver(IMediaSample* out)
{
    return m_pOutput->Deliver(out);
}

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* in, IMediaSample** out)
{
    RETURN_HR_IF(E_POINTER, !in || !out);
    *out = nullptr;
    ComPtr<IMediaSample> sample;
    RETURN_IF_FAILED(GetDeliveryBuffer(sample.Put()));
    UniqueMediaType changed;
    if (sample->GetMediaType(changed.Put()) == S_OK && changed) m_pOutput->TakeSampleType(*changed.Get());

    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = in->GetTime(&start, &stop);
    if (hr == S_OK)
        Ignore(sample->SetTime(&start, &stop));
    else if (hr == VFW_S_NO_STOP_TIME)
        Ignore(sample->SetTime(&start, nullptr));
    else
        Ignore(sample->SetTime(nullptr, nullptr));

    LONGLONG mediaStart = 0, mediaStop = 0;
    if (in->GetMediaTime(&mediaStart, &mediaStop) == S_OK)
        Ignore(sample->SetMediaTime(&mediaStart, &mediaStop));
    else
        Ignore(sample->SetMediaTime(nullptr, nullptr));

    Ignore(sample->SetSyncPoint(in->IsSyncPoint() == S_OK));
    Ignore(sample->SetDiscontinuity(in->IsDiscontinuity() == S_OK));
    Ignore(sample->SetPreroll(in->IsPreroll() == S_OK));
    *out = sample.Detach();
    return S_OK;
}

HRESULT CTransformFilter::Receive(IMediaSample* in)
{
    ComPtr<IMediaSample> out;
    RETURN_IF_FAILED(InitializeOutputSample(in, out.Put()));
    HRESULT hr = Transform(in, out.Get());
    if (hr == S_OK)
        hr = Deliver(out.Get());
    else if (hr == S_FALSE)
        hr = S_OK;  // dropped on purpose
    else if (SUCCEEDED(hr))
        hr = S_OK;
    else {
        m_bStreamError = true;
        Ignore(NotifyEvent(EC_ERRORABORT, hr, 0));
    }
    return hr;
}

HRESULT CTransformFilter::EndOfStream()
{
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush()
{
    return m_pOutput->IsConnected() ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush()
{
    return m_pOutput->IsConnected() ? m_pOutput->DeliverEndFlush() : S_OK;
}

HRESULT CTransformFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    return m_pOutput->IsConnected() ? m_pOutput->DeliverNewSegment(start, stop, rate) : S_OK;
}
