// Waiting for what another process or thread makes true.
#pragma once
#include <windows.h>

namespace testsupport {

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
