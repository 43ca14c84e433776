#include "EnumPins.h"
#include "BasePin.h"
#include "../common/HResult.h"
#include <new>

CEnumPins::CEnumPins(CBaseFilter* filter, int position, int version)
    : m_pFilter(filter), m_Position(position), m_Version(version)
{}

CEnumPins::~CEnumPins() = default;

HRESULT CEnumPins::QueryInterface(REFIID riid, void** ppv)
{
    RETURN_HR_IF(E_POINTER, !ppv);
    if (riid == IID_IEnumPins || riid == IID_IUnknown) {
        *ppv = static_cast<IEnumPins*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CEnumPins::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CEnumPins::Release()
{
    LONG n = --m_cRef;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT CEnumPins::Next(ULONG count, IPin** pins, ULONG* fetched)
{
    RETURN_HR_IF(E_POINTER, !pins);
    RETURN_HR_IF(E_INVALIDARG, !fetched && count != 1);
    if (fetched) *fetched = 0;
    AutoLock lock(m_pFilter->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, m_Version != m_pFilter->GetPinVersion());
    ULONG n = 0;
    while (n < count && m_Position < m_pFilter->GetPinCount()) {
        CBasePin* pin = m_pFilter->GetPin(m_Position++);
        if (!pin) continue;
        pins[n] = pin;
        pin->AddRef();
        ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT CEnumPins::Skip(ULONG count)
{
    AutoLock lock(m_pFilter->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, m_Version != m_pFilter->GetPinVersion());
    const int left = m_pFilter->GetPinCount() - m_Position;
    if (static_cast<LONGLONG>(count) > left) {
        m_Position = m_pFilter->GetPinCount();
        return S_FALSE;
    }
    m_Position += static_cast<int>(count);
    return S_OK;
}

HRESULT CEnumPins::Reset()
{
    AutoLock lock(m_pFilter->FilterLock());
    m_Position = 0;
    m_Version = m_pFilter->GetPinVersion();
    return S_OK;
}

HRESULT CEnumPins::Clone(IEnumPins** ppEnum)
{
    RETURN_HR_IF(E_POINTER, !ppEnum);
    AutoLock lock(m_pFilter->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, m_Version != m_pFilter->GetPinVersion());
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter.Get(), m_Position, m_Version);
    RETURN_IF_NULL_ALLOC(*ppEnum);
    return S_OK;
}
