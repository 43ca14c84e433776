#include "EnumMediaTypes.h"
#include "../common/HResult.h"
#include <new>

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pin, int position, int version)
    : m_pPin(pin), m_Position(position), m_Version(version)
{}

CEnumMediaTypes::~CEnumMediaTypes() = default;

HRESULT CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv)
{
    RETURN_HR_IF(E_POINTER, !ppv);
    if (riid == IID_IEnumMediaTypes || riid == IID_IUnknown) {
        *ppv = static_cast<IEnumMediaTypes*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CEnumMediaTypes::AddRef()
{
    return static_cast<ULONG>(++m_cRef);
}

ULONG CEnumMediaTypes::Release()
{
    LONG n = --m_cRef;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
}

HRESULT CEnumMediaTypes::Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched)
{
    RETURN_HR_IF(E_POINTER, !types);
    RETURN_HR_IF(E_INVALIDARG, !fetched && count != 1);
    if (fetched) *fetched = 0;
    AutoLock lock(m_pPin->Filter()->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, m_Version != m_pPin->GetMediaTypeVersion());
    ULONG n = 0;
    while (n < count) {
        CMediaType mt;
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) break;
        ++m_Position;
        types[n] = CreateMediaType(&mt);
        if (!types[n]) {
            // Hand back only what was complete.
            for (ULONG i = 0; i < n; ++i) {
                DeleteMediaType(types[i]);
                types[i] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        ++n;
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT CEnumMediaTypes::Skip(ULONG count)
{
    AutoLock lock(m_pPin->Filter()->FilterLock());
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, m_Version != m_pPin->GetMediaTypeVersion());
    for (ULONG i = 0; i < count; ++i) {
        CMediaType mt;
        if (m_pPin->GetMediaType(m_Position, &mt) != S_OK) return S_FALSE;
        ++m_Position;
    }
    return S_OK;
}

HRESULT CEnumMediaTypes::Reset()
{
    m_Position = 0;
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

HRESULT CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    RETURN_HR_IF(E_POINTER, !ppEnum);
    RETURN_HR_IF(VFW_E_ENUM_OUT_OF_SYNC, m_Version != m_pPin->GetMediaTypeVersion());
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin.Get(), m_Position, m_Version);
    RETURN_IF_NULL_ALLOC(*ppEnum);
    return S_OK;
}
