// The stand-in HD capture board's video capture filter. Output pins "Capture"
// (PIN_CATEGORY_CAPTURE) and, for the preview model, "Preview"; an analog input
// pin "Analog Video In". When it joins a graph it adds its crossbar and TV tuner
// filters and connects them upstream of that input, so that
// ICaptureGraphBuilder2::FindInterface(LOOK_UPSTREAM_ONLY) finds them as it finds
// a real board's.
#pragma once
#include "BoardState.h"
#include "CAnalogPin.h"
#include "CTestRigConfig.h"
#include "Streaming.h"
#include "common/ComPtr.h"
#include "common/HResult.h"

#include <atomic>
#include <memory>
#include <mutex>

class CCapturePin;

class CCaptureFilter : public CSource, public IAMDroppedFrames, public IAMFilterMiscFlags {
public:
    // index: the board's number (0 for the first), which picks its configuration.
    static CUnknown* Create(int index, IUnknown* outer, HRESULT* hr);
    CCaptureFilter(int index, const BoardConfig& config, HRESULT* phr);
    ~CCaptureFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    // Paused: VFW_S_CANT_CUE, as for every live source.
    STDMETHODIMP GetState(DWORD ms, FILTER_STATE* state) override;

    // IAMDroppedFrames of the capture pin.
    STDMETHODIMP GetNumDropped(LONG* count) override;
    STDMETHODIMP GetNumNotDropped(LONG* count) override;
    STDMETHODIMP GetDroppedInfo(LONG size, LONG* frames, LONG* copied) override;
    STDMETHODIMP GetAverageFrameSize(LONG* size) override;

    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

private:
    HRESULT AddCompanions(IFilterGraph* graph);
    // While in a graph, a thread follows the rig's Unplug switch as a driver's
    // proxy follows the device: unplugged, the board stops delivering and the
    // graph hears EC_DEVICE_LOST (0); plugged back, EC_DEVICE_LOST (1). This
    // instance stays dead: a program must make the filter anew. The thread
    // shares only PlugWatch with the filter and is never waited for (a filter
    // may be released while the process ends, when no thread can finish); it
    // keeps the DLL loaded until it has left.
    struct PlugWatch {
        std::atomic<bool> stop{false};
        SharedBoardState state;
        std::mutex lock;
        IMediaEventSink* sink = nullptr;  // the graph's, while the filter is in it; guarded by lock
        LONG_PTR filter = 0;              // the filter's IUnknown as the event carries it
    };
    void StopWatching();
    static DWORD WINAPI WatchThread(void* watch);

    BoardConfig m_Config;
    SharedBoardState m_pBoard;
    CCapturePin* m_pCapture = nullptr;  // owned by CSource's pin list
    std::unique_ptr<CAnalogPin> m_pAnalogIn;
    ComPtr<IBaseFilter> m_pCrossbar, m_pTuner;  // companions while in a graph; guarded by m_Lock
    std::shared_ptr<PlugWatch> m_pWatch;        // while in a graph
};
