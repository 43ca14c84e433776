// What a person sees of the live preview: screenshots of the real program's
// window under the rig's display, with the stand-in board's picture.
#include <gtest/gtest.h>
#include "TestPattern.h"
#include "app/settings/CMenu.h"
#include "support/ProgramDriver.h"
#include "support/Screenshot.h"
#include "support/TestFiles.h"
#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

using namespace testsupport;

namespace {

// The board's tag strip read from the screen, with the screenshot sampled back
// to the frame's own size (the renderer stretches the frame to the window).
bool ReadTag(const Screenshot& s, picture::PatternTag* tag, int frameW = 640, int frameH = 480)
{
    const int w = frameW & ~1, h = frameH;
    std::vector<uint8_t> uyvy(static_cast<size_t>(w) * 2 * h, 128);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            uyvy[(static_cast<size_t>(y) * w + x) * 2 + 1] = static_cast<uint8_t>(
                s.Luma((2 * x + 1) * s.Width() / (2 * w), (2 * y + 1) * s.Height() / (2 * h)));
    return picture::ReadPatternTag(uyvy.data(), w * 2, w, h, tag);
}

// Screenshots until the tag strip reads back and satisfies want, or the time is
// up: a rebuilt graph needs a moment before new frames are on screen. The last
// screenshot and tag are kept for the checks and the record.
bool PollTag(HWND hwnd, int frameW, int frameH, const std::function<bool(const picture::PatternTag&)>& want,
             picture::PatternTag* tag, Screenshot* shot, DWORD timeoutMs = Ceiling)
{
    const DWORD start = GetTickCount();
    for (;;) {
        *shot = Screenshot::OfClient(hwnd);
        const bool read = ReadTag(*shot, tag, frameW, frameH);
        if (read && want(*tag)) return true;
        if (GetTickCount() - start > timeoutMs) return read;
        Sleep(100);
    }
}

// Screenshots until the predicate holds on one, or the time is up.
Screenshot PollScreen(HWND hwnd, const std::function<bool(const Screenshot&)>& want,
                      DWORD timeoutMs = Ceiling)
{
    const DWORD start = GetTickCount();
    for (;;) {
        Screenshot s = Screenshot::OfClient(hwnd);
        if (want(s) || GetTickCount() - start > timeoutMs) return s;
        Sleep(100);
    }
}

SIZE ClientSize(HWND hwnd)
{
    RECT rc;
    GetClientRect(hwnd, &rc);
    return {rc.right, rc.bottom};
}

class ScreenTest : public testing::Test {
protected:
    HWND Launch(const std::string& setting = "")
    {
        if (!setting.empty()) WriteText(dir_.File("Setting.ini"), setting);
        EXPECT_TRUE(vireska_.Start(BinPath("Vireska.exe"), dir_.Path()));
        HWND hwnd = vireska_.WaitForWindow();
        EXPECT_NE(hwnd, nullptr);
        if (hwnd) EXPECT_TRUE(WaitForPicture(hwnd)) << "no picture in the window";
        return hwnd;
    }
    void Command(int id) { SendMessageA(vireska_.Window(), WM_COMMAND, id, 0); }
    void TearDown() override { EXPECT_EQ(vireska_.Close(), 0); }

    TempDir dir_;
    ProgramDriver vireska_;
};

}  // namespace

TEST_F(ScreenTest, FirstStartShowsTheMovingPictureIn853x480)
{
    HWND hwnd = Launch();
    ASSERT_NE(hwnd, nullptr);
    SIZE c = ClientSize(hwnd);
    EXPECT_EQ(c.cx, 853);
    EXPECT_EQ(c.cy, 480);
    Screenshot a = Screenshot::OfClient(hwnd);
    a.Save("preview-480i");
    picture::PatternTag ta, tb;
    ASSERT_TRUE(ReadTag(a, &ta));
    Screenshot b;
    ASSERT_TRUE(PollTag(
        hwnd, 640, 480, [&](const picture::PatternTag& t) { return t.frame > ta.frame; }, &tb, &b));
    EXPECT_EQ(ta.width, 640);
    EXPECT_EQ(ta.height, 480);
    EXPECT_EQ(ta.inputCode, 1) << "the tuner is the default input";
    EXPECT_GT(tb.frame, ta.frame) << "the picture does not move";
}

TEST_F(ScreenTest, Choosing720pGivesA1280x720PictureOfThatSize)
{
    HWND hwnd = Launch();
    ASSERT_NE(hwnd, nullptr);
    Command(Cmd::Res720p);
    SIZE c = ClientSize(hwnd);
    EXPECT_EQ(c.cx, 1280);
    EXPECT_EQ(c.cy, 720);
    Screenshot s;
    picture::PatternTag tag;
    ASSERT_TRUE(PollTag(
        hwnd, 1280, 720, [](const picture::PatternTag& t) { return t.width == 1280; }, &tag, &s));
    s.Save("preview-720p");
    EXPECT_EQ(tag.width, 1280);
    EXPECT_EQ(tag.height, 720);
}

// Known fault of Wine 8's windowless VMR-7 (measured): of the source rectangle
// it draws only the part inside (0, 0, client width, client height), taken in
// frame pixels, mapped to the destination at the right scale. Whenever the
// source is larger than the client (every size below x1 of the frame) the rest
// of the window stays black: at x0.5 only the top-left quarter shows. No
// rectangle form, call order or repaint changes it. This test expects the fault
// so the suite stays green, and fails once the renderer draws the whole picture.
TEST_F(ScreenTest, KnownFaultHalfSizeShowsOnlyTheTopLeftQuarter)
{
    HWND hwnd = Launch("[Menu]\r\nResolution=4002\r\nSize=8004\r\n");
    ASSERT_NE(hwnd, nullptr);
    SIZE c = ClientSize(hwnd);
    ASSERT_EQ(c.cx, 640);
    ASSERT_EQ(c.cy, 360);
    Screenshot s = Screenshot::OfClient(hwnd);
    s.Save("half-size-720p");
    // The frame's colour bars fill its rows 0 to 323, all seven across, so at
    // x0.5 the top 160 rows of the window are bars from edge to edge.
    ASSERT_GT(s.MeanLuma(10, 10, 310, 150), 100) << "no picture in the top-left quarter";
    picture::PatternTag tag;
    const bool whole = ReadTag(s, &tag, 1280, 720) && tag.width == 1280;
    const double right = s.MeanLuma(330, 10, 630, 150);
    if (whole || right > 8)
        FAIL() << "the x0.5 picture now fills the window (right half of the bars: mean luma " << right
               << "): the renderer's clipping fault is gone; replace this test by one that reads "
                  "the tag over the whole client";
    EXPECT_LT(right, 1.0);
    EXPECT_LT(s.MeanLuma(0, 190, 640, 360), 1.0) << "the bottom half should be black while the fault lasts";
}

TEST_F(ScreenTest, FullScreenFourThreeHasBlackBarsOf240)
{
    HWND hwnd = Launch("[Menu]\r\nAspectRatio=7001\r\n");
    ASSERT_NE(hwnd, nullptr);
    Command(Cmd::SizeFull);
    SIZE c = ClientSize(hwnd);
    ASSERT_EQ(c.cx, 1920);
    ASSERT_EQ(c.cy, 1080);
    // Until the picture is in its place and the bars outside what may hold a
    // stale picture (below) are black.
    Screenshot s = PollScreen(hwnd, [](const Screenshot& x) {
        return x.MeanLuma(240, 0, 250, 400) > 100 && x.MeanLuma(1670, 0, 1680, 400) > 5 &&
               x.MeanLuma(0, 480, 240, 1080) < 1.0 && x.MeanLuma(1680, 0, 1920, 1080) < 1.0;
    });
    s.Save("fullscreen-4x3");
    // Wine's renderer presents its whole back buffer, so at times the top-left
    // corner of the left bar still holds the 640 x 480 picture of the window
    // before (see FourThreeChosenInFullScreenKeepsStaleBars). The rest of the
    // bars was never covered by a picture and must be black.
    EXPECT_LT(s.MeanLuma(0, 480, 240, 1080), 1.0);
    EXPECT_LT(s.MeanLuma(1680, 0, 1920, 1080), 1.0);
    // The picture's own edges: its colour bars start at 240 and end at 1679.
    EXPECT_GT(s.MeanLuma(240, 0, 250, 400), 100);
    EXPECT_GT(s.MeanLuma(1670, 0, 1680, 400), 5);
}

// Known Wine difference. Choosing 4:3 while in full screen shrinks the picture
// to 1440 wide in the middle; the window paints its client black after every
// position change (WM_PAINT, after InvalidateRect), which on Windows is what
// shows in the bars, as the windowless renderer draws only into its
// destination rectangle. Wine 8's VMR-7 presents its whole back buffer over the
// window at every frame, and the parts outside the new destination keep the
// last 16:9 frame. Setting a border colour or the clipping window again does
// not clear them there. When this fails, the bars have become black: replace
// the expectations below by the black-bar checks.
TEST_F(ScreenTest, FourThreeChosenInFullScreenKeepsStaleBars)
{
    HWND hwnd = Launch("[Menu]\r\nSize=8000\r\nClip=0\r\n");
    ASSERT_NE(hwnd, nullptr);
    PollScreen(hwnd, [](const Screenshot& x) { return x.MeanLuma(0, 0, 240, 400) > 100; });
    Command(Cmd::Aspect43);
    Screenshot s = PollScreen(
        hwnd,
        [](const Screenshot& x) {
            return x.MeanLuma(240, 0, 250, 400) > 100 && x.MeanLuma(0, 0, 240, 1080) < 1.0;
        },
        3000);
    s.Save("fullscreen-169-to-43");
    EXPECT_GT(s.MeanLuma(240, 0, 250, 400), 100) << "the picture starts at 240";
    const double left = s.MeanLuma(0, 0, 240, 1080), right = s.MeanLuma(1680, 0, 1920, 1080);
    if (left < 1.0 && right < 1.0)
        FAIL() << "the bars are black now: Wine's renderer fault is gone; check for black bars instead";
    EXPECT_GT(left, 1.0);
}

TEST_F(ScreenTest, YcExpansionStretchesTheLevelStrip)
{
    HWND hwnd = Launch("[Menu]\r\nResolution=4002\r\nSize=8002\r\n");
    ASSERT_NE(hwnd, nullptr);
    // The level strip of a 1280 x 720 frame: rows 324 to 395, black third,
    // ramp, white third.
    auto strip = [&](int x0, int x1) { return Screenshot::OfClient(hwnd).MeanLuma(x0, 340, x1, 380); };
    const double darkBefore = strip(480, 520), brightBefore = strip(760, 800);
    Screenshot::OfClient(hwnd).Save("ycex-off");
    Command(Cmd::YCEx);
    // The rebuilt graph shows black for a moment before its first frame.
    PollScreen(hwnd, [&](const Screenshot& x) {
        return x.MeanLuma(480, 340, 520, 380) < darkBefore - 4 &&
               x.MeanLuma(760, 340, 800, 380) > brightBefore + 4;
    });
    const double darkAfter = strip(480, 520), brightAfter = strip(760, 800);
    Screenshot::OfClient(hwnd).Save("ycex-on");
    EXPECT_LT(darkAfter, darkBefore - 4) << darkBefore << " -> " << darkAfter;
    EXPECT_GT(brightAfter, brightBefore + 4) << brightBefore << " -> " << brightAfter;
}

TEST_F(ScreenTest, ChangingTheInputShowsTheNewInput)
{
    HWND hwnd = Launch();
    ASSERT_NE(hwnd, nullptr);
    picture::PatternTag before, after;
    ASSERT_TRUE(ReadTag(Screenshot::OfClient(hwnd), &before));
    EXPECT_EQ(before.inputCode, 1);
    Command(Cmd::InputSVideo);  // SVideo
    Screenshot s;
    ASSERT_TRUE(PollTag(
        hwnd, 640, 480, [](const picture::PatternTag& t) { return t.inputCode == 3; }, &after, &s));
    s.Save("input-svideo");
    EXPECT_EQ(after.inputCode, 3);
}

namespace {

// Vertical high-frequency energy of a band, in its worst column: interlace
// combing (rows of the two fields disagreeing at a moving edge) makes it large;
// a deinterlaced picture keeps it small.
double Combing(const Screenshot& s, int y0, int y1)
{
    double worst = 0;
    for (int x = 0; x < s.Width(); ++x) {
        double sum = 0;
        for (int y = y0 + 1; y < y1 - 1; ++y) {
            int d = 2 * s.Luma(x, y) - s.Luma(x, y - 1) - s.Luma(x, y + 1);
            sum += d < 0 ? -d : d;
        }
        worst = std::max(worst, sum / (y1 - y0 - 2));
    }
    return worst;
}

// Whether any pixel of rows y0 to y1 differs between two screenshots.
bool BandDiffers(const Screenshot& a, const Screenshot& b, int y0, int y1)
{
    if (a.Width() != b.Width() || a.Height() < y1 || b.Height() < y1) return true;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.Luma(x, y) != b.Luma(x, y)) return true;
    return false;
}

}  // namespace

TEST(DeinterlaceScreen, EveryModeShowsTheMovingBoxWithoutCombing)
{
    // 480i at x1: one screen row per frame row. The motion band of a 480-line
    // frame is rows 408 to 467.
    struct Row {
        const char* name;
        int deint;
    };
    const Row rows[] = {{"none", Cmd::DeintNone},
                        {"linear", Cmd::DeintLinear},
                        {"crt", Cmd::DeintCrt},
                        {"telecine", Cmd::DeintTelecine},
                        {"hw", Cmd::DeintHw}};
    double none = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        WriteText(dir.File("Setting.ini"), "[Menu]\r\nDeint=" + std::to_string(r.deint) + "\r\n");
        WriteText(dir.File("HWDeint.ini"), "[HWDeint]\r\nEna=1\r\n");
        ProgramDriver vireska;
        ASSERT_TRUE(vireska.Start(BinPath("Vireska.exe"), dir.Path()));
        HWND hwnd = vireska.WaitForWindow();
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(WaitForPicture(hwnd));
        // Two moves of the box on: the deinterlacer has the fields before.
        Screenshot s = Screenshot::OfClient(hwnd);
        for (int move = 0; move < 2; ++move) {
            const Screenshot before = s;
            s = PollScreen(hwnd, [&](const Screenshot& x) { return BandDiffers(before, x, 408, 468); });
            ASSERT_TRUE(BandDiffers(before, s, 408, 468)) << "the box does not move";
        }
        s.Save(std::string("deint-live-") + r.name);
        EXPECT_EQ(s.Height(), 480);
        const double comb = Combing(s, 410, 466);
        if (r.deint == Cmd::DeintNone) {
            none = comb;
            EXPECT_GT(comb, 60.0) << "the board's interlaced motion should comb without deinterlacing";
        } else if (r.deint == Cmd::DeintCrt) {
            // The tube look: scan lines over flat areas (the grey of the motion band).
            EXPECT_GT(std::abs(s.Luma(100, 420) - s.Luma(100, 421)), 8);
        } else {
            EXPECT_LT(comb, none / 3)
                << "combing " << comb << " against " << none << " without deinterlacing";
        }
        EXPECT_EQ(vireska.Close(), 0);
    }
}
