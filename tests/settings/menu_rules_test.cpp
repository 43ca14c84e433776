// The state update of every command, the recording lock, the input list, the
// sampling-rate availability and the frame-counter items, on the real menu.
#include "MenuFixture.h"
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
    struct Row { int id; const int* field; std::initializer_list<int> group; };
    const Row rows[] = {
        {4002, &menu->Resolution, {4000, 4001, 4002, 4003, 4004, 4005}},
        {3000, &menu->FrameRate, {3000, 3001}},
        {6001, &menu->SampRate, {6000, 6001}},
        {7001, &menu->AspectRatio, {7000, 7001}},
        {8004, &menu->Size, {8000, 8001, 8002, 8003, 8004}},
        {11000, &menu->Deint, {11000, 11001, 11002, 11003, 11004}},
        {23000, &menu->PicFmt, {23000, 23001}},
        {19000, &menu->VideoCmp, {19000}},
        {20000, &menu->AudCmp, {20000}},
        {5000, &menu->AudDev, {5000}},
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
    struct Step { int id; int clip; bool grayed, checked; const char* label; };
    const Step steps[] = {
        {8000, 0, false, false, "x1 to full screen: available, off"},
        {9, 8, false, true, "clipping on"},
        {8000, 8, false, true, "full screen again keeps clipping and its check mark"},
        {9, 0, false, false, "clipping off"},
        {9, 8, false, true, "clipping on again"},
        {8001, 1, true, false, "full screen to x2: unavailable"},
        {8004, 1, true, false, "x2 to x0.5 stays unavailable"},
        {9, 1, true, false, "a clipping command while unavailable changes nothing"},
        {8000, 0, false, false, "entering full screen starts with clipping off"},
        {8000, 0, false, false, "and full screen again keeps it off"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        menu->UpdateState(s.id);
        EXPECT_EQ(menu->Clip, s.clip);
        EXPECT_EQ(Grayed(Popup(), 9), s.grayed);
        EXPECT_EQ(Checked(Popup(), 9), s.checked);
    }
}

TEST_F(MenuTest, InverseTelecineGraysTheStillItem)
{
    Start();
    const std::pair<int, bool> steps[] = {{11002, true}, {11002, true}, {11000, false}, {11002, true},
                                          {11004, false}, {11003, false}};
    for (const auto& [id, grayed] : steps) {
        menu->UpdateState(id);
        EXPECT_EQ(Grayed(Popup(), 22), grayed) << id;
        EXPECT_EQ(menu->Deint, id);
    }
}

TEST_F(MenuTest, TogglesFlipBetweenZeroAndEight)
{
    Start("[Menu]\r\nSize=8000\r\nClip=0\r\n");
    const std::pair<int, const int*> toggles[] = {{9, &menu->Clip},       {10, &menu->YCEx},
                                                  {12, &menu->Smooth},    {13, &menu->TopMost},
                                                  {17, &menu->NoPreview}, {18, &menu->DrpStop}};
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
const int Locked[] = {1000, 2001, 2003, 3000, 3001, 4000, 4001, 4002, 4003, 4004, 4005, 5000,
                      12, 10, 11000, 11001, 11002, 11003, 11004, 17, 18, 19000, 20000, 21, 22,
                      23000, 23001, 24};
const int Free[] = {7000, 7001, 8000, 8001, 8002, 8003, 8004, 9, 13, 15000, 26};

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
        {"inputs, both rates", true, true, true, 11004, {}},
        {"48 kHz unavailable", true, true, false, 11004, {6000}},
        {"no input list", false, true, true, 11004, {2000}},
        {"inverse telecine", true, true, true, 11002, {22}},
    };
    for (const Scenario& sc : scenarios) {
        SCOPED_TRACE(sc.label);
        Start("[Menu]\r\nSize=8000\r\nClip=0\r\n");
        menu->ClearInputList();
        if (sc.inputs) {
            menu->AddInputItem("Composite", 2003);
            menu->AddInputItem("Tuner", 2001);
        }
        menu->SetSampRateAvailability(sc.rate441, sc.rate48);
        menu->UpdateState(sc.deint);

        for (int repeat = 0; repeat < 2; ++repeat) {   // a repeated start changes nothing
            menu->UpdateState(14000);
            EXPECT_EQ(menu->RecState, 14001);
            EXPECT_FALSE(Exists(Popup(), 14000));
            EXPECT_EQ(Text(Popup(), 14001), "録画停止　　　　Ctrl+S");
            for (int id : Locked) {
                if (Exists(Popup(), id)) {
                    EXPECT_TRUE(Grayed(Popup(), id)) << "locked " << id;
                }
            }
            for (int id : Free) EXPECT_FALSE(Grayed(Popup(), id)) << "usable while recording " << id;
            EXPECT_FALSE(Grayed(Popup(), 14001));
            EXPECT_EQ(Grayed(Popup(), 6000), true);
            EXPECT_EQ(Grayed(Popup(), 6001), true);
        }
        for (int repeat = 0; repeat < 2; ++repeat) {
            menu->UpdateState(14001);
            EXPECT_EQ(menu->RecState, 14000);
            EXPECT_FALSE(Exists(Popup(), 14001));
            EXPECT_EQ(Text(Popup(), 14000), "録画開始　　　　Ctrl+R");
            std::vector<int> grayed;
            for (int id : Locked)
                if (Grayed(Popup(), id)) grayed.push_back(id);
            for (int id : {2000, 6000, 6001})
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
        {"remembered input offered", "2002", 2002},
        {"nothing remembered", "2000", 2003},
        {"remembered input not offered", "2014", 2003},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        Start((std::string("[Menu]\r\nInput=") + r.savedInput + "\r\n").c_str());
        menu->ClearInputList();
        EXPECT_TRUE(Grayed(Popup(), 2000));
        menu->AddInputItem("A", 2001);
        menu->AddInputItem("B", 2002);
        menu->AddInputItem("C", 2003);
        HMENU inputs = SubmenuWith(Popup(), 2001);
        ASSERT_NE(inputs, nullptr);
        EXPECT_EQ(ItemIds(inputs), (std::vector<int>{2003, 2002, 2001})) << "C, B, A";
        EXPECT_EQ(Text(Popup(), 2003), "C");
        EXPECT_EQ(menu->Input, r.expectedInput);
        EXPECT_EQ(CheckedIn(Popup(), {2001, 2002, 2003}), std::vector<int>{r.expectedInput});
        EXPECT_TRUE(menu->InputListBuilt);
        EXPECT_EQ(menu->InputAnchor, 2003);
        EXPECT_FALSE(Exists(Popup(), 2000));
    }
}

TEST_F(MenuTest, InputRememberedAcrossADeviceWithoutInputs)
{
    Start("[Menu]\r\nInput=2002\r\n");
    menu->ClearInputList();
    menu->AddInputItem("A", 2001);
    menu->AddInputItem("B", 2002);
    menu->UpdateState(2001);                       // the user picks A
    EXPECT_EQ(CheckedIn(Popup(), {2001, 2002}), std::vector<int>{2001});

    menu->ClearInputList();                        // a device without inputs
    HMENU inputs = SubmenuWith(Popup(), 2000);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(ItemIds(inputs), std::vector<int>{2000});
    EXPECT_EQ(Text(Popup(), 2000), "-");
    EXPECT_TRUE(Grayed(Popup(), 2000));
    EXPECT_EQ(menu->Input, 2000);
    EXPECT_EQ(menu->SavedInput, 2001);
    EXPECT_FALSE(menu->InputListBuilt);

    menu->ClearInputList();                        // examined again: still remembered
    EXPECT_EQ(menu->SavedInput, 2001);
    EXPECT_EQ(ItemIds(inputs), std::vector<int>{2000});

    auto lines = Finish();
    auto input = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.key == "Input"; });
    ASSERT_NE(input, lines.end());
    EXPECT_EQ(input->value, "2001");
}

TEST_F(MenuTest, InputChosenLastIsWrittenAtExit)
{
    Start();
    menu->ClearInputList();
    menu->AddInputItem("A", 2001);
    menu->AddInputItem("B", 2004);
    menu->UpdateState(2001);
    auto lines = Finish();
    auto input = std::find_if(lines.begin(), lines.end(), [](auto& l) { return l.key == "Input"; });
    ASSERT_NE(input, lines.end());
    EXPECT_EQ(input->value, "2001");
}

TEST_F(MenuTest, InputItemsTheClearCannotRemoveAreNotAdded)
{
    Start();
    menu->ClearInputList();
    menu->AddInputItem("Composite 1", 2003);
    menu->AddInputItem("Composite 2", 2003);       // one connector type twice
    menu->AddInputItem("Black", 2015);             // outside 2001 to 2014: never cleared
    menu->ClearInputList();
    HMENU inputs = SubmenuWith(Popup(), 2000);
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(ItemIds(inputs), std::vector<int>{2000});
}

TEST_F(MenuTest, SamplingRateAvailability)
{
    Start();
    struct Step { bool a441, b48; int sampRate; bool gray441, gray48; };
    const Step steps[] = {
        {false, false, 6002, true, true},     // no audio device: nothing checked
        {true, true, 6000, false, false},     // a device with both rates
        {true, false, 6001, false, true},
        {true, true, 6001, false, false},     // both again: the choice stays
        {false, true, 6000, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.a441) + "," + std::to_string(s.b48));
        menu->SetSampRateAvailability(s.a441, s.b48);
        EXPECT_EQ(menu->SampRate, s.sampRate);
        EXPECT_EQ(Grayed(Popup(), 6001), s.gray441);
        EXPECT_EQ(Grayed(Popup(), 6000), s.gray48);
        std::vector<int> want;
        if (s.sampRate != 6002) want.push_back(s.sampRate);
        EXPECT_EQ(CheckedIn(Popup(), {6000, 6001}), want);
        EXPECT_EQ(menu->Samp441Ena, s.a441);
        EXPECT_EQ(menu->Samp48Ena, s.b48);
    }
}

TEST_F(MenuTest, FrameCounterItems)
{
    Start();
    menu->UpdateState(14000);
    menu->InsertCounterItems();
    menu->InsertCounterItems();                    // a second insert adds no second pair
    std::vector<int> top = ItemIds(Popup());
    auto at = std::find(top.begin(), top.end(), 16000);
    ASSERT_NE(at, top.end());
    ASSERT_LE(at + 3, top.end());
    EXPECT_EQ(at[1], 16001);
    EXPECT_EQ(at[2], 17);
    EXPECT_EQ(std::count(top.begin(), top.end(), 16000), 1);
    for (int id : {16000, 16001}) EXPECT_TRUE(Disabled(Popup(), id)) << "disabled, not grayed: " << id;

    struct Row { int recorded, dropped; const char* rec; const char* drop; };
    const Row rows[] = {
        {-1, 0, "録画フレーム数　-", "欠落フレーム数　-"},
        {0, 0, "録画フレーム数　0", "欠落フレーム数　0"},
        {123456, 7, "録画フレーム数　123456", "欠落フレーム数　7"},
        {-5, 9, "録画フレーム数　-", "欠落フレーム数　-"},
    };
    EXPECT_EQ(Text(Popup(), 16000), rows[0].rec);
    EXPECT_EQ(Text(Popup(), 16001), rows[0].drop);
    for (const Row& r : rows) {
        menu->UpdateCounterItems(r.recorded, r.dropped);
        EXPECT_EQ(Text(Popup(), 16000), r.rec);
        EXPECT_EQ(Text(Popup(), 16001), r.drop);
        EXPECT_TRUE(Disabled(Popup(), 16000));
    }
}
