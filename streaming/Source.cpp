#include "Source.h"
#include "SourceStream.h"
#include "../common/HResult.h"
#include <algorithm>

CSource::CSource(const char* name, IUnknown* outer, REFCLSID clsid) : CBaseFilter(name, outer, clsid) {}

CSource::~CSource()
{
    // A pin's destructor removes it from m_pins.
    while (!m_pins.empty()) delete m_pins.back();
    while (m_pUnlisted) {
        CSourceStream* pin = m_pUnlisted;
        m_pUnlisted = pin->m_pNextUnlisted;
        delete pin;
    }
}

int CSource::GetPinCount()
{
    AutoLock lock(m_Lock);
    return static_cast<int>(m_pins.size());
}

CBasePin* CSource::GetPin(int index)
{
    AutoLock lock(m_Lock);
    if (index < 0 || index >= static_cast<int>(m_pins.size())) return nullptr;
    return m_pins[index];
}

HRESULT CSource::AddPin(CSourceStream* pin)
{
    AutoLock lock(m_Lock);
    RETURN_HR_IF(E_POINTER, !pin);
    try {
        m_pins.push_back(pin);
    } catch (...) {
        pin->m_pNextUnlisted = m_pUnlisted;
        m_pUnlisted = pin;
        m_hrPins = E_OUTOFMEMORY;
        return E_OUTOFMEMORY;
    }
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pin)
{
    AutoLock lock(m_Lock);
    auto it = std::find(m_pins.begin(), m_pins.end(), pin);
    RETURN_HR_IF(S_FALSE, it == m_pins.end());
    m_pins.erase(it);
    IncrementPinVersion();
    return S_OK;
}
