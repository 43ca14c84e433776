#include "InProcessApp.h"
#include "graph/CCapDev.h"
#include "graph/CFilterGraph.h"
#include "recording/CAudCmp.h"
#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "shell/WindowGeometry.h"
#include "shell/WndProc.h"
#include "common/ComPtr.h"
#include <memory>

namespace interaction {

namespace {
std::unique_ptr<InProcessApp> app;
}

InProcessApp& InProcessApp::Start(std::initializer_list<std::pair<const char*, std::string>> iniFiles)
{
    app.reset(new InProcessApp);
    for (const auto& [name, text] : iniFiles) testsupport::WriteText(app->dir_.File(name), text);
    SetCurrentDirectoryA(app->dir_.Path().c_str());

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
    app->hwnd_ =
        CreateWindowExA(0, "VIRESKA", "Vireska", NormalWindowStyle, SavedWindowRect.left, SavedWindowRect.top,
                        CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (app->hwnd_) {
        ResizeWindow(app->hwnd_);
        TheGraph.CreateGraph(app->hwnd_);
        if (TheGraph.pVideoCmp) TheGraph.pVideoCmp->BindCompressor(app->hwnd_, TheGraph.pGraph.Get(), false);
        if (TheGraph.pAudCmp) TheGraph.pAudCmp->BindCompressor(app->hwnd_, TheGraph.pGraph.Get());
        RefreshTitle(app->hwnd_);
        SetVolume(Volume);
    }
    Pump(100);
    return *app;
}

InProcessApp& InProcessApp::Get()
{
    return *app;
}

void InProcessApp::Pump(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(5);
    } while (GetTickCount() - start < ms);
}

std::wstring InProcessApp::TitleW() const
{
    wchar_t title[128] = {};
    GetWindowTextW(hwnd_, title, 128);
    return title;
}

OAFilterState InProcessApp::GraphState() const
{
    OAFilterState state = -1;
    if (TheGraph.pControl) TheGraph.pControl->GetState(2000, &state);
    return state;
}

long InProcessApp::GraphVolume() const
{
    ComPtr<IBasicAudio> audio;
    long volume = 1;
    if (TheGraph.pGraph && SUCCEEDED(TheGraph.pGraph.QueryTo(audio)) && FAILED(audio->get_Volume(&volume)))
        volume = 1;
    return volume;
}

long InProcessApp::TunerChannel() const
{
    long channel = -1, video = 0, audio = 0;
    if (!TheGraph.pCapDev || !TheGraph.pCapDev->pTuner ||
        FAILED(TheGraph.pCapDev->pTuner->get_Channel(&channel, &video, &audio)))
        return -1;
    return channel;
}

}  // namespace interaction
