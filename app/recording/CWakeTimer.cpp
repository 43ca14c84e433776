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
CWakeTimer::CWakeTimer() : timer_(CreateWaitableTimerA(nullptr, FALSE, nullptr)) {}

CWakeTimer::~CWakeTimer()
{
    Disarm();
}

void CWakeTimer::ArmAt(ULONGLONG utc)
{
    if (!timer_ || (armed_ && due_ == utc)) return;
    LARGE_INTEGER due;
    due.QuadPart = static_cast<LONGLONG>(utc);  // positive: an absolute time
    SetLastError(ERROR_SUCCESS);
    if (!SetWakeTimer(timer_.Get(), &due, 0, nullptr, nullptr, TRUE)) {
        TraceFailure("the wake timer for the next reservation cannot be set",
                     HRESULT_FROM_WIN32(GetLastError()));
        armed_ = false;
        return;
    }
    armed_ = true;
    due_ = utc;
    // The timer still fires while the machine is awake; only the wake is lost.
    // Windows reports that as ERROR_NOT_SUPPORTED; systems that pass on the
    // kernel's own status report ERROR_TIMER_RESUME_IGNORED (Wine does).
    const DWORD error = GetLastError();
    if ((error == ERROR_NOT_SUPPORTED || error == TimerResumeIgnored) && !toldCannotWake_) {
        TraceFailure("this system cannot wake from sleep for a reservation; the machine must stay awake",
                     HRESULT_FROM_WIN32(error));
        toldCannotWake_ = true;
    }
}

void CWakeTimer::Disarm()
{
    if (!armed_) return;
    (void)CancelWakeTimer(timer_.Get());
    armed_ = false;
}
