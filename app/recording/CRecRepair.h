// The start-up step that repairs recordings a crash left unfinished: finds
// them in RecPath, asks once, repairs them and says what it did.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include "AviRepair.h"

class CMenu;

class CRecRepair {
public:
    explicit CRecRepair(CMenu* menu);
    virtual ~CRecRepair();

    // Runs on the window thread before any recording can begin. The repair
    // itself runs on a thread of its own; until it ends the window thread
    // answers messages, shows the progress and holds back every message posted
    // to the main window (commands, timers), which then come as they would
    // have after a repair on the window thread.
    void OnStart(HWND hwnd);

    // "Cap" followed by fourteen digits and ".avi": the name of a recording.
    static bool IsRecordingName(const char* name);
    // Where a repair keeps the bytes it overwrites, next to the recording.
    static std::string KeepPath(const std::string& recording);

    CMenu* pMenu;

private:
    struct Totals {
        unsigned repaired = 0, frames = 0, failed = 0;
    };
    struct Job;

    std::vector<std::string> FindUnfinished() const;
    static bool IsUnfinished(const std::string& path);
    static avirepair::AviRepair::Report RepairFile(const std::string& path,
                                                   avirepair::AviRepair::Progress* progress);
    bool AskToRepair(HWND hwnd, size_t count) const;
    static Totals RepairAnswering(HWND hwnd, const std::vector<std::string>& files);
    static void WaitAnswering(HWND hwnd, HANDLE thread, Job& job);
    static DWORD WINAPI RepairThread(void* job);
    static void RepairAll(Job& job);
    static void RepairOne(const std::string& path, Job& job);
    static void ReportRepair(HWND hwnd, const Totals& totals);
};
