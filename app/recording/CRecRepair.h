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

    // Runs on the window thread before any recording can begin.
    void OnStart(HWND hwnd);

    // "Cap" followed by fourteen digits and ".avi": the name of a recording.
    static bool IsRecordingName(const char* name);
    // Where a repair keeps the bytes it overwrites, next to the recording.
    static std::string KeepPath(const std::string& recording);

    CMenu* pMenu;

private:
    std::vector<std::string> FindUnfinished() const;
    static bool IsUnfinished(const std::string& path);
    static avirepair::AviRepair::Report RepairFile(const std::string& path);
    bool AskToRepair(HWND hwnd, size_t count) const;
    static void ReportRepair(HWND hwnd, unsigned repaired, unsigned frames, unsigned failed);
};
