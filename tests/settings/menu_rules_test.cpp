// The state update of every command, the recording lock, the input list, the
// sampling-rate availability and the frame-counter items, on the real menu.
#include "MenuFixture.h"
#include "app/settings/CMenu.h"
#include <algorithm>

using namespace menutest;

namespace {

std::vector<int> CheckedIn(HMENU m, std::initializer_list<int> ids)
{
    std::vector<int> out;
    for (int id : ids)
        if (Checked(m, id)) out.push_back(id);
    return out;
}

}  // namespace

TEST_F(MenuTest, RadioCommandMovesTheCheckMarkAndSetsTheField)
{
    Start();
    struct Row {
        int id;
        const int* field;
        std::initializer_list<int> group;
    };
    const Row rows[] = {
        {Cmd::Res720p,
         &menu->Resolution,
         {Cmd::Res1080p24, Cmd::Res1080i, Cmd::Res720p, Cmd::Res480p, Cmd::Res480i, Cmd::ResPsp}},
        {Cmd::FrameRate00, &menu->FrameRate, {Cmd::FrameRate00, Cmd::FrameRate9x}},
        {Cmd::Samp441, &menu->SampRate, {Cmd::Samp48, Cmd::Samp441}},
        {Cmd::Aspect43, &menu->AspectRatio, {Cmd::Aspect169, Cmd::Aspect43}},
        {Cmd::SizeX05, &menu->Size, {Cmd::SizeFull, Cmd::SizeX2, Cmd::SizeX1, Cmd::SizeX075, Cmd::SizeX05}},
        {Cmd::DeintLinear,
         &menu->Deint,
         {Cmd::DeintLinear, Cmd::DeintCrt, Cmd::DeintTelecine, Cmd::DeintHw, Cmd::DeintNone}},
        {Cmd::PicBmp, &menu->PicFmt, {Cmd::PicBmp, Cmd::PicJpg}},
        {Cmd::VideoCmpNone, &menu->VideoCmp, {Cmd::VideoCmpNone}},
        {Cmd::AudCmpNone, &menu->AudCmp, {Cmd::AudCmpNone}},
        {Cmd::AudDevNone, &menu->AudDev, {Cmd::AudDevNone}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        menu->UpdateState(r.id);
        EXPECT_EQ(*r.field, r.id);
        EXPECT_EQ(CheckedIn(Popup(), r.group), std::vector<int>{r.id});
    }
}

TEST_F(MenuTest, ClippingFollowsFullScreen)
{
    Start();
    struct Step {
        int id;
        int clip;
        bool grayed, checked;
        const char* label;
    };
    const Step steps[] = {
        {Cmd::SizeFull, 0, false, false, "x1 to full screen: available, off"},
        {9, 8, false, true, "clipping on"},
        {Cmd::SizeFull, 8, false, true, "full screen again keeps clipping and its check mark"},
        {9, 0, false, false, "clipping off"},
        {9, 8, false, true, "clipping on again"},
        {Cmd::SizeX2, 1, true, false, "full screen to x2: unavailable"},
        {Cmd::SizeX05, 1, true, false, "x2 to x0.5 stays unavailable"},
        {9, 1, true, false, "a clipping command while unavailable changes nothing"},
        {Cmd::SizeFull, 0, false, false, "entering full screen starts with clipping off"},
        {Cmd::SizeFull, 0, false, false, "and full screen again keeps it off"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        menu->UpdateState(s.id);
        EXPECT_EQ(menu->Clip, s.clip);
        EXPECT_EQ(Grayed(Popup(), Cmd::Clip), s.grayed);
        EXPECT_EQ(Checked(Popup(), Cmd::Clip), s.checked);
    }
}

TEST_F(MenuTest, InverseTelecineGraysTheStillItem)
{
    Start();
    const std::pair<int, bool> steps[] = {{Cmd::DeintTelecine, true}, {Cmd::DeintTelecine, true},
                                          {Cmd::DeintLinear, false},  {Cmd::DeintTelecine, true},
                                          {Cmd::DeintNone, false},    {Cmd::DeintHw, false}};
    for (const auto& [id, grayed] : steps) {
        menu->UpdateState(id);
        EXPECT_EQ(Grayed(Popup(), Cmd::Still), grayed) << id;
        EXPECT_EQ(menu->Deint, id);
    }
}

TEST_F(MenuTest, TogglesFlipBetweenZeroAndEight)
{
    Start("[Menu]\r\nSize=8000\r\nClip=0\r\n");
    const std::pair<int, const int*> toggles[] = {
        {Cmd::Clip, &menu->Clip},       {Cmd::YCEx, &menu->YCEx},           {Cmd::Smooth, &menu->Smooth},
        {Cmd::TopMost, &menu->TopMost}, {Cmd::NoPreview, &menu->NoPreview}, {Cmd::DrpStop, &menu->DrpStop}};
    for (const auto& [id, field] : toggles) {
        for (int want : {8, 0, 8}) {
            menu->UpdateState(id);
            EXPECT_EQ(*field, want) << id;
            EXPECT_EQ(Checked(Popup(), id), want == 8) << id;
        }
    }
}

namespace {

// Identifiers the lock grays, as they exist in the menu of the scenario below.
const int Locked[] = {Cmd::CapDevNone,    Cmd::InputTuner,   Cmd::InputSVideo, Cmd::FrameRate00,
                      Cmd::FrameRate9x,   Cmd::Res1080p24,   Cmd::Res1080i,    Cmd::Res720p,
                      Cmd::Res480p,       Cmd::Res480i,      Cmd::ResPsp,      Cmd::AudDevNone,
                      Cmd::Smooth,        Cmd::YCEx,         Cmd::DeintLinear, Cmd::DeintCrt,
                      Cmd::DeintTelecine, Cmd::DeintHw,      Cmd::DeintNone,   Cmd::NoPreview,
                      Cmd::DrpStop,       Cmd::VideoCmpNone, Cmd::AudCmpNone,  Cmd::RecPath,
                      Cmd::Still,         Cmd::PicBmp,       Cmd::PicJpg,      Cmd::PicPath};
const int Free[] = {Cmd::Aspect169, Cmd::Aspect43, Cmd::SizeFull, Cmd::SizeX2,  Cmd::SizeX1, Cmd::SizeX075,
                    Cmd::SizeX05,   Cmd::Clip,     Cmd::TopMost,  Cmd::RsrvNew, Cmd::Exit};

}  // namespace

TEST_F(MenuTest, RecordingLocksAndReleases)
{
    struct Scenario {
        const char* label;
        bool inputs, rate441, rate48;
        int deint;
        std::vector<int> grayedAfterStop;  // among Locked, 2000, 6000, 6001
    };
    const Scenario scenarios[] = {
        {"inputs, both rates", true, true, true, Cmd::DeintNone, {}},
        {"48 kHz unavailable", true, true, false, Cmd::DeintNone, {Cmd::Samp48}},
        {"no input list", false, true, true, Cmd::DeintNone, {Cmd::InputNone}},
        {"inverse telecine", true, true, true, Cmd::DeintTelecine, {Cmd::Still}},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.label);
        Start("[Menu]\r\nSize=8000\r\nClip=0\r\n");
        menu->ClearInputList();
        if (sc.inputs) {
            menu->AddInputItem("Composite", Cmd::InputSVideo);
            menu->AddInputItem("Tuner", Cmd::InputTuner);
        }
        menu->SetSampRateAvailability(sc.rate441, sc.rate48);
        menu->UpdateState(sc.deint);

        for (int repeat = 0; repeat < 2; ++repeat) {  // a repeated start changes nothing
            menu->UpdateState(Cmd::RecStart);
            EXPECT_EQ(menu->RecState, Cmd::RecStop);
            EXPECT_FALSE(Exists(Popup(), Cmd::RecStart));
            EXPECT_EQ(Text(Popup(), Cmd::RecStop), "録画停止　　　　Ctrl+S");
            for (int id : Locked) {
                if (Exists(Popup(), id)) {
                    EXPECT_TRUE(Grayed(Popup(), id)) << "locked " << id;
                }
            }
            for (int id : Free) EXPECT_FALSE(Grayed(Popup(), id)) << "usable while recording " << id;
            EXPECT_FALSE(Grayed(Popup(), Cmd::RecStop));
            EXPECT_EQ(Grayed(Popup(), Cmd::Samp48), true);
            EXPECT_EQ(Grayed(Popup(), Cmd::Samp441), true);
        }
        for (int repeat = 0; repeat < 2; ++repeat) {
            menu->UpdateState(Cmd::RecStop);
            EXPECT_EQ(menu->RecState, Cmd::RecStart);
            EXPECT_FALSE(Exists(Popup(), Cmd::RecStop));
            EXPECT_EQ(Text(Popup(), Cmd::RecStart), "録画開始　　　　Ctrl+R");
            std::vector<int> grayed;
            for (int id : Locked)
                if (Grayed(Popup(), id)) grayed.push_back(id);
            for (int id : {Cmd::InputNone, Cmd::Samp48, Cmd::Samp441})
                if (Grayed(Popup(), id)) grayed.push_back(id);
            std::sort(grayed.begin(), grayed.end());
            EXPECT_EQ(grayed, sc.grayedAfterStop);
        }
    }
}

TEST_F(MenuTest, InputListOrderAndCheckMark)
{
    struct Row {
        const char* label;
        const char* savedInput;
        int expectedInput;
    };
    const Row rows[] = {
        {"remembered input offered", "2002", Cmd::InputComposite},
        {"nothing remembered", "2000", Cmd::InputSVideo},
        {"remembered input not offered", "2014", Cmd::InputSVideo},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Start((std::string("[Menu]\r\nInput=") + r.savedInput + "\r\n").c_str());
        menu->ClearInputList();
        EXPECT_TRUE(Grayed(Popup(), Cmd::InputNone));
        menu->AddInputItem("A", Cmd::InputTuner);
        menu->AddInputItem("B", Cmd::InputComposite);
        menu->AddInputItem("C", Cmd::InputSVideo);
        HMENU inputs = SubmenuWith(Popup(), Cmd::InputTuner);
        ASSERT_NE(inputs, nullptr);
        EXPECT_EQ(ItemIds(inputs), (std::vector<int>{Cmd::InputSVideo, Cmd::InputComposite, Cmd::InputTuner}))
            << "C, B, A";
        EXPECT_EQ(Text(Popup(), Cmd::InputSVideo), "C");
        EXPECT_EQ(menu->Input, r.expectedInput);
        EXPECT_EQ(CheckedIn(Popup(), {Cmd::InputTuner, Cmd::InputComposite, Cmd::InputSVideo}),
                  std::vector<int>{r.expectedInput});
        EXPECT_TRUE(menu->InputListBuilt);
        EXPECT_EQ(menu->InputAnchor, Cmd::InputSVideo);
        EXPECT_FALSE(Exists(Popup(), Cmd::InputNone));
    }
}

TEST_F(MenuTest, InputRememberedAcrossADeviceWithoutInputs)
{
    Start("[Menu]\r\nInput=2002\r\n");
    menu->ClearInputList();
    menu->AddInputItem("A", Cmd::InputTuner);
    menu->AddInputItem("B", Cmd::InputComposite);
    menu->UpdateState(Cmd::InputTuner);  // the user picks A
    EXPECT_EQ(CheckedIn(Popup(), {Cmd::InputTuner, Cmd::InputComposite}), std::vector<int>{Cmd::InputTuner});

    menu->ClearInputList();  // a device without inputs
    HMENU inputs = SubmenuWith(Popup(), Cmd::InputNone);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(ItemIds(inputs), std::vector<int>{Cmd::InputNone});
    EXPECT_EQ(Text(Popup(), Cmd::InputNone), "-");
    EXPECT_TRUE(Grayed(Popup(), Cmd::InputNone));
    EXPECT_EQ(menu->Input, Cmd::InputNone);
    EXPECT_EQ(menu->SavedInput, Cmd::InputTuner);
    EXPECT_FALSE(menu->InputListBuilt);

    menu->ClearInputList();  // examined again: still remembered
    EXPECT_EQ(menu->SavedInput, Cmd::InputTuner);
    EXPECT_EQ(ItemIds(inputs), std::vector<int>{Cmd::InputNone});

    auto lines = Finish();
    auto input = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.key == "Input"; });
    ASSERT_NE(input, lines.end());
    EXPECT_EQ(input->value, "2001");
}

TEST_F(MenuTest, InputChosenLastIsWrittenAtExit)
{
    Start();
    menu->ClearInputList();
    menu->AddInputItem("A", Cmd::InputTuner);
    menu->AddInputItem("B", (Cmd::InputNone + 4));
    menu->UpdateState(Cmd::InputTuner);
    auto lines = Finish();
    auto input = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.key == "Input"; });
    ASSERT_NE(input, lines.end());
    EXPECT_EQ(input->value, "2001");
}

TEST_F(MenuTest, InputItemsTheClearCannotRemoveAreNotAdded)
{
    Start();
    menu->ClearInputList();
    menu->AddInputItem("Composite 1", Cmd::InputSVideo);
    menu->AddInputItem("Composite 2", Cmd::InputSVideo);  // one connector type twice
    menu->AddInputItem("Black", (Cmd::InputLast + 1));    // outside 2001 to 2014: never cleared
    menu->ClearInputList();
    HMENU inputs = SubmenuWith(Popup(), Cmd::InputNone);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(ItemIds(inputs), std::vector<int>{Cmd::InputNone});
}

TEST_F(MenuTest, SamplingRateAvailability)
{
    Start();
    struct Step {
        bool a441, b48;
        int sampRate;
        bool gray441, gray48;
    };
    const Step steps[] = {
        {false, false, Cmd::SampNone, true, true},  // no audio device: nothing checked
        {true, true, Cmd::Samp48, false, false},    // a device with both rates
        {true, false, Cmd::Samp441, false, true},
        {true, true, Cmd::Samp441, false, false},  // both again: the choice stays
        {false, true, Cmd::Samp48, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.a441) + "," + std::to_string(s.b48));
        menu->SetSampRateAvailability(s.a441, s.b48);
        EXPECT_EQ(menu->SampRate, s.sampRate);
        EXPECT_EQ(Grayed(Popup(), Cmd::Samp441), s.gray441);
        EXPECT_EQ(Grayed(Popup(), Cmd::Samp48), s.gray48);
        std::vector<int> want;
        if (s.sampRate != Cmd::SampNone) want.push_back(s.sampRate);
        EXPECT_EQ(CheckedIn(Popup(), {Cmd::Samp48, Cmd::Samp441}), want);
        EXPECT_EQ(menu->Samp441Ena, s.a441);
        EXPECT_EQ(menu->Samp48Ena, s.b48);
    }
}

TEST_F(MenuTest, FrameCounterItems)
{
    Start();
    menu->UpdateState(Cmd::RecStart);
    menu->InsertCounterItems();
    menu->InsertCounterItems();  // a second insert adds no second pair
    std::vector<int> top = ItemIds(Popup());
    auto at = std::find(top.begin(), top.end(), Cmd::CounterRecorded);
    ASSERT_NE(at, top.end());
    ASSERT_LE(at + 3, top.end());
    EXPECT_EQ(at[1], Cmd::CounterDropped);
    EXPECT_EQ(at[2], Cmd::NoPreview);
    EXPECT_EQ(std::count(top.begin(), top.end(), Cmd::CounterRecorded), 1);
    for (int id : {Cmd::CounterRecorded, Cmd::CounterDropped})
        EXPECT_TRUE(Disabled(Popup(), id)) << "disabled, not grayed: " << id;

    struct Row {
        int recorded, dropped;
        const char* rec;
        const char* drop;
    };
    const Row rows[] = {
        {-1, 0, "録画フレーム数　-", "欠落フレーム数　-"},
        {0, 0, "録画フレーム数　0", "欠落フレーム数　0"},
        {123456, 7, "録画フレーム数　123456", "欠落フレーム数　7"},
        {-5, 9, "録画フレーム数　-", "欠落フレーム数　-"},
    };
    EXPECT_EQ(Text(Popup(), Cmd::CounterRecorded), rows[0].rec);
    EXPECT_EQ(Text(Popup(), Cmd::CounterDropped), rows[0].drop);
    for (const Row& r : rows) {
        menu->UpdateCounterItems(r.recorded, r.dropped);
        EXPECT_EQ(Text(Popup(), Cmd::CounterRecorded), r.rec);
        EXPECT_EQ(Text(Popup(), Cmd::CounterDropped), r.drop);
        EXPECT_TRUE(Disabled(Popup(), Cmd::CounterRecorded));
    }
}
