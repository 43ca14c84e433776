#include "shell/CBusyGate.h"

CBusyGate& CBusyGate::Instance()
{
    static CBusyGate gate;
    return gate;
}

bool CBusyGate::IsBusy() const
{
    return Depth > 0 || ModalDepth > 0 || (MainWnd && IsWindow(MainWnd) && !IsWindowEnabled(MainWnd));
}

bool CBusyGate::Defer(unsigned work)
{
    if (!BusyFor(work)) return false;
    WaitingWork |= work;
    return true;
}

unsigned CBusyGate::Due() const
{
    unsigned due = 0;
    if ((WaitingWork & ReservationCheck) && !BusyFor(ReservationCheck)) due |= ReservationCheck;
    if ((WaitingWork & GraphEvents) && !BusyFor(GraphEvents)) due |= GraphEvents;
    return due;
}

unsigned CBusyGate::TakeDue()
{
    Posted = false;
    const unsigned due = Due();
    WaitingWork &= ~due;
    return due;
}

void CBusyGate::Leave()
{
    if (--Depth == 0) PostIfWaiting();
}

void CBusyGate::LeaveModal()
{
    if (--ModalDepth == 0) PostIfWaiting();
}

// Posted, not run here: the scope that just ended may still be unwinding a
// handler, and a modal loop that just closed is still returning.
void CBusyGate::PostIfWaiting()
{
    if (Posted || !MainWnd || !Due()) return;
    Posted = PostMessageA(MainWnd, BusyEndedMessage, 0, 0) != FALSE;
}
