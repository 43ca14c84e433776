// The one DirectShow filter graph of the program and the owner of every object
// that puts filters into it. The graph is built once; changes stop it,
// disconnect and reconnect pins, and run it again.
#pragma once
#include <windows.h>
#include <strmif.h>
#include <control.h>
#include "common/ComPtr.h"

class CCapDev;
class CAudDev;
class CVMR;
class CLumaro;
class CDeint;
class CHWDeint;
class CSmooth;
class CRec;
class CVideoCmp;
class CAudCmp;
class CPic;

// The graph's events reach the main window as this message (SetNotifyWindow).
constexpr UINT GraphEventMessage = WM_APP + 2;

// What the graph's event queue held, taken together: several events of one
// failure (a writer's error, then the stream's) make one incident.
struct GraphIncident {
    bool aborted = false;  // EC_ERRORABORT, EC_ERRORABORTEX, EC_STREAM_ERROR_STOPPED
    HRESULT abortResult = S_OK;
    int lostDevice = 0;  // EC_DEVICE_LOST, removed: the Devices index of the filter, or -1 for another
    int backDevice = 0;  // EC_DEVICE_LOST, available again: the same
};

class CFilterGraph {
public:
    CFilterGraph();
    virtual ~CFilterGraph();

    void CreateGraph(HWND hwnd);
    void RebuildGraph();
    void BuildPreviewChain(const GUID* category, IUnknown* source);
    bool ReconnectSmartTee();
    // The Smart Tee that the capture graph builder put behind the board's capture
    // pin (a board without a preview pin), with that pin; null when there is none.
    ComPtr<IBaseFilter> BuildersSmartTee(ComPtr<IPin>* capturePin = nullptr) const;
    void BuildAudioPreview();
    void DisconnectProcessing();
    void DisconnectPins(IBaseFilter* filter, PIN_DIRECTION direction);
    // out to in directly, else through what the graph manager inserts (a
    // decompressor, a colour converter), never through a processing filter
    // that waits unconnected in the graph. S_OK or the failure.
    HRESULT ConnectThroughConverter(IPin* out, IPin* in);
    // Defined in still/CPic.cpp, beside the still picture it takes.
    void TakeStill();
    // Empties the graph's event queue (every event's parameters freed).
    GraphIncident TakeEvents();
    // The chosen device is gone or the graph has aborted: the preview stops and
    // the window shows black.
    void StopPreview();
    // A device that is available again: its filter is made anew from its
    // moniker (the old one is no longer valid) and, when it is the chosen one,
    // the preview is rebuilt with the stored format.
    void ReplugDevice(int index);

    // The chosen capture device's filter, or null.
    IBaseFilter* CaptureFilter() const;

    HWND hWnd = nullptr;
    ComPtr<IGraphBuilder> pGraph;
    ComPtr<ICaptureGraphBuilder2> pBuilder;
    ComPtr<IMediaControl> pControl;
    ComPtr<IMediaEventEx> pEvent;
    ComPtr<IBaseFilter> pAviDcmp;
    ComPtr<IBaseFilter> pInfPinTee;
    ComPtr<IBaseFilter> pSmartTee;
    // The audio preview's own DirectSound renderer, made at the first audio preview.
    ComPtr<IBaseFilter> pAudioRenderer;
    CCapDev* pCapDev = nullptr;
    CAudDev* pAudDev = nullptr;
    CVMR* pVMR = nullptr;
    CLumaro* pLumaro = nullptr;
    CDeint* pDeint = nullptr;
    CHWDeint* pHWDeint = nullptr;
    CSmooth* pSmooth = nullptr;
    CRec* pRec = nullptr;
    CVideoCmp* pVideoCmp = nullptr;
    CAudCmp* pAudCmp = nullptr;
    CPic* pPic = nullptr;
    bool PreviewStabilizer = false;

private:
    void ReportMissing(const char* what);
    void WaitUntilRunning();
    static constexpr DWORD StillRunBoundMs = 5000;
    void TakeStillCut();
    void RenderLink(const GUID* category, IUnknown* from, IBaseFilter* to);
    void LinkSource(const GUID* category, IUnknown* source, IBaseFilter* lumaro);
    bool LinkDirect(IPin* out, IBaseFilter* to);
    bool LinkDirect(IBaseFilter* from, IBaseFilter* to);
    void LinkRenderer(IBaseFilter* upstream, IBaseFilter* renderer);
    void RenderToAudioRenderer(IPin* pin);
    bool ComInitialised = false;
};

// Constructed during static initialisation, torn down last at process exit.
extern CFilterGraph TheGraph;
