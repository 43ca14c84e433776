// "Tamsel Smooth" in a real graph: flat areas and strong edges unchanged, noise
// reduced by a measured amount, and the flags choosing the region smoothed.
#include "FilterRun.h"
#include "procfilters/ProcessingControls.h"

#include "common/ComPtr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

std::function<void(IBaseFilter*)> Flags(int flags)
{
    return [flags](IBaseFilter* f) {
        ComPtr<ISmoothCtrl> ctrl;
        ASSERT_EQ(ComPtr<IBaseFilter>(f).QueryTo(ctrl), S_OK);
        ASSERT_EQ(ctrl->SetMode(flags), S_OK);
    };
}

// Flat grey with noise of sigma levels in luma, a hard-edged bright square, and
// (optionally) a black lower half.
Frame Picture(int w, int h, double sigma, bool blackLowerHalf, uint32_t seed)
{
    Frame f(static_cast<size_t>(w) * 2 * h);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &f[(static_cast<size_t>(y) * w + x) * 2];
            if (blackLowerHalf && y >= h / 2) {
                p[0] = 0x80;
                p[1] = 0x10;
                continue;
            }
            const bool square = x >= w / 4 && x < w / 2 && y >= h / 8 && y < h / 3;
            const double base = square ? 210 : 90;
            p[0] = 128;
            p[1] = static_cast<uint8_t>(
                std::lround(std::clamp(base + (sigma > 0 ? noise(rng) : 0.0), 0.0, 255.0)));
        }
    return f;
}

double Spread(const Frame& f, const Frame& clean, int w, int y0, int y1, int x0, int x1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            const int i = (y * w + x) * 2 + 1;
            sum += (f[i] - clean[i]) * (f[i] - clean[i]);
        }
    return std::sqrt(sum / n);
}

}  // namespace

TEST(CSmoothFilter, KeepsFlatAreasAndEdgesAndHalvesTheNoise)
{
    const int w = 320, h = 240;
    const Frame clean = Picture(w, h, 0, false, 1);
    const Frame noisy = Picture(w, h, 3.0, false, 2);
    const RunResult r = RunFilter({CLSID_Smooth, Flags(0), VideoType(w, h), Timed({clean, noisy})});
    ASSERT_EQ(r.downstream, S_OK);
    EXPECT_EQ(r.lastRelease, 0u);
    ASSERT_EQ(r.samples.size(), 2u);
    EXPECT_TRUE(r.samples[0].bytes == clean) << "flat areas or the square's edges changed";
    // Away from the square's edges, where the noise sits on flat grey.
    const double before = Spread(noisy, clean, w, 100, 230, 10, 310);
    const double after = Spread(r.samples[1].bytes, clean, w, 100, 230, 10, 310);
    std::printf("luma noise %.2f -> %.2f levels\n", before, after);
    EXPECT_LT(after, before * 0.5);
}

TEST(CSmoothFilter, FlagsChooseTheRegionSmoothed)
{
    struct Case {
        int flags;
        int w, h;
        bool blackHalf;
        int y0, y1, x0, x1;
        const char* label;
    };
    const Case cases[] = {
        {1, 320, 240, true, 0, 120, 0, 320, "upper half of mode-0 fields"},
        {2, 720, 480, false, 105, 375, 120, 600, "PSP window"},
        {3, 720, 480, true, 52, 187, 120, 600, "PSP window of the upper half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Frame noisy = Picture(c.w, c.h, 3.0, c.blackHalf, 5);
        const RunResult r = RunFilter({CLSID_Smooth, Flags(c.flags), VideoType(c.w, c.h), Timed({noisy})});
        ASSERT_EQ(r.samples.size(), 1u);
        const Frame& out = r.samples[0].bytes;
        ASSERT_EQ(out.size(), noisy.size());
        long changedInside = 0, changedOutside = 0, inside = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w * 2; ++x) {
                const size_t i = static_cast<size_t>(y) * c.w * 2 + x;
                const bool in = y >= c.y0 && y < c.y1 && x >= c.x0 * 2 && x < c.x1 * 2;
                inside += in;
                (in ? changedInside : changedOutside) += out[i] != noisy[i];
            }
        EXPECT_EQ(changedOutside, 0) << "bytes outside the region changed";
        EXPECT_GT(changedInside, inside / 4) << "the region was not smoothed";
        if (c.blackHalf) {
            // The last field line is smoothed from field lines only: no black pulled in.
            double mean = 0;
            for (int x = 0; x < c.w; ++x) mean += out[(static_cast<size_t>(c.h / 2 - 1) * c.w + x) * 2 + 1];
            EXPECT_GT(mean / c.w, 85.0);
        }
    }
}

TEST(CSmoothFilter, ControlInterfaceReportsTheKnownFlagsInForce)
{
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(
        CoCreateInstance(CLSID_Smooth, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()),
        S_OK);
    ComPtr<ISmoothCtrl> ctrl;
    ASSERT_EQ(filter.QueryTo(ctrl), S_OK);
    int flags = -1;
    EXPECT_EQ(ctrl->GetMode(&flags), S_OK);
    EXPECT_EQ(flags, 0) << "at creation";
    EXPECT_EQ(ctrl->SetMode(SmoothFlag_PspWindow | 4 | 0x100), S_OK);
    EXPECT_EQ(ctrl->GetMode(&flags), S_OK);
    EXPECT_EQ(flags, SmoothFlag_PspWindow) << "unknown bits are dropped";
    EXPECT_EQ(ctrl->GetMode(nullptr), E_POINTER);
}
