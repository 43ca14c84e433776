// The real Vireska.exe killed (TerminateProcess: no stop, no finished file) at
// random moments of a recording; the next start repairs what it left, and the
// file reads whole: its frames reach to within a second of the kill and its
// last frame shows the board's counter of just before the kill. VIRESKA_KILLS
// sets the number of kills (default 3), VIRESKA_KILL_SEED the random moments,
// VIRESKA_KILL_PAST_2GIB=1 adds a kill of an HD recording past 2 GiB
// (scripts/kill-test.sh runs 20 kills and that one).
#include "PictureTag.h"
#include "RecordingInfo.h"
#include "RecordingKit.h"
#include "settings/CMenu.h"
#include "support/DialogAnswerer.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <windows.h>

using namespace testsupport;
using reckit::RecFolder;

namespace {

constexpr double FramesPerSecond = 30000.0 / 1001;

int EnvInt(const char* name, int fallback)
{
    char value[32] = {};
    return GetEnvironmentVariableA(name, value, sizeof value) ? std::atoi(value) : fallback;
}

bool Recording(HWND hwnd)
{
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return std::wstring(text).find(L"録画中") != std::wstring::npos;
}

// The program is gone, its single-instance mutex too, and the file opens for
// this process alone.
bool Released(const std::string& path)
{
    if (ProgramRunning()) return false;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// What a killed recording must show once it is repaired.
struct Killed {
    std::string path;
    double seconds = 0;     // from the recording's start to the kill
    long screenFrame = -1;  // the board's counter on screen, last read before the kill
    DWORD screenTick = 0;
    double screenAge = 0;  // seconds from that reading to the kill
    int width = 0, height = 0;
};

class KillRig {
public:
    KillRig(int width, int height, int resolution) : width_(width), height_(height)
    {
        std::string ini = "[Menu]\r\nRecPath=" + folder_.Path() + "\r\n";
        if (resolution) ini += "Resolution=" + std::to_string(resolution) + "\r\n";
        WriteText(dir_.File("Setting.ini"), ini);
    }
    const RecFolder& Folder() const { return folder_; }
    std::string Dir() const { return dir_.Path(); }

    // Starts the program; a killed recording before this start is repaired
    // (Yes to the question) and checked.
    HWND Start(ProgramDriver& app, const Killed* previous)
    {
        WaitFor([] { return !ProgramRunning(); }, 10000);
        if (!app.Start(BinPath("Vireska.exe"), dir_.Path())) return nullptr;
        if (previous) RepairAndCheck(app, *previous);
        HWND hwnd = app.WaitForWindow();
        if (!hwnd || !WaitForPicture(hwnd, 20000)) return nullptr;
        return hwnd;
    }

    // Records for the given time, then kills the whole process.
    Killed RecordAndKill(ProgramDriver& app, HWND hwnd, DWORD ms, long long untilBytes = 0)
    {
        Killed k;
        k.width = width_;
        k.height = height_;
        PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
        EXPECT_TRUE(WaitFor([&] { return Recording(hwnd); }, testsupport::Ceiling))
            << "the recording did not start";
        const DWORD start = GetTickCount();
        const auto files = folder_.Recordings();
        if (!files.empty()) k.path = folder_.Path() + "\\" + files.back();
        EXPECT_TRUE(FileExists(k.path + ".info")) << "no description beside the recording";
        // The board's counter as the preview shows it, read until the kill; the
        // picture comes back a moment after the recording starts.
        const DWORD until = start + ms;
        do {
            picture::PatternTag tag;
            if (interaction::ReadTagFromScreen(Screenshot::OfClient(hwnd), width_, height_, &tag)) {
                k.screenFrame = long(tag.frame);
                k.screenTick = GetTickCount();
            }
            if (untilBytes && GetTickCount() - start > 300000) ADD_FAILURE() << "the file stayed small";
        } while (untilBytes ? FileSize(k.path) <= untilBytes && GetTickCount() - start <= 300000
                            : int(until - GetTickCount()) > 0);
        k.seconds = (GetTickCount() - start) / 1000.0;
        k.screenAge = k.screenFrame >= 0 ? (GetTickCount() - k.screenTick) / 1000.0 : 0;
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, app.Pid());
        TerminateProcess(process, 9);
        WaitForSingleObject(process, 20000);
        CloseHandle(process);
        // Wine tears a killed process down after its handle is signalled: the next
        // start waits until its mutex and its file are let go, as they are long
        // before a person starts the program again.
        EXPECT_TRUE(WaitFor([&] { return Released(k.path); }, testsupport::Ceiling))
            << "the killed process still holds its file";
        return k;
    }

private:
    void RepairAndCheck(ProgramDriver& app, const Killed& k)
    {
        SCOPED_TRACE(k.path + " killed after " + std::to_string(k.seconds) + " s");
        HWND question = nullptr;
        ASSERT_TRUE(
            WaitFor([&] { return (question = FindMessageBox(app.Pid())) != nullptr; }, testsupport::Ceiling))
            << "no question about the killed recording";
        ASSERT_TRUE(DialogIdle(question)) << "the question never waited in its loop";
        PostMessageA(question, WM_COMMAND, IDYES, 0);
        HWND done = nullptr;
        ASSERT_TRUE(WaitFor(
            [&] {
                done = FindMessageBox(app.Pid());
                return done && done != question;
            },
            60000))
            << "no message after the repair";
        ASSERT_TRUE(DialogIdle(done)) << "the message never waited in its loop";
        WCHAR text[256] = {};
        GetDlgItemTextW(done, 0xFFFF, text, 256);
        PostMessageA(done, WM_COMMAND, IDOK, 0);
        const std::wstring told = text;
        const size_t total = told.find(L"合計 ");
        ASSERT_NE(total, std::wstring::npos) << "no frame total in the message";
        const long repairedFrames = std::wcstol(told.c_str() + total + 3, nullptr, 10);

        const reckit::AviInfo avi = reckit::ProbeAvi(k.path);
        ASSERT_TRUE(avi.read) << "ffprobe cannot read the repaired file";
        EXPECT_EQ(avi.frames, repairedFrames);
        EXPECT_FALSE(FileExists(k.path + ".info")) << "the repaired file kept its description";
        // The streams as the board and the sound device gave them.
        EXPECT_EQ(avi.videoCodec, "UYVY");
        EXPECT_EQ(avi.width, k.width);
        EXPECT_EQ(avi.height, k.height);
        EXPECT_EQ(avi.frameRate, "30000/1001");
        EXPECT_EQ(avi.audioCodec, "pcm_s16le");
        EXPECT_EQ(avi.sampleRate, 48000);
        if (avi.frames == 0) {
            // Killed before the first frame reached the file.
            EXPECT_LT(k.seconds, 1.0);
            DeleteFileA(k.path.c_str());
            return;
        }
        picture::PatternTag first, last;
        ASSERT_TRUE(reckit::FileFrameTag(k.path, 0, k.width, k.height, &first));
        ASSERT_TRUE(reckit::FileFrameTag(k.path, avi.frames - 1, k.width, k.height, &last))
            << "the last frame does not decode to the board's picture";
        // The board's frames the file spans; a busy machine makes the board drop some.
        const long span = long(last.frame - first.frame) + 1;
        std::printf("killed after %.2f s: %ld frames (board frames %u to %u), screen showed %ld\n", k.seconds,
                    avi.frames, unsigned(first.frame), unsigned(last.frame), k.screenFrame);
        EXPECT_GE(span, avi.frames);
        // Every frame up to a second before the kill is in the file.
        EXPECT_GE(span, long((k.seconds - 1) * FramesPerSecond));
        EXPECT_LE(span, long((k.seconds + 0.5) * FramesPerSecond) + 1);
        if (k.screenFrame >= 0) {
            EXPECT_GE(long(last.frame), k.screenFrame - long(FramesPerSecond));
            // The preview on screen runs behind the capture when the machine is busy.
            EXPECT_LE(long(last.frame), k.screenFrame + long((k.screenAge + 1) * FramesPerSecond) + 1);
        }
        DeleteFileA(k.path.c_str());
    }

    TempDir dir_;
    RecFolder folder_;
    int width_, height_;
};

}  // namespace

TEST(RepairAfterKill, EveryKilledRecordingIsRepairedAtTheNextStart)
{
    const int kills = EnvInt("VIRESKA_KILLS", 3);
    const unsigned seed = unsigned(EnvInt("VIRESKA_KILL_SEED", int(GetTickCount())));
    std::printf("kills: %d, seed: %u\n", kills, seed);
    std::mt19937 random(seed);
    KillRig rig(640, 480, 0);
    Killed previous;
    for (int i = 0; i <= kills; ++i) {
        SCOPED_TRACE("start " + std::to_string(i));
        ProgramDriver app;
        HWND hwnd = rig.Start(app, i ? &previous : nullptr);
        ASSERT_TRUE(hwnd) << "no picture";
        if (i == kills) {
            EXPECT_EQ(app.Close(), 0);
            break;
        }
        // The first kill falls into the recording's first second.
        const DWORD ms = i == 0 ? std::uniform_int_distribution<DWORD>(50, 900)(random)
                                : std::uniform_int_distribution<DWORD>(200, 4000)(random);
        previous = rig.RecordAndKill(app, hwnd, ms);
        ASSERT_FALSE(previous.path.empty()) << "no recording file";
    }
    EXPECT_TRUE(rig.Folder().Recordings().empty());
}

// What a crash may leave of the header of a multiplexer that writes it only
// at the end: zeros up to the first chunk, the movie list's head included.
void ZeroHeader(const std::string& path)
{
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<char> head(1 << 20);
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(file, head.data(), DWORD(head.size()), &read, nullptr));
    size_t movi = 0;
    for (size_t p = 12; p + 12 <= read && !movi; p += 2)
        if (std::memcmp(&head[p], "LIST", 4) == 0 && std::memcmp(&head[p + 8], "movi", 4) == 0) movi = p;
    ASSERT_NE(movi, 0u) << "no movie list in the recording";
    std::vector<char> zeros(movi + 12, 0);
    DWORD written = 0;
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    EXPECT_TRUE(WriteFile(file, zeros.data(), DWORD(zeros.size()), &written, nullptr));
    CloseHandle(file);
}

TEST(RepairAfterKill, AKilledRecordingWhoseHeaderIsZeroIsRebuiltFromItsDescription)
{
    KillRig rig(640, 480, 0);
    ProgramDriver first;
    HWND hwnd = rig.Start(first, nullptr);
    ASSERT_TRUE(hwnd) << "no picture";
    const Killed killed = rig.RecordAndKill(first, hwnd, 2500);
    ASSERT_FALSE(killed.path.empty()) << "no recording file";
    ZeroHeader(killed.path);
    ProgramDriver second;
    ASSERT_TRUE(rig.Start(second, &killed));
    EXPECT_EQ(second.Close(), 0);
    EXPECT_TRUE(rig.Folder().Recordings().empty());
}

// While a recording runs its description is on the disk; a clean stop takes
// it away, so the next start offers nothing.
TEST(RepairAfterKill, ACleanStopLeavesNoDescription)
{
    KillRig rig(640, 480, 0);
    ProgramDriver app;
    HWND hwnd = rig.Start(app, nullptr);
    ASSERT_TRUE(hwnd) << "no picture";
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    ASSERT_TRUE(WaitFor([&] { return Recording(hwnd); }, testsupport::Ceiling))
        << "the recording did not start";
    const auto files = rig.Folder().Recordings();
    ASSERT_FALSE(files.empty());
    const std::string path = rig.Folder().Path() + "\\" + files.back();
    avirepair::RecordingInfo info;
    ASSERT_TRUE(info.Parse(ReadText(path + ".info"))) << ReadText(path + ".info");
    ASSERT_EQ(info.streams.size(), 2u);
    EXPECT_EQ(info.streams[0].major, avirepair::RecordingInfo::Video);
    EXPECT_EQ(info.streams[0].subtype, "{59565955-0000-0010-8000-00AA00389B71}");  // UYVY
    EXPECT_EQ(info.streams[1].major, avirepair::RecordingInfo::Audio);
    EXPECT_EQ(info.frameTime, 333667);
    EXPECT_EQ(info.sampleRate, 48000u);

    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
    ASSERT_TRUE(WaitFor([&] { return !Recording(hwnd); }, testsupport::Ceiling))
        << "the recording did not stop";
    EXPECT_FALSE(FileExists(path + ".info"));
    EXPECT_EQ(app.Close(), 0);
    ProgramDriver again;
    ASSERT_TRUE(again.Start(BinPath("Vireska.exe"), rig.Dir()));
    ASSERT_NE(again.WaitForWindow(), nullptr);
    // Three seconds for a question that must not come.
    EXPECT_EQ(WaitForMessageBox(again.Pid(), nullptr, 3000), nullptr)
        << "a cleanly stopped recording was offered";
    EXPECT_EQ(again.Close(), 0);
    DeleteFileA(path.c_str());
}

TEST(RepairAfterKill, HdRecordingKilledPastTwoGiB)
{
    if (EnvInt("VIRESKA_KILL_PAST_2GIB", 0) != 1) GTEST_SKIP() << "VIRESKA_KILL_PAST_2GIB=1 runs it";
    KillRig rig(1920, 1080, Cmd::Res1080i);
    ProgramDriver first;
    HWND hwnd = rig.Start(first, nullptr);
    ASSERT_TRUE(hwnd);
    const Killed killed = rig.RecordAndKill(first, hwnd, 0, 2300ull << 20);
    ProgramDriver second;
    ASSERT_TRUE(rig.Start(second, &killed));
    EXPECT_EQ(second.Close(), 0);
}
