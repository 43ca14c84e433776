#include "recording/CRecRsrv.h"
#include "res/resource.h"
#include "settings/CMenu.h"
#include "shell/WndProc.h"
#include <utility>

int TunedChannel = 1;
LocalTimeReader ReadLocalTime = GetLocalTime;

namespace {

CRecRsrv* instance = nullptr;

constexpr int FirstItem = Cmd::RsrvFirst;

// The message of each AddRsrv result 1 to 5.
const char* const AddMessages[] = {
    nullptr,
    "開始時間 ＝ 終了時間 になっています　　",
    "開始時間 ＞ 終了時間 になっています　　",
    "開始時間 ＝ 現在時刻 になっています　　\n\n※ 開始時間は1分以上先にしてください　　",
    "開始時間 ＜ 現在時刻 になっています　　",
    "競合する予約時間があります　　",
};

// A time to the minute as the reservations compare it: the year offset first,
// then month, day, hour and minute packed into one number.
struct Stamp {
    int Year;
    int Packed;
};

Stamp MakeStamp(int year, int month, int day, int hour, int min)
{
    return {year, month * 1000000 + day * 10000 + hour * 100 + min};
}

Stamp StartOf(const RsrvRec& r)
{
    return MakeStamp(r.StartYear, r.StartMonth, r.StartDay, r.StartHour, r.StartMin);
}

Stamp EndOf(const RsrvRec& r)
{
    return MakeStamp(r.EndYear, r.EndMonth, r.EndDay, r.EndHour, r.EndMin);
}

Stamp Now()
{
    SYSTEMTIME t;
    ReadLocalTime(&t);
    return MakeStamp(t.wYear - 2000, t.wMonth, t.wDay, t.wHour, t.wMinute);
}

bool Earlier(Stamp a, Stamp b)
{
    return a.Year < b.Year || (a.Year == b.Year && a.Packed < b.Packed);
}

bool Same(Stamp a, Stamp b)
{
    return a.Year == b.Year && a.Packed == b.Packed;
}

// Times of the timers as FILETIME counts (100 ns).
constexpr ULONGLONG TicksPerMs = 10000;
constexpr ULONGLONG TicksPerSecond = 1000 * TicksPerMs;
// The one-shot timer fires this long into its minute, so that the clock the
// check reads is surely inside it; a timer that still comes early is armed again.
constexpr ULONGLONG MinuteMarginMs = 50;
// The one-shot timer serves what comes before the next tick of timer 1, which
// may itself come a little late.
constexpr ULONGLONG MinuteHorizonMs = ReservationPeriodMs + 2000;

SYSTEMTIME MinuteTime(int year, int month, int day, int hour, int min)
{
    SYSTEMTIME t = {};
    t.wYear = static_cast<WORD>(2000 + year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(min);
    return t;
}

SYSTEMTIME StartTime(const RsrvRec& r)
{
    return MinuteTime(r.StartYear, r.StartMonth, r.StartDay, r.StartHour, r.StartMin);
}

SYSTEMTIME EndTime(const RsrvRec& r)
{
    return MinuteTime(r.EndYear, r.EndMonth, r.EndDay, r.EndHour, r.EndMin);
}

// False for a day that the month does not have: such a time never comes.
bool ToTicks(const SYSTEMTIME& t, ULONGLONG* ticks)
{
    FILETIME ft;
    if (!SystemTimeToFileTime(&t, &ft)) return false;
    *ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return true;
}

// A local time as the system's clock counts it, for the absolute wake timer.
bool ToUtcTicks(const SYSTEMTIME& local, ULONGLONG* ticks)
{
    SYSTEMTIME utc;
    return TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && ToTicks(utc, ticks);
}

int Selected(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0));
}

// The dialog's values: years and hours are the index, months, days and the
// channel one more, minutes five times the index.
RsrvRec ReadDialog(HWND dialog)
{
    RsrvRec r = {};
    r.StartYear = Selected(dialog, IDC_RSRV_START_YEAR);
    r.StartMonth = Selected(dialog, IDC_RSRV_START_MONTH) + 1;
    r.StartDay = Selected(dialog, IDC_RSRV_START_DAY) + 1;
    r.StartHour = Selected(dialog, IDC_RSRV_START_HOUR);
    r.StartMin = Selected(dialog, IDC_RSRV_START_MINUTE) * 5;
    r.Ch = Selected(dialog, IDC_RSRV_CHANNEL) + 1;
    r.EndYear = Selected(dialog, IDC_RSRV_END_YEAR);
    r.EndMonth = Selected(dialog, IDC_RSRV_END_MONTH) + 1;
    r.EndDay = Selected(dialog, IDC_RSRV_END_DAY) + 1;
    r.EndHour = Selected(dialog, IDC_RSRV_END_HOUR);
    r.EndMin = Selected(dialog, IDC_RSRV_END_MINUTE) * 5;
    return r;
}

// The submenu's text of a reservation: its times and channel.
void ItemText(const RsrvRec& r, char text[128])
{
    wsprintfA(text, "%02d/%02d/%02d %02d：%02d　～　%02d/%02d/%02d %02d：%02d　%02dch", r.StartYear,
              r.StartMonth, r.StartDay, r.StartHour, r.StartMin, r.EndYear, r.EndMonth, r.EndDay, r.EndHour,
              r.EndMin, r.Ch);
}

}  // namespace

CRecRsrv::CRecRsrv(HWND hwnd, CMenu* menu) : hWnd(hwnd), pMenu(menu)
{
    for (RsrvRec& r : RsrvTable) r = RsrvRec{};
}

CRecRsrv::~CRecRsrv() = default;

CRecRsrv* CRecRsrv::Create(HWND hwnd)
{
    // Function-local static: registered for destruction after CMenu, so it is
    // destroyed first at exit.
    static CRecRsrv list(hwnd, CMenu::Instance());
    instance = &list;
    return instance;
}

CRecRsrv* CRecRsrv::Instance()
{
    return instance;
}

void CRecRsrv::NewRsrv()
{
    bool room = false;
    for (const RsrvRec& r : RsrvTable) room = room || !r.Used;
    if (!room) {
        MessageBoxA(hWnd, "予約上限数に達しています　　", "", MB_OK);
        return;
    }
    auto hinst = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hWnd, GWLP_HINSTANCE));
    (void)DialogBoxParamA(hinst, "REC_RSRV", hWnd, RsrvDlgProc, reinterpret_cast<LPARAM>(this));
    // Timer 1 may have freed or started reservations while the dialog was open;
    // the items are renumbered only now, whatever the dialog returned.
    RebuildRsrvMenu();
    Replan();
}

INT_PTR CALLBACK CRecRsrv::RsrvDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        reinterpret_cast<CRecRsrv*>(lParam)->FillRsrvDialog(dialog);
        return TRUE;
    }
    if (msg != WM_COMMAND) return FALSE;
    auto* self = reinterpret_cast<CRecRsrv*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (LOWORD(wParam)) {
    case IDCANCEL:
        EndDialog(dialog, 2);
        return TRUE;
    case IDOK:
        if (const int r = self->AddRsrv(dialog)) {
            // The dialog stays open with the values as entered.
            MessageBoxA(dialog, AddMessages[r], "", MB_OK);
        } else {
            EndDialog(dialog, 1);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

void CRecRsrv::FillCombo(HWND dialog, int id, int from, int to, int step, int selection)
{
    char text[16];
    for (int v = from; v <= to; v += step) {
        wsprintfA(text, "%02d", v);
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

void CRecRsrv::FillRsrvDialog(HWND dialog)
{
    SYSTEMTIME now;
    ReadLocalTime(&now);
    // Start and end both open at now rounded down to five minutes.
    const int year = now.wYear - 2000, month = now.wMonth - 1, day = now.wDay - 1;
    const int hour = now.wHour, minute = now.wMinute / 5;
    FillCombo(dialog, IDC_RSRV_START_YEAR, 0, 99, 1, year);
    FillCombo(dialog, IDC_RSRV_START_MONTH, 1, 12, 1, month);
    FillCombo(dialog, IDC_RSRV_START_DAY, 1, 31, 1, day);
    FillCombo(dialog, IDC_RSRV_START_HOUR, 0, 23, 1, hour);
    FillCombo(dialog, IDC_RSRV_START_MINUTE, 0, 55, 5, minute);
    FillCombo(dialog, IDC_RSRV_CHANNEL, 1, 62, 1, TunedChannel - 1);
    FillCombo(dialog, IDC_RSRV_END_YEAR, 0, 99, 1, year);
    FillCombo(dialog, IDC_RSRV_END_MONTH, 1, 12, 1, month);
    FillCombo(dialog, IDC_RSRV_END_DAY, 1, 31, 1, day);
    FillCombo(dialog, IDC_RSRV_END_HOUR, 0, 23, 1, hour);
    FillCombo(dialog, IDC_RSRV_END_MINUTE, 0, 55, 5, minute);
}

int CRecRsrv::AddRsrv(HWND dialog)
{
    const RsrvRec rec = ReadDialog(dialog);
    const Stamp start = StartOf(rec), end = EndOf(rec), now = Now();
    if (Earlier(end, start)) return 2;
    if (Same(end, start)) return 1;
    if (Same(start, now)) return 3;
    if (Earlier(start, now)) return 4;
    return Store(rec);
}

// Tests 1 to 4 have passed: the reservation goes into the first free slot, is
// sorted into place and kept unless it overlaps another.
int CRecRsrv::Store(const RsrvRec& rec)
{
    int slot = 0;
    while (slot < Slots && RsrvTable[slot].Used) ++slot;
    if (slot == Slots) return 5;  // NewRsrv opens the dialog only with room; a full table keeps nothing
    RsrvTable[slot] = rec;
    RsrvTable[slot].Used = true;
    RsrvTable[slot].Active = false;
    slot = SortFollowing(slot);
    if (Conflicts(slot)) {
        RsrvTable[slot].Used = false;
        return 5;
    }
    return 0;
}

// Orders the used slots by start; free slots stay where they are. Returns
// where the reservation of slot `tracked` ends up.
int CRecRsrv::SortFollowing(int tracked)
{
    for (int i = 0; i < Slots - 1; ++i) {
        for (int j = Slots - 1; j > i; --j) {
            if (!RsrvTable[j].Used) continue;
            int k = j - 1;
            while (k >= i && !RsrvTable[k].Used) --k;
            if (k < i) continue;
            // Equal starts do not move.
            if (!Earlier(StartOf(RsrvTable[j]), StartOf(RsrvTable[k]))) continue;
            std::swap(RsrvTable[j], RsrvTable[k]);
            if (tracked == j)
                tracked = k;
            else if (tracked == k)
                tracked = j;
        }
    }
    return tracked;
}

// One reservation may start in the minute in which another ends.
bool CRecRsrv::Conflicts(int slot) const
{
    const Stamp start = StartOf(RsrvTable[slot]), end = EndOf(RsrvTable[slot]);
    for (int i = slot - 1; i >= 0; --i)
        if (RsrvTable[i].Used && Earlier(start, EndOf(RsrvTable[i]))) return true;
    for (int i = slot + 1; i < Slots; ++i)
        if (RsrvTable[i].Used && Earlier(StartOf(RsrvTable[i]), end)) return true;
    return false;
}

void CRecRsrv::RebuildRsrvMenu()
{
    for (int i = 0; i < Slots; ++i) DeleteMenu(pMenu->PopupMenu, FirstItem + i, MF_BYCOMMAND);
    char text[128];
    for (int i = 0; i < Slots; ++i) {
        const RsrvRec& r = RsrvTable[i];
        if (!r.Used) continue;
        ItemText(r, text);
        // Each in front of "新規": the list reads in start order above it.
        pMenu->InsertItem(Cmd::RsrvNew, FirstItem + i, text);
        if (r.Active) EnableMenuItem(pMenu->PopupMenu, FirstItem + i, MF_BYCOMMAND | MF_GRAYED);
    }
}

void CRecRsrv::Free(int slot)
{
    RsrvTable[slot].Used = false;
    RsrvTable[slot].Active = false;
    DeleteMenu(pMenu->PopupMenu, FirstItem + slot, MF_BYCOMMAND);
}

void CRecRsrv::CancelRsrv(int id)
{
    const int slot = id - FirstItem;
    if (slot < 0 || slot >= Slots) return;
    if (MessageBoxA(hWnd, "予約を取り消しますか？", "", MB_YESNO) == IDNO) return;
    // Timer 1 runs while the question waits and may have started this one. Its
    // recording ends at its end minute or by a stop by hand; freed here, the
    // slot could take a new reservation and the recording would never end.
    if (RsrvTable[slot].Active) return;
    RsrvTable[slot].Used = false;
    DeleteMenu(pMenu->PopupMenu, id, MF_BYCOMMAND);
    Replan();
}

void CRecRsrv::EndActive()
{
    for (int i = 0; i < Slots; ++i)
        if (RsrvTable[i].Active) Free(i);
    RsrvEna = true;
    Replan();
}

bool CRecRsrv::CheckRsrv(int* channel)
{
    const Stamp now = Now();
    // Expiry, whether or not reservations may start: a start that has passed
    // can no longer be kept, unless it came due while the program was busy and
    // its end is still ahead. A start in the current minute stays.
    for (int i = 0; i < Slots; ++i) {
        const RsrvRec& r = RsrvTable[i];
        if (!r.Used || r.Active || !Earlier(StartOf(r), now)) continue;
        if (RsrvEna && MayStartLate(r)) continue;
        if (DroppedCount < Slots) Dropped[DroppedCount++] = r;
        Free(i);
    }
    if (!RsrvEna) return false;
    // A running reservation ends at the first check at or after its end minute:
    // when no check fell inside that minute (timer messages not served), it
    // would otherwise record until the disk is full.
    for (int i = 0; i < Slots; ++i) {
        if (RsrvTable[i].Active && !Earlier(now, EndOf(RsrvTable[i]))) {
            // A start that waits behind this end keeps its late chance.
            Free(i);
            return true;
        }
    }
    for (int i = 0; i < Slots; ++i) {
        RsrvRec& r = RsrvTable[i];
        if (r.Active) return false;  // no start while a reservation runs
        if (r.Used && (Same(StartOf(r), now) || MayStartLate(r))) {
            r.Active = true;
            EnableMenuItem(pMenu->PopupMenu, FirstItem + i, MF_BYCOMMAND | MF_GRAYED);
            *channel = r.Ch;
            LateValid = false;
            return true;
        }
    }
    LateValid = false;
    return false;
}

bool CRecRsrv::Waiting() const
{
    const Stamp now = Now();
    for (const RsrvRec& r : RsrvTable)
        if (r.Used && !r.Active && !Earlier(StartOf(r), now)) return true;
    return false;
}

void CRecRsrv::Replan()
{
    SYSTEMTIME clock;
    ReadLocalTime(&clock);
    ULONGLONG now = 0;
    if (!ToTicks(clock, &now)) return;
    const Stamp minute = Now();
    bool due = false, waiting = false;
    ULONGLONG nextDue = 0, nextStart = 0;
    for (const RsrvRec& r : RsrvTable) {
        ULONGLONG at = 0;
        if (!r.Used) continue;
        if (r.Active) {
            if (!ToTicks(EndTime(r), &at)) continue;
        } else {
            // A start whose minute has passed only waits for the expiry pass.
            if (Earlier(StartOf(r), minute) || !ToTicks(StartTime(r), &at)) continue;
            ULONGLONG utc = 0;
            if (ToUtcTicks(StartTime(r), &utc) && (!waiting || utc < nextStart)) {
                waiting = true;
                nextStart = utc;
            }
        }
        if (!due || at < nextDue) {
            due = true;
            nextDue = at;
        }
    }
    // Nothing starts or ends while a recording by the user holds the list.
    ArmMinuteTimer(due && RsrvEna, nextDue, now);
    if (waiting)
        Wake.ArmAt(nextStart - WakeLeadSeconds * TicksPerSecond);
    else
        Wake.Disarm();
}

void CRecRsrv::ArmMinuteTimer(bool due, ULONGLONG at, ULONGLONG now)
{
    if (due && at <= now) {
        // Its minute has come (a start in the minute another reservation ended, a
        // missed end): served at once, but only once; timer 1 goes on with it.
        if (at != TriedDue) {
            TriedDue = at;
            SetTimer(hWnd, MinuteTimer, USER_TIMER_MINIMUM, nullptr);
            return;
        }
        due = false;
    }
    if (!due || (at - now) / TicksPerMs > MinuteHorizonMs) {
        KillTimer(hWnd, MinuteTimer);
        return;
    }
    SetTimer(hWnd, MinuteTimer, static_cast<UINT>((at - now) / TicksPerMs + MinuteMarginMs), nullptr);
}

void CRecRsrv::NoteDeferred()
{
    if (LateValid) return;
    const Stamp now = Now();
    LateYear = now.Year;
    LatePacked = now.Packed;
    LateValid = true;
}

// Its start minute came while a check was waiting, and its end is still ahead.
bool CRecRsrv::MayStartLate(const RsrvRec& r) const
{
    if (!LateValid) return false;
    const Stamp now = Now();
    return !Earlier(StartOf(r), Stamp{LateYear, LatePacked}) && !Earlier(now, StartOf(r)) &&
           Earlier(now, EndOf(r));
}

void CRecRsrv::ReportDropped()
{
    if (DroppedCount == 0) return;
    char text[Slots * 128 + 128] = "次の予約は録画されないまま終了しました　　\n";
    char line[128];
    for (int i = 0; i < DroppedCount; ++i) {
        ItemText(Dropped[i], line);
        lstrcatA(text, "\n");
        lstrcatA(text, line);
    }
    // Cleared before the box: checks may run again once it is answered.
    DroppedCount = 0;
    MessageBoxA(hWnd, text, "", MB_OK | MB_ICONWARNING);
}
