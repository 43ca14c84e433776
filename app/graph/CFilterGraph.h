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

    // The chosen capture device's filter, or null.
    IBaseFilter* CaptureFilter() const;

    HWND hWnd = nullptr;
    ComPtr<IGraphBuilder> pGraph;
    ComPtr<ICaptureGraphBuilder2> pBuilder;
    ComPtr<IMediaControl> pControl;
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
