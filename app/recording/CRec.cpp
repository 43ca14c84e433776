#include "recording/CRec.h"
#include "graph/CCapDev.h"
#include "graph/CFilterGraph.h"
#include "graph/FilterCreation.h"
#include "graph/CAudDev.h"
#include "graph/Pins.h"
#include "recording/CAudCmp.h"
#include "recording/CaptureBuffering.h"
#include "recording/CRecRsrv.h"
#include "recording/CVideoCmp.h"
#include "recording/RecFileNames.h"
#include "settings/CMenu.h"
#include "shell/CBusyGate.h"
#include "shell/WndProc.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include <uuids.h>

bool RecOutputReady = false;

namespace {

std::vector<ComPtr<IUnknown>> GraphFilters(IGraphBuilder* graph)
{
    std::vector<ComPtr<IUnknown>> found;
    ComPtr<IEnumFilters> filters;
    if (!graph || FAILED(graph->EnumFilters(filters.Put()))) return found;
    ComPtr<IBaseFilter> filter;
    while (filters->Next(1, filter.Put(), nullptr) == S_OK) {
        ComPtr<IUnknown> identity;
        if (SUCCEEDED(filter.QueryTo(identity))) found.push_back(identity);
    }
    return found;
}

const char* RefusalText(RecFolderProblem problem)
{
    switch (problem) {
    case RecFolderProblem::TooLong:
        return "録画ファイルのパスが長すぎるため録画できません。\n"
               "保存先に短いパスのフォルダを指定してください。";
    case RecFolderProblem::Missing:
        return "録画の保存先フォルダが見つからないため録画できません。\n"
               "保存先を指定し直してください。";
    default:
        return "録画の保存先フォルダに書き込めないため録画できません。\n"
               "保存先を指定し直してください。";
    }
}

}  // namespace

CRec::CRec() : pMenu(CMenu::Instance()) {}

CRec::~CRec()
{
    pSink.Release();
    pMux.Release();
}

void CRec::CreateOutput(ICaptureGraphBuilder2* builder)
{
    if (!builder) return;
    char path[MAX_PATH];
    WCHAR wide[MAX_PATH];
    BuildTmpPath(path);
    WidePath(path, wide);
    if (SUCCEEDED(builder->SetOutputFileName(&MEDIASUBTYPE_Avi, wide, pMux.Put(), pSink.Put())) && pMux &&
        pSink)
        return;
    // Some capture graph builders cannot make the output (Wine's returns
    // E_NOTIMPL); the same two filters made by hand work on every system.
    pMux.Release();
    pSink.Release();
    ComPtr<IGraphBuilder> graph;
    if (FAILED(builder->GetFiltergraph(graph.Put())) || !graph) return;
    CreateOutputByHand(graph.Get(), wide);
}

void CRec::CreateOutputByHand(IGraphBuilder* graph, const WCHAR* path)
{
    ComPtr<IBaseFilter> writer;
    if (!CreateFilterInGraph(CLSID_AviDest, InprocContext, graph, L"AVI Mux", pMux)) return;
    if (!CreateFilterInGraph(CLSID_FileWriter, InprocContext, graph, L"File writer", writer)) return;
    if (FAILED(writer.QueryTo(pSink))) return;
    TRACE_IF_FAILED(pSink->SetFileName(path, nullptr));
    ComPtr<IPin> out = Pins::First(pMux.Get(), PINDIR_OUTPUT);
    ComPtr<IPin> in = Pins::First(writer.Get(), PINDIR_INPUT);
    if (out && in) TRACE_IF_FAILED(graph->ConnectDirect(out.Get(), in.Get(), nullptr));
}

// The writer's documented default (mode 0) writes over an existing file from
// its start and leaves whatever lies past the new end: truncate instead.
HRESULT CRec::AimWriter(const char* path)
{
    WCHAR wide[MAX_PATH];
    WidePath(path, wide);
    const HRESULT hr = pSink->SetFileName(wide, nullptr);
    ComPtr<IFileSinkFilter2> sink2;
    if (SUCCEEDED(hr) && SUCCEEDED(pSink.QueryTo(sink2))) {
        const HRESULT mode = sink2->SetMode(AM_FILE_OVERWRITE);
        if (FAILED(mode)) TraceFailure("the file writer keeps old file tails", mode);
    }
    return hr;
}

bool CRec::SetRecFileName()
{
    RecFile[0] = 0;
    char path[MAX_PATH];
    if (!pSink || !BuildRecPath(pMenu->RecPath, path)) return false;
    if (FAILED(AimWriter(path))) return false;
    lstrcpynA(RecFile, path, MAX_PATH);
    return true;
}

void CRec::SetTmpFileName()
{
    char path[MAX_PATH];
    if (!pSink) return;
    BuildTmpPath(path);
    TRACE_IF_FAILED(AimWriter(path));
}

void CRec::SetCaptureInterleave()
{
    ComPtr<IConfigInterleaving> interleaving;
    if (SUCCEEDED(pMux.QueryTo(interleaving))) TRACE_IF_FAILED(interleaving->put_Mode(INTERLEAVE_CAPTURE));
}

// A recording that could not write a single byte would show "録画中" for hours:
// refuse it before the graph is touched and leave everything as after a stop.
bool CRec::RefuseUnwritablePath(HWND hwnd)
{
    const RecFolderProblem problem = CheckRecFolder(pMenu->RecPath);
    if (problem == RecFolderProblem::None) return false;
    pMenu->UpdateState(Cmd::RecStop);
    if (CRecRsrv::Instance()) CRecRsrv::Instance()->EndActive();
    RefreshTitle(hwnd);
    MessageBoxA(hwnd, RefusalText(problem), "", MB_OK | MB_ICONWARNING);
    return true;
}

void CRec::OnRecordStart(HWND hwnd)
{
    if (RefuseUnwritablePath(hwnd)) return;
    pMenu->InsertCounterItems();
    SetTimer(hwnd, CounterTimer, CounterPeriodMs, nullptr);
    Awake.Hold();
    const StartResult result = RecordStart();
    if (result != StartResult::Started) {
        // Back to idle exactly as after the stop command, the preview running again.
        TellStartFailed(hwnd, result);
        return;
    }
    DiskReserve.Start(pMenu->RecPath, RecFile);
    RefreshTitle(hwnd);
    if (WithoutSound)
        MessageBoxA(hwnd, "音声を録画ファイルに送れないため、音声なしで録画します。", "",
                    MB_OK | MB_ICONWARNING);
}

void CRec::TellStartFailed(HWND hwnd, StartResult result)
{
    char text[MAX_PATH + 256];
    switch (result) {
    case StartResult::NoOutput:
        lstrcpyA(text,
                 "録画を開始できませんでした。\nAVI マルチプレクサまたはファイルライタを作成できません。");
        break;
    case StartResult::NoFileName:
        wsprintfA(text, "録画を開始できませんでした。\n録画ファイルの名前を設定できません。\n保存先: %s",
                  pMenu->RecPath);
        break;
    case StartResult::NoVideo:
        lstrcpyA(text, "録画を開始できませんでした。\n映像を録画ファイルに送れません。");
        break;
    default:
        wsprintfA(text, "録画を開始できませんでした。\nグラフを実行できません (0x%08lX)。",
                  static_cast<unsigned long>(RunResult));
        break;
    }
    StopWithMessage(hwnd, text);
}

void CRec::OnGraphFailure(HWND hwnd, bool deviceLost)
{
    char text[MAX_PATH + 256];
    wsprintfA(
        text,
        deviceLost
            ? "キャプチャデバイスが取り外されたため、録画を停止しました。\n録画できた分は次のファイルにありま"
              "す。\n%s"
            : "録画ファイルに書き込めなくなったため、録画を停止しました。\n"
              "保存先の空き容量やドライブを確かめてください。\n録画できた分は次のファイルにあります。\n%s",
        RecFile);
    WriteFailed = !deviceLost;
    SendMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
    // Whatever the stop itself raised belongs to the failed recording.
    TheGraph.TakeEvents();
    MessageBoxA(hwnd, text, "", MB_OK | MB_ICONWARNING);
}

void CRec::OnRecordStop(HWND hwnd)
{
    DeleteMenu(pMenu->PopupMenu, Cmd::CounterRecorded, MF_BYCOMMAND);
    DeleteMenu(pMenu->PopupMenu, Cmd::CounterDropped, MF_BYCOMMAND);
    KillTimer(hwnd, CounterTimer);
    RecordStop();
    Awake.Release();
    RefreshTitle(hwnd);
}

// Stops as the stop command does (menu, reservations, graph), then says why.
void CRec::StopWithMessage(HWND hwnd, const char* text)
{
    SendMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
    MessageBoxA(hwnd, text, "", MB_OK);
}

void CRec::OnRecordTick(HWND hwnd)
{
    int recorded = -1, dropped = -1;
    GetFrameCounts(recorded, dropped);
    pMenu->UpdateCounterItems(recorded, dropped);
    if (pMenu->DrpStop == Toggle::On && dropped > 0) {
        StopWithMessage(hwnd, "欠落フレームを検知したので録画を停止しました　　");
        return;
    }
    // The disk must never fill up: a full disk leaves a file without its index.
    if (DiskReserve.BelowReserve())
        StopWithMessage(hwnd, "保存先の空き容量が少なくなったので録画を停止しました　　");
}

// The tee the recording takes its stream from. A board without a preview pin
// already has the builder's Smart Tee on its capture pin: its capture output
// records and its preview output previews. Otherwise a Smart Tee of the
// recording's own goes on the capture pin.
ComPtr<IBaseFilter> CRec::RecordingTee()
{
    CFilterGraph& g = TheGraph;
    ComPtr<IBaseFilter> tee = g.BuildersSmartTee();
    if (tee) return tee;
    IBaseFilter* capture = g.CaptureFilter();
    if (CreateFilterInGraph(CLSID_SmartTee, InprocContext, g.pGraph.Get(), L"SmartTee", g.pSmartTee) &&
        capture)
        TRACE_IF_FAILED(
            g.pBuilder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, capture, nullptr, g.pSmartTee.Get()));
    return g.pSmartTee;
}

// Whether the multiplexer took the graph's Run. Some graph managers (Wine's)
// answer S_FALSE when a filter's Run failed and leave that filter paused.
bool CRec::MuxRunning() const
{
    FILTER_STATE state = State_Stopped;
    return pMux && SUCCEEDED(pMux->GetState(0, &state)) && state == State_Running;
}

// The steps whose failure means no file are examined; a failure returns its
// reason, with the graph left for RecordStop to restore.
CRec::StartResult CRec::RecordStart()
{
    CBusyGate::Scope busy;
    CFilterGraph& g = TheGraph;
    if (!g.pGraph) return StartResult::NoOutput;
    TRACE_IF_FAILED(g.pControl->Stop());
    // Whatever the start adds from here on, RecordStop takes out again (the
    // output, once made, stays).
    FiltersBefore = GraphFilters(g.pGraph.Get());
    if (!RecOutputReady) {
        CreateOutput(g.pBuilder.Get());
        RecOutputReady = pMux && pSink;
        if (!RecOutputReady) return StartResult::NoOutput;
        FiltersBefore = GraphFilters(g.pGraph.Get());
    }
    if (!SetRecFileName()) return StartResult::NoFileName;
    IBaseFilter* capture = g.CaptureFilter();
    // Deep buffers, asked for before the capture pins connect: a write that
    // stalls for up to a second then costs no frame. The sound's pin is
    // connected for the preview, so its tee is built again after the request.
    REFERENCE_TIME frameTime = 0;
    const BufferRequest videoAsked = CaptureBuffering::SuggestVideo(g.pBuilder.Get(), capture, &frameTime);
    IBaseFilter* sound = g.pAudDev ? g.pAudDev->ChosenFilter() : nullptr;
    BufferRequest soundAsked;
    if (g.pInfPinTee && sound) {
        TRACE_IF_FAILED(g.pGraph->RemoveFilter(g.pInfPinTee.Get()));
        g.pInfPinTee.Release();
        soundAsked = CaptureBuffering::SuggestAudio(g.pBuilder.Get(), sound, frameTime);
        g.BuildAudioPreview();
    }
    FiltersBefore = GraphFilters(g.pGraph.Get());
    g.DisconnectProcessing();
    ComPtr<IBaseFilter> tee = RecordingTee();
    if (pMenu->NoPreview == Toggle::On) {
        // No preview: the audio tee's outputs go, the window shows black.
        g.DisconnectPins(g.pInfPinTee.Get(), PINDIR_OUTPUT);
        InvalidateRect(g.hWnd, nullptr, TRUE);
    } else {
        ComPtr<IPin> preview = Pins::ByName(tee.Get(), L"Preview");
        if (preview) g.BuildPreviewChain(nullptr, preview.Get());
    }
    ComPtr<IPin> capturePin = Pins::ByName(tee.Get(), L"Capture");
    IBaseFilter* videoCmp =
        pMenu->VideoCmp == Cmd::VideoCmpNone || !g.pVideoCmp ? nullptr : g.pVideoCmp->pFilter.Get();
    IBaseFilter* audioCmp =
        pMenu->AudCmp == Cmd::AudCmpNone || !g.pAudCmp ? nullptr : g.pAudCmp->pFilter.Get();
    // Without a board (a stored one that is gone) the file holds the sound
    // alone; a board whose stream cannot reach the multiplexer gives no file.
    bool video = false;
    if (capturePin && videoCmp) {
        // Pin to pin where it can be: a processing filter idle in the graph would
        // otherwise be taken as a converter in front of a compressor that does not
        // take the board's format, and the recording would be deinterlaced.
        TRACE_IF_FAILED(g.ConnectThroughConverter(
            capturePin.Get(), Pins::First(videoCmp, PINDIR_INPUT, Pins::State::Free).Get()));
        video = SUCCEEDED(g.pBuilder->RenderStream(nullptr, nullptr, videoCmp, nullptr, pMux.Get()));
    } else if (capturePin) {
        video = SUCCEEDED(g.pBuilder->RenderStream(nullptr, nullptr, capturePin.Get(), nullptr, pMux.Get()));
    }
    if (!video && capture) return StartResult::NoVideo;
    // Without an audio device there is no audio tee and the file has no sound;
    // with one whose sound cannot reach the multiplexer, the picture still can.
    WithoutSound = g.pInfPinTee && FAILED(g.pBuilder->RenderStream(nullptr, nullptr, g.pInfPinTee.Get(),
                                                                   audioCmp, pMux.Get()));
    if (!video && (WithoutSound || !g.pInfPinTee)) return StartResult::NoVideo;
    SetCaptureInterleave();
    CaptureBuffering::CheckGranted(g.pBuilder.Get(), capture, &MEDIATYPE_Video, videoAsked);
    CaptureBuffering::CheckGranted(g.pBuilder.Get(), sound, &MEDIATYPE_Audio, soundAsked);
    // On the disk before the file begins: whatever ends the program from here
    // on, the next start knows the file and its streams.
    WriteFailed = false;
    (void)Description.Write(RecFile, pMux.Get());
    RunResult = g.pControl->Run();
    if (FAILED(RunResult) || !MuxRunning()) return StartResult::RunFailed;
    return StartResult::Started;
}

void CRec::RecordStop()
{
    CBusyGate::Scope busy;
    CFilterGraph& g = TheGraph;
    if (!g.pGraph) return;
    // Stopping ends the file under its recording name. A file the multiplexer
    // finished keeps no description; one whose end failed keeps it for the repair.
    const HRESULT stopped = g.pControl->Stop();
    if (FAILED(stopped)) TraceFailure("the recording's graph did not stop", stopped);
    if (SUCCEEDED(stopped) && !WriteFailed) Description.Remove();
    SetTmpFileName();
    if (g.pSmartTee) {
        TRACE_IF_FAILED(g.pGraph->RemoveFilter(g.pSmartTee.Get()));
        g.pSmartTee.Release();
    }
    IBaseFilter* videoCmp = g.pVideoCmp ? g.pVideoCmp->pFilter.Get() : nullptr;
    IBaseFilter* audioCmp = g.pAudCmp ? g.pAudCmp->pFilter.Get() : nullptr;
    if (pMenu->VideoCmp != Cmd::VideoCmpNone) {
        g.DisconnectPins(videoCmp, PINDIR_INPUT);
        g.DisconnectPins(videoCmp, PINDIR_OUTPUT);
    }
    if (pMenu->AudCmp != Cmd::AudCmpNone) {
        g.DisconnectPins(audioCmp, PINDIR_INPUT);
        g.DisconnectPins(audioCmp, PINDIR_OUTPUT);
    }
    // The multiplexer stays connected to the writer; both stay in the graph.
    g.DisconnectPins(pMux.Get(), PINDIR_INPUT);
    ReleaseBuildersTee();
    g.DisconnectProcessing();
    RemoveAddedFilters();
    CaptureBuffering::Restore(g.pBuilder.Get(), g.CaptureFilter(), &MEDIATYPE_Video);
    if (!g.ReconnectSmartTee()) g.BuildPreviewChain(&PIN_CATEGORY_PREVIEW, g.CaptureFilter());
    if (g.pInfPinTee) {
        TRACE_IF_FAILED(g.pGraph->RemoveFilter(g.pInfPinTee.Get()));
        g.pInfPinTee.Release();
    }
    CaptureBuffering::Restore(g.pBuilder.Get(), g.pAudDev ? g.pAudDev->ChosenFilter() : nullptr,
                              &MEDIATYPE_Audio);
    g.BuildAudioPreview();
    TRACE_IF_FAILED(g.pControl->Run());
}

// A board without a preview pin records from the builder's tee, which stays.
// What the recording connected to its capture output (a converter that was in
// the graph before, which the graph manager took) lets go of it, or the next
// recording would find that output taken.
void CRec::ReleaseBuildersTee()
{
    CFilterGraph& g = TheGraph;
    ComPtr<IBaseFilter> tee = g.BuildersSmartTee();
    ComPtr<IPin> capture = tee ? Pins::ByName(tee.Get(), L"Capture") : ComPtr<IPin>();
    ComPtr<IPin> peer;
    if (!capture || FAILED(capture->ConnectedTo(peer.Put())) || !peer) return;
    TRACE_IF_FAILED(g.pGraph->Disconnect(peer.Get()));
    TRACE_IF_FAILED(g.pGraph->Disconnect(capture.Get()));
}

// What the recording's connections added (converters that intelligent connect
// put in front of a compressor, say) leaves with it: left in the graph, such a
// filter would wait with free pins for the next connection to take it.
void CRec::RemoveAddedFilters()
{
    CFilterGraph& g = TheGraph;
    // No start was made: nothing of the graph is the recording's.
    if (FiltersBefore.empty()) return;
    for (const ComPtr<IUnknown>& filter : GraphFilters(g.pGraph.Get())) {
        bool before = false;
        for (const ComPtr<IUnknown>& old : FiltersBefore) before = before || old.Get() == filter.Get();
        ComPtr<IBaseFilter> added;
        if (!before && SUCCEEDED(filter.QueryTo(added))) TRACE_IF_FAILED(g.pGraph->RemoveFilter(added.Get()));
    }
    FiltersBefore.clear();
}

void CRec::GetFrameCounts(int& recorded, int& dropped)
{
    recorded = -1;
    dropped = -1;
    CFilterGraph& g = TheGraph;
    IBaseFilter* capture = g.CaptureFilter();
    if (!g.pBuilder || !capture) return;
    // The counters of the video stream: the capture filter's capture pin. A
    // search from the multiplexer upstream could meet the audio device first,
    // and its counters are not the frames'.
    ComPtr<IAMDroppedFrames> counters;
    if (ComPtr<IPin> pin = Pins::ByCategory(capture, PIN_CATEGORY_CAPTURE)) Ignore(pin.QueryTo(counters));
    if (!counters) Ignore(ComPtr<IBaseFilter>(capture).QueryTo(counters));
    if (!counters) return;
    LONG notDropped = 0, droppedCount = 0;
    TRACE_IF_FAILED(counters->GetNumNotDropped(&notDropped));
    TRACE_IF_FAILED(counters->GetNumDropped(&droppedCount));
    recorded = notDropped;
    dropped = droppedCount;
}
