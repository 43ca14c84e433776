// Setting.ini [Menu]: defaults of a first start, values that set the menu up,
// the key order and values written back, and the run that never loaded.
#include "MenuFixture.h"
#include "app/settings/CMenu.h"
#include <algorithm>
#include <map>
#include <set>

using namespace menutest;
using testsupport::IniLine;

namespace {

std::map<std::string, std::string> MenuKeys(const std::vector<IniLine>& lines)
{
    std::map<std::string, std::string> keys;
    for (const IniLine& l : lines)
        if (l.section == "Menu" && !l.key.empty()) keys[l.key] = l.value;
    return keys;
}

// Items of the radio groups whose check marks the load sets.
const int RadioItems[] = {
    Cmd::Res1080p24,  Cmd::Res1080i,      Cmd::Res720p, Cmd::Res480p,   Cmd::Res480i,   Cmd::ResPsp,
    Cmd::FrameRate00, Cmd::FrameRate9x,   Cmd::Samp48,  Cmd::Samp441,   Cmd::Aspect169, Cmd::Aspect43,
    Cmd::SizeFull,    Cmd::SizeX2,        Cmd::SizeX1,  Cmd::SizeX075,  Cmd::SizeX05,   Cmd::DeintLinear,
    Cmd::DeintCrt,    Cmd::DeintTelecine, Cmd::DeintHw, Cmd::DeintNone, Cmd::PicBmp,    Cmd::PicJpg};

std::set<int> CheckedAmong(HMENU m)
{
    std::set<int> ids;
    for (int id : RadioItems)
        if (Checked(m, id)) ids.insert(id);
    for (int id : {Cmd::Clip, Cmd::YCEx, Cmd::Smooth, Cmd::TopMost, Cmd::NoPreview, Cmd::DrpStop})
        if (Checked(m, id)) ids.insert(id);
    return ids;
}

// Every top-level position: a stray flag bit must not reach an item by position.
int CheckedTopLevel(HMENU m)
{
    int n = 0;
    for (int i = 0; i < GetMenuItemCount(m); ++i)
        if (GetMenuState(m, i, MF_BYPOSITION) & MF_CHECKED) ++n;
    return n;
}

}  // namespace

TEST_F(MenuTest, FirstStartWithoutFileShowsTheDefaults)
{
    Start();
    EXPECT_EQ(CheckedAmong(Popup()),
              (std::set<int>{Cmd::FrameRate9x, Cmd::Res480i, Cmd::Samp48, Cmd::Aspect169, Cmd::SizeX1,
                             Cmd::DeintNone, Cmd::PicBmp}))
        << "480i, xx.9x fps, 48.0kHz, 16:9, x1, none, BMP; no toggle";
    EXPECT_TRUE(Grayed(Popup(), Cmd::Clip));
    EXPECT_FALSE(Grayed(Popup(), Cmd::Still));
    EXPECT_EQ(JpgQ, 80);
    EXPECT_EQ(Text(Popup(), Cmd::RecPath), Cwd());
    EXPECT_EQ(Text(Popup(), Cmd::PicPath), Cwd());
    EXPECT_STREQ(menu->RecPath, Cwd().c_str());
    EXPECT_STREQ(menu->PicPath, Cwd().c_str());

    const std::pair<const char*, int> fields[] = {
        {"CapDev", menu->CapDev},           {"Input", menu->Input},       {"SavedInput", menu->SavedInput},
        {"InputAnchor", menu->InputAnchor}, {"AudDev", menu->AudDev},     {"VideoCmp", menu->VideoCmp},
        {"AudCmp", menu->AudCmp},           {"RecState", menu->RecState}, {"Clip", menu->Clip},
    };
    const int want[] = {Cmd::CapDevFirst, Cmd::InputNone,   Cmd::InputNone,
                        Cmd::InputNone,   Cmd::AudDevFirst, Cmd::VideoCmpNone,
                        Cmd::AudCmpNone,  Cmd::RecStart,    1};
    for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(fields[i].second, want[i]) << fields[i].first;
    EXPECT_FALSE(menu->InputListBuilt);
}

TEST_F(MenuTest, StoredValuesSetTheMenuUp)
{
    struct Row {
        const char* label;
        const char* ini;
        std::set<int> checked;  // among the radio items and toggles
        bool clipGrayed, stillGrayed;
    };
    const Row rows[] = {
        {"inverse telecine grays the still item",
         "[Menu]\r\nDeint=11002\r\n",
         {Cmd::FrameRate9x, Cmd::Res480i, Cmd::Samp48, Cmd::Aspect169, Cmd::SizeX1, Cmd::DeintTelecine,
          Cmd::PicBmp},
         true,
         true},
        {"clipping on in full screen",
         "[Menu]\r\nClip=8\r\nSize=8000\r\n",
         {Cmd::FrameRate9x, Cmd::Res480i, Cmd::Samp48, Cmd::Aspect169, Cmd::SizeFull, Cmd::DeintNone,
          Cmd::PicBmp, Cmd::Clip},
         false,
         false},
        {"clipping unavailable",
         "[Menu]\r\nClip=1\r\nSize=8000\r\n",
         {Cmd::FrameRate9x, Cmd::Res480i, Cmd::Samp48, Cmd::Aspect169, Cmd::SizeFull, Cmd::DeintNone,
          Cmd::PicBmp},
         true,
         false},
        {"toggles and JPG",
         "[Menu]\r\nYCEx=8\r\nSmooth=8\r\nTopMost=8\r\nNoPreview=8\r\nDrpStop=8\r\nPicFmt=23001\r\n",
         {Cmd::FrameRate9x, Cmd::Res480i, Cmd::Samp48, Cmd::Aspect169, Cmd::SizeX1, Cmd::DeintNone,
          Cmd::PicJpg, Cmd::YCEx, Cmd::Smooth, Cmd::TopMost, Cmd::NoPreview, Cmd::DrpStop},
         true,
         false},
        // Values that name no item of their group leave it unchecked and touch nothing else.
        {"radio values naming no item",
         "[Menu]\r\nResolution=9\r\nFrameRate=abc\r\nSize=8009\r\nDeint=0\r\n",
         {Cmd::Samp48, Cmd::Aspect169, Cmd::PicBmp},
         true,
         false},
        // A toggle other than 0 or 8 counts as off; a flag bit such as
        // MF_BYPOSITION (1024) must not address another item.
        {"toggles off the 0/8 scale",
         "[Menu]\r\nSmooth=3\r\nYCEx=1032\r\nNoPreview=9\r\n",
         {Cmd::FrameRate9x, Cmd::Res480i, Cmd::Samp48, Cmd::Aspect169, Cmd::SizeX1, Cmd::DeintNone,
          Cmd::PicBmp},
         true,
         false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Start(r.ini);
        EXPECT_EQ(CheckedAmong(Popup()), r.checked);
        EXPECT_EQ(Grayed(Popup(), Cmd::Clip), r.clipGrayed);
        EXPECT_EQ(Grayed(Popup(), Cmd::Still), r.stillGrayed);
        EXPECT_EQ(CheckedTopLevel(Popup()), static_cast<int>(std::count_if(r.checked.begin(), r.checked.end(),
                                                                           [](int id) { return id < 100; })));
    }
}

TEST_F(MenuTest, OddToggleValueCountsAsOffAndNextToggleClearsIt)
{
    Start("[Menu]\r\nSmooth=3\r\nTopMost=3\r\n");
    EXPECT_FALSE(Checked(Popup(), Cmd::Smooth));
    // Always-on-top takes any nonzero value as on, and so does its check mark.
    EXPECT_TRUE(Checked(Popup(), Cmd::TopMost));
    menu->UpdateState(Cmd::Smooth);
    EXPECT_EQ(menu->Smooth, 0);
    menu->UpdateState(Cmd::TopMost);
    EXPECT_EQ(menu->TopMost, 0);
    EXPECT_FALSE(Checked(Popup(), Cmd::TopMost));
}

TEST_F(MenuTest, SaveWritesEveryKeyInOrder)
{
    Start();
    auto lines = Finish();
    std::vector<std::pair<std::string, std::string>> got;
    for (const IniLine& l : lines)
        if (l.section == "Menu" && !l.key.empty()) got.emplace_back(l.key, l.value);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"CapDev", "1001"},  {"Input", "2000"},    {"Resolution", "4004"},  {"FrameRate", "3001"},
        {"AudDev", "5001"},  {"SampRate", "6000"}, {"AspectRatio", "7000"}, {"Size", "8002"},
        {"Clip", "1"},       {"TopMost", "0"},     {"YCEx", "0"},           {"Deint", "11004"},
        {"Smooth", "0"},     {"NoPreview", "0"},   {"DrpStop", "0"},        {"VideoCmp", "19000"},
        {"AudCmp", "20000"}, {"RecPath", Cwd()},   {"PicFmt", "23000"},     {"JpgQ", "80"},
        {"PicPath", Cwd()},
    };
    EXPECT_EQ(got, want);
}

TEST_F(MenuTest, HandEditedValuesAreWrittenBackUnchanged)
{
    // Other order than the save's, odd values, another section: all survive.
    const char* ini =
        "[Main]\r\nChannel=12\r\n"
        "[Menu]\r\nPicPath=Z:\\stills\r\nJpgQ=20\r\nInput=2005\r\nCapDev=1003\r\nResolution=4001\r\n"
        "FrameRate=3000\r\nAudDev=5000\r\nSampRate=6001\r\nAspectRatio=7001\r\nSize=8000\r\nClip=8\r\n"
        "TopMost=8\r\nYCEx=8\r\nDeint=11002\r\nSmooth=3\r\nNoPreview=8\r\nDrpStop=8\r\nVideoCmp=19004\r\n"
        "AudCmp=20077\r\nRecPath=C:\\rec dir\r\nPicFmt=23001\r\n";
    Start(ini);
    EXPECT_EQ(menu->SavedInput, (Cmd::InputNone + 5));
    EXPECT_EQ(menu->Input, Cmd::InputNone) << "no input list yet";
    auto before = MenuKeys(testsupport::ReadIni(IniFile()));
    auto lines = Finish();
    EXPECT_EQ(MenuKeys(lines), before);
    EXPECT_EQ(lines.front().section, "Main");
    EXPECT_EQ(lines[1].key, "Channel");
}

TEST_F(MenuTest, RecordThatNeverLoadedLeavesTheFileAlone)
{
    const std::string ini = "[Menu]\r\nResolution=4001\r\nJpgQ=20\r\n";
    testsupport::WriteText(IniFile(), ini);
    {
        CMenu never;
        never.SaveMenuSettings();
    }
    EXPECT_EQ(testsupport::ReadText(IniFile()), ini);
}

TEST_F(MenuTest, RecordingAtExitIsNotRemembered)
{
    Start();
    menu->UpdateState(Cmd::RecStart);
    Finish();
    Start();
    EXPECT_EQ(menu->RecState, Cmd::RecStart);
    EXPECT_EQ(Text(Popup(), Cmd::RecStart), "録画開始　　　　Ctrl+R");
    EXPECT_FALSE(Exists(Popup(), Cmd::RecStop));
    EXPECT_FALSE(Grayed(Popup(), Cmd::Res1080p24));
}
