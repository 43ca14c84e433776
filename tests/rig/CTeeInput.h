// Input pin "Input" of the tee stand-ins (Infinite Pin Tee, Smart Tee): any valid
// type that every connected output's peer accepts; samples and stream events go
// to the tee's outputs as the tee passes them on.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CTeeInput : public CBaseInputPin {
public:
    // What the tee does with what its input receives; the tee implements it.
    class Outputs {
    public:
        virtual HRESULT DeliverToAll(IMediaSample* sample) = 0;
        virtual HRESULT EndOfStreamAll() = 0;
        virtual HRESULT BeginFlushAll() = 0;
        virtual HRESULT EndFlushAll() = 0;
        virtual HRESULT NewSegmentAll(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;

    protected:
        ~Outputs() = default;
    };

    CTeeInput(const char* objectName, CBaseFilter* tee, Outputs* outputs, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* mt) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    CBaseFilter* m_pTee;
    Outputs* m_pOutputs;
};
