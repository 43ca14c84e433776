// A stand-in audio capture device: one output pin "Capture" with a 16-bit stereo
// PCM tone at the rates the configuration grants.
#pragma once
#include "CTestRigConfig.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

class CAudioCapture : public CSource, public IAMFilterMiscFlags, public IAMDroppedFrames {
public:
    static CUnknown* Create(int index, IUnknown* outer, HRESULT* hr);
    CAudioCapture(int index, const AudioConfig& config, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override;  // VFW_S_CANT_CUE when paused
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // IAMDroppedFrames, offered only when the configuration asks for it: counts
    // that are never the board's.
    STDMETHODIMP GetNumDropped(LONG* count) override;
    STDMETHODIMP GetNumNotDropped(LONG* count) override;
    STDMETHODIMP GetDroppedInfo(LONG size, LONG* frames, LONG* copied) override;
    STDMETHODIMP GetAverageFrameSize(LONG* size) override;

private:
    bool m_DroppedFrames = false;
};
