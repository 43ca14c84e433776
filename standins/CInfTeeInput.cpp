#include "CInfTeeInput.h"
#include "CInfTee.h"
#include "CInfTeeOutput.h"

CInfTeeInput::CInfTeeInput(CInfTee* tee, HRESULT* phr)
    : CBaseInputPin("Infinite Pin Tee input", tee, phr, L"Input"), tee_(tee)
{}

HRESULT CInfTeeInput::CheckMediaType(const CMediaType* mt)
{
    // Any type; when outputs are connected already, each of them must take it.
    for (int i = 1; i < tee_->GetPinCount(); ++i) {
        CBasePin* out = tee_->GetPin(i);
        if (out && out->IsConnected() && out->GetConnected()->QueryAccept(mt) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return mt && mt->IsValid() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CInfTeeInput::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return tee_->DeliverToAll(sample);
}

STDMETHODIMP CInfTeeInput::EndOfStream()
{
    RETURN_IF_FAILED(CBaseInputPin::EndOfStream());
    return tee_->EndOfStreamAll();
}

STDMETHODIMP CInfTeeInput::BeginFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::BeginFlush());
    return tee_->BeginFlushAll();
}

STDMETHODIMP CInfTeeInput::EndFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::EndFlush());
    return tee_->EndFlushAll();
}

STDMETHODIMP CInfTeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return tee_->NewSegmentAll(start, stop, rate);
}
