// The Smart Tee (CLSID_SmartTee) of the test prefix: input "Input", outputs
// "Capture" and "Preview". The capture output passes every sample on, on the
// upstream thread; the preview output gets a copy without time stamps, sent
// from a thread of its own, and drops a frame whenever the preview is still
// busy with the last one. So a slow preview never holds the capture stream
// (Wine's tee delivers the preview on the capture thread: a renderer that
// takes its time at the start makes the board drop frames).
#pragma once
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include "CTeeInput.h"

#include <memory>

class CSmartTeeOutput;

class CSmartTee : public CBaseFilter, public CTeeInput::Outputs {
public:
    static CUnknown* Create(IUnknown* outer, HRESULT* hr);
    explicit CSmartTee(HRESULT* phr);
    ~CSmartTee() override;

    int GetPinCount() override { return 3; }
    CBasePin* GetPin(int index) override;

    CTeeInput* Input() const { return m_pInput.get(); }
    CSmartTeeOutput* Capture() const { return m_pCapture.get(); }
    CSmartTeeOutput* Preview() const { return m_pPreview.get(); }

    // On the upstream thread: the preview first, and only ever what the capture
    // branch leaves it time for; the capture output's answer goes upstream.
    HRESULT DeliverToAll(IMediaSample* sample) override;
    HRESULT EndOfStreamAll() override;
    HRESULT BeginFlushAll() override;
    HRESULT EndFlushAll() override;
    HRESULT NewSegmentAll(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    std::unique_ptr<CTeeInput> m_pInput;
    std::unique_ptr<CSmartTeeOutput> m_pCapture;
    std::unique_ptr<CSmartTeeOutput> m_pPreview;
};
