// The two compressor groups and binding, against the program's own window and
// graph made in this process as at start-up, with the stand-in compressors of
// the test prefix. The stored choices name the Motion JPEG compressor with a
// property page and the IMA ADPCM compressor.
#include <gtest/gtest.h>
#include "Categories.h"
#include "support/DialogAnswerer.h"
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "compressors/CompressorIds.h"
#include "graph/CFilterGraph.h"
#include "recording/CAudCmp.h"
#include "recording/CVideoCmp.h"
#include "settings/CMenu.h"
#include "shell/MainSettings.h"
#include "support/GraphReadback.h"
#include "common/ComPtr.h"
#include <uuids.h>
#include <vfw.h>
#include <memory>

using namespace cmptest;
using namespace testsupport;

namespace {

struct Rig {
    std::vector<std::wstring> video, audio;
    int mjpeg = 0, vfwMjpeg = 0, unusableVideo = 0, adpcm = 0, unusableAudio = 0;
    std::vector<SeenDialog> startDialogs;  // every dialog shown during start-up (cancelled)
};

Rig& R()
{
    static Rig* rig = [] {
        auto* r = new Rig;
        CoInitialize(nullptr);
        r->video = CategoryNames(CLSID_VideoCompressorCategory);
        r->audio = CategoryNames(CLSID_AudioCompressorCategory);
        r->mjpeg = PositionOf(r->video, standins::MjpegFilterName);
        r->vfwMjpeg = PositionOf(r->video, standins::VfwMjpegFilterName);
        r->unusableVideo = PositionOf(r->video, standins::UnusableVideoName);
        r->adpcm = PositionOf(r->audio, standins::ImaAdpcmFilterName);
        r->unusableAudio = PositionOf(r->audio, standins::UnusableAudioName);
        // Start-up ends here: its answerer must not answer the tests' dialogs.
        DialogAnswerer startWatch(DialogAnswerer::PressCancel);
        ProgramDriver::StartInProcess(
            {{"Setting.ini", "[Menu]\r\nVideoCmp=" + std::to_string(Cmd::VideoCmpNone + r->mjpeg) +
                                 "\r\nAudCmp=" + std::to_string(Cmd::AudCmpNone + r->adpcm) + "\r\n"}});
        ProgramDriver::Pump(500);
        r->startDialogs = startWatch.Seen();
        return r;
    }();
    return *rig;
}

HWND Wnd()
{
    return ProgramDriver::InProcess().Window();
}
IFilterGraph* Graph()
{
    return TheGraph.pGraph.Get();
}
void Command(int id)
{
    SendMessageA(Wnd(), WM_COMMAND, id, 0);
}

ComPtr<IBaseFilter> Named(const char* name)
{
    return ComPtr<IBaseFilter>::Attach(FindFilter(Graph(), name));
}

CLSID ClassOf(IBaseFilter* filter)
{
    CLSID clsid = GUID_NULL;
    if (filter) filter->GetClassID(&clsid);
    return clsid;
}

// The submenu that holds the item base at its own level.
HMENU GroupOf(HMENU menu, int base)
{
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        if (static_cast<int>(GetMenuItemID(menu, i)) == base) return menu;
        if (HMENU sub = GetSubMenu(menu, i))
            if (HMENU found = GroupOf(sub, base)) return found;
    }
    return nullptr;
}

struct Item {
    int id;
    std::string text;
    bool checked;
};

std::vector<Item> GroupItems(int base)
{
    std::vector<Item> items;
    HMENU group = GroupOf(TheMenu->PopupMenu, base);
    if (!group) return items;
    for (int i = 0; i < GetMenuItemCount(group); ++i) {
        char text[256] = {};
        GetMenuStringA(group, i, text, sizeof text, MF_BYPOSITION);
        items.push_back({static_cast<int>(GetMenuItemID(group, i)), text,
                         (GetMenuState(group, i, MF_BYPOSITION) & MF_CHECKED) != 0});
    }
    return items;
}

struct GroupCase {
    const char* label;
    int base;
    std::vector<std::wstring> Rig::*names;
    int Rig::*stored;
};

const GroupCase Groups[] = {
    {"video", Cmd::VideoCmpNone, &Rig::video, &Rig::mjpeg},
    {"audio", Cmd::AudCmpNone, &Rig::audio, &Rig::adpcm},
};

}  // namespace

TEST(CompressorChoice, StandInsAreListedInBothCategories)
{
    ASSERT_GT(R().mjpeg, 0);
    ASSERT_GT(R().vfwMjpeg, 0);
    ASSERT_GT(R().unusableVideo, 0);
    ASSERT_GT(R().adpcm, 0);
    ASSERT_GT(R().unusableAudio, 0);
    ASSERT_NE(Wnd(), nullptr);
}

TEST(CompressorChoice, GroupsListReverseEnumerationOrderWithTheStoredChoiceChecked)
{
    for (const GroupCase& g : Groups) {
        SCOPED_TRACE(g.label);
        const std::vector<std::wstring>& names = R().*g.names;
        const int stored = g.base + R().*g.stored;
        std::vector<Item> items = GroupItems(g.base);
        ASSERT_EQ(items.size(), names.size() + 1);
        // Top to bottom: the last compressor found first, "非圧縮" last.
        for (size_t i = 0; i < names.size(); ++i) {
            const int k = static_cast<int>(names.size() - i);  // enumeration position
            EXPECT_EQ(items[i].id, g.base + k) << "item " << i;
            EXPECT_EQ(items[i].text, Ansi(names[k - 1])) << "item " << i;
        }
        EXPECT_EQ(items.back().id, g.base);
        EXPECT_EQ(items.back().text, "非圧縮");
        for (const Item& item : items) EXPECT_EQ(item.checked, item.id == stored) << item.text;
    }
}

TEST(CompressorChoice, StoredChoicesAreBoundAtStartWithoutADialog)
{
    R();
    EXPECT_TRUE(R().startDialogs.empty()) << "a dialog opened at start";
    EXPECT_EQ(ClassOf(Named("VideoCmp").Get()), standins::MjpegFilterClsid);
    EXPECT_EQ(ClassOf(Named("AudCmp").Get()), standins::ImaAdpcmFilterClsid);
    EXPECT_EQ(ClassOf(Named("VideoCmp's AviDcmp").Get()), CLSID_AVIDec);
    EXPECT_EQ(ClassOf(TheGraph.pVideoCmp->pFilter.Get()), standins::MjpegFilterClsid);
    // Joined, not connected: only a recording connects a compressor.
    EXPECT_FALSE(AnyPinConnected(Named("VideoCmp").Get()));
    EXPECT_FALSE(AnyPinConnected(Named("VideoCmp's AviDcmp").Get()));
}

TEST(CompressorChoice, ChoosingThePropertyPageCompressorBindsAFreshOneAndOpensItsPage)
{
    R();
    ComPtr<IBaseFilter> before = Named("VideoCmp");
    ASSERT_TRUE(before);
    DialogAnswerer watch(DialogAnswerer::TypeThenOk(L"37"));
    Command(Cmd::VideoCmpNone + R().mjpeg);
    ASSERT_TRUE(watch.WaitFor(1));
    std::vector<SeenDialog> seen = watch.Seen();
    ASSERT_EQ(seen.size(), 1u);
    // The frame is captioned with the filter's graph name and holds the page.
    EXPECT_NE(seen[0].caption.find(L"VideoCmp"), std::wstring::npos) << Ansi(seen[0].caption);
    EXPECT_TRUE(seen[0].Has(L"Quality (1-100):"));
    EXPECT_TRUE(seen[0].Has(L"90")) << "the page shows the new instance's quality";

    ComPtr<IBaseFilter> after = Named("VideoCmp");
    ASSERT_TRUE(after);
    EXPECT_NE(after.Get(), before.Get()) << "a fresh instance";
    EXPECT_EQ(CountFiltersNamed(Graph(), "VideoCmp"), 1) << "the previous one left the graph";
    // Known difference: Wine 8's property frame has only an OK button and never
    // calls IPropertyPage::Apply, so the typed quality stays on the page. On
    // Windows OK applies it (37); this turns red when Wine's frame does too.
    ComPtr<standins::IStandInQuality> quality;
    ASSERT_HRESULT_SUCCEEDED(after.QueryTo(quality));
    int q = 0;
    quality->GetQuality(&q);
    EXPECT_EQ(q, 90) << "Wine's property frame applied the page: expect 37 now";
    EXPECT_EQ(ProgramDriver::InProcess().GraphState(), State_Running);
    EXPECT_EQ(TheMenu->VideoCmp, Cmd::VideoCmpNone + R().mjpeg);
}

TEST(CompressorChoice, ChoosingTheVideoForWindowsCompressorOpensTheCodecDialog)
{
    R();
    DialogAnswerer watch(DialogAnswerer::TypeThenOk(L"42"));
    Command(Cmd::VideoCmpNone + R().vfwMjpeg);
    ASSERT_TRUE(watch.WaitFor(1));
    std::vector<SeenDialog> seen = watch.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, L"Stand-in Motion JPEG codec");
    EXPECT_TRUE(seen[0].Has(L"Quality (1-100):"));
    EXPECT_TRUE(seen[0].Has(L"OK"));

    ComPtr<IBaseFilter> bound = Named("VideoCmp");
    ASSERT_EQ(ClassOf(bound.Get()), standins::VfwMjpegFilterClsid);
    EXPECT_EQ(CountFiltersNamed(Graph(), "VideoCmp"), 1);
    // The codec instance behind the filter took the dialog's quality.
    ComPtr<IAMVfwCompressDialogs> dialogs;
    ASSERT_HRESULT_SUCCEEDED(bound.QueryTo(dialogs));
    DWORD state[4] = {};
    int size = sizeof state;
    ASSERT_HRESULT_SUCCEEDED(dialogs->GetState(state, &size));
    EXPECT_EQ(state[0], 42u);
    EXPECT_EQ(ProgramDriver::InProcess().GraphState(), State_Running);
}

TEST(CompressorChoice, UncompressedAfterACompressorLeavesItInTheGraphUnconnected)
{
    R();
    {
        DialogAnswerer watch(DialogAnswerer::PressCancel);
        Command(Cmd::VideoCmpNone + R().mjpeg);
        ASSERT_TRUE(watch.WaitFor(1));
    }
    ComPtr<IBaseFilter> bound = Named("VideoCmp");
    ASSERT_TRUE(bound);
    DialogAnswerer none(DialogAnswerer::PressCancel);
    Command(Cmd::VideoCmpNone);
    ProgramDriver::Pump(300);
    EXPECT_TRUE(none.Seen().empty()) << "no dialog for the uncompressed choice";
    EXPECT_EQ(TheMenu->VideoCmp, Cmd::VideoCmpNone);
    EXPECT_EQ(Named("VideoCmp").Get(), bound.Get());
    EXPECT_EQ(TheGraph.pVideoCmp->pFilter.Get(), bound.Get());
    EXPECT_FALSE(AnyPinConnected(bound.Get()));
    EXPECT_EQ(CountFiltersNamed(Graph(), "VideoCmp's AviDcmp"), 1) << "the decompressor joins once";
}

struct FallbackCase {
    const char* label;
    int base;
    int Rig::*unusable;
    const wchar_t* message;
    const char* graphName;
    int CMenu::*field;
};

TEST(CompressorChoice, AnEntryThatCannotBeBoundFallsBackToUncompressed)
{
    const FallbackCase cases[] = {
        {"video", Cmd::VideoCmpNone, &Rig::unusableVideo,
         L"このビデオコンプレッサは使用できません   \n\n（ 非圧縮に設定します ）", "VideoCmp",
         &CMenu::VideoCmp},
        {"audio", Cmd::AudCmpNone, &Rig::unusableAudio,
         L"このオーディオコンプレッサは使用できません   \n\n（ 非圧縮に設定します ）", "AudCmp",
         &CMenu::AudCmp},
    };
    R();
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.label);
        const int id = c.base + R().*c.unusable;
        DialogAnswerer watch;
        Command(id);
        ASSERT_TRUE(watch.WaitFor(1));
        ProgramDriver::Pump(300);
        std::vector<SeenDialog> seen = watch.Seen();
        ASSERT_EQ(seen.size(), 1u) << "one message, no dialog after it";
        EXPECT_EQ(seen[0].caption, L"");
        EXPECT_EQ(seen[0].TextOf(0xFFFF), c.message);
        EXPECT_EQ(TheMenu->*c.field, c.base);
        EXPECT_TRUE(GetMenuState(TheMenu->PopupMenu, c.base, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_FALSE(GetMenuState(TheMenu->PopupMenu, id, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_EQ(CountFiltersNamed(Graph(), c.graphName), 0) << "the previous compressor left the graph";
    }
    EXPECT_FALSE(TheGraph.pVideoCmp->pFilter);
    EXPECT_FALSE(TheGraph.pAudCmp->pFilter);
}
