#include "support/ProgramDriver.h"
#include "support/Await.h"
#include "support/DialogAnswerer.h"
#include "graph/CCapDev.h"
#include "graph/CFilterGraph.h"
#include "recording/CAudCmp.h"
#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "shell/WindowGeometry.h"
#include "shell/WndProc.h"
#include "standins/StandInsTestKit.h"
#include "common/ComPtr.h"
#include <dshow.h>

namespace testsupport {

namespace {

std::unique_ptr<ProgramDriver> inProcess;

struct FindArgs {
    DWORD pid;
    const char* cls;
    HWND found;
    int count;
};

BOOL CALLBACK FindProc(HWND hwnd, LPARAM lp)
{
    auto* a = reinterpret_cast<FindArgs*>(lp);
    char cls[64];
    if (!GetClassNameA(hwnd, cls, sizeof(cls)) || lstrcmpA(cls, a->cls) != 0) return TRUE;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (a->pid == 0 || pid == a->pid) {
        ++a->count;
        if (!a->found) a->found = hwnd;
    }
    return TRUE;
}

// The submenu of popup that holds an item with the identifier.
HMENU FindSubmenu(HMENU popup, int id)
{
    for (int i = 0, n = GetMenuItemCount(popup); i < n; ++i) {
        HMENU sub = GetSubMenu(popup, i);
        if (!sub) continue;
        for (int j = 0, m = GetMenuItemCount(sub); j < m; ++j)
            if (static_cast<int>(GetMenuItemID(sub, j)) == id) return sub;
    }
    return nullptr;
}

}  // namespace

ProgramDriver::ProgramDriver() = default;

ProgramDriver::~ProgramDriver()
{
    if (pi_.hProcess) {
        if (WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(pi_.hProcess, 99);
            WaitForSingleObject(pi_.hProcess, 5000);
        }
        CloseHandle(pi_.hProcess);
        CloseHandle(pi_.hThread);
    }
    // The graph stops while the window it draws in and posts its events to is
    // still there; the settings record outlives every test, so it must not keep
    // the window and menu that are destroyed next.
    graph_.reset();
    if (ownWindow_) {
        CMenu& m = Menu();
        if (m.MainWnd == ownWindow_) m.MainWnd = nullptr;
        if (menu_ && m.PopupMenu == GetSubMenu(menu_, 0)) m.PopupMenu = nullptr;
        DestroyWindow(ownWindow_);
    }
    if (menu_) DestroyMenu(menu_);
    if (rigChanged_) {
        kit::RigConfig::Clear();
        EXPECT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
    if (inDir_) SetCurrentDirectoryA(oldDir_);
}

void ProgramDriver::Ini(const std::string& file, const std::string& text)
{
    WriteText(dir_.File(file), text);
}

void ProgramDriver::Rig(std::initializer_list<std::pair<const wchar_t*, std::wstring>> values)
{
    rigChanged_ = true;
    kit::RigConfig::Clear();
    for (auto& v : values) kit::RigConfig::Set(v.first, v.second);
    ASSERT_EQ(kit::RigConfig::Reregister(), S_OK);
}

void ProgramDriver::EnterDir()
{
    if (inDir_) return;
    GetCurrentDirectoryA(MAX_PATH, oldDir_);
    inDir_ = SetCurrentDirectoryA(dir_.Path().c_str()) != 0;
}

bool ProgramDriver::Start(const std::string& exe, const std::string& workDir)
{
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    std::vector<char> cmd(exe.begin(), exe.end());
    cmd.insert(cmd.begin(), '"');
    cmd.push_back('"');
    cmd.push_back(0);
    return CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, workDir.c_str(), &si,
                          &pi_) != 0;
}

HWND ProgramDriver::WaitForWindow(const char* className, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < timeoutMs) {
        FindArgs a = {pi_.dwProcessId, className, nullptr, 0};
        EnumWindows(FindProc, reinterpret_cast<LPARAM>(&a));
        // Visible means the program got past its window creation.
        if (a.found && IsWindowVisible(a.found)) {
            hwnd_ = a.found;
            return hwnd_;
        }
        if (WaitForSingleObject(pi_.hProcess, 50) == WAIT_OBJECT_0) return nullptr;
    }
    return nullptr;
}

long ProgramDriver::WaitForExit(DWORD timeoutMs)
{
    if (!pi_.hProcess || WaitForSingleObject(pi_.hProcess, timeoutMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(pi_.hProcess, &code);
    return static_cast<long>(code);
}

long ProgramDriver::Close(DWORD timeoutMs)
{
    if (hwnd_) PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    return WaitForExit(timeoutMs);
}

HWND ProgramDriver::WaitForMessageBox(DWORD timeoutMs) const
{
    return testsupport::WaitForMessageBox(pi_.dwProcessId, nullptr, timeoutMs);
}

ProgramDriver& ProgramDriver::StartInProcess(IniFiles iniFiles)
{
    inProcess = std::make_unique<ProgramDriver>();
    ProgramDriver& app = *inProcess;
    for (const auto& [name, text] : iniFiles) app.Ini(name, text);
    app.EnterDir();

    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "VIRESKA";
    RegisterClassA(&wc);
    TheMenu = CMenu::Instance();
    LoadMainSettings();
    app.hwnd_ =
        CreateWindowExA(0, "VIRESKA", "Vireska", NormalWindowStyle, SavedWindowRect.left, SavedWindowRect.top,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (app.hwnd_) {
        ResizeWindow(app.hwnd_);
        TheGraph.CreateGraph(app.hwnd_);
        if (TheGraph.pVideoCmp) TheGraph.pVideoCmp->BindCompressor(app.hwnd_, TheGraph.pGraph.Get(), false);
        if (TheGraph.pAudCmp) TheGraph.pAudCmp->BindCompressor(app.hwnd_, TheGraph.pGraph.Get());
        RefreshTitle(app.hwnd_);
        SetVolume(Volume);
    }
    Pump(100);
    return app;
}

ProgramDriver& ProgramDriver::InProcess()
{
    return *inProcess;
}

void ProgramDriver::StartGraph()
{
    // One apartment for the whole test program, as the program holds one for its
    // whole life: without it each graph's release is the thread's last
    // CoUninitialize, which unloads every filter DLL between two tests while
    // threads they started may still be ending.
    static const HRESULT com = CoInitialize(nullptr);
    (void)com;
    static const bool registered = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "ProgramFixture";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    EnterDir();
    ownWindow_ = CreateWindowExA(0, "ProgramFixture", "Vireska", 0x10CA0000, 0, 0, 640, 480, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    hwnd_ = ownWindow_;
    menu_ = LoadMenuA(GetModuleHandleA(nullptr), "VIRESKA_MENU");
    CMenu& m = Menu();
    TheMenu = &m;
    // A record that outlives one test: start each as the program's first load.
    m.InputListBuilt = false;
    m.MainWnd = hwnd_;
    m.PopupMenu = GetSubMenu(menu_, 0);
    m.LoadMenuSettings();
    graph_ = std::make_unique<CFilterGraph>();
    graph_->CreateGraph(hwnd_);
}

CFilterGraph& ProgramDriver::G() const
{
    return graph_ ? *graph_ : TheGraph;
}

IGraphBuilder* ProgramDriver::Graph() const
{
    return G().pGraph.Get();
}

CMenu& ProgramDriver::Menu() const
{
    return *CMenu::Instance();
}

std::string ProgramDriver::ItemText(int id) const
{
    char text[256] = {};
    HMENU popup = menu_ ? GetSubMenu(menu_, 0) : Menu().PopupMenu;
    if (!GetMenuStringA(popup, id, text, sizeof(text), MF_BYCOMMAND)) return "";
    return text;
}

std::vector<int> ProgramDriver::SubmenuIds(int anyIdInIt) const
{
    std::vector<int> ids;
    HMENU sub = FindSubmenu(menu_ ? GetSubMenu(menu_, 0) : Menu().PopupMenu, anyIdInIt);
    if (!sub) return ids;
    for (int j = 0, m = GetMenuItemCount(sub); j < m; ++j) ids.push_back(GetMenuItemID(sub, j));
    return ids;
}

std::wstring ProgramDriver::TitleW() const
{
    wchar_t title[128] = {};
    GetWindowTextW(hwnd_, title, 128);
    return title;
}

long ProgramDriver::GraphState() const
{
    OAFilterState state = -1;
    if (G().pControl) G().pControl->GetState(2000, &state);
    return state;
}

long ProgramDriver::GraphVolume() const
{
    ComPtr<IBasicAudio> audio;
    long volume = 1;
    if (G().pGraph && SUCCEEDED(G().pGraph.QueryTo(audio)) && FAILED(audio->get_Volume(&volume))) volume = 1;
    return volume;
}

long ProgramDriver::TunerChannel() const
{
    long channel = -1, video = 0, audio = 0;
    const CFilterGraph& g = G();
    if (!g.pCapDev || !g.pCapDev->pTuner || FAILED(g.pCapDev->pTuner->get_Channel(&channel, &video, &audio)))
        return -1;
    return channel;
}

void ProgramDriver::Pump(DWORD ms)
{
    PumpMessages(ms);
}

HWND FindMessageBox(DWORD pid, HWND other)
{
    struct Args {
        DWORD pid;
        HWND other, found;
    } a = {pid, other, nullptr};
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* a = reinterpret_cast<Args*>(lp);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            char cls[16] = {};
            if (owner != a->pid || w == a->other || !GetClassNameA(w, cls, sizeof cls) ||
                lstrcmpA(cls, "#32770") != 0 || !IsWindowVisible(w))
                return TRUE;
            a->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&a));
    return a.found;
}

HWND WaitForMessageBox(DWORD pid, HWND other, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    HWND box = nullptr;
    testsupport::WaitFor([&] { return (box = FindMessageBox(pid, other)) != nullptr; }, timeoutMs);
    // Its text is there once it waits in its modal loop.
    const DWORD spent = GetTickCount() - start;
    return box && DialogIdle(box, spent < timeoutMs ? timeoutMs - spent : 1) ? box : nullptr;
}

bool ProgramRunning()
{
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, "mutexVIRESKA");
    if (mutex) CloseHandle(mutex);
    return mutex || CountWindows("VIRESKA") > 0;
}

void CtrlKey(HWND hwnd, WORD key)
{
    SetForegroundWindow(hwnd);
    // The window's thread takes the activation from a message of its own; keys
    // typed before it has are not the window's.
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    testsupport::WaitFor(
        [&] {
            GUITHREADINFO info = {sizeof info};
            return GetGUIThreadInfo(thread, &info) &&
                   (info.hwndActive == hwnd || info.hwndFocus == hwnd || IsChild(hwnd, info.hwndFocus));
        },
        Ceiling);
    INPUT in[4] = {};
    for (INPUT& i : in) i.type = INPUT_KEYBOARD;
    in[0].ki.wVk = VK_CONTROL;
    in[1].ki.wVk = key;
    in[2].ki.wVk = key;
    in[2].ki.dwFlags = KEYEVENTF_KEYUP;
    in[3].ki.wVk = VK_CONTROL;
    in[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, in, sizeof(INPUT));
}

std::string MessageBoxText(HWND box)
{
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32], buf[512] = {};
        GetClassNameA(child, cls, sizeof(cls));
        GetWindowTextA(child, buf, sizeof(buf));
        if (lstrcmpiA(cls, "Static") == 0) text += buf;
    }
    return text;
}

int CountWindows(const char* className)
{
    FindArgs a = {0, className, nullptr, 0};
    EnumWindows(FindProc, reinterpret_cast<LPARAM>(&a));
    return a.count;
}

}  // namespace testsupport
