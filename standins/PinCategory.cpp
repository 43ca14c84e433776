#include "PinCategory.h"

#include <uuids.h>
#include <vfwmsgs.h>

namespace pincategory {

HRESULT Get(const GUID& category, REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (returned) *returned = sizeof(GUID);
    if (!data) return returned ? S_OK : E_POINTER;
    if (size < sizeof(GUID)) return E_UNEXPECTED;
    *static_cast<GUID*>(data) = category;
    return S_OK;
}

HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}

HRESULT Set(REFGUID set, DWORD id)
{
    if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
    return E_PROP_ID_UNSUPPORTED;
}

}  // namespace pincategory
