// CEnumPins: IEnumPins over CBaseFilter::GetPin. Holds a reference on the filter
// (its outer unknown when aggregated), so the filter outlives every enumerator;
// after the filter changes its pins (IncrementPinVersion) Next and Skip answer
// VFW_E_ENUM_OUT_OF_SYNC until Reset.
#pragma once
#include "BaseFilter.h"

class CEnumPins : public IEnumPins {
public:
    CEnumPins(CBaseFilter* filter, int position, int version);
    virtual ~CEnumPins();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

private:
    std::atomic<LONG> m_cRef{1};
    ComPtr<CBaseFilter> m_pFilter;
    int m_Position;
    int m_Version;
};
