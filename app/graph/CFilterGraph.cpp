#include "graph/CFilterGraph.h"
#include "graph/CAudDev.h"
#include "graph/CCapDev.h"
#include "graph/CVMR.h"
#include "graph/FilterCreation.h"
#include "graph/Pins.h"
#include "processing/CDeint.h"
#include "processing/CHWDeint.h"
#include "processing/CLumaro.h"
#include "processing/CSmooth.h"
#include "recording/CAudCmp.h"
#include "recording/CRec.h"
#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"
#include "settings/IniPath.h"
#include "shell/CBusyGate.h"
#include "still/CPic.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include <evcode.h>
#include <uuids.h>
#include <vector>

CFilterGraph TheGraph;

namespace {

template <class T>
void DeleteOwned(T*& p)
{
    delete p;
    p = nullptr;
}

// The name of the filter that owns pin, or an empty string.
void OwnerName(IPin* pin, WCHAR name[MAX_FILTER_NAME], ComPtr<IBaseFilter>& owner)
{
    name[0] = 0;
    PIN_INFO info = {};
    if (FAILED(pin->QueryPinInfo(&info)) || !info.pFilter) return;
    owner = ComPtr<IBaseFilter>::Attach(info.pFilter);
    FILTER_INFO fi = {};
    if (SUCCEEDED(owner->QueryFilterInfo(&fi))) {
        lstrcpynW(name, fi.achName, MAX_FILTER_NAME);
        if (fi.pGraph) fi.pGraph->Release();
    }
}

// The tee that the capture graph builder inserted for a device without a preview
// pin: named "Smart Tee" with anything after it. Some builders give it another
// name; a Smart Tee by class counts as well, except the recorder's "SmartTee".
bool IsBuildersSmartTee(IBaseFilter* filter, const WCHAR* name)
{
    if (wcsncmp(name, L"Smart Tee", 9) == 0) return true;
    if (lstrcmpW(name, L"SmartTee") == 0) return false;
    CLSID clsid = {};
    return SUCCEEDED(filter->GetClassID(&clsid)) && clsid == CLSID_SmartTee;
}

}  // namespace

CFilterGraph::CFilterGraph()
{
    char path[MAX_PATH];
    PreviewStabilizer = IniPath("PreviewStabilizer.ini", path) &&
                        GetPrivateProfileIntA("PreviewStabilizer", "Ena", 0, path) == 1;
}

CFilterGraph::~CFilterGraph()
{
    if (pControl) TRACE_IF_FAILED(pControl->Stop());
    DeleteOwned(pCapDev);
    DeleteOwned(pAudDev);
    DeleteOwned(pVMR);
    DeleteOwned(pLumaro);
    DeleteOwned(pDeint);
    DeleteOwned(pHWDeint);
    DeleteOwned(pSmooth);
    DeleteOwned(pRec);
    DeleteOwned(pVideoCmp);
    DeleteOwned(pAudCmp);
    DeleteOwned(pPic);
    pGraph.Release();
    pBuilder.Release();
    if (pEvent) TRACE_IF_FAILED(pEvent->SetNotifyWindow(0, 0, 0));
    pEvent.Release();
    pControl.Release();
    pAviDcmp.Release();
    pInfPinTee.Release();
    pSmartTee.Release();
    pAudioRenderer.Release();
    if (ComInitialised) CoUninitialize();
}

// A missing system component leaves a window without video; say which one, so
// the user is not left with an unexplained black window.
void CFilterGraph::ReportMissing(const char* what)
{
    char text[512];
    wsprintfA(text, "%sを作成できませんでした。映像なしで続けます。", what);
    MessageBoxA(hWnd, text, "", MB_OK | MB_ICONWARNING);
}

void CFilterGraph::CreateGraph(HWND hwnd)
{
    hWnd = hwnd;
    ComInitialised = SUCCEEDED(CoInitialize(nullptr));
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, InprocContext, IID_IGraphBuilder,
                                pGraph.PutVoid()))) {
        ReportMissing("フィルタグラフマネージャ");
        return;
    }
    if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, InprocContext, IID_ICaptureGraphBuilder2,
                                pBuilder.PutVoid()))) {
        ReportMissing("キャプチャグラフビルダ");
        pGraph.Release();
        return;
    }
    TRACE_IF_FAILED(pBuilder->SetFiltergraph(pGraph.Get()));
    TRACE_IF_FAILED(pGraph.QueryTo(pControl));
    // Without the events a failed writer or a lost device would go unnoticed.
    if (FAILED(pGraph.QueryTo(pEvent)) ||
        FAILED(pEvent->SetNotifyWindow(reinterpret_cast<OAHWND>(hWnd), GraphEventMessage, 0)))
        TraceFailure("the graph's events cannot reach the window");

    pCapDev = new CCapDev(pGraph.Get());
    pAudDev = new CAudDev(pGraph.Get());
    Ignore(CreateFilterInGraph(CLSID_AVIDec, InprocContext, pGraph.Get(), L"AviDcmp", pAviDcmp));
    pVMR = new CVMR(hWnd, pGraph.Get());
    if (!pVMR->pFilter) ReportMissing("ビデオレンダラ (VMR-7)");
    pLumaro = new CLumaro(pGraph.Get());
    if (!pLumaro->pFilter) {
        MessageBoxA(hWnd,
                    "YC伸張フィルタ (Lumaro.dll) を作成できませんでした。\n"
                    "Lumaro.dll を regsvr32 で登録してください。映像なしで続けます。",
                    "", MB_OK | MB_ICONWARNING);
    }
    pDeint = new CDeint(pGraph.Get());
    pHWDeint = new CHWDeint(pGraph.Get());
    pSmooth = new CSmooth(pGraph.Get());
    pRec = new CRec();
    pVideoCmp = new CVideoCmp();
    pAudCmp = new CAudCmp();
    pPic = new CPic();
    RebuildGraph();
}

IBaseFilter* CFilterGraph::CaptureFilter() const
{
    if (!pCapDev) return nullptr;
    return pCapDev->ChosenFilter();
}

void CFilterGraph::RebuildGraph()
{
    if (!pGraph) return;
    CBusyGate::Scope busy;
    CMenu* menu = CMenu::Instance();
    TRACE_IF_FAILED(pControl->Stop());
    DisconnectProcessing();
    pCapDev->PrepareDevice(pBuilder.Get());
    if (!ReconnectSmartTee()) BuildPreviewChain(&PIN_CATEGORY_PREVIEW, CaptureFilter());
    if (pInfPinTee) {
        TRACE_IF_FAILED(pGraph->RemoveFilter(pInfPinTee.Get()));
        pInfPinTee.Release();
    }
    if (menu->AudDev == Cmd::AudDevNone)
        menu->SetSampRateAvailability(false, false);
    else
        pAudDev->ApplySampleRate(pBuilder.Get());
    BuildAudioPreview();
    TRACE_IF_FAILED(pControl->Run());
}

// One link of the chain. The result is not examined: a link that cannot be
// made leaves the chain open from there and the window shows black. Without a
// source or a target the call can only fail, so it is not made (some capture
// graph builders read through the null source instead of failing).
void CFilterGraph::RenderLink(const GUID* category, IUnknown* from, IBaseFilter* to)
{
    if (!from || !to) return;
    // Not acted on: a link that fails leaves that part of the chain out.
    const HRESULT hr = pBuilder->RenderStream(category, nullptr, from, nullptr, to);
    if (FAILED(hr)) TraceFailure("a link of the preview chain failed", hr);
}

// The program's own links are made pin to pin. IGraphBuilder::Connect (and so
// RenderStream) tries every filter of the graph with a free input before the
// registry, whatever its merit, and the processing filters that wait unconnected
// take UYVY and give UYVY: one of them would become a converter in front of a
// renderer without a UYVY surface, or of a compressor.
bool CFilterGraph::LinkDirect(IPin* out, IBaseFilter* to)
{
    ComPtr<IPin> in = Pins::First(to, PINDIR_INPUT, Pins::State::Free);
    if (!out || !in) return false;
    const HRESULT hr = pGraph->ConnectDirect(out, in.Get(), nullptr);
    if (FAILED(hr)) TraceFailure("a link of the preview chain failed", hr);
    return SUCCEEDED(hr);
}

bool CFilterGraph::LinkDirect(IBaseFilter* from, IBaseFilter* to)
{
    if (!from || !to) return false;
    return LinkDirect(Pins::First(from, PINDIR_OUTPUT, Pins::State::Free).Get(), to);
}

// The device's preview pin, or the given pin, straight into Lumaro. A device
// without a preview pin needs the capture graph builder, which puts its Smart Tee
// in between; a source in another format needs the decoder it finds.
void CFilterGraph::LinkSource(const GUID* category, IUnknown* source, IBaseFilter* lumaro)
{
    if (!source || !lumaro) return;
    ComPtr<IPin> from;
    if (category) {
        ComPtr<IBaseFilter> filter;
        if (SUCCEEDED(source->QueryInterface(IID_IBaseFilter, filter.PutVoid())))
            from = Pins::ByCategory(filter.Get(), *category);
    } else {
        Ignore(source->QueryInterface(IID_IPin, from.PutVoid()));
    }
    if (from &&
        SUCCEEDED(pGraph->ConnectDirect(from.Get(), Pins::First(lumaro, PINDIR_INPUT).Get(), nullptr)))
        return;
    RenderLink(category, source, lumaro);
}

// A renderer that takes the picture as it comes gets it directly. One without a
// UYVY surface (remote desktop, a basic display driver, a virtual machine) gets
// it through the AVI Decompressor, or else through what the graph manager finds.
void CFilterGraph::LinkRenderer(IBaseFilter* upstream, IBaseFilter* renderer)
{
    ComPtr<IPin> out = Pins::First(upstream, PINDIR_OUTPUT, Pins::State::Free);
    ComPtr<IPin> in = Pins::First(renderer, PINDIR_INPUT, Pins::State::Free);
    if (!out || !in) return;
    if (SUCCEEDED(pGraph->ConnectDirect(out.Get(), in.Get(), nullptr))) return;
    IBaseFilter* decompressor = pAviDcmp.Get();
    if (decompressor && upstream != decompressor &&
        SUCCEEDED(pGraph->ConnectDirect(out.Get(), Pins::First(decompressor, PINDIR_INPUT).Get(), nullptr))) {
        ComPtr<IPin> decoded = Pins::First(decompressor, PINDIR_OUTPUT, Pins::State::Free);
        if (decoded && SUCCEEDED(ConnectThroughConverter(decoded.Get(), in.Get()))) return;
        DisconnectPins(decompressor, PINDIR_INPUT);
    }
    const HRESULT hr = ConnectThroughConverter(out.Get(), in.Get());
    if (FAILED(hr)) TraceFailure("the renderer could not be connected", hr);
}

// The processing filters that wait unconnected leave the graph for the one
// Connect call (the graph manager only tries filters that are in the graph) and
// come back under their names; the wrappers keep them alive meanwhile.
HRESULT CFilterGraph::ConnectThroughConverter(IPin* out, IPin* in)
{
    if (!pGraph || !out || !in) return E_POINTER;
    if (SUCCEEDED(pGraph->ConnectDirect(out, in, nullptr))) return S_OK;
    IBaseFilter* processing[] = {
        pLumaro ? pLumaro->pFilter.Get() : nullptr,
        pDeint ? pDeint->pFilter.Get() : nullptr,
        pHWDeint ? pHWDeint->pFilter.Get() : nullptr,
        pSmooth ? pSmooth->pFilter.Get() : nullptr,
    };
    struct Parked {
        IBaseFilter* filter;
        WCHAR name[MAX_FILTER_NAME];
    };
    std::vector<Parked> parked;
    for (IBaseFilter* f : processing) {
        if (!f || Pins::First(f, PINDIR_INPUT, Pins::State::Connected)) continue;
        Parked p = {f, {}};
        FILTER_INFO info = {};
        if (FAILED(f->QueryFilterInfo(&info)) || !info.pGraph) continue;  // not in the graph
        lstrcpynW(p.name, info.achName, MAX_FILTER_NAME);
        info.pGraph->Release();
        if (SUCCEEDED(pGraph->RemoveFilter(f))) parked.push_back(p);
    }
    const HRESULT hr = pGraph->Connect(out, in);
    for (Parked& p : parked) TRACE_IF_FAILED(pGraph->AddFilter(p.filter, p.name));
    return hr;
}

void CFilterGraph::BuildPreviewChain(const GUID* category, IUnknown* source)
{
    if (!pGraph) return;
    const CMenu* menu = CMenu::Instance();
    pLumaro->ApplyYCEx();
    IBaseFilter* lumaro = pLumaro->pFilter.Get();
    LinkSource(category, source, lumaro);
    IBaseFilter* upstream = lumaro;

    // The software modes are linear interpolation to inverse telecine; a value from
    // a hand-edited file that names no mode gets no deinterlacer, as the renderer
    // shows it full height.
    if (menu->Deint >= Cmd::DeintLinear && menu->Deint <= Cmd::DeintTelecine && pDeint->pFilter) {
        pDeint->ApplyMode();
        LinkDirect(upstream, pDeint->pFilter.Get());
        upstream = pDeint->pFilter.Get();
    }
    if (menu->Deint == Cmd::DeintHw && pHWDeint->pFilter) {
        LinkDirect(upstream, pHWDeint->pFilter.Get());
        upstream = pHWDeint->pFilter.Get();
    }
    if (menu->Smooth == Toggle::On && pSmooth->pFilter) {
        pSmooth->ApplyMode();
        LinkDirect(upstream, pSmooth->pFilter.Get());
        upstream = pSmooth->pFilter.Get();
    }
    if ((PreviewStabilizer || pCapDev->NeedsDecompressor) && pAviDcmp) {
        LinkDirect(upstream, pAviDcmp.Get());
        upstream = pAviDcmp.Get();
    }
    LinkRenderer(upstream, pVMR->pFilter.Get());
    pVMR->SetPosition(pCapDev->NeedsDecompressor);
    InvalidateRect(hWnd, nullptr, TRUE);
}

ComPtr<IBaseFilter> CFilterGraph::BuildersSmartTee(ComPtr<IPin>* capturePin) const
{
    ComPtr<IBaseFilter> tee;
    IBaseFilter* capture = CaptureFilter();
    ComPtr<IPin> found;
    Pins::ForEachConnected(capture, PINDIR_OUTPUT, [&](IPin* pin, IPin* peer) {
        WCHAR name[MAX_FILTER_NAME];
        OwnerName(peer, name, tee);
        if (tee && IsBuildersSmartTee(tee.Get(), name)) {
            found = ComPtr<IPin>(pin);
            return true;
        }
        tee.Release();
        return false;
    });
    if (capturePin) *capturePin = found;
    return tee;
}

bool CFilterGraph::ReconnectSmartTee()
{
    IBaseFilter* capture = CaptureFilter();
    ComPtr<IPin> pin;
    ComPtr<IBaseFilter> tee = BuildersSmartTee(&pin);
    if (!tee) return false;
    ComPtr<IPin> teeInput = Pins::ByName(tee.Get(), L"Input");
    TRACE_IF_FAILED(pGraph->Disconnect(pin.Get()));
    if (teeInput) TRACE_IF_FAILED(pGraph->Disconnect(teeInput.Get()));
    RenderLink(nullptr, capture, tee.Get());
    ComPtr<IPin> preview = Pins::ByName(tee.Get(), L"Preview");
    BuildPreviewChain(nullptr, preview.Get());
    return true;
}

void CFilterGraph::BuildAudioPreview()
{
    const CMenu* menu = CMenu::Instance();
    IBaseFilter* device = pAudDev ? pAudDev->ChosenFilter() : nullptr;
    if (menu->AudDev == Cmd::AudDevNone || !device) return;
    if (!CreateFilterInGraph(CLSID_InfTee, InprocContext, pGraph.Get(), L"InfPinTee", pInfPinTee)) return;
    RenderLink(nullptr, device, pInfPinTee.Get());

    if (ComPtr<IPin> output = Pins::First(pInfPinTee.Get(), PINDIR_OUTPUT))
        RenderToAudioRenderer(output.Get());
}

// The sound goes to a DirectSound renderer of the program's own, connected
// pin to pin. Rendering the pin through the graph manager could end in any free
// input of the graph that takes sound: the AVI Mux's, or an audio compressor
// bound for the next recording. Without a sound device there is no renderer and
// the preview is silent.
void CFilterGraph::RenderToAudioRenderer(IPin* pin)
{
    if (!pAudioRenderer && !CreateFilterInGraph(CLSID_DSoundRender, InprocContext, pGraph.Get(),
                                                L"Audio Renderer", pAudioRenderer))
        return;
    // Not acted on: a sound format the renderer cannot play leaves the preview silent.
    if (ComPtr<IPin> input = Pins::First(pAudioRenderer.Get(), PINDIR_INPUT))
        TRACE_IF_FAILED(pGraph->Connect(pin, input.Get()));
}

void CFilterGraph::DisconnectProcessing()
{
    IBaseFilter* filters[] = {
        pLumaro ? pLumaro->pFilter.Get() : nullptr, pAviDcmp.Get(),
        pDeint ? pDeint->pFilter.Get() : nullptr,   pHWDeint ? pHWDeint->pFilter.Get() : nullptr,
        pSmooth ? pSmooth->pFilter.Get() : nullptr,
    };
    for (IBaseFilter* f : filters) {
        DisconnectPins(f, PINDIR_INPUT);
        DisconnectPins(f, PINDIR_OUTPUT);
    }
}

void CFilterGraph::DisconnectPins(IBaseFilter* filter, PIN_DIRECTION direction)
{
    if (!filter || !pGraph) return;
    Pins::ForEachConnected(filter, direction, [&](IPin* pin, IPin* peer) {
        // Both ends, so the other filter's pin is free as well.
        TRACE_IF_FAILED(pGraph->Disconnect(pin));
        TRACE_IF_FAILED(pGraph->Disconnect(peer));
        return false;
    });
}

GraphIncident CFilterGraph::TakeEvents()
{
    GraphIncident incident;
    if (!pEvent) return incident;
    long code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (pEvent->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        switch (code) {
        case EC_ERRORABORT:
        case EC_ERRORABORTEX:
        case EC_STREAM_ERROR_STOPPED:
            if (!incident.aborted) incident.abortResult = static_cast<HRESULT>(param1);
            incident.aborted = true;
            break;
        case EC_DEVICE_LOST: {
            // Compared only while the event's parameters are still held.
            const int index = pCapDev ? pCapDev->IndexOf(reinterpret_cast<IUnknown*>(param1)) : 0;
            (param2 ? incident.backDevice : incident.lostDevice) = index ? index : -1;
            break;
        }
        default:
            break;
        }
        TRACE_IF_FAILED(pEvent->FreeEventParams(code, param1, param2));
    }
    return incident;
}

void CFilterGraph::StopPreview()
{
    if (!pControl) return;
    CBusyGate::Scope busy;
    TRACE_IF_FAILED(pControl->Stop());
    InvalidateRect(hWnd, nullptr, TRUE);
}

void CFilterGraph::ReplugDevice(int index)
{
    if (!pCapDev || !pCapDev->Recreate(index, pGraph.Get())) return;
    if (CMenu::Instance()->CapDev - Cmd::CapDevNone == index) RebuildGraph();
}
