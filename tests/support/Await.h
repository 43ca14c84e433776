// Waiting in a test for the state it is about (a frame, a dialog, a file, a
// count), never for a fixed time. The ceiling only matters when the program is
// really stuck: it is long enough for a machine under any load, and its message
// says what was awaited and what was seen last.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>
#include "support/WaitFor.h"
#include <string>

namespace testsupport {

// How a wait passes its time: asleep (waits on another process, a file or a
// thread), or handling this thread's messages (waits on windows of this thread).
enum class Idle { Sleep, Pump };

// Handles this thread's messages for about ms.
inline void PumpMessages(DWORD ms)
{
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    } while (GetTickCount() - start < ms);
}

// Asks done() until it holds. Fails after ms with "waited S s for WHAT; saw
// SEEN()", seen() giving what the test saw last (any type a stream takes).
template <class Done, class Seen>
::testing::AssertionResult Await(const std::string& what, Done done, Seen seen, DWORD ms = Ceiling,
                                 Idle idle = Idle::Sleep)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > ms)
            return ::testing::AssertionFailure()
                   << "waited " << ms / 1000.0 << " s for " << what << "; saw " << seen();
        if (idle == Idle::Pump)
            PumpMessages(20);
        else
            Sleep(20);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
