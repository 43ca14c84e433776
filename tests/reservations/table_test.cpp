// The reservation list on the real popup menu and the real "REC_RSRV" dialog,
// in process, under a set clock: what the dialog accepts and refuses, where the
// reservations go in the table, what the submenu shows, and what each check of
// timer 1 does.
#include "MenuFixture.h"
#include "RsrvDriver.h"
#include "recording/CRecRsrv.h"
#include "res/resource.h"
#include <memory>

using namespace menutest;
using namespace rsrvtest;

namespace {

const char Limit[] = "予約上限数に達しています　　";
const char Msg1[] = "開始時間 ＝ 終了時間 になっています　　";
const char Msg2[] = "開始時間 ＞ 終了時間 になっています　　";
const char Msg3[] = "開始時間 ＝ 現在時刻 になっています　　\n\n※ 開始時間は1分以上先にしてください　　";
const char Msg4[] = "開始時間 ＜ 現在時刻 になっています　　";
const char Msg5[] = "競合する予約時間があります　　";
const char CancelQuestion[] = "予約を取り消しますか？";

constexpr int First = Cmd::RsrvFirst;

class RsrvTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        Start();
        // 30 April: the last day of a 30-day month.
        SetNow(2026, 4, 30, 10, 7, 40);
        TunedChannel = 1;
        list = std::make_unique<CRecRsrv>(window, menu.get());
    }
    void TearDown() override
    {
        list.reset();
        UseRealClock();
        MenuTest::TearDown();
    }

    Outcome Reserve(const Entry& e)
    {
        return Add([&] { list->NewRsrv(); }, e);
    }
    // Reserves and insists that the dialog took it.
    void Keep(const Entry& e)
    {
        Outcome o = Reserve(e);
        ASSERT_TRUE(o.shown);
        ASSERT_EQ(o.message, "") << ItemText(e);
    }
    int UsedCount() const
    {
        int n = 0;
        for (const RsrvRec& r : list->RsrvTable) n += r.Used;
        return n;
    }
    // The reservation items of the submenu, top to bottom, as texts.
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> texts;
        HMENU sub = SubmenuWith(Popup(), Cmd::RsrvNew);
        for (int id : ItemIds(sub))
            if (id > Cmd::RsrvNew && id < First + CRecRsrv::Slots) texts.push_back(Text(sub, id));
        return texts;
    }
    // The submenu's items in order: reservations by identifier, then "新規".
    std::vector<int> SubmenuIds() const { return ItemIds(SubmenuWith(Popup(), Cmd::RsrvNew)); }
    // One check of timer 1 at the given minute; channel -1 when none was given.
    bool CheckAt(const When& w, int* channel)
    {
        SetNow(2000 + w.year, w.month, w.day, w.hour, w.minute, 10);
        *channel = -1;
        return list->CheckRsrv(channel);
    }

    std::unique_ptr<CRecRsrv> list;
};

// Reservations of 1 May 2026 (year offset 26), hh:mm to hh:mm.
Entry May1(int h1, int m1, int h2, int m2, int ch = 5)
{
    return {{26, 5, 1, h1, m1}, {26, 5, 1, h2, m2}, ch};
}

}  // namespace

TEST_F(RsrvTest, DialogOpensAtNowRoundedDownWithTheTunedChannel)
{
    TunedChannel = 23;
    std::string caption;
    HWND owner = nullptr;
    std::vector<std::vector<std::string>> texts;
    std::vector<int> selections;
    std::string addText, cancelText;
    const int combos[] = {IDC_RSRV_START_YEAR, IDC_RSRV_START_MONTH,  IDC_RSRV_START_DAY,
                          IDC_RSRV_START_HOUR, IDC_RSRV_START_MINUTE, IDC_RSRV_CHANNEL,
                          IDC_RSRV_END_YEAR,   IDC_RSRV_END_MONTH,    IDC_RSRV_END_DAY,
                          IDC_RSRV_END_HOUR,   IDC_RSRV_END_MINUTE};
    bool done = RunModal([&] { list->NewRsrv(); }, {[&](HWND d, HWND) {
                             if (!d) return false;
                             char text[64] = {};
                             GetWindowTextA(d, text, sizeof(text));
                             caption = text;
                             owner = GetWindow(d, GW_OWNER);
                             for (int id : combos) {
                                 texts.push_back(ComboTexts(d, id));
                                 selections.push_back(ComboSelection(d, id));
                             }
                             GetDlgItemTextA(d, IDOK, text, sizeof(text));
                             addText = text;
                             GetDlgItemTextA(d, IDCANCEL, text, sizeof(text));
                             cancelText = text;
                             PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
                             return true;
                         }});
    ASSERT_TRUE(done);
    EXPECT_EQ(caption, "録画予約");
    EXPECT_EQ(owner, window);
    EXPECT_EQ(addText, "追加する");
    EXPECT_EQ(cancelText, "キャンセル");

    struct Range {
        const char* label;
        size_t count;
        const char* first;
        const char* last;
        int selected;  // now is 2026-04-30 10:07
    };
    const Range expected[] = {
        {"start year", 100, "00", "99", 26}, {"start month", 12, "01", "12", 3},
        {"start day", 31, "01", "31", 29},   {"start hour", 24, "00", "23", 10},
        {"start minute", 12, "00", "55", 1}, {"channel", 62, "01", "62", 22},
        {"end year", 100, "00", "99", 26},   {"end month", 12, "01", "12", 3},
        {"end day", 31, "01", "31", 29},     {"end hour", 24, "00", "23", 10},
        {"end minute", 12, "00", "55", 1},
    };
    ASSERT_EQ(texts.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].label);
        ASSERT_EQ(texts[i].size(), expected[i].count);
        EXPECT_EQ(texts[i].front(), expected[i].first);
        EXPECT_EQ(texts[i].back(), expected[i].last);
        EXPECT_EQ(selections[i], expected[i].selected);
    }
    EXPECT_EQ(texts[4][7], "35") << "minutes go in steps of five";
    // Cancel keeps nothing and the submenu holds only "新規".
    EXPECT_EQ(UsedCount(), 0);
    EXPECT_EQ(SubmenuIds(), std::vector<int>{Cmd::RsrvNew});
}

TEST_F(RsrvTest, AddWithoutChangesSaysStartEqualsEnd)
{
    std::string message;
    bool done =
        RunModal([&] { list->NewRsrv(); },
                 {[](HWND d, HWND) { return d && PostMessageA(d, WM_COMMAND, IDOK, 0); },
                  [&](HWND, HWND box) {
                      if (!box) return false;
                      message = BoxText(box);
                      return PostMessageA(box, WM_COMMAND, IDOK, 0) != 0;
                  },
                  [](HWND d, HWND box) { return d && !box && PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }});
    EXPECT_TRUE(done) << "the dialog stays open after the message";
    EXPECT_EQ(message, Msg1);
    EXPECT_EQ(UsedCount(), 0);
}

TEST_F(RsrvTest, RefusedEntriesKeepTheDialogOpenAsEntered)
{
    // Now is 2026-04-30 10:07; for the current-minute row the clock is at 10:05.
    struct Row {
        const char* label;
        Entry e;
        int nowMinute;
        const char* message;  // "" when kept
    };
    const Row rows[] = {
        {"start = end", {{26, 5, 1, 9, 0}, {26, 5, 1, 9, 0}, 4}, 7, Msg1},
        {"start after end", {{26, 5, 1, 9, 5}, {26, 5, 1, 9, 0}, 4}, 7, Msg2},
        {"end a year earlier, its packed time later", {{27, 1, 1, 0, 0}, {26, 12, 31, 23, 55}, 4}, 7, Msg2},
        {"start in the current minute", {{26, 4, 30, 10, 5}, {26, 4, 30, 11, 0}, 4}, 5, Msg3},
        {"start earlier in the current hour", {{26, 4, 30, 10, 5}, {26, 4, 30, 11, 0}, 4}, 7, Msg4},
        {"start in an earlier year, packed later", {{25, 12, 31, 23, 55}, {27, 1, 1, 0, 0}, 4}, 7, Msg4},
        {"start five minutes ahead", {{26, 4, 30, 10, 10}, {26, 4, 30, 10, 15}, 4}, 7, ""},
        {"across the new year", {{26, 12, 31, 23, 55}, {27, 1, 1, 0, 30}, 4}, 7, ""},
        {"31 April, a day the month lacks", {{26, 4, 31, 10, 0}, {26, 4, 31, 11, 0}, 4}, 7, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        for (RsrvRec& slot : list->RsrvTable) slot.Used = false;
        SetNow(2026, 4, 30, 10, r.nowMinute, 40);
        Outcome o = Reserve(r.e);
        ASSERT_TRUE(o.shown);
        EXPECT_EQ(o.message, r.message);
        if (*r.message) {
            EXPECT_TRUE(o.keptAsEntered);
            EXPECT_EQ(UsedCount(), 0);
        } else {
            ASSERT_EQ(UsedCount(), 1);
            const RsrvRec& s = list->RsrvTable[0];
            EXPECT_EQ((Entry{{s.StartYear, s.StartMonth, s.StartDay, s.StartHour, s.StartMin},
                             {s.EndYear, s.EndMonth, s.EndDay, s.EndHour, s.EndMin},
                             s.Ch}),
                      r.e);
            EXPECT_FALSE(s.Active);
        }
    }
}

TEST_F(RsrvTest, ConflictsWithAStoredReservationKeepNothing)
{
    const Entry stored = May1(20, 0, 21, 0, 8);
    struct Row {
        const char* label;
        Entry e;
        const char* message;
    };
    const Row rows[] = {
        {"starts inside", May1(20, 30, 22, 0), Msg5},  {"ends inside", May1(19, 0, 20, 5), Msg5},
        {"covers it", May1(19, 0, 22, 0), Msg5},       {"inside it", May1(20, 10, 20, 20), Msg5},
        {"same times", May1(20, 0, 21, 0), Msg5},      {"ends as it starts", May1(19, 0, 20, 0), ""},
        {"starts as it ends", May1(21, 0, 22, 0), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        for (RsrvRec& slot : list->RsrvTable) slot.Used = false;
        Keep(stored);
        Outcome o = Reserve(r.e);
        EXPECT_EQ(o.message, r.message);
        if (*r.message) {
            EXPECT_TRUE(o.keptAsEntered);
        }
        EXPECT_EQ(UsedCount(), *r.message ? 1 : 2);
        std::vector<std::string> listed = Listed();
        ASSERT_FALSE(listed.empty());
        EXPECT_NE(std::find(listed.begin(), listed.end(), ItemText(stored)), listed.end())
            << "the stored reservation stays";
    }
}

TEST_F(RsrvTest, SubmenuListsReservationsInStartOrder)
{
    SetNow(2009, 12, 31, 20, 0);
    const Entry newYear = {{9, 12, 31, 23, 55}, {10, 1, 1, 0, 30}, 5};
    const Entry earlier = {{9, 12, 31, 21, 0}, {9, 12, 31, 22, 0}, 12};
    const Entry later = {{10, 1, 2, 6, 0}, {10, 1, 2, 7, 0}, 62};
    Keep(newYear);
    Keep(later);
    Keep(earlier);
    EXPECT_EQ(Text(Popup(), First + 1), "09/12/31 23：55　～　10/01/01 00：30　05ch");
    EXPECT_EQ(Listed(), (std::vector<std::string>{ItemText(earlier), ItemText(newYear), ItemText(later)}));
    EXPECT_EQ(SubmenuIds(), (std::vector<int>{First, First + 1, First + 2, Cmd::RsrvNew}));
}

TEST_F(RsrvTest, LaterReservationInAnEarlierFreeSlotIsSortedBehind)
{
    const Entry a = May1(12, 0, 13, 0), b = May1(14, 0, 15, 0), c = May1(16, 0, 17, 0);
    Keep(a);
    Keep(b);
    EXPECT_EQ(AnswerBox([&] { list->CancelRsrv(First); }, IDYES), CancelQuestion);
    ASSERT_FALSE(list->RsrvTable[0].Used);
    Keep(c);
    EXPECT_EQ(Listed(), (std::vector<std::string>{ItemText(b), ItemText(c)}));
    EXPECT_EQ(SubmenuIds(), (std::vector<int>{First, First + 1, Cmd::RsrvNew}));
    EXPECT_EQ(list->RsrvTable[1].StartHour, 16);

    // A later start that overlaps the reservation it is sorted behind is
    // refused at its new place: the one it overlaps stays.
    ASSERT_EQ(AnswerBox([&] { list->CancelRsrv(First + 1); }, IDYES), CancelQuestion);
    ASSERT_EQ(AnswerBox([&] { list->CancelRsrv(First); }, IDYES), CancelQuestion);
    Keep(May1(10, 0, 11, 0));
    Keep(b);  // slot 1
    ASSERT_EQ(AnswerBox([&] { list->CancelRsrv(First); }, IDYES), CancelQuestion);
    Outcome o = Reserve(May1(14, 30, 16, 0));
    EXPECT_EQ(o.message, Msg5);
    EXPECT_EQ(Listed(), std::vector<std::string>{ItemText(b)});
    EXPECT_EQ(UsedCount(), 1);
}

TEST_F(RsrvTest, NineteenReservationsFillTheTableUntilOneIsCancelled)
{
    for (int i = 0; i < CRecRsrv::Slots; ++i) Keep({{26, 5, 1 + i, 20, 0}, {26, 5, 1 + i, 21, 0}, 1 + i});
    EXPECT_EQ(Listed().size(), 19u);

    Outcome full = Reserve({{26, 6, 1, 20, 0}, {26, 6, 1, 21, 0}, 1});
    EXPECT_FALSE(full.shown) << "no dialog with the table full";
    EXPECT_EQ(full.message, Limit);

    // "No" keeps it; "yes" frees its slot and deletes its item.
    EXPECT_EQ(AnswerBox([&] { list->CancelRsrv(First + 4); }, IDNO), CancelQuestion);
    EXPECT_EQ(UsedCount(), 19);
    EXPECT_EQ(AnswerBox([&] { list->CancelRsrv(First + 4); }, IDYES), CancelQuestion);
    EXPECT_EQ(UsedCount(), 18);
    EXPECT_FALSE(Exists(Popup(), First + 4));

    Keep({{26, 6, 1, 20, 0}, {26, 6, 1, 21, 0}, 1});
    EXPECT_EQ(UsedCount(), 19);
    EXPECT_EQ(Listed().back(), ItemText({{26, 6, 1, 20, 0}, {26, 6, 1, 21, 0}, 1}));
}

TEST_F(RsrvTest, BackToBackReservationsRunInTheSameMinute)
{
    Keep(May1(10, 10, 10, 20, 17));
    Keep(May1(10, 20, 10, 30, 41));
    int ch = 0;
    EXPECT_FALSE(CheckAt({26, 5, 1, 10, 5}, &ch));

    ASSERT_TRUE(CheckAt({26, 5, 1, 10, 10}, &ch));
    EXPECT_EQ(ch, 17);
    EXPECT_TRUE(list->RsrvTable[0].Active);
    EXPECT_TRUE(Grayed(Popup(), First));
    EXPECT_FALSE(Grayed(Popup(), First + 1));
    EXPECT_FALSE(CheckAt({26, 5, 1, 10, 15}, &ch)) << "a running reservation does not start again";

    ASSERT_TRUE(CheckAt({26, 5, 1, 10, 20}, &ch)) << "the first check of the minute ends the first";
    EXPECT_EQ(ch, -1) << "an end gives no channel";
    EXPECT_FALSE(list->RsrvTable[0].Used);
    EXPECT_FALSE(Exists(Popup(), First));
    ASSERT_TRUE(CheckAt({26, 5, 1, 10, 20}, &ch)) << "a later check of that minute starts the second";
    EXPECT_EQ(ch, 41);
    EXPECT_TRUE(Grayed(Popup(), First + 1));
    ASSERT_TRUE(CheckAt({26, 5, 1, 10, 30}, &ch));
    EXPECT_EQ(UsedCount(), 0);
    EXPECT_EQ(SubmenuIds(), std::vector<int>{Cmd::RsrvNew});
}

TEST_F(RsrvTest, ASecondBackToBackStartWithoutACheckInItsMinuteExpires)
{
    Keep(May1(10, 10, 10, 20, 17));
    Keep(May1(10, 20, 10, 30, 41));
    int ch = 0;
    ASSERT_TRUE(CheckAt({26, 5, 1, 10, 10}, &ch));
    ASSERT_TRUE(CheckAt({26, 5, 1, 10, 20}, &ch));
    EXPECT_FALSE(CheckAt({26, 5, 1, 10, 21}, &ch));
    EXPECT_EQ(UsedCount(), 0);
    EXPECT_FALSE(Exists(Popup(), First + 1));
}

TEST_F(RsrvTest, ARunningReservationEndsAtTheFirstCheckAfterAMissedEndMinute)
{
    struct Row {
        const char* label;
        Entry e;
        When lastBefore;  // a check before the end: still running
        When firstAfter;  // the first check after the missed end minute
    };
    const Row rows[] = {
        {"same hour", May1(10, 10, 10, 20), {26, 5, 1, 10, 19}, {26, 5, 1, 10, 21}},
        {"next day", {{26, 5, 1, 23, 50}, {26, 5, 2, 0, 10}, 3}, {26, 5, 2, 0, 9}, {26, 5, 2, 7, 0}},
        {"next year",
         {{26, 12, 31, 23, 50}, {26, 12, 31, 23, 55}, 3},
         {26, 12, 31, 23, 54},
         {27, 1, 1, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        for (RsrvRec& slot : list->RsrvTable) slot.Used = slot.Active = false;
        Keep(r.e);
        int ch = 0;
        ASSERT_TRUE(CheckAt(r.e.start, &ch));
        EXPECT_FALSE(CheckAt(r.lastBefore, &ch));
        EXPECT_TRUE(list->RsrvTable[0].Active);
        EXPECT_TRUE(CheckAt(r.firstAfter, &ch));
        EXPECT_EQ(ch, -1);
        EXPECT_EQ(UsedCount(), 0);
        EXPECT_FALSE(Exists(Popup(), First));
    }
}

TEST_F(RsrvTest, NoStartOrEndWhileReservationsAreHeldButExpiryGoesOn)
{
    Keep(May1(10, 10, 10, 20, 17));
    Keep(May1(11, 0, 11, 30, 41));
    int ch = 0;
    list->RsrvEna = false;  // a recording started by the user runs
    EXPECT_FALSE(CheckAt({26, 5, 1, 10, 10}, &ch));
    EXPECT_FALSE(list->RsrvTable[0].Active);
    EXPECT_TRUE(list->RsrvTable[0].Used) << "a start in the current minute is not expired";
    EXPECT_FALSE(CheckAt({26, 5, 1, 10, 11}, &ch));
    EXPECT_FALSE(list->RsrvTable[0].Used) << "expired in a later minute";
    EXPECT_FALSE(Exists(Popup(), First));

    list->EndActive();  // the user stops: reservations may start again
    EXPECT_TRUE(list->RsrvEna);
    ASSERT_TRUE(CheckAt({26, 5, 1, 11, 0}, &ch));
    EXPECT_EQ(ch, 41);
    // Stopping by hand frees the running reservation.
    list->EndActive();
    EXPECT_EQ(UsedCount(), 0);
    EXPECT_FALSE(Exists(Popup(), First + 1));
    EXPECT_FALSE(CheckAt({26, 5, 1, 11, 30}, &ch));
}

TEST_F(RsrvTest, ADayTheMonthLacksNeverStartsAndExpiresOnceItsTimeHasPassed)
{
    const Entry e = {{26, 4, 31, 10, 0}, {26, 4, 31, 11, 0}, 9};
    Keep(e);
    int ch = 0;
    EXPECT_FALSE(CheckAt({26, 4, 30, 23, 59}, &ch));
    EXPECT_TRUE(list->RsrvTable[0].Used);
    EXPECT_FALSE(CheckAt({26, 5, 1, 0, 0}, &ch));
    EXPECT_FALSE(list->RsrvTable[0].Used);
    EXPECT_EQ(Listed(), std::vector<std::string>{});
}

TEST_F(RsrvTest, ACancelAnsweredAfterTheReservationStartedLeavesItRunning)
{
    Keep(May1(10, 10, 10, 20, 17));
    int ch = 0;
    // The question is open when timer 1 starts the reservation.
    bool answered = RunModal([&] { list->CancelRsrv(First); }, {[&](HWND, HWND box) {
                                 if (!box) return false;
                                 EXPECT_TRUE(CheckAt({26, 5, 1, 10, 10}, &ch));
                                 PostMessageA(box, WM_COMMAND, IDYES, 0);
                                 return true;
                             }});
    ASSERT_TRUE(answered);
    EXPECT_TRUE(list->RsrvTable[0].Used);
    EXPECT_TRUE(Grayed(Popup(), First));
    // A new reservation does not take the running one's slot, and the running
    // one still ends at its end minute.
    Keep(May1(11, 0, 11, 30, 41));
    EXPECT_TRUE(list->RsrvTable[0].Active);
    EXPECT_TRUE(CheckAt({26, 5, 1, 10, 20}, &ch));
    EXPECT_EQ(UsedCount(), 1);
    EXPECT_EQ(Listed(), std::vector<std::string>{ItemText(May1(11, 0, 11, 30, 41))});
}
