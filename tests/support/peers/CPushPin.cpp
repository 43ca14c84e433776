#include "CPushPin.h"

#include "common/HResult.h"

namespace peers {

CPushPin::CPushPin(CBaseFilter* filter, const CMediaType& type, long bufferSize, HRESULT* phr)
    : CBaseOutputPin("Push pin", filter, phr, L"Out"), m_Type(type), m_BufferSize(bufferSize)
{}

HRESULT CPushPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CPushPin::Notify(IBaseFilter* sender, Quality q)
{
    m_pLastSender = sender;
    m_LastLate = q.Late;
    ++m_Notifications;
    return S_OK;
}

HRESULT CPushPin::CheckMediaType(const CMediaType* mt)
{
    return *mt == m_Type ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CPushPin::GetMediaType(int position, CMediaType* mt)
{
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    return mt->Set(m_Type);
}

HRESULT CPushPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props)
{
    props->cBuffers = 1;
    props->cbBuffer = m_BufferSize;
    props->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    RETURN_IF_FAILED(allocator->SetProperties(props, &actual));
    return actual.cbBuffer < m_BufferSize ? E_FAIL : S_OK;
}

}  // namespace peers
