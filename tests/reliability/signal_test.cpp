// No signal and boards that come and go: a board that delivers no frames, and
// a stored board that is no longer listed at the next start. The window stays
// responsive, a still returns within its bound with its message, and a
// recording leaves a file that ffprobe reads (without a board: the sound).
#include <gtest/gtest.h>
#include <windows.h>
#include "RecordingKit.h"
#include "StandInsTestKit.h"
#include "settings/CMenu.h"
#include "support/Await.h"
#include "support/DialogAnswerer.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"

using namespace testsupport;

namespace {

// Whether the window's thread answers a message: a thread blocked on a graph
// that delivers nothing never does. The ceiling only matters for a thread that
// is stuck; how fast it answers is a figure of scripts/reliability.sh. The
// first answer comes only when start-up (graph building included) is over.
bool Responsive(HWND hwnd, UINT timeoutMs = 20000)
{
    DWORD_PTR answer = 0;
    return SendMessageTimeoutA(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &answer) != 0;
}

constexpr UINT StartUpMs = Ceiling;

// A rig configuration for the life of the test; the default one afterwards.
struct Rig {
    explicit Rig(std::initializer_list<std::pair<const wchar_t*, std::wstring>> values)
    {
        kit::RigConfig::Clear();
        for (auto& v : values) kit::RigConfig::Set(v.first, v.second);
        EXPECT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
    ~Rig()
    {
        kit::RigConfig::Clear();
        EXPECT_EQ(kit::RigConfig::Reregister(), S_OK);
    }
};

// The size of the one recording in the folder, 0 while there is none.
long long RecordingSize(const reckit::RecFolder& folder)
{
    const std::vector<std::string> files = folder.Recordings();
    return files.empty() ? 0 : FileSize(folder.Path() + "\\" + files.back());
}

// Records through the menu commands until the file holds two seconds of 48 kHz
// stereo sound or more (the board's frames come on top), and returns the file.
std::string RecordBriefly(HWND hwnd, const reckit::RecFolder& folder)
{
    constexpr long long TwoSecondsOfSound = 2 * 48000 * 2 * 2;
    // A message the program shows instead is answered and reported, not left to hang the test.
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    DialogAnswerer messages(DialogAnswerer::PressOk, pid);
    PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
    EXPECT_TRUE(Await(
        "a recording of two seconds of sound", [&] { return RecordingSize(folder) >= TwoSecondsOfSound; },
        [&] { return std::to_string(RecordingSize(folder)) + " bytes"; }));
    EXPECT_TRUE(Responsive(hwnd)) << "the window did not answer while recording";
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutA(hwnd, WM_COMMAND, Cmd::RecStop, 0, SMTO_NORMAL, Ceiling, &answer))
        << "the stop did not return";
    EXPECT_FALSE(messages.Answered()) << "a message while recording: " << messages.Message();
    std::vector<std::string> files = folder.Recordings();
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? "" : folder.Path() + "\\" + files.back();
}

TEST(NoSignal, StillsReturnWithTheirMessageAndRecordingsLeaveAFileThatReads)
{
    Rig rig({{L"NoFrames", L"1"}});
    TempDir dir, pics;
    reckit::RecFolder folder;
    WriteText(dir.File("Setting.ini"),
              "[Menu]\r\nRecPath=" + folder.Path() + "\r\nPicPath=" + pics.Path() + "\r\n");
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(Responsive(hwnd, StartUpMs));

    PostMessageA(hwnd, WM_COMMAND, Cmd::Still, 0);
    HWND box = vireska.WaitForMessageBox(Ceiling);
    ASSERT_NE(box, nullptr) << "no message about the missing picture";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Responsive(hwnd));
    WIN32_FIND_DATAA fd;
    HANDLE found = FindFirstFileA((pics.Path() + "\\*.bmp").c_str(), &fd);
    EXPECT_EQ(found, INVALID_HANDLE_VALUE) << "a still without a picture was saved";
    if (found != INVALID_HANDLE_VALUE) FindClose(found);

    const std::string file = RecordBriefly(hwnd, folder);
    const reckit::AviInfo avi = reckit::ProbeAvi(file);
    EXPECT_TRUE(avi.read) << file << ": a recording without a picture is not a file ffprobe reads";
    EXPECT_TRUE(Responsive(hwnd));
    EXPECT_EQ(vireska.Close(), 0);
}

TEST(BoardGone, AStoredBoardMissingAtTheNextStartLeavesAWorkingProgram)
{
    TempDir dir;
    reckit::RecFolder folder;
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nRecPath=" + folder.Path() + "\r\n");
    {
        Rig rig({{L"Boards", L"2"}});
        ProgramDriver vireska;
        ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
        HWND hwnd = vireska.WaitForWindow();
        ASSERT_NE(hwnd, nullptr);
        SendMessageA(hwnd, WM_COMMAND, Cmd::CapDevFirst + 1, 0);  // the second board
        EXPECT_EQ(vireska.Close(), 0);
    }
    // The second board is gone now; the stored choice still names it.
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(Responsive(hwnd, StartUpMs));
    const std::string file = RecordBriefly(hwnd, folder);
    // Without a board the file holds the sound alone, and ffprobe reads it.
    const reckit::AviInfo avi = reckit::ProbeAvi(file);
    EXPECT_EQ(avi.audioCodec, "pcm_s16le") << file;
    EXPECT_GT(avi.audioSeconds, 1.0) << file;
    EXPECT_EQ(vireska.Close(), 0);
}

}  // namespace
