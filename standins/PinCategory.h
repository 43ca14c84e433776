// IKsPropertySet answers of a pin that has a category (PIN_CATEGORY_CAPTURE,
// PIN_CATEGORY_PREVIEW): the one read-only property AMPROPERTY_PIN_CATEGORY.
#pragma once
#include <windows.h>
#include <strmif.h>

namespace pincategory {

HRESULT Get(const GUID& category, REFGUID set, DWORD id, void* data, DWORD size, DWORD* returned);
HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support);
HRESULT Set(REFGUID set, DWORD id);

}  // namespace pincategory
