// Reservations carried out by the window procedure: the program's own window
// and graph made in this process with the stand-in board on its tuner input, a
// set clock behind "now", and timer 1's messages. A reservation's start tunes
// the board and starts a recording; its end, a stop by hand or a missed end
// minute stops it; a recording started by the user holds the reservations.
#include <gtest/gtest.h>
#include <dshow.h>
#include "support/ProgramDriver.h"
#include "RsrvDriver.h"
#include "graph/CFilterGraph.h"
#include "recording/CKeepAwake.h"
#include "recording/CRecRsrv.h"
#include "recording/CWakeTimer.h"
#include "settings/CMenu.h"
#include "shell/CBusyGate.h"
#include "shell/MainSettings.h"
#include "shell/WndProc.h"
#include "res/resource.h"
#include "support/WaitFor.h"
#include <cstdio>

using namespace testsupport;
using namespace rsrvtest;

namespace {

constexpr int First = Cmd::RsrvFirst;

// The board starts on channel 3; every reservation here tunes another one.
ProgramDriver& App()
{
    static ProgramDriver* app = &ProgramDriver::StartInProcess(
        {{"Setting.ini", "[Main]\r\nChannel=3\r\n[Menu]\r\nResolution=4004\r\nSize=8002\r\n"}});
    return *app;
}

HWND Wnd()
{
    return App().Window();
}
HMENU Popup()
{
    return TheMenu->PopupMenu;
}
CRecRsrv* List()
{
    return CRecRsrv::Instance();
}

void Command(int id)
{
    SendMessageA(Wnd(), WM_COMMAND, id, 0);
}

// One tick of timer 1 at 1 May 2026, hh:mm.
void TickAt(int hour, int minute)
{
    SetNow(2026, 5, 1, hour, minute, 10);
    SendMessageA(Wnd(), WM_TIMER, 1, 0);
}

Entry May1(int h1, int m1, int h2, int m2, int ch)
{
    return {{26, 5, 1, h1, m1}, {26, 5, 1, h2, m2}, ch};
}

void Reserve(const Entry& e)
{
    Outcome o = Add([] { Command(Cmd::RsrvNew); }, e);
    ASSERT_TRUE(o.shown);
    ASSERT_EQ(o.message, "") << ItemText(e);
}

bool Exists(int id)
{
    return GetMenuState(Popup(), id, MF_BYCOMMAND) != static_cast<UINT>(-1);
}
bool Grayed(int id)
{
    return Exists(id) && (GetMenuState(Popup(), id, MF_BYCOMMAND) & MF_GRAYED);
}
bool Recording()
{
    return TheMenu->RecState == Cmd::RecStop;
}

std::string ItemString(int id)
{
    char text[256] = {};
    GetMenuStringA(Popup(), id, text, sizeof(text), MF_BYCOMMAND);
    return text;
}

std::vector<int> SubmenuIds()
{
    std::vector<int> ids;
    for (int i = 0, n = GetMenuItemCount(Popup()); i < n; ++i) {
        HMENU sub = GetSubMenu(Popup(), i);
        if (!sub || GetMenuState(sub, Cmd::RsrvNew, MF_BYCOMMAND) == static_cast<UINT>(-1)) continue;
        for (int j = 0, m = GetMenuItemCount(sub); j < m; ++j) ids.push_back(GetMenuItemID(sub, j));
    }
    return ids;
}

std::wstring ChannelTitle(int channel, bool recording)
{
    return L"Vireska\u3000" + std::to_wstring(channel) + L"ch" + (recording ? L"\u3000録画中" : L"");
}

// What the program asked of the system's execution state, and on which thread.
struct ExecutionCalls {
    std::vector<EXECUTION_STATE> states;
    bool allOnWindowThread = true;
    bool awayMode = true;  // the system offers away mode
} execution;

EXECUTION_STATE WINAPI RecordExecutionState(EXECUTION_STATE state)
{
    execution.states.push_back(state);
    if (GetCurrentThreadId() != GetWindowThreadProcessId(Wnd(), nullptr)) execution.allOnWindowThread = false;
    if ((state & ES_AWAYMODE_REQUIRED) && !execution.awayMode) return 0;
    return ES_CONTINUOUS;
}

constexpr EXECUTION_STATE Awake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;
constexpr EXECUTION_STATE AwakeWithoutAwayMode = ES_CONTINUOUS | ES_SYSTEM_REQUIRED;
constexpr EXECUTION_STATE Cleared = ES_CONTINUOUS;

// The wake timer as the system would hold it; nothing sleeps under Wine.
struct WakeTimerState {
    bool armed = false;
    LONGLONG due = 0;
    LONG period = -1;
    BOOL resume = FALSE;
    DWORD lastError = ERROR_SUCCESS;  // what the system reports after a successful set
} wake;

BOOL WINAPI RecordSetWake(HANDLE, const LARGE_INTEGER* due, LONG period, PTIMERAPCROUTINE, LPVOID,
                          BOOL resume)
{
    wake.armed = true;
    wake.due = due->QuadPart;
    wake.period = period;
    wake.resume = resume;
    SetLastError(wake.lastError);
    return TRUE;
}

BOOL WINAPI RecordCancelWake(HANDLE)
{
    wake.armed = false;
    return TRUE;
}

// The local minute the armed timer wakes the machine for: its due time (an
// absolute system time) plus the lead, as "yyyy-mm-dd hh:mm:ss", or "none".
std::string WokenFor()
{
    if (!wake.armed) return "none";
    if (wake.due <= 0 || wake.period != 0 || !wake.resume) return "not an absolute one-shot that wakes";
    ULARGE_INTEGER t;
    t.QuadPart = static_cast<ULONGLONG>(wake.due) + CRecRsrv::WakeLeadSeconds * 10000000ULL;
    const FILETIME ft = {t.LowPart, t.HighPart};
    SYSTEMTIME utc, local;
    FileTimeToSystemTime(&ft, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
    return text;
}

void SendTimer(UINT_PTR id)
{
    SendMessageA(Wnd(), WM_TIMER, id, 0);
}

class RsrvWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(Wnd(), nullptr);
        ASSERT_EQ(TheMenu->Input, 2001) << "the stand-in board offers its tuner input";
        SetNow(2026, 5, 1, 9, 0);
        Channel = 3;
        TunedChannel = 3;
        Command(Cmd::Version);  // any command re-tunes the current channel
        ASSERT_EQ(App().TunerChannel(), 3);
        execution = ExecutionCalls{};
        SetExecutionState = RecordExecutionState;
        SetWakeTimer = RecordSetWake;
        CancelWakeTimer = RecordCancelWake;
    }
    void TearDown() override
    {
        if (Recording()) {
            TheMenu->UpdateState(Cmd::RecStop);
            Command(Cmd::RecStop);
        }
        for (int i = 0; i < CRecRsrv::Slots; ++i) {
            List()->RsrvTable[i].Used = List()->RsrvTable[i].Active = false;
            DeleteMenu(Popup(), First + i, MF_BYCOMMAND);
        }
        List()->Replan();  // nothing left to wait for
        SetTimer(Wnd(), 1, 20000, nullptr);
        UseRealClock();
        wake.lastError = ERROR_SUCCESS;
    }
};

}  // namespace

TEST_F(RsrvWindowTest, AReservationTunesItsChannelRecordsAndStopsAtItsEnd)
{
    Reserve(May1(9, 10, 9, 20, 17));
    TickAt(9, 5);
    EXPECT_FALSE(Recording());

    TickAt(9, 10);
    ASSERT_TRUE(Recording());
    EXPECT_EQ(App().TunerChannel(), 17);
    EXPECT_EQ(TunedChannel, 17) << "the dialog's next default";
    EXPECT_EQ(App().TitleW(), ChannelTitle(17, true));
    EXPECT_TRUE(Grayed(First));
    EXPECT_TRUE(Exists(Cmd::CounterRecorded)) << "the recording itself started";
    EXPECT_TRUE(Grayed(Cmd::Still)) << "the recording lock is on";
    EXPECT_TRUE(List()->RsrvEna) << "a reservation's recording does not hold the reservations";

    TickAt(9, 15);
    EXPECT_TRUE(Recording());
    TickAt(9, 20);
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(Exists(First));
    EXPECT_FALSE(Exists(Cmd::CounterRecorded));
    EXPECT_EQ(App().TitleW(), ChannelTitle(17, false));
    EXPECT_EQ(SubmenuIds(), std::vector<int>{Cmd::RsrvNew});
}

TEST_F(RsrvWindowTest, AMissedEndMinuteStopsTheRecordingAtTheNextCheck)
{
    Reserve(May1(9, 10, 9, 20, 17));
    TickAt(9, 10);
    ASSERT_TRUE(Recording());
    TickAt(9, 19);
    EXPECT_TRUE(Recording());
    TickAt(9, 23);  // no check fell inside 9:20
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(Exists(First));
}

TEST_F(RsrvWindowTest, StoppingByHandEndsTheReservation)
{
    Reserve(May1(9, 10, 9, 20, 17));
    TickAt(9, 10);
    ASSERT_TRUE(Recording());
    Command(Cmd::RecStop);
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(List()->RsrvTable[0].Used);
    EXPECT_FALSE(Exists(First));
    TickAt(9, 20);
    EXPECT_FALSE(Recording());
}

TEST_F(RsrvWindowTest, AUserRecordingHoldsReservationsAndADueOneExpiresAfterIt)
{
    Reserve(May1(9, 10, 9, 20, 17));
    Command(Cmd::RecStart);
    ASSERT_TRUE(Recording());
    EXPECT_FALSE(List()->RsrvEna);

    TickAt(9, 10);
    EXPECT_TRUE(Recording());
    EXPECT_EQ(App().TunerChannel(), 3) << "the reservation did not tune";
    EXPECT_EQ(TunedChannel, 3);
    EXPECT_FALSE(Grayed(First));

    Command(Cmd::RecStop);
    EXPECT_FALSE(Recording());
    EXPECT_TRUE(List()->RsrvEna);
    EXPECT_TRUE(Exists(First)) << "its start minute has not passed yet";

    // The next check drops it, and says so with its times and channel.
    const std::string told = AnswerBox([] { TickAt(9, 11); }, IDOK);
    EXPECT_NE(told.find(ItemText(May1(9, 10, 9, 20, 17))), std::string::npos) << told;
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(Exists(First));
    EXPECT_FALSE(List()->RsrvTable[0].Used);
    EXPECT_EQ(App().TunerChannel(), 3);
}

TEST_F(RsrvWindowTest, ChoosingAReservationItemAsksBeforeCancellingIt)
{
    Reserve(May1(9, 10, 9, 20, 17));
    EXPECT_EQ(AnswerBox([] { Command(First); }, IDNO), "予約を取り消しますか？");
    EXPECT_TRUE(Exists(First));
    EXPECT_EQ(AnswerBox([] { Command(First); }, IDYES), "予約を取り消しますか？");
    EXPECT_FALSE(Exists(First));
    TickAt(9, 10);
    EXPECT_FALSE(Recording());
}

// Timer 1 every 100 ms, so its messages come while the dialog waits: the check
// that comes due there waits for the dialog to close. Inside the dialog the
// clock moves to `closeAt` before "追加する" stores entry c.
struct HeldByDialog {
    bool deferred = false;          // a check came due and waits
    bool recordedInDialog = false;  // a recording started while the dialog was open
    bool done = false;
};
HeldByDialog OpenDialogAcross(int closeHour, int closeMinute, const Entry& c)
{
    HeldByDialog held;
    SetTimer(Wnd(), 1, 100, nullptr);
    held.done = RunModal([] { Command(Cmd::RsrvNew); },
                         {[](HWND d, HWND) {
                              if (d) SetNow(2026, 5, 1, 9, 10);
                              return d != nullptr;
                          },
                          [&](HWND d, HWND) {
                              held.recordedInDialog = held.recordedInDialog || Recording();
                              if (!d || !CBusyGate::Instance().Waiting(CBusyGate::ReservationCheck))
                                  return false;
                              held.deferred = true;
                              SetNow(2026, 5, 1, closeHour, closeMinute);
                              WriteEntry(d, c);
                              PostMessageA(d, WM_COMMAND, IDOK, 0);
                              return true;  // the dialog closes and its loop ends
                          }},
                         15000);
    SetTimer(Wnd(), 1, 20000, nullptr);
    return held;
}

TEST_F(RsrvWindowTest, AStartDueWhileTheDialogIsOpenWaitsForItToCloseAndTheSubmenuIsRenumbered)
{
    const Entry a = May1(9, 10, 9, 20, 17), b = May1(10, 0, 10, 30, 41), c = May1(9, 30, 9, 45, 30);
    Reserve(a);
    Reserve(b);
    SetNow(2026, 5, 1, 9, 9);

    const HeldByDialog held = OpenDialogAcross(9, 10, c);
    ASSERT_TRUE(held.done);
    EXPECT_TRUE(held.deferred);
    EXPECT_FALSE(held.recordedInDialog) << "no recording starts inside the dialog's loop";
    ASSERT_TRUE(ProgramDriver::WaitFor([] { return Recording(); }, 5000))
        << "it starts once the dialog is closed";
    EXPECT_EQ(App().TunerChannel(), 17);

    EXPECT_EQ(SubmenuIds(), (std::vector<int>{First, First + 1, First + 2, Cmd::RsrvNew}));
    EXPECT_EQ(ItemString(First + 1), ItemText(c));
    EXPECT_EQ(ItemString(First + 2), ItemText(b));
    EXPECT_TRUE(Grayed(First)) << "the running reservation stays grayed after the rebuild";
    EXPECT_FALSE(Grayed(First + 1));

    TickAt(9, 20);
    EXPECT_FALSE(Recording());
    TickAt(9, 30);
    EXPECT_TRUE(Recording());
    EXPECT_EQ(App().TunerChannel(), 30);
}

TEST_F(RsrvWindowTest, TheMachineIsKeptAwakeFromEachRecordingsStartToItsStop)
{
    Reserve(May1(9, 10, 9, 20, 17));
    TickAt(9, 10);
    ASSERT_TRUE(Recording());
    EXPECT_EQ(execution.states, std::vector<EXECUTION_STATE>{Awake});
    TickAt(9, 15);
    TickAt(9, 20);
    ASSERT_FALSE(Recording());
    EXPECT_EQ(execution.states, (std::vector<EXECUTION_STATE>{Awake, Cleared}));

    // A second recording, by hand, on a system without away mode.
    execution.awayMode = false;
    Command(Cmd::RecStart);
    ASSERT_TRUE(Recording());
    Command(Cmd::RecStop);
    EXPECT_EQ(execution.states,
              (std::vector<EXECUTION_STATE>{Awake, Cleared, Awake, AwakeWithoutAwayMode, Cleared}));
    EXPECT_TRUE(execution.allOnWindowThread) << "the state belongs to the thread that sets it";
}

TEST_F(RsrvWindowTest, TheWakeTimerIsArmedForTheNextWaitingStartLessTheLead)
{
    const Entry a = May1(9, 10, 9, 20, 17), b = May1(10, 0, 10, 30, 41);
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* wokenFor;
    };
    const Step steps[] = {
        {"nothing reserved", [] { List()->Replan(); }, "none"},
        {"b added", [&] { Reserve(b); }, "2026-05-01 10:00:00"},
        {"a added before it", [&] { Reserve(a); }, "2026-05-01 09:10:00"},
        {"a cancelled", [] { AnswerBox([] { Command(First); }, IDYES); }, "2026-05-01 10:00:00"},
        {"a added again", [&] { Reserve(a); }, "2026-05-01 09:10:00"},
        {"a started", [] { TickAt(9, 10); }, "2026-05-01 10:00:00"},
        {"a ended", [] { TickAt(9, 20); }, "2026-05-01 10:00:00"},
        {"b cancelled", [] { AnswerBox([] { Command(First + 1); }, IDYES); }, "none"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(WokenFor(), step.wokenFor) << step.what;
    }
    std::printf("wake lead: %d s\n", CRecRsrv::WakeLeadSeconds);
}

TEST_F(RsrvWindowTest, ASystemThatCannotWakeStillCarriesOutItsReservations)
{
    wake.lastError = ERROR_NOT_SUPPORTED;
    Reserve(May1(9, 10, 9, 20, 17));
    EXPECT_EQ(WokenFor(), "2026-05-01 09:10:00");
    TickAt(9, 10);
    EXPECT_TRUE(Recording());
    EXPECT_EQ(App().TunerChannel(), 17);
}

// Timer 1 and the one-shot timer both come in the start minute and in the end
// minute, in either order: one start and one stop.
TEST_F(RsrvWindowTest, ATickAndTheMinuteTimerInOneMinuteStartAndStopOnce)
{
    const std::vector<UINT_PTR> orders[] = {{MinuteTimer, ReservationTimer}, {ReservationTimer, MinuteTimer}};
    for (const std::vector<UINT_PTR>& order : orders) {
        SCOPED_TRACE(order[0] == MinuteTimer ? "one-shot first" : "tick first");
        execution = ExecutionCalls{};
        Reserve(May1(9, 10, 9, 20, 17));
        SetNow(2026, 5, 1, 9, 10, 0);
        for (UINT_PTR id : order) SendTimer(id);
        EXPECT_TRUE(Recording());
        SetNow(2026, 5, 1, 9, 20, 0);
        for (UINT_PTR id : order) SendTimer(id);
        EXPECT_FALSE(Recording());
        EXPECT_EQ(execution.states, (std::vector<EXECUTION_STATE>{Awake, Cleared})) << "one start, one stop";
        SetNow(2026, 5, 1, 9, 0);
    }
}

// A tick shortly before the minute arms the one-shot timer; it starts and ends
// the recording when the clock reaches the minute, with no further tick, and a
// reservation that begins where the other ends starts right after its stop.
TEST_F(RsrvWindowTest, TheMinuteTimerStartsAndEndsOnTheMinuteWithoutATick)
{
    Reserve(May1(9, 10, 9, 20, 17));
    Reserve(May1(9, 20, 9, 25, 30));
    KillTimer(Wnd(), ReservationTimer);  // only the ticks sent here; TearDown starts it again
    SetNow(2026, 5, 1, 9, 9, 59);
    SendTimer(ReservationTimer);
    EXPECT_FALSE(Recording());
    SetNow(2026, 5, 1, 9, 10, 0);
    ASSERT_TRUE(App().WaitFor([] { return Recording(); }, testsupport::Ceiling));
    EXPECT_EQ(App().TunerChannel(), 17);

    SetNow(2026, 5, 1, 9, 19, 59);
    SendTimer(ReservationTimer);
    EXPECT_TRUE(Recording());
    SetNow(2026, 5, 1, 9, 20, 0);
    ASSERT_TRUE(App().WaitFor([] { return App().TunerChannel() == 30; }, testsupport::Ceiling));
    EXPECT_TRUE(Recording());
    EXPECT_EQ(execution.states, (std::vector<EXECUTION_STATE>{Awake, Cleared, Awake}));
    EXPECT_TRUE(Grayed(First + 1));
}

// The close question, answered inside its own modal loop: every question shown
// is answered No and its text and default button kept.
struct Asked {
    std::string text;
    int defaultButton;
};
std::vector<Asked> CloseAnsweringNo()
{
    std::vector<Asked> asked;
    auto answer = [&](HWND, HWND box) {
        if (!box) return false;
        int defaultButton = 0;
        for (int id : {IDYES, IDNO})
            if ((GetWindowLongA(GetDlgItem(box, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                defaultButton = id;
        asked.push_back({BoxText(box), defaultButton});
        PostMessageA(box, WM_COMMAND, IDNO, 0);
        return true;
    };
    // A second question would be answered by the second step; the close
    // handler returns after the first No, and the loop with it.
    RunModal([] { SendMessageA(Wnd(), WM_CLOSE, 0, 0); }, {answer, answer});
    return asked;
}

TEST_F(RsrvWindowTest, ClosingWithReservationsWaitingAsksOnceWithNoAsTheDefault)
{
    Reserve(May1(9, 10, 9, 20, 17));
    Reserve(May1(10, 0, 10, 30, 41));
    std::vector<Asked> asked = CloseAnsweringNo();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "予約が残っていますが終了しますか？");
    EXPECT_EQ(asked[0].defaultButton, IDNO);
    ASSERT_TRUE(IsWindow(Wnd()));
    EXPECT_TRUE(Exists(First) && Exists(First + 1)) << "No keeps the reservations";

    // While the first one records: one question, the recording one.
    TickAt(9, 10);
    ASSERT_TRUE(Recording());
    asked = CloseAnsweringNo();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "録画中ですが終了しますか？");
    EXPECT_EQ(asked[0].defaultButton, IDNO);
    EXPECT_TRUE(Recording());
    EXPECT_TRUE(Exists(First + 1));
}

bool Kept(const Entry& e)
{
    for (const RsrvRec& r : List()->RsrvTable)
        if (r.Used && r.StartHour == e.start.hour && r.StartMin == e.start.minute) return true;
    return false;
}

// The dialog stays open past the start minute: the start comes late, up to the
// end minute.
TEST_F(RsrvWindowTest, AStartHeldPastItsMinuteStartsLate)
{
    Reserve(May1(9, 10, 9, 20, 17));
    SetNow(2026, 5, 1, 9, 9);
    const HeldByDialog held = OpenDialogAcross(9, 14, May1(10, 30, 10, 45, 30));
    ASSERT_TRUE(held.done);
    EXPECT_TRUE(held.deferred);
    EXPECT_FALSE(held.recordedInDialog);
    ASSERT_TRUE(ProgramDriver::WaitFor([] { return Recording(); }, 5000)) << "a late start";
    EXPECT_EQ(App().TunerChannel(), 17);
    TickAt(9, 20);
    EXPECT_FALSE(Recording());
}

// Held past its end, the reservation is dropped and reported with its times
// and channel.
TEST_F(RsrvWindowTest, AReservationHeldPastItsEndIsDroppedAndReported)
{
    const Entry a = May1(9, 10, 9, 20, 17);
    Reserve(a);
    SetNow(2026, 5, 1, 9, 9);
    HeldByDialog held;
    std::string told;
    const bool answered = RunModal(
        [&] {
            held = OpenDialogAcross(9, 21, May1(10, 30, 10, 45, 30));
            // The waiting check runs once the dialog's command has ended.
            ProgramDriver::WaitFor([&] { return !told.empty(); }, 5000);
        },
        {[&](HWND, HWND box) {
            if (!box) return false;
            told = BoxText(box);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return true;
        }},
        20000);
    EXPECT_TRUE(held.deferred);
    EXPECT_TRUE(answered);
    EXPECT_NE(told.find(ItemText(a)), std::string::npos) << told;
    EXPECT_FALSE(Recording());
    EXPECT_FALSE(Kept(a));
}

// The one-shot timer that fires inside a message box of the program waits with
// the check, as timer 1 does, and starts the recording once the box is closed.
TEST_F(RsrvWindowTest, TheMinuteTimerFiringInsideAMessageBoxWaitsForItToClose)
{
    Reserve(May1(9, 10, 9, 20, 17));
    Reserve(May1(10, 0, 10, 30, 41));
    KillTimer(Wnd(), ReservationTimer);  // only the one-shot; TearDown starts timer 1 again
    SetNow(2026, 5, 1, 9, 9, 59);
    SendTimer(ReservationTimer);  // arms the one-shot for 9:10
    bool deferred = false, recordedInBox = false;
    RunModal([] { Command(First + 1); }, {[&](HWND, HWND box) {
                 if (!box) return false;
                 SetNow(2026, 5, 1, 9, 10, 0);
                 recordedInBox = recordedInBox || Recording();
                 if (!CBusyGate::Instance().Waiting(CBusyGate::ReservationCheck)) return false;
                 deferred = true;
                 PostMessageA(box, WM_COMMAND, IDNO, 0);
                 return true;
             }});
    EXPECT_TRUE(deferred);
    EXPECT_FALSE(recordedInBox);
    ASSERT_TRUE(ProgramDriver::WaitFor([] { return Recording(); }, testsupport::Ceiling))
        << "it starts once the box is closed";
    EXPECT_EQ(App().TunerChannel(), 17);
    EXPECT_TRUE(Exists(First + 1)) << "No kept the other reservation";
}
