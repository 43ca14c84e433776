// The real program started in working folders that cannot keep its settings: a
// read-only one (as a folder under Program Files is for a program that runs
// asInvoker) and one whose name the ANSI functions cannot reach. Either way the
// picture moves and one message says so; the recorder's idle target goes to
// the temporary folder.
#include <gtest/gtest.h>
#include <windows.h>
#include "PictureTag.h"
#include "RecordingKit.h"
#include "settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"
#include <string>

using namespace testsupport;
using reckit::RecFolder;

namespace {

bool Recording(HWND hwnd)
{
    wchar_t title[128] = {};
    GetWindowTextW(hwnd, title, 128);
    return std::wstring(title).find(L"録画中") != std::wstring::npos;
}

long ScreenFrame(HWND hwnd)
{
    picture::PatternTag tag;
    if (!interaction::ReadTagFromScreen(Screenshot::OfClient(hwnd), 640, 480, &tag)) return -1;
    return static_cast<long>(tag.frame);
}

// The board's frame counter on screen goes up: a live picture, not a still one.
bool PictureMoves(HWND hwnd)
{
    long first = -1;
    if (!WaitFor([&] { return (first = ScreenFrame(hwnd)) >= 0; }, 15000)) return false;
    return WaitFor([&] { return ScreenFrame(hwnd) > first + 3; }, 10000);
}

std::string TempFile(const char* name)
{
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

// The one message of the start, answered.
std::wstring AnswerTheOnlyMessage(ProgramDriver& app)
{
    HWND box = app.WaitForMessageBox(20000);
    if (!box) return L"<none>";
    WCHAR text[512] = {};
    WaitFor([&] { return GetDlgItemTextW(box, 0xFFFF, text, 512) > 0; }, 2000);
    RECT shown;
    GetWindowRect(box, &shown);
    Screenshot::OfScreen(shown).Save("settings-not-kept-message");
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    WaitFor([&] { return !IsWindow(box); }, 5000);
    return text;
}

// The started program's message, answered, then its window with a live
// picture; null when no window came.
HWND AnsweredWithPicture(ProgramDriver& app, std::wstring& text)
{
    text = AnswerTheOnlyMessage(app);
    HWND hwnd = app.WaitForWindow();
    if (hwnd) EXPECT_TRUE(PictureMoves(hwnd)) << "no live picture";
    return hwnd;
}

}  // namespace

// A read-only folder with a Setting.ini: the settings are read (RecPath among
// them) but cannot be saved, and a recording into the writable RecPath works.
TEST(WorkingFolder, ReadOnlyFolderKeepsAPictureAndRecordingsAndSaysSoOnce)
{
    WaitFor([] { return !ProgramRunning(); }, 10000);
    RecFolder work, recordings;
    const reckit::TmpfsMount mount(work, "size=1m");
    ASSERT_TRUE(mount.Mounted()) << "could not mount a tmpfs: " << mount.Output();
    const std::string settings = "[Menu]\r\nRecPath=" + recordings.Path() + "\r\n";
    WriteText(work.Path() + "\\Setting.ini", settings);
    reckit::RunUnix("mount -o remount,ro '" + work.Unix() + "'");
    ASSERT_FALSE(CreateDirectoryA((work.Path() + "\\probe").c_str(), nullptr))
        << "the folder is not read-only";
    DeleteFileA(TempFile("Vireska.tmp").c_str());

    ProgramDriver app;
    ASSERT_TRUE(app.Start(BinPath("Vireska.exe"), work.Path()));
    std::wstring text;
    HWND hwnd = AnsweredWithPicture(app, text);
    EXPECT_NE(text.find(L"作業フォルダに書き込めないため"), std::wstring::npos) << text.size();
    EXPECT_NE(text.find(L"Setting.ini"), std::wstring::npos);
    ASSERT_TRUE(hwnd);

    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    ASSERT_TRUE(WaitFor([&] { return Recording(hwnd); }, testsupport::Ceiling))
        << "the recording did not start";
    EXPECT_TRUE(PictureMoves(hwnd)) << "the preview stood still during the recording";
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
    ASSERT_TRUE(WaitFor([&] { return !Recording(hwnd); }, testsupport::Ceiling));
    // From the first stop on, the writer opens its idle target at every Run.
    EXPECT_TRUE(PictureMoves(hwnd)) << "no live picture after the recording";
    Screenshot::OfClient(hwnd).Save("read-only-working-folder");
    EXPECT_TRUE(FileExists(TempFile("Vireska.tmp"))) << "the idle target is not in the temporary folder";
    EXPECT_EQ(FindMessageBox(app.Pid()), nullptr) << "a second message";
    EXPECT_EQ(app.Close(), 0);

    const auto files = recordings.Recordings();
    ASSERT_EQ(files.size(), 1u);
    const reckit::AviInfo avi = reckit::ProbeAvi(recordings.Path() + "\\" + files[0]);
    EXPECT_TRUE(avi.read);
    EXPECT_GT(avi.frames, 3);
    EXPECT_EQ(ReadText(work.Path() + "\\Setting.ini"), settings);
}

// A folder name with a character that code page 932 lacks: its ANSI form has
// a "?" in its place, so no INI file can be named there. The program runs on
// the defaults with a live picture and writes no settings anywhere.
TEST(WorkingFolder, FolderNameOutsideTheCodePageRunsOnDefaultsAndSaysSoOnce)
{
    ASSERT_EQ(GetACP(), 932u);
    WaitFor([] { return !ProgramRunning(); }, 10000);
    TempDir base;
    std::wstring wideBase(base.Path().begin(), base.Path().end());
    const std::wstring folder = wideBase + L"\\録画 한국어";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

    // Started with the folder as a wide current directory: "." is resolved
    // against this process's own.
    WCHAR saved[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, saved);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    ProgramDriver app;
    const bool started = app.Start(BinPath("Vireska.exe"), ".");
    SetCurrentDirectoryW(saved);
    ASSERT_TRUE(started);

    std::wstring text;
    HWND hwnd = AnsweredWithPicture(app, text);
    EXPECT_NE(text.find(L"ANSI"), std::wstring::npos) << text.size();
    EXPECT_NE(text.find(L"既定の設定で動作し"), std::wstring::npos);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(FindMessageBox(app.Pid()), nullptr) << "a second message";
    EXPECT_EQ(app.Close(), 0);

    EXPECT_EQ(GetFileAttributesW((folder + L"\\Setting.ini").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(FileExists(base.File("Setting.ini")));
    RemoveDirectoryW(folder.c_str());
}
