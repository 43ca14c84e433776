// Runs the program's start-up in the test process: the main window of class
// "VIRESKA" with the real window procedure, the settings of a working directory
// of its own and the one filter graph. There is one graph per process, so each
// test program holds one such application for all of its tests.
#pragma once
#include <windows.h>
#include <dshow.h>
#include "support/TestFiles.h"
#include <string>

namespace interaction {

class InProcessApp {
public:
    // Writes the INI files (name, text) into a new working directory, makes it
    // current and starts the program there, as the entry point does.
    static InProcessApp& Start(std::initializer_list<std::pair<const char*, std::string>> iniFiles);
    static InProcessApp& Get();

    HWND Window() const { return hwnd_; }
    const testsupport::TempDir& Dir() const { return dir_; }

    // Handles the window's messages (the renderer's included) for ms.
    static void Pump(DWORD ms);
    template <class Pred>
    static bool WaitFor(Pred pred, DWORD ms)
    {
        DWORD start = GetTickCount();
        while (!pred()) {
            if (GetTickCount() - start > ms) return false;
            Pump(10);
        }
        return true;
    }

    std::wstring TitleW() const;
    OAFilterState GraphState() const;
    long GraphVolume() const;   // through the graph's IBasicAudio; 1 when it has none
    long TunerChannel() const;  // through the board's IAMTVTuner; -1 without a tuner

private:
    InProcessApp() = default;
    testsupport::TempDir dir_;
    HWND hwnd_ = nullptr;
};

}  // namespace interaction
