#include "CTeeInput.h"

CTeeInput::CTeeInput(const char* objectName, CBaseFilter* tee, Outputs* outputs, HRESULT* phr)
    : CBaseInputPin(objectName, tee, phr, L"Input"), m_pTee(tee), m_pOutputs(outputs)
{}

HRESULT CTeeInput::CheckMediaType(const CMediaType* mt)
{
    if (!mt || !mt->IsValid()) return VFW_E_TYPE_NOT_ACCEPTED;
    // When outputs are connected already, each of them must take the type.
    for (int i = 0; i < m_pTee->GetPinCount(); ++i) {
        CBasePin* out = m_pTee->GetPin(i);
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
    return m_pOutputs->DeliverToAll(sample);
}

STDMETHODIMP CTeeInput::EndOfStream()
{
    RETURN_IF_FAILED(CBaseInputPin::EndOfStream());
    return m_pOutputs->EndOfStreamAll();
}

STDMETHODIMP CTeeInput::BeginFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::BeginFlush());
    return m_pOutputs->BeginFlushAll();
}

STDMETHODIMP CTeeInput::EndFlush()
{
    RETURN_IF_FAILED(CBaseInputPin::EndFlush());
    return m_pOutputs->EndFlushAll();
}

STDMETHODIMP CTeeInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    CBasePin::NewSegment(start, stop, rate);
    return m_pOutputs->NewSegmentAll(start, stop, rate);
}
