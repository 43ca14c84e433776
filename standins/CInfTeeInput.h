// Input pin of the Infinite Pin Tee: any type; passes samples and stream events
// to the filter's outputs.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CInfTee;

class CInfTeeInput : public CBaseInputPin {
public:
    CInfTeeInput(CInfTee* tee, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CInfTee* tee_;
};
