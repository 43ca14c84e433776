// Entry point: single instance, window class and main window, the graph, the
// message loop; then the window settings are saved and the process-wide objects
// tear down in reverse order of creation (reservations, settings, graph).
#include <windows.h>
#include "graph/CFilterGraph.h"
#include "recording/CAudCmp.h"
#include "recording/CRecRepair.h"
#include "recording/CRecRsrv.h"
#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"
#include "settings/IniPath.h"
#include "shell/CBusyGate.h"
#include "shell/MainSettings.h"
#include "shell/WindowGeometry.h"
#include "shell/WndProc.h"

namespace {

// Another copy runs: bring its window forward and end.
int ActivateFirstCopy()
{
    HWND other = FindWindowA("VIRESKA", nullptr);
    if (other) {
        if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
        SetForegroundWindow(other);
    }
    return 0;
}

bool RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, "VIRESKA_ICON");
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "VIRESKA";
    return RegisterClassA(&wc) != 0;
}

// With x = CW_USEDEFAULT the system places the window itself and hands y to
// ShowWindow as the show command of a visible overlapped window: a stored top
// without a stored left (a hand-edited file) would start the program hidden
// (0 is SW_HIDE). The stored top itself is kept and written back as read.
int CreateWindowY(const RECT& saved)
{
    return saved.left == static_cast<LONG>(CW_USEDEFAULT) ? static_cast<int>(CW_USEDEFAULT) : saved.top;
}

// Settings that cannot be kept are said once, rather than lost in silence.
// The reason decides the text: a folder too long or with a name the ANSI
// functions cannot reach runs on the defaults; an unwritable one read its
// settings but cannot save them.
const char* SettingsNotKeptText(SettingsPlace place)
{
    switch (place) {
    case SettingsPlace::TooLong:
        return "作業フォルダのパスが長すぎるため、設定ファイル Setting.ini を読み書きできません。\n"
               "既定の設定で動作し、設定は保存されません。";
    case SettingsPlace::NotAnsi:
        return "作業フォルダの名前に ANSI 文字コード（日本語版 Windows ではシフト "
               "JIS）で表せない文字があるため、"
               "設定ファイル Setting.ini を読み書きできません。\n"
               "既定の設定で動作し、設定は保存されません。";
    case SettingsPlace::NotWritable:
        return "作業フォルダに書き込めないため、設定は設定ファイル Setting.ini に保存されません。\n"
               "Program Files の下などではなく、書き込めるフォルダを作業フォルダにして起動してください。";
    case SettingsPlace::Kept:
        break;
    }
    return nullptr;
}

void TellSettingsNotKept(HWND hwnd, SettingsPlace place)
{
    if (const char* text = SettingsNotKeptText(place)) MessageBoxA(hwnd, text, "", MB_OK | MB_ICONWARNING);
}

// Handles every queued message; false with the exit code once WM_QUIT came.
bool HandleMessages(int* exitCode)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            *exitCode = static_cast<int>(msg.wParam);
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

// The message loop also waits on the wake timer of the reservations: when the
// machine wakes for one, or the timer fires while it is awake, the check of
// timer 1 runs at once.
int RunMessageLoop(HWND hwnd)
{
    int exitCode = 0;
    while (HandleMessages(&exitCode)) {
        HANDLE wake = CRecRsrv::Instance()->WakeTimerHandle();
        const DWORD count = wake ? 1 : 0;
        if (MsgWaitForMultipleObjectsEx(count, &wake, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) ==
                WAIT_OBJECT_0 &&
            wake)
            SendMessageA(hwnd, WM_TIMER, ReservationTimer, 0);
    }
    return exitCode;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    // The mutex is never released: the system drops it when the process ends.
    if (!CreateMutexA(nullptr, TRUE, "mutexVIRESKA")) return 0;
    if (GetLastError() == ERROR_ALREADY_EXISTS) return ActivateFirstCopy();

    if (!RegisterWindowClass(instance)) return 1;
    // Found before anything reads or writes the working directory; the
    // recorder's idle target follows the answer.
    const SettingsPlace place = WorkingFolderPlace();
    TheMenu = CMenu::Instance();
    LoadMainSettings();

    HWND hwnd = CreateWindowExA(0, "VIRESKA", "Vireska", NormalWindowStyle, SavedWindowRect.left,
                                CreateWindowY(SavedWindowRect), CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                                nullptr, instance, nullptr);
    if (!hwnd) return 1;

    {
        // No reservation starts before the graph and the compressors are ready.
        CBusyGate::Scope busy;
        ResizeWindow(hwnd);
        // Recordings a crash left unfinished are repaired before the graph runs
        // and before any recording can begin.
        CRecRepair(TheMenu).OnStart(hwnd);
        TheGraph.CreateGraph(hwnd);
        if (TheGraph.pVideoCmp) TheGraph.pVideoCmp->BindCompressor(hwnd, TheGraph.pGraph.Get(), false);
        if (TheGraph.pAudCmp) TheGraph.pAudCmp->BindCompressor(hwnd, TheGraph.pGraph.Get());
        RefreshTitle(hwnd);
        SetVolume(Volume);
        TellSettingsNotKept(hwnd, place);
    }

    const int exitCode = RunMessageLoop(hwnd);
    SaveMainSettings();
    return exitCode;
}
