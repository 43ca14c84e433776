// The program on a system where the AVI Decompressor cannot be created. Run by
// no_decompressor.sh in a copy of the test prefix without the decompressor's
// class. Where the preview would put it in front of the renderer (a 720-wide
// board format, or the preview stabiliser), the stage is left out: the chain
// goes straight to the renderer, the picture shows, a still can still be taken,
// a developer's trace says what is missing, and the user is not stopped by it.
#include <gtest/gtest.h>
#include "graph/CFilterGraph.h"
#include "graph/CVMR.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "support/ProgramDriver.h"
#include "StillFiles.h"
#include "graph/CCapDev.h"
#include "graph/CVMR.h"
#include "support/Await.h"
#include "support/DebugOutputReader.h"
#include "support/GraphReadback.h"
#include "support/Screenshot.h"
#include "support/WaitFor.h"
#include <uuids.h>
#include <algorithm>

using namespace testsupport;
using Chain = std::vector<std::string>;

namespace {

// One reader for the whole run: a session has only one debug-output buffer.
DebugOutputReader& DebugOutput()
{
    static DebugOutputReader reader;
    return reader;
}

int CountMentions(const std::vector<std::string>& lines, const char* part)
{
    int n = 0;
    for (const std::string& l : lines) n += l.find(part) != std::string::npos;
    return n;
}

const char* const MissingDecompressor = "the filter \"AviDcmp\" could not be created";

// Which of red, green and blue a pixel lights (75 % bars: lit channels near
// 191, dark ones near 16), as the bits 4, 2, 1.
int Lit(Rgb p)
{
    return (p.r > 110 ? 4 : 0) | (p.g > 110 ? 2 : 0) | (p.b > 110 ? 1 : 0);
}

// The board's seven colour bars (white, yellow, cyan, green, magenta, red,
// blue, across the top 45 % of the frame) where the window shows them: the
// source rectangle of a frameW-wide frame stretched over the whole client.
struct Bar {
    int index, x, y, lit, expected;
};
std::vector<Bar> BarsOnScreen(const Screenshot& s, RECT source, int frameH, int frameW)
{
    const int bars[7] = {7, 6, 3, 2, 5, 4, 1};
    const int fy = frameH * 30 / 100;
    std::vector<Bar> seen;
    for (int i = 0; i < 7; ++i) {
        const int fx = frameW * (2 * i + 1) / 14;
        if (fx < source.left + 8 || fx >= source.right - 8) continue;
        const int x = (fx - source.left) * s.Width() / (source.right - source.left);
        const int y = (fy - source.top) * s.Height() / (source.bottom - source.top);
        seen.push_back({i, x, y, Lit(s.At(x, y)), bars[i]});
    }
    return seen;
}

void ExpectColourBars(const Screenshot& s, RECT source, int frameH, int frameW)
{
    ASSERT_GE(frameH * 30 / 100, source.top);
    const std::vector<Bar> seen = BarsOnScreen(s, source, frameH, frameW);
    for (const Bar& b : seen)
        EXPECT_EQ(b.lit, b.expected) << "bar " << b.index << " at " << b.x << ", " << b.y;
    EXPECT_GE(seen.size(), 4u);
}

// A screenshot of the window once every bar it shows lights as it should (the
// first frame on screen may still be half drawn), else the last one taken.
Screenshot ShotOfColourBars(HWND hwnd, RECT source, int frameH, int frameW)
{
    Screenshot shot = Screenshot::OfClient(hwnd);
    int wrong = 0;
    EXPECT_TRUE(Await(
        "the colour bars on screen",
        [&] {
            shot = Screenshot::OfClient(hwnd);
            const std::vector<Bar> seen = BarsOnScreen(shot, source, frameH, frameW);
            wrong = static_cast<int>(
                std::count_if(seen.begin(), seen.end(), [](const Bar& b) { return b.lit != b.expected; }));
            return !seen.empty() && wrong == 0;
        },
        [&] { return std::to_string(wrong) + " bar(s) of other colours"; }));
    return shot;
}

std::string MenuIni(const std::string& lines)
{
    return "[Menu]\r\n" + lines;
}

}  // namespace

TEST(NoDecompressor, ThisPrefixCannotCreateIt)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_AVIDec, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&filter)),
              REGDB_E_CLASSNOTREG)
        << "run this test through no_decompressor.sh";
    if (filter) filter->Release();
    CoUninitialize();
    EXPECT_TRUE(DebugOutput().Listening()) << "another debug-output reader is active";
}

TEST(NoDecompressor, TheChainGoesStraightToTheRendererAndThePictureShows)
{
    struct Row {
        const char* label;
        const char* settings;
        bool stabilizer;  // PreviewStabilizer.ini switches it on
        bool wide;        // the board's format is 720 wide
        int frameW, frameH;
        RECT source;  // what the renderer shows of the frame
    };
    const Row rows[] = {
        {"720-wide board format", "Resolution=4005\r\n", false, true, 720, 480, {120, 105, 600, 375}},
        {"preview stabiliser", "Resolution=4003\r\n", true, false, 640, 480, {0, 0, 640, 480}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        ProgramDriver run;
        TempDir pics;
        run.Ini("Setting.ini", MenuIni(std::string(r.settings) + "Deint=11004\r\nSmooth=0\r\nYCEx=0\r\n" +
                                       "PicFmt=23000\r\nPicPath=" + pics.Path() + "\r\n"));
        if (r.stabilizer) run.Ini("PreviewStabilizer.ini", "[PreviewStabilizer]\r\nEna=1\r\n");
        const int tracedBefore =
            CountMentions(DebugOutput().Lines(GetCurrentProcessId()), MissingDecompressor);
        run.StartGraph();
        CFilterGraph& g = run.G();

        ASSERT_EQ(g.PreviewStabilizer, r.stabilizer);
        ASSERT_EQ(g.pCapDev->NeedsDecompressor, r.wide);
        EXPECT_EQ(g.pAviDcmp.Get(), nullptr);
        EXPECT_EQ(CountFiltersOfClass(run.Graph(), CLSID_AVIDec), 0) << "none by another way either";
        EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", "Tamsel Lumaro", "VMR7"}));
        const int traced = CountMentions(DebugOutput().Lines(GetCurrentProcessId()), MissingDecompressor);
        EXPECT_EQ(traced - tracedBefore, 1) << "the trace names the missing decompressor once";

        ASSERT_TRUE(WaitForPicture(run.Window())) << "no picture in the window";
        const Screenshot shot = ShotOfColourBars(run.Window(), r.source, r.frameH, r.frameW);
        shot.Save(std::string("no-decompressor-") + (r.wide ? "wide" : "stabiliser"));
        ExpectColourBars(shot, r.source, r.frameH, r.frameW);

        // A still cuts the chain in front of the renderer instead.
        {
            stilltest::BoxCatcher boxes;
            g.TakeStill();
            EXPECT_TRUE(boxes.texts.empty()) << "the still was refused with a message";
        }
        EXPECT_EQ(stilltest::PicFiles(pics.Path()).size(), 1u);
        EXPECT_EQ(ChainFrom(run.Graph(), "CapDev"), (Chain{"CapDev", "Tamsel Lumaro", "VMR7"}));
    }
}

// A filter call whose result the program ignores still says when it fails: the
// decompressor the recorder keeps ready cannot be created here, the graph is
// built all the same, and one line names the call, its HRESULT and its place in
// the tree (not a path of the build machine).
TEST(NoDecompressor, AnIgnoredFailureLeavesTheCallItsResultAndItsPlace)
{
    const char* const place = "Vireska: app/recording/CVideoCmp.cpp(";
    auto traced = [&](size_t from) {
        std::vector<std::string> found;
        const std::vector<std::string> lines = DebugOutput().Lines(GetCurrentProcessId());
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].rfind(place, 0) == 0) found.push_back(lines[i]);
        return found;
    };
    const size_t before = DebugOutput().Lines(GetCurrentProcessId()).size();
    ProgramDriver run;
    run.StartGraph();
    ASSERT_NE(run.G().pGraph.Get(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !traced(before).empty(); }, testsupport::Ceiling))
        << "no trace from the recorder's decompressor";
    const std::vector<std::string> lines = traced(before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("): CoCreateInstance(CLSID_AVIDec, "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" failed (0x80040154)"), std::string::npos) << lines[0];
}

// The real program: it starts without a message about the decompressor, shows
// the picture with the stabiliser on, says in its trace what is missing, and
// ends normally.
TEST(NoDecompressor, TheProgramRunsWithTheStabiliserOnAndEndsNormally)
{
    TempDir dir;
    WriteText(dir.File("PreviewStabilizer.ini"), "[PreviewStabilizer]\r\nEna=1\r\n");
    ProgramDriver vireska;
    ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
    const HWND hwnd = vireska.WaitForWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(WaitForPicture(hwnd)) << "no picture in the window";
    EXPECT_EQ(vireska.WaitForMessageBox(1500), nullptr) << "a message stopped the program";
    const Screenshot shot = ShotOfColourBars(hwnd, {0, 0, 640, 480}, 480, 640);
    shot.Save("no-decompressor-program");
    ExpectColourBars(shot, {0, 0, 640, 480}, 480, 640);
    EXPECT_EQ(CountMentions(DebugOutput().Lines(vireska.Pid()), MissingDecompressor), 1);
    EXPECT_EQ(vireska.Close(), 0);
}
