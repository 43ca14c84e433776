#include "recording/CWakeTimer.h"
#include "common/Trace.h"

WaitableTimerSetter SetWakeTimer = SetWaitableTimer;
WaitableTimerCanceller CancelWakeTimer = CancelWaitableTimer;

namespace {

// ERROR_TIMER_RESUME_IGNORED, which the toolchain's headers do not name.
constexpr DWORD TimerResumeIgnored = 722;

}  // namespace

// Auto-reset: the wait that sees it fire also resets it, so the message loop
// runs the check once per firing.
CWakeTimer::CWakeTimer() : Timer(CreateWaitableTimerA(nullptr, FALSE, nullptr)) {}

CWakeTimer::~CWakeTimer()
{
    Disarm();
}

void CWakeTimer::ArmAt(ULONGLONG utc)
{
    if (!Timer || (Armed && Due == utc)) return;
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(utc);  // positive: an absolute time
    SetLastError(ERROR_SUCCESS);
    if (!SetWakeTimer(Timer.Get(), &due, 0, nullptr, nullptr, TRUE)) {
        TraceFailure("the wake timer for the next reservation cannot be set",
                     HRESULT_FROM_WIN32(GetLastError()));
        Armed = false;
        return;
    }
    Armed = true;
    Due = utc;
    // The timer still fires while the machine is awake; only the wake is lost.
    // Windows reports that as ERROR_NOT_SUPPORTED; systems that pass on the
    // kernel's own status report ERROR_TIMER_RESUME_IGNORED (Wine does).
    const DWORD error = GetLastError();
    if ((error == ERROR_NOT_SUPPORTED || error == TimerResumeIgnored) && !ToldCannotWake) {
        TraceFailure("this system cannot wake from sleep for a reservation; the machine must stay awake",
                     HRESULT_FROM_WIN32(error));
        ToldCannotWake = true;
    }
}

void CWakeTimer::Disarm()
{
    if (!Armed) return;
    (void)CancelWakeTimer(Timer.Get());
    Armed = false;
}
