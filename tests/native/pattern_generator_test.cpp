// The stand-in board's picture: what a grabbed frame must show.
#include "TestPattern.h"
#include "TestPatternFont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace picture;

namespace {

struct Picture {
    int width, height;
    std::ptrdiff_t stride;
    std::vector<uint8_t> bytes;

    Picture(int w, int h, int pad = 0)
        : width(w), height(h), stride(2 * w + pad), bytes(static_cast<size_t>(stride) * h + 64, 0xEE)
    {}
    uint8_t* Data() { return bytes.data(); }
    uint8_t Luma(int x, int y) const { return bytes[stride * y + 2 * x + 1]; }
};

PatternScene Scene(int w, int h, uint64_t frame = 7)
{
    PatternScene s;
    s.width = w;
    s.height = h;
    s.inputName = "Composite";
    s.inputCode = 2;
    s.channel = 12;
    s.frameDuration = 333667;
    s.frame = frame;
    return s;
}

// Rows [y0, y1) of two pictures of the same size are equal.
bool SameRows(const Picture& a, const Picture& b, int y0, int y1)
{
    for (int y = y0; y < y1; ++y)
        if (std::memcmp(&a.bytes[a.stride * y], &b.bytes[b.stride * y], 2 * a.width)) return false;
    return true;
}

}  // namespace

TEST(PatternTag, CarriesSizeInputChannelAndFrameForEveryBoardSize)
{
    const struct {
        int w, h;
    } sizes[] = {{1920, 1080}, {1280, 720}, {720, 480}, {640, 480}, {720, 486}};
    const struct {
        int input, channel;
        uint64_t frame;
    } scenes[] = {
        {2, 12, 0}, {3, 0, 1}, {1, 62, 123456}, {0, 1, 0x1234567},  // frame keeps its low 24 bits
    };
    TestPattern pattern;
    for (auto size : sizes) {
        for (auto sc : scenes) {
            SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " input " << sc.input << " ch "
                                            << sc.channel << " frame " << sc.frame);
            PatternScene s = Scene(size.w, size.h, sc.frame);
            s.inputCode = sc.input;
            s.channel = sc.channel;
            Picture pic(size.w, size.h);
            pattern.Render(s, pic.Data(), pic.stride);
            PatternTag tag;
            ASSERT_TRUE(ReadPatternTag(pic.Data(), pic.stride, size.w, size.h, &tag));
            EXPECT_EQ(tag.width, size.w);
            EXPECT_EQ(tag.height, size.h);
            EXPECT_EQ(tag.inputCode, sc.input);
            EXPECT_EQ(tag.channel, sc.channel);
            EXPECT_EQ(tag.frame, sc.frame & 0xFFFFFF);
        }
    }
}

TEST(PatternTag, RefusesDamagedOrMissingStrips)
{
    Picture pic(640, 480);
    TestPattern().Render(Scene(640, 480), pic.Data(), pic.stride);
    PatternTag tag;
    ASSERT_TRUE(ReadPatternTag(pic.Data(), pic.stride, 640, 480, &tag));

    // Flip one cell of the frame counter: the check byte no longer matches.
    PatternBands bands = PatternLayout(480);
    int row = (bands.tag + 480) / 2, cell = 640 / 80, x = 60 * cell + cell / 2;
    uint8_t& luma = pic.bytes[pic.stride * row + 2 * x + 1];
    luma = luma > 128 ? 16 : 235;
    EXPECT_FALSE(ReadPatternTag(pic.Data(), pic.stride, 640, 480, &tag));

    Picture blank(640, 480);
    std::fill(blank.bytes.begin(), blank.bytes.end(), 16);
    EXPECT_FALSE(ReadPatternTag(blank.Data(), blank.stride, 640, 480, &tag));
    EXPECT_FALSE(ReadPatternTag(nullptr, 1280, 640, 480, &tag));
    EXPECT_FALSE(ReadPatternTag(pic.Data(), pic.stride, 100, 480, &tag));  // too narrow
    EXPECT_FALSE(ReadPatternTag(pic.Data(), 100, 640, 480, &tag));         // stride short
}

TEST(PatternLevels, StayInLimitedRangeAndShowBlack16AndWhite235)
{
    Picture pic(1920, 1080);
    TestPattern().Render(Scene(1920, 1080), pic.Data(), pic.stride);
    int lumaMin = 255, lumaMax = 0;
    for (int y = 0; y < 1080; ++y) {
        const uint8_t* p = &pic.bytes[pic.stride * y];
        for (int x = 0; x < 1920; x += 2, p += 4) {
            ASSERT_GE(p[0], 16);
            ASSERT_LE(p[0], 240);
            ASSERT_GE(p[2], 16);
            ASSERT_LE(p[2], 240);
            lumaMin = std::min({lumaMin, int(p[1]), int(p[3])});
            lumaMax = std::max({lumaMax, int(p[1]), int(p[3])});
        }
    }
    EXPECT_EQ(lumaMin, 16);
    EXPECT_EQ(lumaMax, 235);
    // The level strip: black on the left, white on the right.
    PatternBands bands = PatternLayout(1080);
    int mid = (bands.levels + bands.text) / 2;
    EXPECT_EQ(pic.Luma(10, mid), 16);
    EXPECT_EQ(pic.Luma(1909, mid), 235);
    EXPECT_GT(pic.Luma(960, mid), 100);
    EXPECT_LT(pic.Luma(960, mid), 150);
}

TEST(PatternMotion, FieldsDifferAndTheBoxMovesEveryFrame)
{
    const int w = 1280, h = 720;
    PatternBands bands = PatternLayout(h);
    TestPattern pattern;
    Picture a(w, h), b(w, h);
    pattern.Render(Scene(w, h, 40), a.Data(), a.stride);
    pattern.Render(Scene(w, h, 41), b.Data(), b.stride);

    int y = bands.motion + 4;  // an even row and the odd row below it
    EXPECT_NE(std::memcmp(&a.bytes[a.stride * y], &a.bytes[a.stride * (y + 1)], 2 * w), 0)
        << "the two fields are alike";
    EXPECT_NE(MovingBoxLeft(w, 40, 0), MovingBoxLeft(w, 40, 1));
    int left = MovingBoxLeft(w, 40, y & 1);
    EXPECT_EQ(a.Luma(left + 1, y), 235);
    EXPECT_EQ(a.Luma(left - 2 >= 0 ? left - 2 : left + MovingBoxWidth(w) + 1, y), 100);
    EXPECT_FALSE(SameRows(a, b, bands.motion, bands.tag)) << "the box did not move";
    // Bars and level strip do not change between frames.
    EXPECT_TRUE(SameRows(a, b, 0, bands.text));
}

TEST(PatternText, ShowsTheInputChannelSizeAndCounter)
{
    PatternScene s = Scene(1920, 1080, 99);
    std::vector<std::string> lines = PatternTexts(s);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "INPUT Composite");
    EXPECT_EQ(lines[1], "CH 12");
    EXPECT_EQ(lines[2], "1920X1080 29.97 FPS");
    EXPECT_EQ(lines[3], "FRAME 99");
    s.inputName.clear();
    s.channel = 0;
    s.frameDuration = 417083;
    lines = PatternTexts(s);
    EXPECT_EQ(lines[0], "INPUT NONE");
    EXPECT_EQ(lines[1], "CH --");
    EXPECT_EQ(lines[2], "1920X1080 23.98 FPS");

    // Every connector name and every text sign has a glyph.
    const char* names[] = {
        "Tuner",         "Composite",       "SVideo",       "RGB",   "YRYBY",
        "SerialDigital", "ParallelDigital", "SCSI",         "AUX",   "1394",
        "USB",           "VideoDecoder",    "VideoEncoder", "SCART", "INPUT NONE CH -- 0123456789X.FPS"};
    for (const char* n : names)
        for (const char* c = n; *c; ++c) EXPECT_NE(FindGlyph(*c), nullptr) << "'" << *c << "' in " << n;
}

TEST(PatternText, ChangesOfInputAndChannelReachThePicture)
{
    // One generator for all renders: a stale cached still would show the old text.
    const int w = 720, h = 480;
    PatternBands bands = PatternLayout(h);
    TestPattern pattern;
    Picture first(w, h), other(w, h), again(w, h);
    PatternScene s = Scene(w, h, 5);
    pattern.Render(s, first.Data(), first.stride);
    s.inputName = "SVideo";
    s.channel = 13;
    pattern.Render(s, other.Data(), other.stride);
    EXPECT_FALSE(SameRows(first, other, bands.text, bands.motion));
    pattern.Render(Scene(w, h, 5), again.Data(), again.stride);
    EXPECT_TRUE(SameRows(first, again, 0, h));
}

TEST(PatternBounds, WritesOnlyInsideTheFrame)
{
    const struct {
        int w, h, pad;
    } cases[] = {{640, 480, 64}, {721, 486, 6}, {3, 3, 2}, {1, 1, 0}, {0, 10, 0}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " pad " << c.pad);
        Picture pic(c.w, c.h, c.pad);
        TestPattern().Render(Scene(c.w, c.h), pic.Data(), pic.stride);
        int even = c.w & ~1;
        for (int y = 0; y < c.h; ++y)
            for (std::ptrdiff_t x = 2 * even; x < pic.stride; ++x)
                ASSERT_EQ(pic.bytes[pic.stride * y + x], 0xEE) << "row " << y << " byte " << x;
        for (size_t i = static_cast<size_t>(pic.stride) * c.h; i < pic.bytes.size(); ++i)
            ASSERT_EQ(pic.bytes[i], 0xEE);
    }
    // A stride shorter than a row is refused rather than overrun.
    Picture pic(640, 4);
    TestPattern().Render(Scene(640, 4), pic.Data(), 100);
    EXPECT_EQ(pic.bytes[0], 0xEE);
}
