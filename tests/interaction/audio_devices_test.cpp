// The audio device list and the sampling-rate probe, with the stand-ins' audio
// devices configured per test; each builds its own graph and CAudDev on a fresh
// copy of the popup menu.
#include <gtest/gtest.h>
#include "standins/StandInsTestKit.h"
#include "graph/CAudDev.h"
#include "settings/CMenu.h"
#include "common/ComPtr.h"
#include "common/Owners.h"
#include <mmreg.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace kit;

namespace {

struct Item {
    int id;
    std::wstring text;
};

std::wstring Wide(const char* cp932)
{
    wchar_t w[256] = {};
    MultiByteToWideChar(932, 0, cp932, -1, w, 256);
    return w;
}

class AudioDevices : public StandInsTest {
protected:
    void SetUp() override
    {
        menu_ = LoadMenuA(GetModuleHandleA(nullptr), "VIRESKA_MENU");
        ASSERT_TRUE(menu_);
        CMenu* m = CMenu::Instance();
        m->PopupMenu = GetSubMenu(menu_, 0);
        m->AudDev = Cmd::AudDevFirst;
        m->SampRate = Cmd::Samp48;
    }
    void TearDown() override
    {
        dev_.reset();
        EXPECT_EQ(g_->Close(), 0u);
        DestroyMenu(menu_);
        StandInsTest::TearDown();
    }
    CAudDev& Make()
    {
        dev_.reset(new CAudDev(g_->graph.Get()));
        return *dev_;
    }
    // The audio-device submenu from the top.
    std::vector<Item> Items() const
    {
        std::vector<Item> items;
        HMENU popup = CMenu::Instance()->PopupMenu;
        for (int s = 0; s < GetMenuItemCount(popup); ++s) {
            HMENU sub = GetSubMenu(popup, s);
            if (!sub || GetMenuState(sub, Cmd::AudDevNone, MF_BYCOMMAND) == static_cast<UINT>(-1)) continue;
            for (int i = 0; i < GetMenuItemCount(sub); ++i) {
                char text[256] = {};
                GetMenuStringA(sub, i, text, sizeof text, MF_BYPOSITION);
                items.push_back({static_cast<int>(GetMenuItemID(sub, i)), Wide(text)});
            }
        }
        return items;
    }
    // What the program should list: the system's order reversed, the two
    // board-internal devices left out, "使わない" last.
    static std::vector<Item> Expected(size_t limit = 9)
    {
        std::vector<std::wstring> names;
        for (const auto& n : DeviceNames(CLSID_AudioInputDeviceCategory))
            if (n != L"MX A/D Audio Capture" && n != L"MX A/D Audio Capture Secondary") names.push_back(n);
        if (names.size() > limit) names.resize(limit);
        std::vector<Item> items;
        for (size_t i = names.size(); i-- > 0;)
            items.push_back({static_cast<int>(Cmd::AudDevFirst + i), names[i]});
        items.push_back({Cmd::AudDevNone, L"使わない"});
        return items;
    }
    static CLSID ClassOf(IBaseFilter* f)
    {
        CLSID id = CLSID_NULL;
        if (f) f->GetClassID(&id);
        return id;
    }
    int IdOf(const std::wstring& name) const
    {
        for (const Item& i : Items())
            if (i.text == name) return i.id;
        return 0;
    }
    DWORD RateInForce(IBaseFilter* device)
    {
        ComPtr<IAMStreamConfig> config;
        if (FAILED(g_->builder->FindInterface(&PIN_CATEGORY_CAPTURE, nullptr, device, IID_IAMStreamConfig,
                                              config.PutVoid())))
            return 0;
        UniqueMediaType mt;
        if (FAILED(config->GetFormat(mt.Put())) || !mt || mt->cbFormat < sizeof(WAVEFORMATEX)) return 0;
        return reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat)->nSamplesPerSec;
    }

    std::unique_ptr<Graph> g_{new Graph};
    std::unique_ptr<CAudDev> dev_;
    HMENU menu_ = nullptr;
};

std::string Describe(const std::vector<Item>& items)
{
    std::string s;
    for (const Item& i : items) {
        char text[256] = {};
        WideCharToMultiByte(CP_UTF8, 0, i.text.c_str(), -1, text, sizeof text, nullptr, nullptr);
        s += std::to_string(i.id) + " " + text + "\n";
    }
    return s;
}

}  // namespace

TEST_F(AudioDevices, ListedAboveDoNotUseInReverseWithoutTheBoardsOwn)
{
    Configure(
        {{L"AudioDevices", L"both:First Device, mx, both:Third Device, both:MX A/D audio capture, mx2"}});
    auto names = DeviceNames(CLSID_AudioInputDeviceCategory);
    ASSERT_NE(std::find(names.begin(), names.end(), L"MX A/D Audio Capture"), names.end()) << "rig lists it";

    CAudDev& dev = Make();
    const auto items = Items();
    const auto expected = Expected();
    EXPECT_EQ(Describe(items), Describe(expected));
    ASSERT_GE(items.size(), 4u) << "First, Third, the case variant and 使わない";
    for (const Item& i : items) {
        EXPECT_NE(i.text, L"MX A/D Audio Capture");
        EXPECT_NE(i.text, L"MX A/D Audio Capture Secondary");
    }
    EXPECT_NE(IdOf(L"MX A/D audio capture"), 0) << "a name differing in case is listed";
    // Devices[k] is the filter of item 5000 + k, and each one is in the graph.
    for (const Item& i : expected) {
        if (i.id == Cmd::AudDevNone) continue;
        IBaseFilter* f = dev.Devices[i.id - Cmd::AudDevNone].Get();
        ASSERT_TRUE(f) << i.id;
        ComPtr<IBaseFilter> bound = BindDevice(CLSID_AudioInputDeviceCategory, i.text);
        EXPECT_TRUE(ClassOf(f) == ClassOf(bound.Get())) << i.id;
        FILTER_INFO info = {};
        f->QueryFilterInfo(&info);
        EXPECT_TRUE(info.pGraph == g_->graph.Get());
        if (info.pGraph) info.pGraph->Release();
        EXPECT_EQ(std::wstring(info.achName).rfind(L"AudDev", 0), 0u);
    }
    EXPECT_FALSE(dev.Devices[0]);
    EXPECT_TRUE(GetMenuState(CMenu::Instance()->PopupMenu, Cmd::AudDevFirst, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(AudioDevices, OnlyTheFirstNineGetItems)
{
    Configure({{L"AudioDevices", L"both,both,both,both,both,both,both,both,both,both,both"}});
    ASSERT_GT(DeviceNames(CLSID_AudioInputDeviceCategory).size(), 9u);
    CAudDev& dev = Make();
    EXPECT_EQ(Describe(Items()), Describe(Expected(9)));
    EXPECT_EQ(Items().size(), 10u);
    for (int k = 1; k <= 9; ++k) EXPECT_TRUE(dev.Devices[k]) << k;
    EXPECT_EQ(GetMenuState(CMenu::Instance()->PopupMenu, Cmd::AudDevNone + 10, MF_BYCOMMAND),
              static_cast<UINT>(-1));
    CMenu::Instance()->AudDev = 5010;
    EXPECT_EQ(dev.ChosenFilter(), nullptr);
}

TEST_F(AudioDevices, SamplingRateFollowsWhatTheDeviceAccepts)
{
    Configure({{L"AudioDevices", L"both:Both Rates, 48:Only 48k, noconfig:No Config"}});
    CAudDev& dev = Make();
    CMenu* m = CMenu::Instance();
    const int both = IdOf(L"Both Rates"), only48 = IdOf(L"Only 48k"), noconfig = IdOf(L"No Config");
    ASSERT_TRUE(both && only48 && noconfig) << Describe(Items());

    struct Row {
        int device, before, after;
        bool ena48, ena441;
        DWORD rate;
    };
    const Row rows[] = {
        {both, Cmd::SampNone, Cmd::Samp48, true, true, 48000},
        {both, Cmd::Samp441, Cmd::Samp441, true, true, 44100},  // 44.1 kHz is put back after the probe
        {both, Cmd::Samp48, Cmd::Samp48, true, true, 48000},
        {only48, Cmd::Samp441, Cmd::Samp48, true, false, 48000},
        {noconfig, Cmd::Samp48, Cmd::SampNone, false, false, 0},
        {Cmd::AudDevNone + 9, Cmd::Samp441, Cmd::SampNone, false, false, 0},  // an item that names no device
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "AudDev " << r.device << " SampRate " << r.before);
        m->AudDev = r.device;
        m->SampRate = r.before;
        dev.ApplySampleRate(g_->builder.Get());
        EXPECT_EQ(m->SampRate, r.after);
        EXPECT_EQ(m->Samp48Ena, r.ena48);
        EXPECT_EQ(m->Samp441Ena, r.ena441);
        EXPECT_EQ((GetMenuState(m->PopupMenu, Cmd::Samp48, MF_BYCOMMAND) & MF_GRAYED) == 0, r.ena48);
        EXPECT_EQ((GetMenuState(m->PopupMenu, Cmd::Samp441, MF_BYCOMMAND) & MF_GRAYED) == 0, r.ena441);
        for (int id : {Cmd::Samp48, Cmd::Samp441})
            EXPECT_EQ((GetMenuState(m->PopupMenu, id, MF_BYCOMMAND) & MF_CHECKED) != 0, id == r.after) << id;
        if (r.rate) {
            EXPECT_EQ(RateInForce(dev.ChosenFilter()), r.rate);
        }
    }
    // A device without stream configuration keeps its own format but is still there.
    m->AudDev = noconfig;
    EXPECT_TRUE(dev.ChosenFilter());
    EXPECT_FALSE(dev.TrySampleRate(g_->builder.Get(), 48000));
}
