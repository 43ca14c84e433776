// Inverse telecine on synthetic film: every 3:2 phase restores each film frame
// byte for byte, drops none and spaces the locked frames by 5/4 of a frame;
// video without a cadence comes out at the field rate; a cadence break re-locks.
#include "PictureFixtures.h"
#include "Telecine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace picture;
using namespace picturetest;

namespace {

constexpr int Width = 96, Rows = 64;
constexpr FrameGeometry kG{Width * 2, Rows};
constexpr int64_t Duration = 333667;

// Progressive film frame i: a grey ramp and a bright bar that moves 6 pixels per
// film frame, with the frame number written into the first pixels.
Frame FilmFrame(int i)
{
    Frame f(kG.rowBytes * Rows);
    const int bar = (6 * i) % (Width - 12);
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < Width; ++x) {
            uint8_t* p = &f[y * kG.rowBytes + x * 2];
            p[0] = static_cast<uint8_t>(128 + (i % 7));
            p[1] = static_cast<uint8_t>(x >= bar && x < bar + 12 ? 230 : 40 + y);
        }
    f[0] = static_cast<uint8_t>(i);
    return f;
}

// Interlaced frames of those fields, top field first.
std::vector<Frame> Pulldown(int count, int skip)
{
    const auto fields = PulldownFields(count, skip);
    std::vector<Frame> out;
    for (size_t f = 0; f + 1 < fields.size(); f += 2)
        out.push_back(Interlace(FilmFrame(fields[f]), FilmFrame(fields[f + 1]), kG));
    return out;
}

// The film frames that the pulldown carries whole: each has a top and a bottom field.
std::vector<int> WholeFilmFrames(const std::vector<int>& fields)
{
    std::vector<int> whole;
    for (size_t i = 0; i < fields.size(); ++i) {
        bool top = false, bottom = false;
        for (size_t j = 0; j < fields.size(); ++j)
            if (fields[j] == fields[i]) (j % 2 ? bottom : top) = true;
        if (top && bottom && (whole.empty() || whole.back() != fields[i])) whole.push_back(fields[i]);
    }
    return whole;
}

struct Delivered {
    Frame frame;
    int64_t start, stop;
    InverseTelecine::Picture picture;
};

std::vector<Delivered> Feed(InverseTelecine& ivtc, const std::vector<Frame>& input, int64_t t0 = 0)
{
    std::vector<Delivered> out;
    for (size_t n = 0; n < input.size(); ++n) {
        const FrameIn cur{input[n].data(), kG.rowBytes};
        const auto d = ivtc.Analyze(cur, kG, t0 + static_cast<int64_t>(n) * Duration, Duration);
        for (int i = 0; i < d.count; ++i) {
            Frame f(input[n].size());
            ivtc.Render(d.out[i], cur, FrameOut{f.data(), kG.rowBytes}, kG);
            out.push_back({f, d.out[i].start, d.out[i].stop, d.out[i].picture});
        }
        ivtc.Advance(cur, kG);
    }
    return out;
}

}  // namespace

TEST(InverseTelecine, RestoresEveryFilmFrameInEveryPhase)
{
    for (int skip = 0; skip < 10; ++skip) {
        SCOPED_TRACE(testing::Message() << "cadence phase " << skip);
        InverseTelecine ivtc;
        auto out = Feed(ivtc, Pulldown(40, skip));
        // A cut that starts on the second field of a film frame leaves that field
        // without a partner: it may only come out as a field of its own.
        if (!out.empty() && out.front().picture == InverseTelecine::Picture::TopField) {
            ASSERT_EQ(out[1].picture, InverseTelecine::Picture::BottomField);
            out.erase(out.begin(), out.begin() + 2);
        }
        const auto expected = WholeFilmFrames(PulldownFields(40, skip));
        ASSERT_EQ(out.size(), expected.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_TRUE(out[i].frame == FilmFrame(expected[i]))
                << "output " << i << " is not film frame " << expected[i] << " (it is labelled "
                << int(out[i].frame[0]) << ")";
        EXPECT_TRUE(ivtc.Locked());
        // Once locked, frames follow each other at the film rate.
        for (size_t i = out.size() - 12; i < out.size(); ++i) {
            const int64_t gap = out[i].start - out[i - 1].start;
            EXPECT_GE(gap, 417083);
            EXPECT_LE(gap, 417085);
            EXPECT_LE(out[i - 1].stop, out[i].start);
        }
    }
}

TEST(InverseTelecine, VideoWithoutCadenceComesOutFieldByField)
{
    // Every field a moment of its own: the bar moves between the two fields.
    std::vector<Frame> input;
    for (int n = 0; n < 12; ++n) input.push_back(Interlace(FilmFrame(2 * n), FilmFrame(2 * n + 1), kG));
    InverseTelecine ivtc;
    const auto out = Feed(ivtc, input, 1000);
    ASSERT_EQ(out.size(), 2 * input.size());
    EXPECT_FALSE(ivtc.Locked());
    for (size_t i = 0; i < out.size(); ++i) {
        const int field = static_cast<int>(i % 2);
        const Frame& src = input[i / 2];
        EXPECT_EQ(out[i].start, 1000 + static_cast<int64_t>(i / 2) * Duration + field * (Duration / 2));
        // The field's own lines are carried unchanged, in their place.
        for (int y = field; y < Rows; y += 2)
            ASSERT_EQ(0, std::memcmp(&out[i].frame[y * kG.rowBytes], &src[y * kG.rowBytes], kG.rowBytes))
                << "output " << i << " row " << y;
        EXPECT_LE(CombScore(FrameIn{out[i].frame.data(), kG.rowBytes},
                            FrameIn{out[i].frame.data(), kG.rowBytes}, kG),
                  InverseTelecine::CleanComb)
            << "output " << i;
    }
}

TEST(InverseTelecine, RelocksAfterACadenceBreak)
{
    // An edit: the second half starts in another phase of the cadence.
    auto input = Pulldown(20, 0);
    const auto tail = Pulldown(60, 3);
    input.insert(input.end(), tail.begin() + 30, tail.end());
    InverseTelecine ivtc;
    const auto out = Feed(ivtc, input);
    std::vector<int> labels;
    int fields = 0;
    for (const auto& d : out) {
        if (d.picture == InverseTelecine::Picture::TopField ||
            d.picture == InverseTelecine::Picture::BottomField) {
            ++fields;  // the orphan field at the edit
            continue;
        }
        const int label = d.frame[0];
        ASSERT_TRUE(d.frame == FilmFrame(label)) << "a mixed frame labelled " << label;
        labels.push_back(label);
    }
    EXPECT_LE(fields, 2);
    EXPECT_TRUE(ivtc.Locked());
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_LE(out[i - 1].stop, out[i].start) << "time went back at " << i;
    // Every film frame on both sides of the edit, once each, in order.
    const size_t splice = std::find(labels.begin(), labels.end(), 19) - labels.begin();
    ASSERT_LT(splice + 1, labels.size());
    for (size_t i = 1; i < labels.size(); ++i)
        if (i != splice + 1) EXPECT_EQ(labels[i], labels[i - 1] + 1) << "at output " << i;
    EXPECT_EQ(labels.back(), 59);
}
