// Input pin of the Smart Tee: any type that the connected outputs accept;
// samples and stream events go to both outputs.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CSmartTee;

class CSmartTeeInput : public CBaseInputPin {
public:
    CSmartTeeInput(CSmartTee* tee, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CSmartTee* tee_;
};
