#include "CSmartTee.h"
#include "CSmartTeeInput.h"
#include "CSmartTeeOutput.h"

#include <uuids.h>
#include <new>

CUnknown* CSmartTee::Create(IUnknown* outer, HRESULT* hr)
{
    if (outer) {
        *hr = CLASS_E_NOAGGREGATION;
        return nullptr;
    }
    auto* f = new (std::nothrow) CSmartTee(hr);
    if (!f) *hr = E_OUTOFMEMORY;
    return f;
}

CSmartTee::CSmartTee(HRESULT* phr)
    : CBaseFilter("Smart Tee", nullptr, CLSID_SmartTee),
      input_(std::make_unique<CSmartTeeInput>(this, phr)),
      capture_(std::make_unique<CSmartTeeOutput>(this, phr, L"Capture", false)),
      preview_(std::make_unique<CSmartTeeOutput>(this, phr, L"Preview", true))
{}

CSmartTee::~CSmartTee() = default;

CBasePin* CSmartTee::GetPin(int index)
{
    switch (index) {
    case 0:
        return input_.get();
    case 1:
        return capture_.get();
    case 2:
        return preview_.get();
    default:
        return nullptr;
    }
}
