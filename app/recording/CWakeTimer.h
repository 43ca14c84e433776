// The waitable timer that wakes a sleeping machine for the next reservation.
// It is armed at an absolute time, so a clock that is set keeps it on time; the
// message loop waits on its handle and runs the reservation check when it fires.
#pragma once
#include <windows.h>
#include "common/Owners.h"

// The system calls behind it; tests record them instead (nothing sleeps there).
using WaitableTimerSetter = BOOL(WINAPI*)(HANDLE, const LARGE_INTEGER*, LONG, PTIMERAPCROUTINE, LPVOID, BOOL);
using WaitableTimerCanceller = BOOL(WINAPI*)(HANDLE);
extern WaitableTimerSetter SetWakeTimer;
extern WaitableTimerCanceller CancelWakeTimer;

class CWakeTimer {
public:
    CWakeTimer();
    virtual ~CWakeTimer();

    // Due at utc (a FILETIME count); arming again for the same time does nothing,
    // so a due time that has passed fires once.
    void ArmAt(ULONGLONG utc);
    void Disarm();
    // Signalled when it fires; null when the system gave no timer.
    HANDLE Handle() const { return Timer.Get(); }

private:
    CWakeTimer(const CWakeTimer&) = delete;
    CWakeTimer& operator=(const CWakeTimer&) = delete;

    UniqueHandle Timer;
    bool Armed = false;
    ULONGLONG Due = 0;
    bool ToldCannotWake = false;
};
