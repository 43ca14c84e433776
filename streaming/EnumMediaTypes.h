// CEnumMediaTypes: IEnumMediaTypes over CBasePin::GetMediaType. Holds a reference
// on the pin, which is one on its filter (pins share the filter's count); after
// the pin bumps its type version Next and Skip answer VFW_E_ENUM_OUT_OF_SYNC until
// Reset. Types come as task memory (DeleteMediaType).
#pragma once
#include "BasePin.h"

class CEnumMediaTypes : public IEnumMediaTypes {
public:
    CEnumMediaTypes(CBasePin* pin, int position, int version);
    virtual ~CEnumMediaTypes();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

private:
    std::atomic<LONG> m_cRef{1};
    ComPtr<CBasePin> m_pPin;
    int m_Position;
    int m_Version;
};
