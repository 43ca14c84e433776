// The smoothing kernel against a plain loop of its formula, what it must do to a
// picture (flat areas and strong edges unchanged, noise reduced), and the region
// each control flag gives.
#include "Smooth.h"
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace picture;
using namespace picturetest;

namespace {

Buffer Reference(const Buffer& src, const SmoothRegion& r)
{
    Buffer out = src;
    const FrameGeometry g = src.g;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const bool luma = x & 1;
            const int step = luma ? 2 : 4, t2 = luma ? 20 : 16;
            const int c = src.At(x, y);
            int s = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -step; dx <= step; dx += step) {
                    if (!dx && !dy) continue;
                    // Past the edge the edge sample stands in (coordinates clamped).
                    const int yy = std::clamp(y + dy, 0, r.readRows - 1);
                    const int xx = x + dx < 0 || x + dx >= g.rowBytes ? x : x + dx;
                    const int d = src.At(xx, yy) - c;
                    const int a = std::abs(d);
                    const int f = std::max(0, std::min(a, t2 - a));
                    s += d < 0 ? -f : f;
                }
            const int q = static_cast<int>(std::floor(s * 8 * 7282 / 65536.0));
            out.At(x, y) = static_cast<uint8_t>(c + ((q + 4) >> 3));
        }
    return out;
}

Buffer Noisy(FrameGeometry g, int pad, uint32_t seed, double sigma, int base = 100)
{
    Buffer b(g, pad);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.rowBytes; ++x) {
            const int level = (x & 1) ? base : 128;
            b.At(x, y) =
                static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(level + noise(rng))), 0, 255));
        }
    return b;
}

void ExpectSame(const Buffer& a, const Buffer& b, const char* what)
{
    for (int y = 0; y < a.g.rows; ++y)
        for (int x = 0; x < a.g.rowBytes; ++x)
            ASSERT_EQ(a.At(x, y), b.At(x, y)) << what << " at byte " << x << " row " << y;
}

double LumaSpread(const Buffer& b, int base)
{
    double sum = 0;
    int n = 0;
    for (int y = 0; y < b.g.rows; ++y)
        for (int x = 1; x < b.g.rowBytes; x += 2, ++n) sum += (b.At(x, y) - base) * (b.At(x, y) - base);
    return std::sqrt(sum / n);
}

}  // namespace

TEST(Smooth, MatchesThePlainLoopForEveryRegionShape)
{
    const FrameGeometry shapes[] = {{4, 1}, {8, 3}, {40, 5}, {1444, 9}};
    for (FrameGeometry g : shapes)
        for (int flags = 0; flags < 4; ++flags) {
            SCOPED_TRACE(testing::Message() << g.rowBytes << " x " << g.rows << " flags " << flags);
            Buffer src(g, 6);
            std::mt19937 rng(g.rowBytes + flags);
            // Mix of tiny and large steps so every branch of the pull is taken.
            for (auto& v : src.bytes) v = static_cast<uint8_t>(rng() % 3 ? 120 + rng() % 24 : rng());
            const SmoothRegion r = SmoothRegionFor(flags, g);
            Buffer out(g, 6, 0xEE);
            SmoothFrame(src.In(), out.Out(), g, r);
            ExpectSame(out, Reference(src, r), "SmoothFrame");
        }
    // A region that is not the whole frame, with a read limit inside it.
    const FrameGeometry g{1440, 480};
    Buffer src = Noisy(g, 0, 7, 30.0);
    SmoothRegion r = SmoothRegionFor(3, g);
    Buffer out(g, 0);
    SmoothFrame(src.In(), out.Out(), g, r);
    ExpectSame(out, Reference(src, r), "PSP window");
}

TEST(Smooth, KeepsFlatAreasAndStrongEdgesAndReducesNoise)
{
    const FrameGeometry g{320 * 2, 48};
    // Flat halves with a hard edge between them (a vertical and a horizontal one).
    Buffer edges(g, 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.rowBytes; ++x)
            edges.At(x, y) = (x & 1) ? (x / 2 < 150 || y < 20 ? 40 : 200) : (x / 2 < 150 ? 90 : 180);
    Buffer out(g, 0);
    SmoothFrame(edges.In(), out.Out(), g, SmoothRegionFor(0, g));
    ExpectSame(out, edges, "flat areas with strong edges");

    // Noise of 3 levels on a flat grey: the spread must fall by more than half.
    const Buffer noisy = Noisy(g, 0, 3, 3.0);
    Buffer smooth(g, 0);
    SmoothFrame(noisy.In(), smooth.Out(), g, SmoothRegionFor(0, g));
    const double before = LumaSpread(noisy, 100), after = LumaSpread(smooth, 100);
    RecordProperty("noise_before", std::to_string(before));
    RecordProperty("noise_after", std::to_string(after));
    std::printf("luma noise %.2f -> %.2f\n", before, after);
    EXPECT_LT(after, before * 0.5);
}

TEST(Smooth, FlagsChooseTheRegion)
{
    struct Case {
        int flags;
        FrameGeometry g;
        SmoothRegion expected;
        const char* label;
    };
    const Case cases[] = {
        {0, {3840, 1080}, {0, 3840, 0, 1080, 1080}, "whole frame"},
        {1, {3840, 1080}, {0, 3840, 0, 540, 540}, "upper half only, black half never read"},
        {2, {1440, 480}, {240, 1200, 105, 375, 480}, "PSP window"},
        {3, {1440, 480}, {240, 1200, 52, 187, 240}, "PSP window of the upper half"},
        {2, {1440, 486}, {240, 1200, 105, 375, 486}, "PSP window of a 486-line frame"},
        {2, {200, 100}, {200, 200, 100, 100, 100}, "PSP window outside a tiny frame: nothing"},
    };
    for (const Case& c : cases) {
        const SmoothRegion r = SmoothRegionFor(c.flags, c.g);
        EXPECT_EQ(r.left, c.expected.left) << c.label;
        EXPECT_EQ(r.right, c.expected.right) << c.label;
        EXPECT_EQ(r.top, c.expected.top) << c.label;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.label;
        EXPECT_EQ(r.readRows, c.expected.readRows) << c.label;
    }

    // With bit 0 the last field line is smoothed without the black row below it.
    const FrameGeometry g{64, 8};
    Buffer src(g, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < g.rowBytes; ++x)
            src.At(x, y) = y < 4 ? ((x & 1) ? 100 + (y + x) % 3 : 128) : ((x & 1) ? 16 : 128);
    Buffer out(g, 0);
    SmoothFrame(src.In(), out.Out(), g, SmoothRegionFor(1, g));
    for (int x = 1; x < g.rowBytes; x += 2)
        EXPECT_GE(out.At(x, 3), 99) << "black mixed into the last field line";
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < g.rowBytes; ++x) EXPECT_EQ(out.At(x, y), src.At(x, y));
}
