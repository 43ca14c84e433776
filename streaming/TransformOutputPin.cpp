#include "TransformOutputPin.h"
#include "TransformFilter.h"
#include "../common/ComPtr.h"
#include "../common/HResult.h"

CTransformOutputPin::CTransformOutputPin(const char* objectName, CTransformFilter* filter, HRESULT* phr,
                                         LPCWSTR name)
    : CBaseOutputPin(objectName, filter, phr, name), m_pTransform(filter)
{}

HRESULT CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q)
{
    IBaseFilter* self = static_cast<IBaseFilter*>(m_pTransform);
    {
        AutoLock lock(m_csQualitySink);
        if (m_pQualitySink) return m_pQualitySink->Notify(self, q);
    }
    // A renderer sends it from inside Receive, on the streaming thread, so it must not
    // take the filter lock (a Stop holding it waits for that Receive). The upstream
    // connection changes only while stopped, so it is read as the streaming thread
    // reads it.
    IPin* upstream = m_pTransform->InputPin()->GetConnected();
    ComPtr<IQualityControl> control;
    if (!upstream || FAILED(upstream->QueryInterface(IID_IQualityControl, control.PutVoid())))
        return VFW_E_NOT_FOUND;
    return control->Notify(self, q);
}

STDMETHODIMP CTransformOutputPin::SetSink(IQualityControl* sink)
{
    AutoLock lock(m_csQualitySink);
    m_pQualitySink = sink;
    return S_OK;
}

HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* mt)
{
    CTransformInputPin* in = m_pTransform->InputPin();
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !in->IsConnected());
    HRESULT hr = m_pTransform->CheckTransform(&in->CurrentMediaType(), mt);
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CTransformOutputPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (!m_pTransform->InputPin()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
    return m_pTransform->GetMediaType(position, mt);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* mt)
{
    RETURN_IF_FAILED(CBaseOutputPin::SetMediaType(mt));
    return m_pTransform->SetMediaType(PINDIR_OUTPUT, mt);
}

HRESULT CTransformOutputPin::CheckConnect(IPin* pin)
{
    RETURN_HR_IF(VFW_E_NOT_CONNECTED, !m_pTransform->InputPin()->IsConnected());
    RETURN_IF_FAILED(m_pTransform->CheckConnect(PINDIR_OUTPUT, pin));
    return CBaseOutputPin::CheckConnect(pin);
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* receivePin)
{
    RETURN_IF_FAILED(m_pTransform->CompleteConnect(PINDIR_OUTPUT, receivePin));
    return CBaseOutputPin::CompleteConnect(receivePin);
}

HRESULT CTransformOutputPin::BreakConnect()
{
    Ignore(m_pTransform->BreakConnect(PINDIR_OUTPUT));
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    return m_pTransform->DecideBufferSize(allocator, props);
}

STDMETHODIMP CTransformOutputPin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    {
        AutoLock lock(m_Lock);
        ApplySampleType();
    }
    return CBaseOutputPin::ConnectionMediaType(pmt);
}

void CTransformOutputPin::TakeSampleType(const AM_MEDIA_TYPE& mt)
{
    if (FAILED(m_mtStream.Set(mt))) return;  // out of memory: keep writing in the old type
    AutoLock lock(m_csSampleType);
    if (SUCCEEDED(m_mtSampleType.Set(mt))) m_bSampleTypePending = true;
}

void CTransformOutputPin::ApplySampleType()
{
    AutoLock lock(m_csSampleType);
    if (!m_bSampleTypePending) return;
    m_bSampleTypePending = false;
    if (IsConnected()) Ignore(m_mt.Set(m_mtSampleType));
}
