// IKsPropertySet of a pin that has a category (PIN_CATEGORY_CAPTURE,
// PIN_CATEGORY_PREVIEW): the one read-only property AMPROPERTY_PIN_CATEGORY.
// A pin derives from PinCategory in place of IKsPropertySet, answers
// IID_IKsPropertySet in its NonDelegatingQueryInterface and supplies the three
// IUnknown methods, as for any interface it adds.
#pragma once
#include <windows.h>
#include <strmif.h>

class PinCategory : public IKsPropertySet {
public:
    explicit PinCategory(const GUID& category) : category_(category) {}

    STDMETHODIMP Set(REFGUID set, DWORD id, void*, DWORD, void*, DWORD) override;
    STDMETHODIMP Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override;
    STDMETHODIMP QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

private:
    const GUID category_;
};
