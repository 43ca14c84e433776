// The real Vireska.exe recording, driven from outside as a person drives it:
// Ctrl+R and Ctrl+S typed into its window, the window closed while it records.
#include <gtest/gtest.h>
#include "PictureTag.h"
#include "RecordingKit.h"
#include "settings/CMenu.h"
#include "support/DialogAnswerer.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <string>

using namespace testsupport;
using reckit::RecFolder;

namespace {

std::wstring Title(HWND hwnd)
{
    wchar_t text[128] = {};
    GetWindowTextW(hwnd, text, 128);
    return text;
}

bool Recording(HWND hwnd)
{
    return Title(hwnd).find(L"録画中") != std::wstring::npos;
}

SYSTEMTIME Later(const SYSTEMTIME& t, int seconds)
{
    FILETIME ft;
    SystemTimeToFileTime(&t, &ft);
    ULARGE_INTEGER u = {{ft.dwLowDateTime, ft.dwHighDateTime}};
    u.QuadPart += seconds * 10000000ull;
    ft = {u.LowPart, u.HighPart};
    SYSTEMTIME later;
    FileTimeToSystemTime(&ft, &later);
    return later;
}

long ScreenFrame(HWND hwnd)
{
    picture::PatternTag tag;
    if (!interaction::ReadTagFromScreen(Screenshot::OfClient(hwnd), 640, 480, &tag)) return -1;
    return static_cast<long>(tag.frame);
}

// Starts the program with RecPath set and waits for its picture.
HWND StartRecorder(ProgramDriver& app, const TempDir& dir, const RecFolder& folder)
{
    // The copy of the previous test must be gone, its single-instance mutex too.
    WaitFor([] { return !ProgramRunning(); }, 10000);
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nRecPath=" + folder.Path() + "\r\n");
    if (!app.Start(BinPath("Vireska.exe"), dir.Path())) return nullptr;
    HWND hwnd = app.WaitForWindow();
    if (!hwnd || !WaitForPicture(hwnd, 20000)) return nullptr;
    return hwnd;
}

}  // namespace

TEST(RecordingProcess, CtrlKeysRecordAFileNamedByTheStartTime)
{
    TempDir dir;
    RecFolder folder;
    ProgramDriver app;
    HWND hwnd = StartRecorder(app, dir, folder);
    ASSERT_TRUE(hwnd);
    SYSTEMTIME started;
    GetLocalTime(&started);
    CtrlKey(hwnd, 'R');
    ASSERT_TRUE(WaitFor([&] { return Recording(hwnd); }, testsupport::Ceiling))
        << "Ctrl+R did not start a recording";
    long first = -1;
    EXPECT_TRUE(WaitFor([&] { return (first = ScreenFrame(hwnd)) >= 0; }, testsupport::Ceiling));
    long now = first;
    // A second of frames on screen while recording: the file then holds more than 15.
    EXPECT_TRUE(WaitFor([&] { return (now = ScreenFrame(hwnd)) > first + 30; }, testsupport::Ceiling))
        << "the preview stood still during the recording: frame " << first << ", then " << now;
    Screenshot::OfClient(hwnd).Save("recording_process_preview");
    CtrlKey(hwnd, 'S');
    ASSERT_TRUE(WaitFor([&] { return !Recording(hwnd); }, testsupport::Ceiling))
        << "Ctrl+S did not stop the recording";
    ASSERT_EQ(app.Close(), 0);

    const auto files = folder.Recordings();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GE(files[0], reckit::RecName(started));
    EXPECT_LE(files[0], reckit::RecName(Later(started, 5))) << "not the local time of the start";
    const reckit::AviInfo avi = reckit::ProbeAvi(folder.Path() + "\\" + files[0]);
    ASSERT_TRUE(avi.read);
    EXPECT_EQ(avi.width, 640);
    EXPECT_EQ(avi.height, 480);
    EXPECT_EQ(avi.videoCodec, "UYVY");
    EXPECT_EQ(avi.frameRate, "30000/1001");
    EXPECT_GT(avi.frames, 15);
    EXPECT_EQ(avi.audioCodec, "pcm_s16le");
    EXPECT_EQ(avi.sampleRate, 48000);
    EXPECT_FALSE(FileExists(folder.Path() + "\\Vireska.tmp"));
}

TEST(RecordingProcess, ClosingWhileRecordingAsksAndYesLeavesAFinishedFile)
{
    TempDir dir;
    RecFolder folder;
    ProgramDriver app;
    HWND hwnd = StartRecorder(app, dir, folder);
    ASSERT_TRUE(hwnd);
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    ASSERT_TRUE(WaitFor([&] { return Recording(hwnd); }, testsupport::Ceiling));
    Sleep(2000);  // the recording's length: two seconds in the file
    PostMessageA(hwnd, WM_CLOSE, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = FindMessageBox(app.Pid())) != nullptr; }, testsupport::Ceiling))
        << "no question";
    ASSERT_TRUE(testsupport::DialogIdle(box)) << "the question never waited in its loop";
    WCHAR text[256] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 256);
    EXPECT_STREQ(text, L"録画中ですが終了しますか？");
    PostMessageA(box, WM_COMMAND, IDYES, 0);
    EXPECT_EQ(app.WaitForExit(20000), 0);

    const auto files = folder.Recordings();
    ASSERT_EQ(files.size(), 1u);
    const reckit::AviInfo avi = reckit::ProbeAvi(folder.Path() + "\\" + files[0]);
    EXPECT_TRUE(avi.read);
    EXPECT_GT(avi.frames, 10);
    EXPECT_GT(avi.audioSeconds, 0.5);
}
