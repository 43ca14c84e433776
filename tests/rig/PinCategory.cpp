#include "PinCategory.h"

#include <uuids.h>
#include <vfwmsgs.h>

STDMETHODIMP PinCategory::Set(REFGUID set, DWORD id, void*, DWORD, void*, DWORD)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    return E_PROP_ID_UNSUPPORTED;
}

STDMETHODIMP PinCategory::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (returned) *returned = sizeof(GUID);
    if (!data) return returned ? S_OK : E_POINTER;
    if (size < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = category_;
    return S_OK;
}

STDMETHODIMP PinCategory::QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}
