// Runs the program for a test and drives it: the real Vireska.exe as a process
// of its own, or the program's own code in the test process (its start-up with
// the real window procedure and the one graph, or the graph alone). Each way
// works in a working directory of the driver's own, with the INI files and the
// board configuration the test gives it, and leaves both as it found them.
#pragma once
#include <windows.h>
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFilterGraph;
class CMenu;
struct IGraphBuilder;

namespace testsupport {

class ProgramDriver {
public:
    using IniFiles = std::initializer_list<std::pair<const char*, std::string>>;

    ProgramDriver();
    // Ends the process if it still runs, releases a graph of its own, restores
    // the board configuration and the current directory.
    ~ProgramDriver();
    ProgramDriver(const ProgramDriver&) = delete;
    ProgramDriver& operator=(const ProgramDriver&) = delete;

    // Before a start: an INI file of the working directory, and the board
    // configuration of the test rig (HKCU\Software\Vireska\TestRig), cleared again
    // when the driver ends.
    void Ini(const std::string& file, const std::string& text);
    void Rig(std::initializer_list<std::pair<const wchar_t*, std::wstring>> values);
    const TempDir& Dir() const { return dir_; }

    // The real Vireska.exe (a Windows path), started in workDir.
    bool Start(const std::string& exe, const std::string& workDir);
    // The process's top-level window of the class, visible, or null after the timeout.
    HWND WaitForWindow(const char* className = "VIRESKA", DWORD timeoutMs = Ceiling);
    // The exit code, or -1 when the process did not end in time.
    long WaitForExit(DWORD timeoutMs = Ceiling);
    // WM_CLOSE to the window, then the exit code.
    long Close(DWORD timeoutMs = Ceiling);
    // A message box (dialog class "#32770") the process shows, idle in its
    // modal loop, or null after the timeout.
    HWND WaitForMessageBox(DWORD timeoutMs = Ceiling) const;
    DWORD Pid() const { return pi_.dwProcessId; }

    // The program's start-up in the test process, in the driver's working
    // directory with these INI files: the main window of class "VIRESKA" with the
    // real window procedure, the settings, the one graph and its compressors, as
    // the entry point makes them. There is one graph per process, so a test
    // program holds one such driver for all of its tests.
    static ProgramDriver& StartInProcess(IniFiles iniFiles);
    static ProgramDriver& InProcess();
    // The graph alone, made as the program makes it, on a plain window in the
    // driver's working directory, with the real popup menu and settings record
    // loaded as at the program's first start. One per test.
    void StartGraph();

    // The main window (of the process, or of the test process).
    HWND Window() const { return hwnd_; }
    // In the test process: the graph (the program's one, or the driver's own)
    // and the settings record.
    CFilterGraph& G() const;
    IGraphBuilder* Graph() const;
    CMenu& Menu() const;
    // Menu item text by command ("" when absent), and the identifiers of the
    // submenu that holds an item, top to bottom.
    std::string ItemText(int id) const;
    std::vector<int> SubmenuIds(int anyIdInIt) const;
    std::wstring TitleW() const;
    long GraphState() const;    // an OAFilterState; -1 without a graph
    long GraphVolume() const;   // through the graph's IBasicAudio; 1 when it has none
    long TunerChannel() const;  // through the board's IAMTVTuner; -1 without a tuner

    // Handles this thread's messages (the in-process window's and its renderer's) for ms.
    static void Pump(DWORD ms);
    // Asks pred until it holds, handling this thread's messages; false after ms.
    template <class Pred>
    static bool WaitFor(Pred pred, DWORD ms)
    {
        for (DWORD start = GetTickCount(); !pred(); Pump(10))
            if (GetTickCount() - start > ms) return false;
        return true;
    }

private:
    void EnterDir();

    TempDir dir_;
    char oldDir_[MAX_PATH] = {};
    bool inDir_ = false;
    PROCESS_INFORMATION pi_ = {};
    HWND hwnd_ = nullptr;
    HWND ownWindow_ = nullptr;
    HMENU menu_ = nullptr;
    std::unique_ptr<CFilterGraph> graph_;
    bool rigChanged_ = false;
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
