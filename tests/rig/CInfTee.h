// The Infinite Pin Tee: one input "Input", outputs "Output1", "Output2", ...;
// a new free output appears each time the last free one connects, and every
// sample goes to every connected output. Outputs copy the sample into buffers
// of their own allocators, so a slow branch cannot starve the others' buffers.
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include "CTeeInput.h"

#include <memory>
#include <vector>

class CInfTeeOutput;

class CInfTee : public CBaseFilter, public CTeeInput::Outputs {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    explicit CInfTee(HRESULT* phr);
    ~CInfTee() override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    CTeeInput* Input() const { return m_pInput.get(); }

    // From the pins. Under the filter lock: adds an output when none is free.
    void OutputConnected();
    // On the streaming thread: pass on to every connected output.
    HRESULT DeliverToAll(IMediaSample* sample) override;
    HRESULT EndOfStreamAll() override;
    HRESULT BeginFlushAll() override;
    HRESULT EndFlushAll() override;
    HRESULT NewSegmentAll(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    template <class F>
    HRESULT ForEachConnected(F f);

    std::unique_ptr<CTeeInput> m_pInput;
    // Outputs only grow, and only while stopped (connections need a stopped graph);
    // m_OutputsLock keeps the list steady for the streaming thread meanwhile.
    CritSec m_OutputsLock;
    std::vector<std::unique_ptr<CInfTeeOutput>> m_Outputs;
};
