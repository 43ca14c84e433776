// Starts the real Vireska.exe in a working directory and drives it from outside
// through its window, as a user's actions and the system would.
#pragma once
#include <windows.h>
#include "support/WaitFor.h"
#include <string>

namespace testsupport {

class ProcessDriver {
public:
    ProcessDriver() = default;
    ~ProcessDriver();  // kills the process if it still runs
    ProcessDriver(const ProcessDriver&) = delete;
    ProcessDriver& operator=(const ProcessDriver&) = delete;

    // Starts exe (a Windows path) with the given working directory.
    bool Start(const std::string& exe, const std::string& workDir);
    // The process's top-level window of the class, or null after the timeout.
    HWND WaitForWindow(const char* className = "VIRESKA", DWORD timeoutMs = Ceiling);
    // The exit code, or -1 when the process did not end in time.
    long WaitForExit(DWORD timeoutMs = Ceiling);
    // WM_CLOSE to the window, then the exit code.
    long Close(DWORD timeoutMs = Ceiling);
    // A message box (dialog class "#32770") the process shows, idle in its
    // modal loop, or null after the timeout.
    HWND WaitForMessageBox(DWORD timeoutMs = Ceiling) const;
    DWORD Pid() const { return pi_.dwProcessId; }
    HWND Window() const { return hwnd_; }

private:
    PROCESS_INFORMATION pi_ = {};
    HWND hwnd_ = nullptr;
};

// Top-level windows of a class, of any process.
int CountWindows(const char* className);
// Whether a copy of the program runs: its single-instance mutex or a window.
bool ProgramRunning();

// A shown message box (dialog class "#32770") of the process other than the
// one given, or null; the second form waits for one, idle in its modal loop,
// up to the timeout.
HWND FindMessageBox(DWORD pid, HWND other = nullptr);
HWND WaitForMessageBox(DWORD pid, HWND other, DWORD timeoutMs);

// Types the key with Ctrl held into the window, made the foreground window
// (a bare WM_KEYDOWN does not make Ctrl look pressed).
void CtrlKey(HWND hwnd, WORD key);

// The message of a message box: the text of its static controls.
std::string MessageBoxText(HWND box);

}  // namespace testsupport
