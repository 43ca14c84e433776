// What the processing filters share through CProcessingFilter, for each of them
// in a real graph: a renderer's allocator that attaches a wider type to a buffer.
#include "FilterRun.h"
#include "procfilters/ProcessingControls.h"

#include "common/ComPtr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

void SetDeint(IBaseFilter* f, int mode)
{
    ComPtr<IDeintCtrl> ctrl;
    ASSERT_EQ(ComPtr<IBaseFilter>(f).QueryTo(ctrl), S_OK);
    ASSERT_EQ(ctrl->SetMode(mode), S_OK);
}

// A frame whose every row and frame differs, so a row written at the wrong
// offset or out of turn shows.
Frame Pattern(LONG w, LONG h, int n)
{
    Frame f(static_cast<size_t>(w) * 2 * h);
    for (size_t i = 0; i < f.size(); ++i) {
        const size_t y = i / (w * 2), x = i % (w * 2);
        f[i] = static_cast<uint8_t>((x & 1) ? 16 + (y * 13 + x * 3 + n * 29) % 220 : 128 + (x / 2 + y) % 17);
    }
    return f;
}

}  // namespace

// The frame in that buffer and every later one is written in the attached type,
// row by row at its stride: each row holds what the filter writes without it,
// not sheared. The output connection follows.
TEST(CProcessingFilter, TypeAttachedToABufferSetsTheRowsFromThenOn)
{
    constexpr LONG W = 64, H = 16, Padded = 96, Row = W * 2, PaddedRow = Padded * 2;
    const CMediaType padded = VideoType(Padded, H);
    const struct {
        const char* label;
        CLSID clsid;
        std::function<void(IBaseFilter*)> configure;
    } cases[] = {
        {"Tamsel Deint, fields", CLSID_Deint, [](IBaseFilter* f) { SetDeint(f, DeintMode_Fields); }},
        {"Tamsel Deint, picture-tube look", CLSID_Deint,
         [](IBaseFilter* f) { SetDeint(f, DeintMode_CrtLook); }},
        {"Tamsel Deint, inverse telecine", CLSID_Deint,
         [](IBaseFilter* f) { SetDeint(f, DeintMode_InverseTelecine); }},
        {"Tamsel Smooth", CLSID_Smooth, nullptr},
        {"HWDeint", CLSID_HWDeint, nullptr},
    };
    const std::vector<peers::PushedFrame> frames =
        Timed({Pattern(W, H, 0), Pattern(W, H, 1), Pattern(W, H, 2)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RunResult plain = RunFilter({c.clsid, c.configure, VideoType(W, H), frames});
        RunSetup setup{c.clsid, c.configure, VideoType(W, H), frames};
        setup.rendererType = &padded;
        const RunResult wide = RunFilter(setup);
        ASSERT_EQ(wide.downstream, S_OK);
        ASSERT_TRUE(wide.ended);
        ASSERT_FALSE(plain.samples.empty());
        ASSERT_EQ(wide.samples.size(), plain.samples.size());
        for (size_t i = 0; i < plain.samples.size(); ++i) {
            SCOPED_TRACE("sample " + std::to_string(i));
            const Frame& want = plain.samples[i].bytes;
            const Frame& got = wide.samples[i].bytes;
            ASSERT_EQ(want.size() % Row, 0u);
            const size_t rows = want.size() / Row;
            ASSERT_EQ(got.size(), rows * PaddedRow);
            for (size_t y = 0; y < rows; ++y)
                EXPECT_EQ(0, std::memcmp(&got[y * PaddedRow], &want[y * Row], Row)) << "row " << y;
        }
        ASSERT_TRUE(plain.outputAfterStop.VideoInfo() && wide.outputAfterStop.VideoInfo());
        EXPECT_EQ(plain.outputAfterStop.VideoInfo()->bmiHeader.biWidth, W);
        EXPECT_EQ(wide.outputAfterStop.VideoInfo()->bmiHeader.biWidth, Padded);
        EXPECT_EQ(wide.lastRelease, 0u);
    }
}
