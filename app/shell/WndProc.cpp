#include "shell/WndProc.h"
#include "graph/CCapDev.h"
#include "graph/CFilterGraph.h"
#include "graph/CVMR.h"
#include "recording/CAudCmp.h"
#include "recording/CRec.h"
#include "recording/CRecRsrv.h"
#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"
#include "shell/CBusyGate.h"
#include "shell/MainSettings.h"
#include "shell/WindowGeometry.h"
#include "common/ComPtr.h"
#include "common/HResult.h"
#include "common/Trace.h"
#include <control.h>

bool Dragging = false;
POINT DragOrigin = {0, 0};
int SizeBeforeFullScreen = Cmd::SizeX1;

namespace {

bool IsRecording()
{
    return TheMenu->RecState == Cmd::RecStop;
}

void ShowCursorNow()
{
    while (ShowCursor(TRUE) < 0) {}
}

void HideCursorNow()
{
    while (ShowCursor(FALSE) >= 0) {}
}

void ApplyTopMost(HWND hwnd)
{
    SetWindowPos(hwnd, TheMenu->TopMost != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE);
}

void OnCreate(HWND hwnd, const CREATESTRUCTA* cs)
{
    TheMenu->MainWnd = hwnd;
    TheMenu->PopupMenu = GetSubMenu(LoadMenuA(cs->hInstance, "VIRESKA_MENU"), 0);
    TheMenu->LoadMenuSettings();
    CBusyGate::Instance().Attach(hwnd);
    ApplyTopMost(hwnd);
    SetTimer(hwnd, ReservationTimer, ReservationPeriodMs, nullptr);
}

void OnSize(WPARAM type)
{
    CBusyGate::Scope busy;
    if (type == SIZE_MINIMIZED) {
        // A minimised window stops the picture and mutes; a recording goes on muted.
        if (!IsRecording() && TheGraph.pGraph) TRACE_IF_FAILED(TheGraph.pControl->Stop());
        SetVolume(-10000);
    } else if (type == SIZE_RESTORED) {
        if (!IsRecording() && TheGraph.pGraph) TRACE_IF_FAILED(TheGraph.pControl->Run());
        SetVolume(Volume);
    }
}

void OnMove(HWND hwnd)
{
    // A minimised window is parked off its place (at -32000, -32000 on Windows):
    // keeping that would start the next run with the window out of sight.
    if (TheMenu->Size != Cmd::SizeFull && !IsIconic(hwnd)) GetWindowRect(hwnd, &SavedWindowRect);
}

// Reservations live only as long as the program: closing with some waiting
// asks first, with No as the default. While recording, the recording question
// is the one asked, and then it stands for both.
void OnClose(HWND hwnd)
{
    const bool waiting = CRecRsrv::Instance()->Waiting();
    const UINT noFirst = waiting ? MB_DEFBUTTON2 : 0;
    if (IsRecording()) {
        if (MessageBoxA(hwnd, "録画中ですが終了しますか？", "", MB_YESNO | noFirst) == IDNO) return;
    } else if (waiting) {
        if (MessageBoxA(hwnd, "予約が残っていますが終了しますか？", "", MB_YESNO | noFirst) == IDNO) return;
    }
    DestroyWindow(hwnd);
}

void OnKeyDown(HWND hwnd, WPARAM key)
{
    if (key == VK_ESCAPE) SendMessageA(hwnd, WM_CLOSE, 0, 0);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (IsRecording()) {
        if (ctrl && key == 'S') {
            TheMenu->UpdateState(Cmd::RecStop);
            SendMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
        }
    } else {
        if (ctrl && key == 'R') {
            TheMenu->UpdateState(Cmd::RecStart);
            SendMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
        }
        if (ctrl && key == 'P') SendMessageA(hwnd, WM_COMMAND, Cmd::Still, 0);
    }
}

void RouteInputLive()
{
    if (!TheGraph.pGraph) return;
    CBusyGate::Scope busy;
    TRACE_IF_FAILED(TheGraph.pControl->Stop());
    TheGraph.pCapDev->RouteInput();
    TRACE_IF_FAILED(TheGraph.pControl->Run());
}

void ResizeAndRebuild(HWND hwnd)
{
    ResizeWindow(hwnd);
    TheGraph.RebuildGraph();
}

void DispatchGroup(HWND hwnd, int id)
{
    switch (Cmd::GroupOf(id)) {
    case Cmd::Group::CapDev:
    case Cmd::Group::FrameRate:
    case Cmd::Group::Resolution:
    case Cmd::Group::AudDev:
    case Cmd::Group::SampRate:
    case Cmd::Group::Deint:
        ResizeAndRebuild(hwnd);
        break;
    case Cmd::Group::Input:
        RouteInputLive();
        break;
    case Cmd::Group::AspectRatio:
    case Cmd::Group::Size:
        ShowCursorNow();
        ResizeWindow(hwnd);
        if (TheGraph.pVMR) TheGraph.pVMR->UpdateVideoPosition();
        break;
    case Cmd::Group::Rsrv:
        if (id != Cmd::RsrvNew) CRecRsrv::Instance()->CancelRsrv(id);
        break;
    case Cmd::Group::VideoCmp:
        if (TheGraph.pVideoCmp) TheGraph.pVideoCmp->BindCompressor(hwnd, TheGraph.pGraph.Get(), true);
        break;
    case Cmd::Group::AudCmp:
        if (TheGraph.pAudCmp) TheGraph.pAudCmp->BindCompressor(hwnd, TheGraph.pGraph.Get());
        break;
    default:
        break;
    }
}

void DispatchId(HWND hwnd, int id)
{
    switch (id) {
    case Cmd::Clip:
        if (TheGraph.pVMR) TheGraph.pVMR->UpdateVideoPosition();
        break;
    case Cmd::YCEx:
    case Cmd::Smooth:
        TheGraph.RebuildGraph();
        break;
    case Cmd::TopMost:
        ApplyTopMost(hwnd);
        break;
    case Cmd::RecStart:
        CRecRsrv::Instance()->RsrvEna = false;
        if (TheGraph.pRec) TheGraph.pRec->OnRecordStart(hwnd);
        break;
    case Cmd::RecStop:
        CRecRsrv::Instance()->EndActive();
        if (TheGraph.pRec) TheGraph.pRec->OnRecordStop(hwnd);
        break;
    case Cmd::RsrvNew:
        CRecRsrv::Instance()->NewRsrv();
        break;
    case Cmd::RecPath:
        TheMenu->ChooseRecPath();
        break;
    case Cmd::Still:
        TheGraph.TakeStill();
        break;
    case Cmd::PicPath:
        TheMenu->ChoosePicPath();
        break;
    case Cmd::Exit:
        SendMessageA(hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

void OnCommand(HWND hwnd, WPARAM wParam)
{
    const int id = LOWORD(wParam);
    TheMenu->UpdateState(id);
    DispatchGroup(hwnd, id);
    DispatchId(hwnd, id);
    RefreshTitle(hwnd);
}

void CarryOutReservation(HWND hwnd, int channel)
{
    if (IsRecording()) {
        TheMenu->UpdateState(Cmd::RecStop);
        if (TheGraph.pRec) TheGraph.pRec->OnRecordStop(hwnd);
        return;
    }
    Channel = channel;
    SetChannel();
    TunedChannel = Channel;
    TheMenu->UpdateState(Cmd::RecStart);
    if (TheGraph.pRec) TheGraph.pRec->OnRecordStart(hwnd);
}

// Timer 1, the one-shot timer on the minute and the wake timer all come here:
// whichever comes first in a minute carries out what is due, and the table
// keeps the others from doing it again. Inside a modal loop or a graph change
// the check waits (a filter whose dialog is open cannot run; a half-rewired
// graph cannot record) and runs when that ends.
void OnReservationTimer(HWND hwnd)
{
    KillTimer(hwnd, MinuteTimer);
    CRecRsrv* list = CRecRsrv::Instance();
    if (CBusyGate::Instance().Defer(CBusyGate::ReservationCheck)) {
        list->NoteDeferred();
        return;
    }
    int channel = 0;
    if (list->CheckRsrv(&channel)) CarryOutReservation(hwnd, channel);
    list->Replan();
    // After the start or end, so the message does not hold up the recording.
    list->ReportDropped();
}

// Told once per loss of the preview; a device that comes back, or a rebuild,
// may lose it again.
bool ToldPreviewLost = false;

void TellPreviewLost(HWND hwnd, bool deviceLost)
{
    if (ToldPreviewLost) return;
    ToldPreviewLost = true;
    MessageBoxA(hwnd,
                deviceLost ? "キャプチャデバイスが取り外されました。\nつなぎ直すと映像が戻ります。"
                           : "映像の処理中にエラーが起きたため、プレビューを停止しました。",
                "", MB_OK | MB_ICONWARNING);
}

// The graph's event queue, drained at once. While recording, a fatal error of a
// filter (a writer on a full or removed drive) or the chosen device's loss
// stops the recording as the stop command does; while only previewing, the
// preview stops with one message. A device that is back gets its preview
// again; an interrupted recording is not restarted.
void OnGraphEvent(HWND hwnd)
{
    if (CBusyGate::Instance().Defer(CBusyGate::GraphEvents)) return;
    const GraphIncident incident = TheGraph.TakeEvents();
    const int chosen = TheMenu->CapDev - Cmd::CapDevNone;
    const bool chosenLost = incident.lostDevice == chosen;
    if (incident.aborted || chosenLost) {
        if (IsRecording() && TheGraph.pRec) {
            TheGraph.pRec->OnGraphFailure(hwnd, chosenLost);
        } else {
            TheGraph.StopPreview();
            TellPreviewLost(hwnd, chosenLost);
        }
    }
    if (incident.backDevice > 0 && !IsRecording()) {
        ToldPreviewLost = false;
        TheGraph.ReplugDevice(incident.backDevice);
    }
}

void OnBusyEnded(HWND hwnd)
{
    const unsigned due = CBusyGate::Instance().TakeDue();
    if (due & CBusyGate::GraphEvents) OnGraphEvent(hwnd);
    if (due & CBusyGate::ReservationCheck) OnReservationTimer(hwnd);
}

void OnTimer(HWND hwnd, WPARAM id)
{
    if (id == ReservationTimer || id == MinuteTimer) OnReservationTimer(hwnd);
    // The counters and the stops they make wait for a graph change to end.
    else if (id == CounterTimer && TheGraph.pRec && !CBusyGate::Instance().InScope())
        TheGraph.pRec->OnRecordTick(hwnd);
}

void OnMouseMove(HWND hwnd, LPARAM lParam)
{
    const int x = LOWORD(lParam), y = HIWORD(lParam);
    if (TheMenu->Size == Cmd::SizeFull) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        // Pushing the mouse to a screen edge hides the cursor.
        if (x == rc.left || x == rc.right - 1 || y == rc.top || y == rc.bottom - 1)
            HideCursorNow();
        else
            ShowCursorNow();
    }
    if (Dragging && TheMenu->Size != Cmd::SizeFull) {
        // Not captured: the move follows only while the cursor is over the client area.
        RECT wr;
        GetWindowRect(hwnd, &wr);
        SetWindowPos(hwnd, nullptr, wr.left + x - DragOrigin.x, wr.top + y - DragOrigin.y, 0, 0, SWP_NOSIZE);
    }
}

void OnDoubleClick(HWND hwnd)
{
    if (TheMenu->Size != Cmd::SizeFull) {
        SizeBeforeFullScreen = TheMenu->Size;
        SendMessageA(hwnd, WM_COMMAND, Cmd::SizeFull, 0);
    } else {
        SendMessageA(hwnd, WM_COMMAND, SizeBeforeFullScreen, 0);
    }
}

void OnMouseWheel(HWND hwnd, WPARAM wParam)
{
    // Ctrl together with Shift or a mouse button does not count as Ctrl.
    const bool ctrlOnly = LOWORD(wParam) == MK_CONTROL;
    if (ctrlOnly != ChannelVolumeOperationSwitch)
        OnWheelVolume(wParam);
    else
        OnWheelChannel(hwnd, wParam);
}

}  // namespace

void SetVolume(int volume)
{
    if (!TheGraph.pGraph) return;
    ComPtr<IBasicAudio> audio;
    if (SUCCEEDED(TheGraph.pGraph.QueryTo(audio))) Ignore(audio->put_Volume(volume));
}

void SetChannel()
{
    if (TheGraph.pCapDev && TheGraph.pCapDev->pTuner)
        TRACE_IF_FAILED(TheGraph.pCapDev->pTuner->put_Channel(Channel, -1, -1));
}

void OnWheelVolume(WPARAM wParam)
{
    const int notches = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
    Volume += notches * 100;
    if (Volume < -10000) Volume = -10000;
    if (Volume > 0) Volume = 0;
    SetVolume(Volume);
}

void OnWheelChannel(HWND hwnd, WPARAM wParam)
{
    char title[256];
    if (TheMenu->Input == Cmd::InputTuner) {
        if (!IsRecording()) {
            Channel += static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
            // Past either end the channel goes round to the other end.
            if (Channel < 1) Channel = 62;
            if (Channel > 62) Channel = 1;
            SetChannel();
            TunedChannel = Channel;
        }
        wsprintfA(title, IsRecording() ? "Vireska　%dch　録画中" : "Vireska　%dch", Channel);
    } else {
        lstrcpyA(title, IsRecording() ? "Vireska　録画中" : "Vireska");
    }
    SetWindowTextA(hwnd, title);
}

void RefreshTitle(HWND hwnd)
{
    SendMessageA(hwnd, WM_MOUSEWHEEL, ChannelVolumeOperationSwitch ? MK_CONTROL : 0, 0);
}

void PaintWindow(HWND hwnd)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 0, 0, rc.right, rc.bottom);
    if (TheGraph.pVMR && TheGraph.pVMR->pWindowless)
        Ignore(TheGraph.pVMR->pWindowless->RepaintVideo(hwnd, dc));
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The reservation list is made on the window's very first message.
    if (!CRecRsrv::Instance()) CRecRsrv::Create(hwnd);

    switch (msg) {
    case WM_CREATE:
        OnCreate(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lParam));
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
        OnMove(hwnd);
        return 0;
    case WM_SIZE:
        OnSize(wParam);
        return 0;
    case WM_PAINT:
        PaintWindow(hwnd);
        return 0;
    case WM_CLOSE:
        OnClose(hwnd);
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(hwnd, wParam);
        return 0;
    case WM_COMMAND:
        OnCommand(hwnd, wParam);
        return 0;
    case WM_SYSCOMMAND:
        // No screen saver while the window is active.
        if (wParam == SC_SCREENSAVE) return 1;
        break;
    case WM_TIMER:
        OnTimer(hwnd, wParam);
        return 0;
    case WM_TIMECHANGE:
        // The clock was set: the timers of the reservations follow it.
        CRecRsrv::Instance()->Replan();
        return 0;
    case WM_ENABLE:
        // A modal loop owned by the window has ended.
        if (wParam) CBusyGate::Instance().OnMaybeIdle();
        return 0;
    case BusyEndedMessage:
        OnBusyEnded(hwnd);
        return 0;
    case GraphEventMessage:
        OnGraphEvent(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(hwnd, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        DragOrigin.x = LOWORD(lParam);
        DragOrigin.y = HIWORD(lParam);
        Dragging = DragEna;
        return 0;
    case WM_LBUTTONUP:
        Dragging = false;
        return 0;
    case WM_LBUTTONDBLCLK:
        OnDoubleClick(hwnd);
        return 0;
    case WM_RBUTTONUP:
        ShowCursorNow();
        TheMenu->ShowPopup(lParam);
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(hwnd, wParam);
        return 0;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
