// Tells the system that a recording needs it, from the recording's start to its
// stop, so an unattended machine does not go to sleep in the middle of it. The
// display may still turn off.
#pragma once
#include <windows.h>

// The system call behind it; tests record the calls instead.
using ExecutionStateSetter = EXECUTION_STATE(WINAPI*)(EXECUTION_STATE);
extern ExecutionStateSetter SetExecutionState;

class CKeepAwake {
public:
    CKeepAwake() = default;
    virtual ~CKeepAwake();

    // Both on the window's thread: the request belongs to the thread that made it.
    void Hold();
    void Release();

private:
    CKeepAwake(const CKeepAwake&) = delete;
    CKeepAwake& operator=(const CKeepAwake&) = delete;

    bool Holding = false;
};
