// "HWDeint" in a real graph: full-height frames at the field rate, a still area
// bit-identical to the input, no combing on a moving edge.
#include "FilterRun.h"
#include "picture/Deint.h"
#include "procfilters/ProcessingControls.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
constexpr LONG W = 128, H = 64;
constexpr int RowBytes = W * 2;
constexpr REFERENCE_TIME Duration = 333667;
// Combing of the moving half must stay at or below this (of 64 per block); the
// input scores 64 there.
constexpr int CombLimit = 4;
}  // namespace

TEST(CHWDeintFilter, KeepsStillDetailAndShowsMotionWithoutCombing)
{
    // Left half still, with one-line detail (each field its own level); right
    // half a bright bar that moves 12 pixels per field.
    std::vector<Frame> frames;
    for (int n = 0; n < 6; ++n) {
        Frame f(RowBytes * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t luma;
                if (x < W / 2)
                    luma = static_cast<uint8_t>((y & 1) ? 70 + x % 9 : 180 - x % 7);
                else {
                    const int bar = W / 2 + 4 + ((2 * n + (y & 1)) * 12) % 40;
                    luma = x >= bar && x < bar + 10 ? 220 : 50;
                }
                f[y * RowBytes + 2 * x] = static_cast<uint8_t>(120 + (x & 2) * 4);
                f[y * RowBytes + 2 * x + 1] = luma;
            }
        frames.push_back(f);
    }
    const RunResult r = RunFilter({CLSID_HWDeint, nullptr, VideoType(W, H), Timed(frames)});
    ASSERT_EQ(r.upstream, S_OK);
    ASSERT_EQ(r.downstream, S_OK);
    EXPECT_EQ(r.lastRelease, 0u);
    ASSERT_EQ(r.samples.size(), 2 * frames.size());
    const VIDEOINFOHEADER* vih = r.outputType.VideoInfo();
    ASSERT_NE(vih, nullptr);
    EXPECT_EQ(vih->AvgTimePerFrame, Duration / 2);

    const int half = RowBytes / 2;
    const picture::FrameGeometry right{half, H};
    for (size_t i = 2; i < r.samples.size(); ++i) {  // from the second frame on, with history
        const Frame& out = r.samples[i].bytes;
        const Frame& in = frames[i / 2];
        const int field = static_cast<int>(i % 2);
        ASSERT_EQ(out.size(), in.size());
        EXPECT_EQ(r.samples[i].start, static_cast<REFERENCE_TIME>(i / 2) * Duration + field * (Duration / 2));
        for (int y = 0; y < H; ++y)
            ASSERT_EQ(0, std::memcmp(&out[y * RowBytes], &in[y * RowBytes], half - 8))
                << "still area changed in output " << i << " row " << y;
        const picture::FrameIn movingOut{out.data() + half, RowBytes}, movingIn{in.data() + half, RowBytes};
        EXPECT_EQ(picture::CombScore(movingIn, movingIn, right), 64);
        EXPECT_LE(picture::CombScore(movingOut, movingOut, right), CombLimit) << "output " << i;
        for (int y = field; y < H; y += 2)
            ASSERT_EQ(0, std::memcmp(&out[y * RowBytes], &in[y * RowBytes], RowBytes))
                << "own field line changed";
    }
}
