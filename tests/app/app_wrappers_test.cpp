// What the program's processing wrappers tell the filters of its own graph: the
// deinterlace method and the smoothing flags for each deinterlace, smoothing and
// resolution setting, read back from the filters; and what the deinterlacer then
// makes of the board's frames.
#include <gtest/gtest.h>
#include "graph/CFilterGraph.h"
#include "graph/CVMR.h"
#include "settings/CMenu.h"
#include "common/HResult.h"
#include "support/ProgramDriver.h"
#include "StillFiles.h"
#include "processing/CDeint.h"
#include "processing/CHWDeint.h"
#include "processing/CSmooth.h"
#include "procfilters/ProcessingControls.h"
#include "still/CPic.h"
#include "support/GraphReadback.h"
#include <algorithm>

using namespace testsupport;

namespace {

// A filter the wrapper must leave as it was (its stage is not in the chain).
constexpr int NotAsked = -1;
// What GetMode gave when it could not be asked.
constexpr int Unreadable = -2;
constexpr int BothFlags = SmoothFlag_FieldsInUpperHalf | SmoothFlag_PspWindow;

template <class Ctrl>
ComPtr<Ctrl> ControlOf(const ComPtr<IBaseFilter>& filter)
{
    ComPtr<Ctrl> ctrl;
    if (filter) Ignore(filter.QueryTo(ctrl));
    return ctrl;
}

template <class Ctrl>
int ModeOf(const ComPtr<IBaseFilter>& filter)
{
    ComPtr<Ctrl> ctrl = ControlOf<Ctrl>(filter);
    int value = Unreadable;
    if (!ctrl || FAILED(ctrl->GetMode(&value))) return Unreadable;
    return value;
}

template <class Ctrl>
void Preset(const ComPtr<IBaseFilter>& filter, int value)
{
    ComPtr<Ctrl> ctrl = ControlOf<Ctrl>(filter);
    ASSERT_TRUE(ctrl);
    ASSERT_EQ(ctrl->SetMode(value), S_OK);
    ASSERT_EQ(ModeOf<Ctrl>(filter), value);
}

std::string MenuIni(const std::string& lines)
{
    return "[Menu]\r\n" + lines;
}

}  // namespace

// Each row is one program run: the settings come from Setting.ini, the filters
// are then set to a state that differs from what the row expects (and, for a
// filter that must not be asked, from what asking would set), and the program
// rebuilds its graph.
TEST(Wrappers, EveryDeinterlaceAndSmoothingSettingReachesTheFilters)
{
    struct Row {
        const char* label;
        const char* settings;
        bool hwdeint;     // HWDeint.ini switches the hardware filter on
        int mode, flags;  // told to the deinterlacer and the smoother, or NotAsked
        int presetMode, presetFlags;
    };
    const Row rows[] = {
        {"linear, smoothing, PSP", "Deint=11000\r\nSmooth=8\r\nResolution=4005\r\n", false, DeintMode_Fields,
         BothFlags, DeintMode_CrtLook, 0},
        {"linear, smoothing, 1080i", "Deint=11000\r\nSmooth=8\r\nResolution=4001\r\n", false,
         DeintMode_Fields, SmoothFlag_FieldsInUpperHalf, DeintMode_InverseTelecine, SmoothFlag_PspWindow},
        {"CRT look, smoothing, PSP", "Deint=11001\r\nSmooth=8\r\nResolution=4005\r\n", false,
         DeintMode_CrtLook, SmoothFlag_PspWindow, DeintMode_Fields, SmoothFlag_FieldsInUpperHalf},
        {"CRT look, no smoothing, 720p", "Deint=11001\r\nSmooth=0\r\nResolution=4002\r\n", false,
         DeintMode_CrtLook, NotAsked, DeintMode_InverseTelecine, BothFlags},
        {"inverse telecine, smoothing, 1080i", "Deint=11002\r\nSmooth=8\r\nResolution=4001\r\n", false,
         DeintMode_InverseTelecine, 0, DeintMode_Fields, BothFlags},
        {"inverse telecine, smoothing, PSP", "Deint=11002\r\nSmooth=8\r\nResolution=4005\r\n", false,
         DeintMode_InverseTelecine, SmoothFlag_PspWindow, DeintMode_CrtLook, SmoothFlag_FieldsInUpperHalf},
        {"hardware, smoothing, PSP", "Deint=11003\r\nSmooth=8\r\nResolution=4005\r\n", true, NotAsked,
         SmoothFlag_PspWindow, DeintMode_CrtLook, SmoothFlag_FieldsInUpperHalf},
        {"hardware chosen but not there, smoothing, 720p", "Deint=11003\r\nSmooth=8\r\nResolution=4002\r\n",
         false, NotAsked, 0, DeintMode_CrtLook, BothFlags},
        {"none, smoothing, PSP", "Deint=11004\r\nSmooth=8\r\nResolution=4005\r\n", false, NotAsked,
         SmoothFlag_PspWindow, DeintMode_InverseTelecine, SmoothFlag_FieldsInUpperHalf},
        {"none, no smoothing", "Deint=11004\r\nSmooth=0\r\nResolution=4002\r\n", false, NotAsked, NotAsked,
         DeintMode_CrtLook, BothFlags},
        // Values only a hand-edited file holds: a deinterlace item that does not
        // exist is no deinterlacing, a smoothing toggle other than 8 is off, and
        // a resolution that names no item is not the PSP window.
        {"deinterlace naming no item", "Deint=12345\r\nSmooth=8\r\nResolution=4005\r\n", false, NotAsked,
         SmoothFlag_PspWindow, DeintMode_CrtLook, SmoothFlag_FieldsInUpperHalf},
        {"smoothing neither on nor off", "Deint=11000\r\nSmooth=5\r\nResolution=4005\r\n", false,
         DeintMode_Fields, NotAsked, DeintMode_CrtLook, 0},
        {"resolution naming no item", "Deint=11000\r\nSmooth=8\r\nResolution=4999\r\n", false,
         DeintMode_Fields, SmoothFlag_FieldsInUpperHalf, DeintMode_InverseTelecine, SmoothFlag_PspWindow},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        ProgramDriver run;
        run.Ini("Setting.ini", MenuIni(r.settings));
        if (r.hwdeint) run.Ini("HWDeint.ini", "[HWDeint]\r\nEna=1\r\n");
        run.StartGraph();
        CFilterGraph& g = run.G();
        ASSERT_TRUE(g.pDeint->pFilter);
        ASSERT_TRUE(g.pSmooth->pFilter);
        ASSERT_EQ(g.pHWDeint->pFilter.Get() != nullptr, r.hwdeint);
        Preset<IDeintCtrl>(g.pDeint->pFilter, r.presetMode);
        Preset<ISmoothCtrl>(g.pSmooth->pFilter, r.presetFlags);

        g.RebuildGraph();

        const int mode = ModeOf<IDeintCtrl>(g.pDeint->pFilter);
        const int flags = ModeOf<ISmoothCtrl>(g.pSmooth->pFilter);
        EXPECT_EQ(mode, r.mode == NotAsked ? r.presetMode : r.mode) << "the deinterlacer's method";
        EXPECT_EQ(flags, r.flags == NotAsked ? r.presetFlags : r.flags) << "the smoother's flags";
        // A filter that was asked is in the chain, one that was not is not.
        const std::vector<std::string> chain = ChainFrom(run.Graph(), "Tamsel Lumaro");
        auto inChain = [&](const char* name) {
            return std::find(chain.begin(), chain.end(), name) != chain.end();
        };
        EXPECT_EQ(inChain("Tamsel Deint"), r.mode != NotAsked);
        EXPECT_EQ(inChain("Tamsel Smooth"), r.flags != NotAsked);
    }
}

namespace {

// The shape of one grabbed 4:2:2 frame: how dark the lower half is, and how
// the odd rows compare with the even ones (luma above black, as a ratio).
struct FrameShape {
    bool lowerHalfBlack = false;
    double lowerHalfLuma = 0;
    double oddToEven = 0;
};

FrameShape ShapeOf(const std::vector<uint8_t>& frame, int width, int height)
{
    FrameShape s;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    double sum[2] = {0, 0};
    long black = 0, lower = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = &frame[y * rowBytes];
        for (size_t x = 0; x < rowBytes; x += 2) {
            const int chroma = row[x], luma = row[x + 1];
            sum[y & 1] += luma - 16;
            if (y >= height / 2) {
                ++lower;
                black += chroma == 128 && luma == 16;
                s.lowerHalfLuma += luma;
            }
        }
    }
    s.lowerHalfBlack = black == lower;
    s.lowerHalfLuma /= static_cast<double>(lower);
    s.oddToEven = sum[0] > 0 ? sum[1] / sum[0] : 0;
    return s;
}

}  // namespace

// The frame the deinterlacer delivers, caught as the program takes a still of
// the 480i preview: linear interpolation puts a field in the upper half over a
// black lower half (the renderer shows only that half), the picture-tube look
// dims every odd row by a quarter, inverse telecine and no deinterlacing give
// full frames of even rows and odd rows alike. The deinterlacer starts each row
// in another method than the one its row expects.
TEST(Wrappers, TheDeinterlacerShapesTheFrameAsItsMethodSays)
{
    enum Shape { FieldInUpperHalf, DimmedOddRows, FullFrame };
    struct Row {
        const char* label;
        int deint;
        int preset;
        Shape shape;
    };
    const Row rows[] = {
        {"linear interpolation", Cmd::DeintLinear, DeintMode_CrtLook, FieldInUpperHalf},
        {"picture-tube look", Cmd::DeintCrt, DeintMode_Fields, DimmedOddRows},
        {"inverse telecine", Cmd::DeintTelecine, DeintMode_Fields, FullFrame},
        {"none", Cmd::DeintNone, DeintMode_Fields, FullFrame},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        ProgramDriver run;
        TempDir pics;
        run.Ini("Setting.ini", MenuIni("Resolution=4004\r\nSmooth=0\r\nYCEx=0\r\nPicFmt=23000\r\nDeint=" +
                                       std::to_string(r.deint) + "\r\nPicPath=" + pics.Path() + "\r\n"));
        run.StartGraph();
        CFilterGraph& g = run.G();
        Preset<IDeintCtrl>(g.pDeint->pFilter, r.preset);
        g.RebuildGraph();

        stilltest::FrameCatcher grabbed(g.pPic->pGrabber.Get(), g.pPic->StillCallback());
        g.TakeStill();
        ASSERT_EQ(grabbed.frame.size(), size_t(640) * 2 * 480) << "no frame was grabbed";
        const FrameShape s = ShapeOf(grabbed.frame, 640, 480);
        switch (r.shape) {
        case FieldInUpperHalf:
            EXPECT_TRUE(s.lowerHalfBlack);
            EXPECT_GT(s.oddToEven, 0.95);
            break;
        case DimmedOddRows:
            EXPECT_FALSE(s.lowerHalfBlack);
            EXPECT_NEAR(s.oddToEven, 0.75, 0.03);
            break;
        case FullFrame:
            EXPECT_GT(s.lowerHalfLuma, 40.0);
            EXPECT_GT(s.oddToEven, 0.95);
            break;
        }
        EXPECT_EQ(stilltest::PicFiles(pics.Path()).size(), 1u) << "the still itself";
    }
}
