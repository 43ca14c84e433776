// The reservation list: up to 19 timed recordings, entered in the "REC_RSRV"
// dialog, listed in the "予約" submenu and carried out by timer 1, by a one-shot
// timer on the minute and by the wake timer. Nothing of it is stored; it lives
// as long as the process. Everything runs on the UI thread.
#pragma once
#include <windows.h>
#include "recording/CWakeTimer.h"

class CMenu;

extern int TunedChannel;  // the channel last chosen; default channel of the dialog

// "Now" of the reservations. The program reads the local clock; in-process
// tests point this at a clock of their own.
using LocalTimeReader = void(WINAPI*)(LPSYSTEMTIME);
extern LocalTimeReader ReadLocalTime;

// One reservation. Years are offsets from 2000; minutes are multiples of five.
// The day is not checked against the month.
struct RsrvRec {
    bool Used;
    bool Active;  // its recording runs
    int StartYear;
    int StartMonth;
    int StartDay;
    int StartHour;
    int StartMin;
    int Ch;
    int EndYear;
    int EndMonth;
    int EndDay;
    int EndHour;
    int EndMin;
};

class CRecRsrv {
public:
    static constexpr int Slots = 19;  // slot i is the menu item 15001 + i

    // The one list, made on the main window's first message.
    static CRecRsrv* Create(HWND hwnd);
    static CRecRsrv* Instance();

    // Public so tests can work on a fresh list; the program uses Create().
    CRecRsrv(HWND hwnd, CMenu* menu);
    virtual ~CRecRsrv();

    // Command 15000: the limit check, the dialog, then the submenu rebuilt.
    void NewRsrv();
    // The command of a reservation item: asks, then frees the slot.
    void CancelRsrv(int id);
    // Command 14001: frees the reservations whose recording runs; reservations
    // may start and end again.
    void EndActive();
    // Every tick of timer 1. True when a reservation's recording ends or starts
    // now; channel is set only for a start.
    bool CheckRsrv(int* channel);
    // A check came due while the program was busy and waits (see CBusyGate): a
    // start whose minute comes from now on may still start late, up to its end.
    void NoteDeferred();
    // Tells, once, of the reservations that the checks so far dropped without
    // recording anything (a recording by hand ran through the start, or the
    // program was busy past the end).
    void ReportDropped();

    // After every check and every change of the table: the one-shot timer for
    // a start or end that comes before the next tick of timer 1, at the first
    // second of its minute, and the wake timer for the next waiting start.
    void Replan();
    // A reservation waits for its start.
    bool Waiting() const;
    HANDLE WakeTimerHandle() const { return Wake.Handle(); }

    // How long before a start the machine is woken: resuming and building the
    // graph take seconds, waking from hibernation up to about half a minute,
    // and a machine that a timer woke goes back to sleep after two idle
    // minutes, so it must still be awake at the start.
    static constexpr int WakeLeadSeconds = 60;

    HWND hWnd;
    bool RsrvEna = true;  // false while a recording started by the user runs
    CMenu* pMenu;
    RsrvRec RsrvTable[Slots];

private:
    CRecRsrv(const CRecRsrv&) = delete;
    CRecRsrv& operator=(const CRecRsrv&) = delete;

    static INT_PTR CALLBACK RsrvDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
    void FillRsrvDialog(HWND dialog);
    static void FillCombo(HWND dialog, int id, int from, int to, int step, int selection);
    // 0 when the reservation was kept; 1 to 5 name the message that tells why not.
    int AddRsrv(HWND dialog);
    int Store(const RsrvRec& rec);
    int SortFollowing(int slot);
    bool Conflicts(int slot) const;
    void RebuildRsrvMenu();
    void Free(int slot);
    void ArmMinuteTimer(bool due, ULONGLONG at, ULONGLONG now);

    CWakeTimer Wake;
    ULONGLONG TriedDue = 0;  // a moment already come that the one-shot timer has served
    bool MayStartLate(const RsrvRec& r) const;

    // Set by NoteDeferred until a check has looked at the late starts.
    bool LateValid = false;
    int LateYear = 0, LatePacked = 0;
    RsrvRec Dropped[Slots];
    int DroppedCount = 0;
};
