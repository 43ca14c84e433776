// When the window may carry out work that comes due on its own (a reservation's
// start or end on timer 1, the graph's events): never inside a modal loop of the
// program, never in the middle of a graph change of its own. Work that comes due
// then is remembered and carried out as soon as the busy moment ends.
//
// Modal loops: every dialog, message box, property frame and folder browser of
// the program is owned by the main window, and a modal dialog disables its
// owner for as long as its loop runs; so a disabled main window is a busy one,
// and its WM_ENABLE(TRUE) ends the moment. The loops that other components run
// (property frames, codec dialogs, the folder browser) are also held in a
// ModalScope, since not every system disables the owner for them. Graph changes (a rebuild, a still, a
// recording's start or stop, an input change, the start-up) hold a Scope from
// the first Stop until the graph runs again.
//
// Reservation checks wait for both. Graph events wait only for the graph
// changes: a recording whose writer failed must stop even while a message box
// waits for an answer.
//
// Used on the window thread only.
#pragma once
#include <windows.h>

// Posted to the main window when a busy moment ends with work waiting.
constexpr UINT BusyEndedMessage = WM_APP + 1;

class CBusyGate {
public:
    // What can wait; a bit each.
    enum Work : unsigned {
        ReservationCheck = 1,  // timer 1 (and anything that checks the reservations)
        GraphEvents = 2,       // the graph's event queue
    };

    static CBusyGate& Instance();
    virtual ~CBusyGate() = default;

    // The main window, whose enabled state tells a modal loop.
    void Attach(HWND hwnd) { MainWnd = hwnd; }

    // Inside a Scope, a ModalScope or a modal loop owned by the main window.
    bool IsBusy() const;
    // Inside a Scope only (a graph change of the program's own).
    bool InScope() const { return Depth > 0; }
    // Whether that work must wait now.
    bool BusyFor(unsigned work) const { return work == GraphEvents ? InScope() : IsBusy(); }

    // For the handler of work that came due: true when it must wait; the work is
    // then remembered.
    bool Defer(unsigned work);
    // Whether that work waits.
    bool Waiting(unsigned work) const { return (WaitingWork & work) != 0; }
    // The work waiting that may run now (none while still busy); it is no longer
    // remembered.
    unsigned TakeDue();
    // The window procedure calls this on BusyEndedMessage and on WM_ENABLE.
    void OnMaybeIdle() { PostIfWaiting(); }

    // A graph change of the program's own.
    class Scope {
    public:
        Scope() { ++Instance().Depth; }
        ~Scope() { Instance().Leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // A modal loop that another component runs for the program.
    class ModalScope {
    public:
        ModalScope() { ++Instance().ModalDepth; }
        ~ModalScope() { Instance().LeaveModal(); }
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;
    };

private:
    void Leave();
    void LeaveModal();
    void PostIfWaiting();
    unsigned Due() const;

    HWND MainWnd = nullptr;
    int Depth = 0;
    int ModalDepth = 0;
    unsigned WaitingWork = 0;
    bool Posted = false;  // BusyEndedMessage is on its way
};
