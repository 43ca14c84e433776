// One run of the real program under a long series of graph rebuilds: what it
// holds (handles, private bytes, threads, GDI/USER objects) grows only within
// a small bound, and not at all across the second half. Under Wine each
// rebuild also pays what Wine's VMR-7 keeps per reconnection (pinned by
// known_wine_test.cpp); the bounds allow for that there and only there.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include "FuzzCount.h"
#include "RecordingKit.h"
#include "ProcessUsage.h"
#include "support/ProgramDriver.h"
#include "support/TestFiles.h"
#include "settings/CMenu.h"
#include <functional>
#include <vector>

using namespace testsupport;

namespace {

// Resolution, frame rate, input and deinterlace commands rebuild the graph;
// aspect and size commands resize the window and reset the renderer's rectangles.
const int Commands[] = {
    Cmd::Res720p,        Cmd::DeintLinear, Cmd::Aspect43,    Cmd::Res480p,    Cmd::SizeX075, Cmd::DeintCrt,
    Cmd::FrameRate00,    Cmd::Res1080p24,  Cmd::Aspect169,   Cmd::DeintHw,    Cmd::SizeX1,   Cmd::Res480i,
    Cmd::InputComposite, Cmd::DeintNone,   Cmd::FrameRate9x, Cmd::InputTuner, Cmd::Res1080i, Cmd::SizeX2,
    Cmd::DeintTelecine,  Cmd::ResPsp,      Cmd::SizeX05,     Cmd::Res480i};
const int CommandCount = sizeof(Commands) / sizeof(Commands[0]);

bool UnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Growth allowed for a span of n commands.
struct Bound {
    long handles;
    double privateMb;
    long threads;
    long gui;
};
Bound Allowed(int n, bool wholeRun)
{
    Bound b = wholeRun ? Bound{24, 16.0, 2, 8} : Bound{4, 4.0, 0, 2};
    // At most one VMR-7 reconnection per command; 12 MB is its cost at 1080 lines.
    if (UnderWine()) b.privateMb += 12.0 * n;
    return b;
}

void ExpectWithin(const ProcessUsage& from, const ProcessUsage& to, const Bound& b, const char* span)
{
    EXPECT_LE(to.handles - from.handles, b.handles) << span << ": handles";
    EXPECT_LE(to.privateMb - from.privateMb, b.privateMb) << span << ": private bytes (MB)";
    EXPECT_LE(to.threads - from.threads, b.threads) << span << ": threads";
    EXPECT_LE(to.gdiObjects - from.gdiObjects, b.gui) << span << ": GDI objects";
    EXPECT_LE(to.userObjects - from.userObjects, b.gui) << span << ": USER objects";
}

// Sends n commands, cycling through ids, to one run of the program in dir
// (after one warm-up pass: caches of the graph manager and the renderer fill
// once), and checks what the program holds at the start, half-way and the end.
// settled(id), when given, is awaited after each command: the state the
// command brings, before the next one comes.
void RunSeries(const char* what, const std::vector<int>& ids, int n, const TempDir& dir, DWORD pauseMs = 0,
               const std::function<bool(int id)>& settled = nullptr)
{
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    for (int id : ids) SendMessageA(hwnd, WM_COMMAND, id, 0);
    ProcessUsage start = ProcessUsage::Of(vireska.Pid()), half;
    for (int i = 0; i < n; ++i) {
        if (i == n / 2) half = ProcessUsage::Of(vireska.Pid());
        DWORD_PTR answer = 0;
        ASSERT_TRUE(
            SendMessageTimeoutA(hwnd, WM_COMMAND, ids[i % ids.size()], 0, SMTO_NORMAL, 20000, &answer))
            << "no answer to command " << i;
        if (settled)
            ASSERT_TRUE(WaitFor([&] { return settled(ids[i % ids.size()]); }, Ceiling))
                << "command " << i << " did not bring its state";
        if (pauseMs) Sleep(pauseMs);
    }
    ProcessUsage end = ProcessUsage::Of(vireska.Pid());
    std::printf("figure: %d %s%s\nfigure:   start %s\nfigure:   half  %s\nfigure:   end   %s\n", n, what,
                UnderWine() ? " (under Wine: its VMR-7 keeps its memory per reconnection)" : "",
                start.Text().c_str(), half.Text().c_str(), end.Text().c_str());
    ASSERT_GE(start.handles, 0) << "the handles of the program could not be read";
    ASSERT_GE(start.privateMb, 0) << "the memory of the program could not be read";
    ExpectWithin(start, end, Allowed(n, true), "whole run");
    ExpectWithin(half, end, Allowed(n - n / 2, false), "second half");
    EXPECT_EQ(vireska.Close(), 0);
}

TEST(LongRun, GraphRebuildsLeaveNothingBehind)
{
    TempDir dir;
    RunSeries("rebuild and resize commands", std::vector<int>(Commands, Commands + CommandCount),
              FuzzCount("VIRESKA_LONG_REBUILDS", 66), dir);
}

// Each still reroutes the shown frame through the grabber and rebuilds the
// preview chain; the files land in a folder of the test's.
TEST(LongRun, StillsLeaveNothingBehind)
{
    TempDir dir, pics;
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nPicPath=" + pics.Path() + "\r\n");
    RunSeries("stills", {Cmd::Still}, FuzzCount("VIRESKA_LONG_STILLS", 20), dir);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((pics.Path() + "\\Pic*.bmp").c_str(), &fd);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << "no still was saved";
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

// Each start rewires the graph through the Smart Tee into the multiplexer and
// each stop restores the plain preview; the last file must read whole.
TEST(LongRun, RecordingCyclesLeaveNothingBehind)
{
    TempDir dir;
    reckit::RecFolder folder;
    WriteText(dir.File("Setting.ini"), "[Menu]\r\nRecPath=" + folder.Path() + "\r\n");
    // Each recording holds a few frames (two of 640 x 480 UYVY) before it stops.
    auto recorded = [&](int id) {
        const std::vector<std::string> files = folder.Recordings();
        return id != Cmd::RecStart ||
               (!files.empty() && FileSize(folder.Path() + "\\" + files.back()) > (2 << 20));
    };
    RunSeries("recording start and stop commands", {Cmd::RecStart, Cmd::RecStop},
              2 * FuzzCount("VIRESKA_LONG_RECORDINGS", 10), dir, 250, recorded);
    std::vector<std::string> files = folder.Recordings();
    ASSERT_FALSE(files.empty()) << "nothing was recorded";
    const reckit::AviInfo avi = reckit::ProbeAvi(folder.Path() + "\\" + files.back());
    EXPECT_TRUE(avi.read) << files.back();
    EXPECT_GT(avi.frames, 0) << files.back();
}

}  // namespace
