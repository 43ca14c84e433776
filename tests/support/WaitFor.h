// Waiting for what another process or thread makes true.
#pragma once
#include <windows.h>

namespace testsupport {

// The ceiling of every wait on the program, a graph or a file: long enough for a
// machine under any load, so that only a program that is really stuck reaches it.
constexpr DWORD Ceiling = 60000;

// Asks pred until it holds (true) or ms have passed (false). Pumps no
// messages: for waits on another process, a file or a thread.
template <class Pred>
bool WaitFor(Pred pred, DWORD ms)
{
    for (DWORD start = GetTickCount(); !pred(); Sleep(20))
        if (GetTickCount() - start > ms) return false;
    return true;
}

}  // namespace testsupport
