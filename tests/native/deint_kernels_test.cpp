// The deinterlacing kernels against plain per-byte loops of their formulas, on
// random pictures with odd sizes and padded strides, plus what each method must
// do to a picture: field order, black half, motion handling, combing score.
#include "Deint.h"
#include "PictureFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace picture;
using namespace picturetest;

namespace {

Buffer Random(FrameGeometry g, int pad, uint32_t seed)
{
    Buffer b(g, pad);
    std::mt19937 rng(seed);
    for (auto& v : b.bytes) v = static_cast<uint8_t>(rng());
    return b;
}

// Random picture with a change against base in a few blocks only, so that both
// the still and the moving paths of the motion-adaptive kernel are exercised.
Buffer Changed(const Buffer& base, uint32_t seed)
{
    Buffer b = base;
    std::mt19937 rng(seed);
    for (int y = 0; y < b.g.rows; ++y)
        for (int x = 0; x < b.g.rowBytes; ++x)
            if (((x / 24) + (y / 5)) % 3 == 0)
                b.At(x, y) = static_cast<uint8_t>(b.At(x, y) + rng() % 40 - 20);
    return b;
}

int Above(int y, int rows)
{
    return y > 0 ? y - 1 : (rows > 1 ? 1 : 0);
}
int Below(int y, int rows)
{
    return y + 1 < rows ? y + 1 : (rows > 1 ? rows - 2 : 0);
}

void ExpectSameBytes(const Buffer& a, const Buffer& b, const char* what)
{
    for (int y = 0; y < a.g.rows; ++y)
        for (int x = 0; x < a.g.rowBytes; ++x)
            ASSERT_EQ(a.At(x, y), b.At(x, y)) << what << " at byte " << x << " row " << y;
}

const FrameGeometry Shapes[] = {{4, 1}, {8, 2}, {12, 3}, {36, 7}, {100, 9}, {1928, 12}};

}  // namespace

TEST(DeintKernels, MatchPlainLoopsOnEveryShape)
{
    for (FrameGeometry g : Shapes) {
        SCOPED_TRACE(testing::Message() << g.rowBytes << " x " << g.rows);
        const Buffer prev = Random(g, 4, 1);
        const Buffer cur = Changed(prev, 2);
        const int rows = g.rows;

        Buffer crt(g, 12, 0xEE), crtRef(g, 12, 0xEE);
        CrtBlend(cur.In(), crt.Out(), g);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < g.rowBytes; ++x) {
                int v = (cur.At(x, Above(y, rows)) + 2 * cur.At(x, y) + cur.At(x, Below(y, rows)) + 2) >> 2;
                if (y & 1) v = (v * 192 + ((x & 1) ? 16 : 128) * 64 + 128) >> 8;
                crtRef.At(x, y) = static_cast<uint8_t>(v);
            }
        ExpectSameBytes(crt, crtRef, "CrtBlend");

        for (int field = 0; field < 2; ++field)
            for (bool withPrev : {false, true}) {
                Buffer out(g, 8, 0xEE), ref(g, 8, 0xEE);
                const FrameIn history = prev.In();
                InterpolateField(cur.In(), withPrev ? &history : nullptr, out.Out(), g, field);
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < g.rowBytes; x += 4) {
                        const int a = Above(y, rows), b = Below(y, rows);
                        int m = 0;
                        for (int k = x; k < x + 4; ++k)
                            for (int r : {y, a, b}) m = std::max(m, std::abs(cur.At(k, r) - prev.At(k, r)));
                        const int alpha = withPrev ? std::clamp(m - 8, 0, 16) : 16;
                        for (int k = x; k < x + 4; ++k) {
                            const int w = cur.At(k, y);
                            const int i = (cur.At(k, a) + cur.At(k, b) + 1) >> 1;
                            const bool own = (y & 1) == field || rows < 2;
                            ref.At(k, y) = static_cast<uint8_t>(own ? w : w + (((i - w) * alpha + 8) >> 4));
                        }
                    }
                ExpectSameBytes(out, ref, withPrev ? "InterpolateField" : "InterpolateField without history");
            }

        for (int field = 0; field < 2; ++field) {
            uint64_t sum = 0;
            for (int y = field; y < rows; y += 2)
                for (int x = 0; x < g.rowBytes; ++x) sum += std::abs(cur.At(x, y) - prev.At(x, y));
            EXPECT_EQ(FieldDifference(cur.In(), prev.In(), g, field), sum) << "field " << field;
        }

        // Comb score: largest per-block count of combing luma samples.
        int best = 0;
        for (int band = 1; band + 1 < rows; band += 16) {
            for (int bx = 0; bx < g.rowBytes; bx += 16) {
                int count = 0;
                for (int y = band; y < band + 16 && y + 1 < rows; y += 2)
                    for (int x = bx + 1; x < std::min(bx + 16, g.rowBytes); x += 2) {
                        const int a = cur.At(x, y - 1), b = prev.At(x, y), c = cur.At(x, y + 1);
                        if ((b - a > 12 && b - c > 12) || (a - b > 12 && c - b > 12)) ++count;
                    }
                best = std::max(best, count);
            }
        }
        EXPECT_EQ(CombScore(cur.In(), prev.In(), g), best);
    }
}

TEST(DeintKernels, SplitFieldPacksFieldLinesIntoTheUpperHalfOverBlack)
{
    const FrameGeometry g{16, 7};
    Buffer src(g, 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.rowBytes; ++x) src.At(x, y) = static_cast<uint8_t>(y * 20 + 1);
    for (int field = 0; field < 2; ++field) {
        Buffer out(g, 4, 0xEE);
        SplitField(src.In(), out.Out(), g, field);
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.rowBytes; ++x) {
                const int expected = y < 3 ? (2 * y + field) * 20 + 1 : ((x & 1) ? 0x10 : 0x80);
                ASSERT_EQ(out.At(x, y), expected) << "field " << field << " row " << y;
            }
        EXPECT_EQ(out.bytes[g.rowBytes], 0xEE) << "stride padding written";
    }
}

TEST(DeintKernels, MotionAdaptiveKeepsStillAreasAndInterpolatesMotion)
{
    // A still picture with fine line detail (one field bright, the other dark) and
    // a box that moves between the two frames.
    const FrameGeometry g{64 * 2, 32};
    Buffer prev(g, 0), cur(g, 0);
    for (int y = 0; y < g.rows; ++y)
        for (int x = 0; x < g.rowBytes; ++x) {
            const uint8_t v = (x & 1) ? ((y & 1) ? 60 : 200) : 128;
            prev.At(x, y) = cur.At(x, y) = v;
        }
    auto box = [&](Buffer& b, int left) {
        for (int y = 8; y < 24; ++y)
            for (int x = left * 2; x < (left + 10) * 2; ++x)
                if (x & 1) b.At(x, y) = (y & 1) ? 235 : 16;  // combs when woven with a move
    };
    box(prev, 4);
    box(cur, 30);
    for (int field = 0; field < 2; ++field) {
        Buffer out(g, 0);
        const FrameIn history = prev.In();
        InterpolateField(cur.In(), &history, out.Out(), g, field);
        // Rows outside the box band are untouched by motion: bit-identical.
        for (int y : {0, 1, 2, 3, 4, 5, 28, 29, 30, 31})
            for (int x = 0; x < g.rowBytes; ++x) ASSERT_EQ(out.At(x, y), cur.At(x, y)) << "row " << y;
        // Inside the band the missing lines of the moving box are the average of
        // their neighbours, so the box carries no line structure from the other field.
        for (int y = 10; y < 22; ++y)
            if ((y & 1) != field)
                for (int x = 34 * 2 + 1; x < 38 * 2; x += 2)
                    EXPECT_EQ(out.At(x, y), (y & 1) ? 16 : 235) << "row " << y;
        EXPECT_LE(CombScore(out.In(), out.In(), g), CombScore(prev.In(), prev.In(), g));
    }
}
