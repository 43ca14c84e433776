#include "recording/CRecRepair.h"
#include <atomic>
#include "AviRepair.h"
#include "common/Owners.h"
#include "recording/CRecDescription.h"
#include "recording/CRepairFile.h"
#include "recording/CRepairProgress.h"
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

// What the repairing thread and the window thread share. The thread's results
// are read only after it has ended; the progress is read while it runs.
struct CRecRepair::Job : AviRepair::Progress {
    explicit Job(const std::vector<std::string>& paths) : files(paths) {}
    void Advanced(uint64_t done, uint64_t total) override
    {
        permille = total ? unsigned(done * 1000 / total) : 1000;
    }

    const std::vector<std::string>& files;
    std::atomic<unsigned> file{0};  // the one being repaired, from 0
    std::atomic<unsigned> permille{0};
    Totals totals;
};

namespace {

// How often the progress window is brought up to date while nothing else comes.
constexpr DWORD RefreshMs = 100;

// Messages posted to the main window (or to the thread) while the repair runs,
// handed back to the queue afterwards in the order they came. A timer counts
// once, as the system itself does for a window that does not read its queue.
class HeldMessages {
public:
    explicit HeldMessages(HWND main) : Main(main) {}
    // The message belongs to the main window and is not one that only paints.
    bool Holds(const MSG& msg) const
    {
        if (msg.message == WM_PAINT || msg.message == WM_NCPAINT) return false;
        return msg.hwnd == nullptr || msg.hwnd == Main || IsChild(Main, msg.hwnd);
    }
    void Hold(const MSG& msg)
    {
        if (msg.message == WM_TIMER)
            for (const MSG& m : Held)
                if (m.message == WM_TIMER && m.hwnd == msg.hwnd && m.wParam == msg.wParam) return;
        Held.push_back(msg);
    }
    void HandBack() const
    {
        for (const MSG& m : Held) {
            if (m.message == WM_QUIT)
                PostQuitMessage(int(m.wParam));
            else if (m.hwnd)
                (void)PostMessageA(m.hwnd, m.message, m.wParam, m.lParam);
            else
                (void)PostThreadMessageA(GetCurrentThreadId(), m.message, m.wParam, m.lParam);
        }
    }

private:
    HWND Main;
    std::vector<MSG> Held;
};

void PumpMessages(HeldMessages& held)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (held.Holds(msg)) {
            held.Hold(msg);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

const char* FileName(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/");
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

void CRecRepair::OnStart(HWND hwnd)
{
    const std::vector<std::string> files = FindUnfinished();
    if (files.empty() || !AskToRepair(hwnd, files.size())) return;
    ReportRepair(hwnd, RepairAnswering(hwnd, files));
}

CRecRepair::Totals CRecRepair::RepairAnswering(HWND hwnd, const std::vector<std::string>& files)
{
    Job job(files);
    DWORD id = 0;
    UniqueHandle thread(CreateThread(nullptr, 0, RepairThread, &job, 0, &id));
    if (!thread) {
        // No thread to spare: the repair runs here, the window waits.
        HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        RepairAll(job);
        SetCursor(previous);
        return job.totals;
    }
    WaitAnswering(hwnd, thread.Get(), job);
    return job.totals;
}

// The main window takes no input until the repair has ended, as under a
// dialog of its own; the progress window has the focus meanwhile.
void CRecRepair::WaitAnswering(HWND hwnd, HANDLE thread, Job& job)
{
    HeldMessages held(hwnd);
    {
        CRepairProgress window(hwnd);
        EnableWindow(hwnd, FALSE);
        const unsigned files = unsigned(job.files.size());
        for (;;) {
            const unsigned file = job.file;
            window.Show(file + 1, files, FileName(job.files[file < files ? file : files - 1]), job.permille);
            const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, RefreshMs, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0) break;
            if (woke == WAIT_FAILED) {
                (void)WaitForSingleObject(thread, INFINITE);
                break;
            }
            PumpMessages(held);
        }
    }
    // Enabled once the progress window is gone: nothing sees the main window
    // take input while a repair still shows. The report that follows takes the
    // activation.
    EnableWindow(hwnd, TRUE);
    held.HandBack();
}

DWORD WINAPI CRecRepair::RepairThread(void* job)
{
    RepairAll(*static_cast<Job*>(job));
    return 0;
}

void CRecRepair::RepairAll(Job& job)
{
    for (size_t i = 0; i < job.files.size(); ++i) {
        job.permille = 0;
        job.file = unsigned(i);
        RepairOne(job.files[i], job);
    }
}

void CRecRepair::RepairOne(const std::string& path, Job& job)
{
    const AviRepair::Report report = RepairFile(path, &job);
    if (report.outcome == AviRepair::Outcome::Repaired) {
        ++job.totals.repaired;
        job.totals.frames += unsigned(report.frames);
    } else if (report.outcome != AviRepair::Outcome::NotNeeded) {
        ++job.totals.failed;
    }
}

// One recording: repaired with the header its description gives when its own
// is lost; a file that needed no repair or was repaired keeps no description.
AviRepair::Report CRecRepair::RepairFile(const std::string& path, AviRepair::Progress* progress)
{
    avirepair::RecordingInfo info;
    const bool described = CRecDescription::Read(path, info);
    CRepairFile file, keep;
    const std::string keepPath = KeepPath(path);
    AviRepair::Report report;
    const bool opened = file.Open(path.c_str(), CRepairFile::Mode::Write) &&
                        keep.Open(keepPath.c_str(), CRepairFile::Mode::Create);
    if (opened) report = AviRepair::Repair(file, keep, progress, described ? &info : nullptr);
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

void CRecRepair::ReportRepair(HWND hwnd, const Totals& totals)
{
    const unsigned repaired = totals.repaired, frames = totals.frames, failed = totals.failed;
    char text[256];
    int n = wsprintfA(text, "%u 個のファイルを修復しました（合計 %u フレーム）。", repaired, frames);
    if (failed) wsprintfA(text + n, "\n%u 個のファイルは修復できませんでした。", failed);
    MessageBoxA(hwnd, text, "", MB_OK | (failed ? MB_ICONWARNING : MB_ICONINFORMATION));
}
