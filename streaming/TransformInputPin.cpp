#include "TransformInputPin.h"
#include "TransformFilter.h"
#include "../common/HResult.h"

CTransformInputPin::CTransformInputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr,
                                       LPCWSTR name)
    : CBaseInputPin(objectName, filter, phr, name), m_pTransform(filter)
{}

HRESULT CTransformInputPin::CheckMediaType(const CMediaType* mt)
{
    HRESULT hr = m_pTransform->CheckInputType(mt);
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    CTransformOutputPin* out = m_pTransform->OutputPin();
    if (out->IsConnected()) {
        hr = m_pTransform->CheckTransform(mt, &out->CurrentMediaType());
        if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    return S_OK;
}

HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt)
{
    RETURN_IF_FAILED(CBaseInputPin::SetMediaType(mt));
    return m_pTransform->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::CheckConnect(IPin* pin)
{
    RETURN_IF_FAILED(m_pTransform->CheckConnect(PINDIR_INPUT, pin));
    return CBaseInputPin::CheckConnect(pin);
}

HRESULT CTransformInputPin::CompleteConnect(IPin* receivePin)
{
    RETURN_IF_FAILED(m_pTransform->CompleteConnect(PINDIR_INPUT, receivePin));
    return CBaseInputPin::CompleteConnect(receivePin);
}

HRESULT CTransformInputPin::BreakConnect()
{
    Ignore(m_pTransform->BreakConnect(PINDIR_INPUT));
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::Receive(IMediaSample* sample)
{
    AutoLock receive(m_pTransform->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    // After a failed Transform the stream stays refused until the next Stop.
    if (m_pTransform->m_bStreamError) return S_FALSE;
    return m_pTransform->Receive(sample);
}

HRESULT CTransformInputPin::ReceiveCanBlock()
{
    IMemInputPin* peer = m_pTransform->OutputPin()->PeerInput();
    if (!peer) return S_OK;
    return peer->ReceiveCanBlock() == S_FALSE ? S_FALSE : S_OK;
}

HRESULT CTransformInputPin::EndOfStream()
{
    AutoLock receive(m_pTransform->m_csReceive);
    HRESULT hr = CBaseInputPin::EndOfStream();
    if (hr != S_OK) return hr;
    return m_pTransform->EndOfStream();
}

HRESULT CTransformInputPin::BeginFlush()
{
    // Not the filter lock (a Stop holding it may wait for a Receive in flight). The
    // connection cannot change meanwhile: that needs the filter stopped.
    RETURN_HR_IF(VFW_E_WRONG_STATE, !IsConnected() || !m_pTransform->OutputPin()->IsConnected());
    // Refuse new samples, then release what waits downstream (a Receive may be
    // blocked there), then wait for that Receive to end: nothing it still delivers
    // (a second field) can reach downstream after the flush has ended.
    RETURN_IF_FAILED(CBaseInputPin::BeginFlush());
    const HRESULT hr = m_pTransform->BeginFlush();
    AutoLock receive(m_pTransform->m_csReceive);
    return hr;
}

HRESULT CTransformInputPin::EndFlush()
{
    RETURN_HR_IF(VFW_E_WRONG_STATE, !IsConnected() || !m_pTransform->OutputPin()->IsConnected());
    HRESULT hr = m_pTransform->EndFlush();
    // Cleared after the downstream end so a sample cannot slip through early.
    RETURN_IF_FAILED(CBaseInputPin::EndFlush());
    return hr;
}

HRESULT CTransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    Ignore(CBaseInputPin::NewSegment(start, stop, rate));
    return m_pTransform->NewSegment(start, stop, rate);
}
