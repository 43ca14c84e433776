// CTransformFilter: one input pin, one output pin, samples processed on the
// upstream filter's thread inside the input pin's Receive.
//
// A filter supplies CheckInputType, CheckTransform, GetMediaType (output types,
// usually derived from the input connection), DecideBufferSize and Transform. To
// deliver 0, 1 or several samples per input, override Receive and use
// InitializeOutputSample / GetDeliveryBuffer / Deliver.
//
// Locks: m_Lock (filter lock) for control calls; m_csReceive (the streaming lock)
// is held by the input pin around Receive and EndOfStream. Stop takes m_csReceive
// after decommitting the allocators, so it waits for a Receive in flight to finish
// and StopStreaming never runs beside Transform. The streaming thread never takes
// the filter lock.
#pragma once
#include "BaseFilter.h"
#include "TransformInputPin.h"
#include "TransformOutputPin.h"
#include <memory>

class CTransformFilter : public CBaseFilter {
public:
    CTransformFilter(const char* name, IUnknown* outer, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;  // 0: input "Input", 1: output "Output"
    // E_OUTOFMEMORY when a pin could not be made (the factory then deletes the filter).
    HRESULT ConstructionResult() const override;

    // IMediaFilter: StartStreaming on leaving Stopped (only with both pins
    // connected: a filter with a free pin pauses and runs idle), StopStreaming on
    // entering it.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // The five hooks.
    virtual HRESULT CheckInputType(const CMediaType* in) = 0;
    virtual HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) = 0;
    // Output types; called only with the input connected.
    virtual HRESULT GetMediaType(int position, CMediaType* out) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* props) = 0;
    // Fills out from in: S_OK delivers out, S_FALSE drops it (Receive still
    // succeeds), a failure stops the stream with EC_ERRORABORT. Default E_UNEXPECTED.
    virtual HRESULT Transform(IMediaSample* in, IMediaSample* out);

    // Per input sample, on the streaming thread, after the input pin's checks.
    // Default: InitializeOutputSample, Transform, Deliver.
    virtual HRESULT Receive(IMediaSample* in);

    // Optional hooks.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT CheckConnect(PIN_DIRECTION dir, IPin* pin) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION dir) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION dir, IPin* receivePin) { return S_OK; }
    virtual HRESULT SetMediaType(PIN_DIRECTION dir, const CMediaType* mt) { return S_OK; }
    // Stream control arriving at the input; the defaults pass it downstream.
    // EndOfStream runs under the streaming lock; the flush calls do not (BeginFlush
    // must be able to unblock a Receive that waits downstream). The input pin's
    // BeginFlush then waits for that Receive to return.
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

    // Streaming-thread helpers. InitializeOutputSample gets a delivery buffer and
    // copies from in: start/stop times, media times, sync point, discontinuity and
    // preroll (the caller may change them afterwards).
    HRESULT InitializeOutputSample(IMediaSample* in, IMediaSample** out);
    HRESULT GetDeliveryBuffer(IMediaSample** out);
    HRESULT Deliver(IMediaSample* out);

    CTransformInputPin* InputPin() const { return m_pInput.get(); }
    CTransformOutputPin* OutputPin() const { return m_pOutput.get(); }

protected:
    friend class CTransformInputPin;
    CritSec m_csReceive;
    // Plain owners, not COM references: the pins share the filter's count.
    std::unique_ptr<CTransformInputPin> m_pInput;
    std::unique_ptr<CTransformOutputPin> m_pOutput;
    // Set by Transform failures: later samples are refused until the next Stop.
    std::atomic<bool> m_bStreamError{false};
    HRESULT m_hrPins = S_OK;  // set in the constructor only
};
