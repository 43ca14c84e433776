#include "CTeeInput.h"

CTeeInput::CTeeInput(const char* objectName, CBaseFilter* tee, Outputs* outputs, HRESULT* phr)
    : CBaseInputPin(objectName, tee, phr, L"Input"), tee_(tee), outputs_(outputs)
{}

HRESULT CTeeInput::CheckMediaType(const CMediaType* mt)
{
    if (!mt || !mt->IsValid()) return VFW_E_TYPE_NOT_ACCEPTED;
    // When outputs are connected already, each of them must take the type.
    for (int i = 0; i < tee_->GetPinCount(); ++i) {
        CBasePin* out = tee_->GetPin(i);
        if (out && out->Direction() == PINDIR_OUTPUT && out->IsConnected() &&
            out->GetConnected()->QueryAccept(mt) != S_OK)
            return VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

STDMETHODIMP CTeeInput::Receive(IMediaSample* sample)
{
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return outputs_->DeliverToAll(sample);
}

STDMETHODIMP CTeeInput::EndOfStream()
{
    RETURN_IF_FAILED(CBaseInputPin::EndOfStream());
    return outputs_->EndOfStreamAll();
}

STDMETHODIMP CTeeInput::BeginFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::BeginFlush());
    return outputs_->BeginFlushAll();
}

STDMETHODIMP CTeeInput::EndFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::EndFlush());
    return outputs_->EndFlushAll();
}

STDMETHODIMP CTeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return outputs_->NewSegmentAll(start, stop, rate);
}
