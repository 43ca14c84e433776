#include "CSmartTeeInput.h"
#include "CSmartTee.h"
#include "CSmartTeeOutput.h"

CSmartTeeInput::CSmartTeeInput(CSmartTee* tee, HRESULT* phr)
    : CBaseInputPin("Smart Tee input", tee, phr, L"Input"), tee_(tee)
{}

HRESULT CSmartTeeInput::CheckMediaType(const CMediaType* mt)
{
    if (!mt || !mt->IsValid()) return VFW_E_TYPE_NOT_ACCEPTED;
    for (CBasePin* out : {static_cast<CBasePin*>(tee_->Capture()), static_cast<CBasePin*>(tee_->Preview())})
        if (out->IsConnected() && out->GetConnected()->QueryAccept(mt) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

STDMETHODIMP CSmartTeeInput::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    // The preview only ever gets what the capture branch leaves it time for.
    (void)tee_->Preview()->Pass(sample);
    return tee_->Capture()->Pass(sample);
}

STDMETHODIMP CSmartTeeInput::EndOfStream()
{
    RETURN_IF_FAILED(CBaseInputPin::EndOfStream());
    (void)tee_->Preview()->DeliverEndOfStream();
    return tee_->Capture()->DeliverEndOfStream();
}

STDMETHODIMP CSmartTeeInput::BeginFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::BeginFlush());
    (void)tee_->Preview()->DeliverBeginFlush();
    return tee_->Capture()->DeliverBeginFlush();
}

STDMETHODIMP CSmartTeeInput::EndFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::EndFlush());
    (void)tee_->Preview()->DeliverEndFlush();
    return tee_->Capture()->DeliverEndFlush();
}

STDMETHODIMP CSmartTeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    (void)tee_->Preview()->DeliverNewSegment(start, stop, rate);
    return tee_->Capture()->DeliverNewSegment(start, stop, rate);
}
