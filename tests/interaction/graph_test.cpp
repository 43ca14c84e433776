// The window procedure and the audio preview against the program's own graph:
// the main window and the graph are made in this process, as at start-up, with
// the default stand-in board (tuner input) and audio device.
#include <gtest/gtest.h>
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "PictureTag.h"
#include "graph/CAudDev.h"
#include "graph/CCapDev.h"
#include "graph/CFilterGraph.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "shell/WndProc.h"
#include "support/GraphReadback.h"
#include "support/Screenshot.h"
#include "common/ComPtr.h"
#include "common/Owners.h"
#include <mmreg.h>
#include <string>

using namespace interaction;
using namespace testsupport;

extern int TunedChannel;

namespace {

// 720p at x1: the 1280 x 720 picture fills a client area of the same size.
ProgramDriver& App()
{
    static ProgramDriver* app = &ProgramDriver::StartInProcess(
        {{"Setting.ini",
          "[Main]\r\nChannel=5\r\nVolume=-2000\r\n[Menu]\r\nResolution=4002\r\nSize=8002\r\n"}});
    return *app;
}

HWND Wnd()
{
    return App().Window();
}

LRESULT Wheel(int delta, WORD keys = 0)
{
    return SendMessageA(Wnd(), WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<WORD>(static_cast<short>(delta))),
                        0);
}

void Command(int id)
{
    SendMessageA(Wnd(), WM_COMMAND, id, 0);
}

std::wstring ChannelTitle(int channel, bool recording = false)
{
    return L"Vireska\u3000" + std::to_wstring(channel) + L"ch" + (recording ? L"\u3000録画中" : L"");
}

bool InGraph(IBaseFilter* filter)
{
    FILTER_INFO info = {};
    filter->QueryFilterInfo(&info);
    if (!info.pGraph) return false;
    info.pGraph->Release();
    return true;
}

DWORD RateInForce(IBaseFilter* device)
{
    ComPtr<IAMStreamConfig> config;
    if (FAILED(TheGraph.pBuilder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, device, IID_IAMStreamConfig,
                                                config.PutVoid())))
        return 0;
    UniqueMediaType mt;
    if (FAILED(config->GetFormat(mt.Put())) || !mt || mt->cbFormat < sizeof(WAVEFORMATEX)) return 0;
    return reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec;
}

bool Grayed(int id)
{
    return (GetMenuState(TheMenu->PopupMenu, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

class Interaction : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Wnd(), nullptr);
        ASSERT_TRUE(TheGraph.pGraph);
        TheMenu->RecState = Cmd::RecStart;
        ChannelVolumeOperationSwitch = false;
    }
    void TearDown() override
    {
        TheMenu->RecState = Cmd::RecStart;
        ChannelVolumeOperationSwitch = false;
    }
};

}  // namespace

TEST_F(Interaction, StartUpTunesAndSetsTheStoredVolume)
{
    EXPECT_EQ(TheMenu->Input, Cmd::InputTuner);
    EXPECT_EQ(App().TitleW(), ChannelTitle(5));
    EXPECT_EQ(App().TunerChannel(), 5);
    EXPECT_EQ(App().GraphVolume(), -2000);
    EXPECT_EQ(App().GraphState(), State_Running);
}

TEST_F(Interaction, ChannelWheelWrapsAndTunesTheBoard)
{
    struct Row {
        int from, delta;
        WORD keys;
        int to;
    };
    const Row rows[] = {
        {62, 120, 0, 1},
        {1, -120, 0, 62},
        {61, 240, 0, 1},
        {20, -360, 0, 17},
        {20, 119, 0, 20},
        {20, -119, 0, 20},
        {20, 0, 0, 20},
        // Ctrl together with Shift or a button is not Ctrl: still the channel.
        {30, 120, MK_CONTROL | MK_SHIFT, 31},
        {30, 120, MK_CONTROL | MK_LBUTTON, 31},
    };
    Volume = -700;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " delta " << r.delta << " keys " << r.keys);
        Channel = r.from;
        TunedChannel = 0;
        EXPECT_EQ(Wheel(r.delta, r.keys), 0);
        EXPECT_EQ(Channel, r.to);
        EXPECT_EQ(TunedChannel, r.to);
        EXPECT_EQ(App().TunerChannel(), r.to);
        EXPECT_EQ(App().TitleW(), ChannelTitle(r.to));
        EXPECT_EQ(Volume, -700);
    }
}

TEST_F(Interaction, CtrlWheelStepsTheVolumeAndLeavesTheTitle)
{
    struct Row {
        int from, delta, to;
    };
    const Row rows[] = {
        {-9900, -240, -10000}, {0, 120, 0},          {-500, 119, -500}, {-500, -119, -500},
        {-500, -120, -600},    {-10000, 360, -9700}, {-100, 240, 0},
    };
    Channel = 9;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.from << " delta " << r.delta);
        Volume = r.from;
        SetVolume(Volume);
        SetWindowTextA(Wnd(), "untouched");
        Wheel(r.delta, MK_CONTROL);
        EXPECT_EQ(Volume, r.to);
        EXPECT_EQ(App().GraphVolume(), r.to);
        EXPECT_EQ(App().TitleW(), L"untouched");
        EXPECT_EQ(Channel, 9);
    }
    RefreshTitle(Wnd());
}

TEST_F(Interaction, SwitchSwapsThePlainAndTheCtrlWheel)
{
    ChannelVolumeOperationSwitch = true;
    Channel = 10;
    Volume = -3000;
    Wheel(120);
    EXPECT_EQ(Volume, -2900);
    EXPECT_EQ(Channel, 10);
    Wheel(-120, MK_CONTROL);
    EXPECT_EQ(Channel, 9);
    EXPECT_EQ(Volume, -2900);
    Wheel(120, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(Volume, -2800);
    // The title refresh still takes the channel path and re-tunes.
    TheGraph.pCapDev->pTuner->put_Channel(44, -1, -1);
    RefreshTitle(Wnd());
    EXPECT_EQ(App().TunerChannel(), 9);
    EXPECT_EQ(App().TitleW(), ChannelTitle(9));
    EXPECT_EQ(Volume, -2800);
}

TEST_F(Interaction, TitleFollowsInputAndRecording)
{
    Channel = 12;
    Command(Cmd::InputSVideo);
    EXPECT_EQ(TheMenu->Input, Cmd::InputSVideo);
    EXPECT_EQ(App().TitleW(), L"Vireska");
    Wheel(120);
    EXPECT_EQ(Channel, 12) << "no tuner input, no channel change";
    TheMenu->RecState = Cmd::RecStop;
    RefreshTitle(Wnd());
    EXPECT_EQ(App().TitleW(), L"Vireska\u3000録画中");
    TheMenu->RecState = Cmd::RecStart;

    Command(Cmd::InputTuner);
    EXPECT_EQ(App().TitleW(), ChannelTitle(12));
    // While recording the wheel keeps the channel and leaves the tuner alone.
    TheMenu->RecState = Cmd::RecStop;
    TheGraph.pCapDev->pTuner->put_Channel(33, -1, -1);
    Wheel(240);
    EXPECT_EQ(Channel, 12);
    EXPECT_EQ(App().TunerChannel(), 33);
    EXPECT_EQ(App().TitleW(), ChannelTitle(12, true));
    TheMenu->RecState = Cmd::RecStart;
    // Any command on the tuner input sends the channel again.
    Command(Cmd::Version);
    EXPECT_EQ(App().TunerChannel(), 12);
    // The narrow title is the code page 932 text.
    char narrow[64] = {};
    GetWindowTextA(Wnd(), narrow, sizeof narrow);
    EXPECT_STREQ(narrow,
                 "Vireska\x81\x40"
                 "12ch");
}

TEST_F(Interaction, PictureShowsTheTunedChannel)
{
    SetForegroundWindow(Wnd());
    Channel = 6;
    RefreshTitle(Wnd());
    auto tagSays = [](int channel) {
        return ProgramDriver::WaitFor(
            [&] {
                picture::PatternTag tag;
                return ReadTagFromScreen(Screenshot::OfClient(Wnd()), 1280, 720, &tag) &&
                       tag.channel == channel && tag.inputCode == 1;
            },
            8000);
    };
    EXPECT_TRUE(tagSays(6)) << "the picture does not show channel 6";
    Screenshot::OfClient(Wnd()).Save("interaction-channel-6");
    Wheel(-360);
    EXPECT_TRUE(tagSays(3)) << "the picture does not show channel 3";
    Wheel(-360);
    EXPECT_TRUE(tagSays(62)) << "the picture does not show channel 62";
    Screenshot::OfClient(Wnd()).Save("interaction-channel-62");
}

TEST_F(Interaction, MinimiseStopsAndMutesRestoreRunsAndSetsTheVolume)
{
    Volume = -1500;
    SetVolume(Volume);
    const RECT saved = SavedWindowRect;
    ShowWindow(Wnd(), SW_MINIMIZE);
    ProgramDriver::Pump(50);
    ASSERT_TRUE(IsIconic(Wnd()));
    EXPECT_EQ(App().GraphState(), State_Stopped);
    EXPECT_EQ(App().GraphVolume(), -10000);
    EXPECT_EQ(Volume, -1500);
    // The minimised window's place is not the one to come back to.
    EXPECT_EQ(SavedWindowRect.left, saved.left);
    EXPECT_EQ(SavedWindowRect.top, saved.top);
    ShowWindow(Wnd(), SW_RESTORE);
    ProgramDriver::Pump(50);
    EXPECT_EQ(App().GraphState(), State_Running);
    EXPECT_EQ(App().GraphVolume(), -1500);

    // A recording goes on muted.
    TheMenu->RecState = Cmd::RecStop;
    ShowWindow(Wnd(), SW_MINIMIZE);
    ProgramDriver::Pump(50);
    EXPECT_EQ(App().GraphState(), State_Running);
    EXPECT_EQ(App().GraphVolume(), -10000);
    ShowWindow(Wnd(), SW_RESTORE);
    ProgramDriver::Pump(50);
    EXPECT_EQ(App().GraphVolume(), -1500);
    TheMenu->RecState = Cmd::RecStart;
}

TEST_F(Interaction, ScreenSaverRefusedOtherKeysIgnored)
{
    EXPECT_EQ(SendMessageA(Wnd(), WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    for (WPARAM key : {WPARAM('R'), WPARAM('S'), WPARAM('P'), WPARAM(VK_F1)}) {
        // Without Ctrl held none of the shortcuts fires.
        EXPECT_EQ(SendMessageA(Wnd(), WM_KEYDOWN, key, 0), 0);
        EXPECT_EQ(TheMenu->RecState, Cmd::RecStart);
    }
    EXPECT_TRUE(IsWindow(Wnd()));
}

TEST_F(Interaction, AudioPreviewIsOneTeeIntoTheDirectSoundRenderer)
{
    IGraphBuilder* graph = TheGraph.pGraph.Get();
    auto checkChain = [&] {
        EXPECT_EQ(CountFilters(graph, "InfPinTee"), 1);
        ComPtr<IBaseFilter> tee = ComPtr<IBaseFilter>::Attach(FindFilter(graph, "InfPinTee"));
        ASSERT_TRUE(tee);
        EXPECT_EQ(tee.Get(), TheGraph.pInfPinTee.Get());
        EXPECT_EQ(PeerFilter(tee.Get(), PINDIR_INPUT).Get(), TheGraph.pAudDev->ChosenFilter());
        ComPtr<IBaseFilter> renderer = PeerFilter(tee.Get(), PINDIR_OUTPUT);
        ASSERT_TRUE(renderer) << "the tee's output is not rendered";
        CLSID id = {};
        renderer->GetClassID(&id);
        EXPECT_TRUE(id == CLSID_DSoundRender);
        EXPECT_EQ(CountFiltersOfClass(graph, CLSID_DSoundRender), 1) << "a renderer per build";
        // The renderer takes the device's sound at the rate chosen.
        ComPtr<IPin> rendered = FirstPin(tee.Get(), PINDIR_OUTPUT, PinState::Connected);
        AM_MEDIA_TYPE mt = {};
        ASSERT_TRUE(rendered && SUCCEEDED(rendered->ConnectionMediaType(&mt)));
        ASSERT_TRUE(mt.majortype == MEDIATYPE_Audio && mt.cbFormat >= sizeof(WAVEFORMATEX));
        EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat)->nSamplesPerSec,
                  TheMenu->SampRate == Cmd::Samp441 ? 44100u : 48000u);
        FreeMediaType(mt);
    };
    checkChain();
    IBaseFilter* device = TheGraph.pAudDev->ChosenFilter();
    ASSERT_TRUE(device);

    ComPtr<IBaseFilter> first = TheGraph.pInfPinTee;
    Command(Cmd::Samp441);
    EXPECT_EQ(TheMenu->SampRate, Cmd::Samp441);
    EXPECT_EQ(RateInForce(device), 44100u);
    checkChain();
    ComPtr<IBaseFilter> second = TheGraph.pInfPinTee;
    Command(Cmd::Samp48);
    EXPECT_EQ(TheMenu->SampRate, Cmd::Samp48);
    EXPECT_EQ(RateInForce(device), 48000u);
    checkChain();
    EXPECT_FALSE(InGraph(first.Get()));
    EXPECT_FALSE(InGraph(second.Get()));
    EXPECT_NE(TheGraph.pInfPinTee.Get(), second.Get());

    Command(Cmd::AudDevNone);
    EXPECT_EQ(TheMenu->AudDev, Cmd::AudDevNone);
    EXPECT_EQ(CountFilters(graph, "InfPinTee"), 0);
    EXPECT_FALSE(TheGraph.pInfPinTee);
    EXPECT_EQ(TheMenu->SampRate, Cmd::SampNone);
    EXPECT_TRUE(Grayed(Cmd::Samp48));
    EXPECT_TRUE(Grayed(Cmd::Samp441));
    EXPECT_EQ(App().GraphState(), State_Running);

    Command(Cmd::AudDevFirst);
    EXPECT_EQ(TheMenu->SampRate, Cmd::Samp48);
    EXPECT_FALSE(Grayed(Cmd::Samp48));
    EXPECT_FALSE(Grayed(Cmd::Samp441));
    EXPECT_EQ(RateInForce(device), 48000u);
    checkChain();
    EXPECT_EQ(App().GraphState(), State_Running);
    // The volume still reaches the renderer through the graph.
    SetVolume(-1234);
    EXPECT_EQ(App().GraphVolume(), -1234);
    SetVolume(Volume);
}
