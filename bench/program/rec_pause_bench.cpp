// What a recording does to the picture on screen, through the real program
// with the stand-in board at 480i, driven by its menu commands posted to its
// window, read from the board's tag strip on the screen:
// - the first frame on screen: from the process start to a readable tag;
// - the preview's latency, previewing and while recording: from the start of a
//   frame's capture slot (the board's time stamp, published by the board, see
//   tests/rig/BoardFrameTimes.h) to the moment a screenshot first shows it;
// - how long the picture stands still when a recording starts and when it
//   stops: the longest span without a new frame from the command on.
// Each figure over several runs: median, min and max. VIRESKA_REC_BENCH_EXE
// names another Vireska.exe (an earlier build, to compare); the stand-ins are
// the prefix's. VIRESKA_REC_BENCH_RUNS sets the number of recordings (5).
#include "BoardFrameTimes.h"
#include "PictureTag.h"
#include "settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

double Ms(LONGLONG counter)
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    return double(counter) * 1000 / frequency;
}

double Now()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return Ms(t.QuadPart);
}

long ScreenFrame(HWND hwnd)
{
    picture::PatternTag tag;
    if (!interaction::ReadTagFromScreen(Screenshot::OfClient(hwnd), 640, 480, &tag)) return -1;
    return long(tag.frame);
}

struct Seen {
    double at;  // when the screenshot that first showed it was taken
    long frame;
};

// Every change of the frame on screen for span ms.
std::vector<Seen> Watch(HWND hwnd, double span)
{
    std::vector<Seen> seen;
    long last = -2;
    for (const double until = Now() + span; Now() < until;) {
        const double at = Now();
        const long frame = ScreenFrame(hwnd);
        if (frame >= 0 && frame != last) seen.push_back({at, frame});
        if (frame >= 0) last = frame;
    }
    return seen;
}

// The longest span without a new frame from `from` on (the frame shown at
// `from` counts from when it came).
double LongestStill(const std::vector<Seen>& seen, double from)
{
    double longest = 0;
    for (size_t k = 1; k < seen.size(); ++k)
        if (seen[k].at > from) longest = std::max(longest, seen[k].at - seen[k - 1].at);
    return longest;
}

// Time from each new frame's capture slot start to its first screenshot. The
// preview pin and the capture pin (which feeds the picture while recording)
// number their frames apart; the frame on screen is that of the pin that
// captured a frame of that number last before the screenshot.
void AddLatencies(const std::vector<Seen>& seen, const board::FrameTimes::Table* table,
                  std::vector<double>* out)
{
    for (size_t k = 1; k < seen.size(); ++k) {
        double latest = -1;
        for (bool preview : {true, false}) {
            const LONGLONG captured = board::FrameTimes::Lookup(table, preview, uint32_t(seen[k].frame));
            if (captured && Ms(captured) <= seen[k].at) latest = std::max(latest, Ms(captured));
        }
        if (latest >= 0) out->push_back(seen[k].at - latest);
    }
}

// The gaps between screenshots: how late a change can be seen at most.
void AddPollPeriods(HWND hwnd, std::vector<double>* out)
{
    double before = Now();
    for (int k = 0; k < 20; ++k) {
        ScreenFrame(hwnd);
        const double now = Now();
        out->push_back(now - before);
        before = now;
    }
}

void Print(const char* what, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("  %-44s no figure\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("  %-44s median %6.0f ms, min %6.0f, max %6.0f (%zu)\n", what, v[v.size() / 2], v.front(),
                v.back(), v.size());
}

std::string Load()
{
    std::ifstream in("Z:\\proc\\loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

}  // namespace

int main()
{
    const char* other = std::getenv("VIRESKA_REC_BENCH_EXE");
    const std::string exe = other && *other ? other : BinPath("Vireska.exe");
    const char* runsText = std::getenv("VIRESKA_REC_BENCH_RUNS");
    const int runs = runsText && std::atoi(runsText) > 0 ? std::atoi(runsText) : 5;
    const board::FrameTimes::Table* table = board::FrameTimes::Open();
    std::printf("%s (load at start %s)\n", exe.c_str(), Load().c_str());

    std::vector<double> firstFrame, latency, recordingLatency, startStill, stopStill, poll;
    for (int run = 0; run < runs; ++run) {
        TempDir dir, recordings;
        WriteText(dir.File("Setting.ini"), "[Menu]\r\nRecPath=" + recordings.Path() + "\r\n");
        ProgramDriver vireska;
        const double started = Now();
        if (!vireska.Start(exe, dir.Path())) {
            std::printf("%s could not be started\n", exe.c_str());
            return 1;
        }
        HWND hwnd = vireska.WaitForWindow();
        long shown = -1;
        for (const double until = Now() + 30000; hwnd && shown < 0 && Now() < until;)
            shown = ScreenFrame(hwnd);
        if (shown < 0) {
            std::printf("no picture\n");
            return 1;
        }
        firstFrame.push_back(Now() - started);
        AddLatencies(Watch(hwnd, 2000), table, &latency);
        AddPollPeriods(hwnd, &poll);

        double command = Now();
        PostMessageA(hwnd, WM_COMMAND, Cmd::RecStart, 0);
        std::vector<Seen> seen = Watch(hwnd, 3000);
        startStill.push_back(LongestStill(seen, command));
        AddLatencies(Watch(hwnd, 1500), table, &recordingLatency);

        command = Now();
        PostMessageA(hwnd, WM_COMMAND, Cmd::RecStop, 0);
        seen = Watch(hwnd, 3000);
        stopStill.push_back(LongestStill(seen, command));
        AddLatencies(Watch(hwnd, 1000), table, &latency);
        vireska.Close();
    }
    std::printf("480i, %d runs (load at end %s):\n", runs, Load().c_str());
    Print("first frame on screen (from process start)", firstFrame);
    Print("capture to screen (preview, per frame)", latency);
    Print("capture to screen (while recording)", recordingLatency);
    Print("picture still when a recording starts", startStill);
    Print("picture still when a recording stops", stopStill);
    Print("screenshot period (a change is seen this late)", poll);
    return 0;
}
