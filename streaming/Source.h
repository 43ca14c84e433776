// CSource: a push-source filter whose output pins (CSourceStream) each run a
// streaming thread of their own. Pins add themselves on construction and are
// deleted with the filter.
#pragma once
#include "BaseFilter.h"
#include <vector>

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(const char* name, IUnknown* outer, REFCLSID clsid);
    ~CSource() override;  // deletes the pins

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // Called by the CSourceStream constructor and destructor, under the filter lock.
    HRESULT AddPin(CSourceStream* pin);
    HRESULT RemovePin(CSourceStream* pin);

    // E_OUTOFMEMORY when a pin could not be listed while the filter was made.
    HRESULT ConstructionResult() const override { return m_hrPins; }

protected:
    std::vector<CSourceStream*> m_pins;  // owned; guarded by m_Lock

private:
    // Pins that could not be listed (out of memory), chained through the pins
    // themselves so that keeping them needs no allocation; deleted with the filter.
    CSourceStream* m_pUnlisted = nullptr;
    HRESULT m_hrPins = S_OK;
};
