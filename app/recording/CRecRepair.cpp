#include "recording/CRecRepair.h"
#include "AviRepair.h"
#include "recording/CRecDescription.h"
#include "recording/CRepairFile.h"
#include "settings/CMenu.h"

using avirepair::AviRepair;

CRecRepair::CRecRepair(CMenu* menu) : pMenu(menu) {}

CRecRepair::~CRecRepair() = default;

bool CRecRepair::IsRecordingName(const char* name)
{
    // "Cap" + 14 digits + ".avi", or with a suffix "_2" to "_99" before ".avi"
    // when the plain name was taken.
    const int length = lstrlenA(name);
    if (length < 21 || length > 24 || name[0] != 'C' || name[1] != 'a' || name[2] != 'p') return false;
    for (int i = 3; i < 17; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    int i = 17;
    if (name[i] == '_') {
        const int digits = length - 4 - (i + 1);
        if (digits < 1 || digits > 2 || name[i + 1] == '0') return false;
        for (int k = i + 1; k < i + 1 + digits; ++k)
            if (name[k] < '0' || name[k] > '9') return false;
        i += 1 + digits;
    }
    return length == i + 4 && name[i] == '.' && name[i + 1] == 'a' && name[i + 2] == 'v' &&
           name[i + 3] == 'i';
}

std::string CRecRepair::KeepPath(const std::string& recording)
{
    return recording + ".keep";
}

void CRecRepair::OnStart(HWND hwnd)
{
    const std::vector<std::string> files = FindUnfinished();
    if (files.empty() || !AskToRepair(hwnd, files.size())) return;

    HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    unsigned repaired = 0, frames = 0, failed = 0;
    for (const std::string& path : files) {
        const AviRepair::Report report = RepairFile(path);
        if (report.outcome == AviRepair::Outcome::Repaired) {
            ++repaired;
            frames += unsigned(report.frames);
        } else if (report.outcome != AviRepair::Outcome::NotNeeded) {
            ++failed;
        }
    }
    SetCursor(previous);
    ReportRepair(hwnd, repaired, frames, failed);
}

// One recording: repaired with the header its description gives when its own
// is lost; a file that needed no repair or was repaired keeps no description.
AviRepair::Report CRecRepair::RepairFile(const std::string& path)
{
    avirepair::RecordingInfo info;
    const bool described = CRecDescription::Read(path, info);
    CRepairFile file, keep;
    const std::string keepPath = KeepPath(path);
    AviRepair::Report report;
    const bool opened = file.Open(path.c_str(), CRepairFile::Mode::Write) &&
                        keep.Open(keepPath.c_str(), CRepairFile::Mode::Create);
    if (opened) report = AviRepair::Repair(file, keep, nullptr, described ? &info : nullptr);
    // The kept bytes may be the only copy of the recording's original ones:
    // only a keep file that a repair has emptied goes, never one that was not
    // even opened (a recording that cannot be opened for writing, a keep
    // file held by another program).
    const bool keepEmpty = opened && keep.Size() == 0;
    keep.Close();
    file.Close();
    if (keepEmpty) (void)DeleteFileA(keepPath.c_str());
    if (report.outcome == AviRepair::Outcome::Repaired || report.outcome == AviRepair::Outcome::NotNeeded)
        (void)DeleteFileA(CRecDescription::PathFor(path).c_str());
    return report;
}

std::vector<std::string> CRecRepair::FindUnfinished() const
{
    std::vector<std::string> found;
    const std::string folder = pMenu->RecPath;
    WIN32_FIND_DATAA fd;
    HANDLE search = FindFirstFileA((folder + "\\Cap*.avi").c_str(), &fd);
    if (search == INVALID_HANDLE_VALUE) return found;
    do {
        if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsRecordingName(fd.cFileName)) continue;
        const std::string path = folder + "\\" + fd.cFileName;
        if (IsUnfinished(path)) found.push_back(path);
    } while (FindNextFileA(search, &fd));
    FindClose(search);
    return found;
}

// Only the program's own recordings that never reached a clean end: those
// with a description beside them. A finished file whose description a crash
// left (between the finish and its removal) loses the description and stays
// as it is; so does every file of another program.
bool CRecRepair::IsUnfinished(const std::string& path)
{
    if (!CRecDescription::Exists(path)) return false;
    avirepair::RecordingInfo info;
    const bool described = CRecDescription::Read(path, info);
    CRepairFile file, keep;
    if (!file.Open(path.c_str(), CRepairFile::Mode::Read)) return false;
    const bool kept = keep.Open(KeepPath(path).c_str(), CRepairFile::Mode::Read);
    const AviRepair::State state =
        AviRepair::Inspect(file, kept ? &keep : nullptr, described ? &info : nullptr);
    file.Close();
    keep.Close();
    if (state == AviRepair::State::Finished) (void)DeleteFileA(CRecDescription::PathFor(path).c_str());
    return state == AviRepair::State::Unfinished;
}

bool CRecRepair::AskToRepair(HWND hwnd, size_t count) const
{
    char text[MAX_PATH + 256];
    wsprintfA(text, "録画が途中で終わったファイルが %d 個あります。\n保存先: %s\n\n修復しますか？",
              int(count), pMenu->RecPath);
    return MessageBoxA(hwnd, text, "", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void CRecRepair::ReportRepair(HWND hwnd, unsigned repaired, unsigned frames, unsigned failed)
{
    char text[256];
    int n = wsprintfA(text, "%u 個のファイルを修復しました（合計 %u フレーム）。", repaired, frames);
    if (failed) wsprintfA(text + n, "\n%u 個のファイルは修復できませんでした。", failed);
    MessageBoxA(hwnd, text, "", MB_OK | (failed ? MB_ICONWARNING : MB_ICONINFORMATION));
}
