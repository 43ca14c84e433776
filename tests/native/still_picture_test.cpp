// Still pictures' arithmetic: the table-driven conversion against the formulas
// evaluated the plain way for every (U, V) pair, the picture steps on small
// fixtures, and the BMP header byte for byte.
#include "BmpLayout.h"
#include "StillConverter.h"
#include "StillSteps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace picture;

namespace {

struct Rgb {
    int r, g, b;
};

// The conversion of one pixel, written out the plain way: each term in double
// precision from the single-precision coefficient, truncated, then clamped.
Rgb Plain(int u, int v, int y, bool bt709)
{
    const float redCr = bt709 ? 1.5748f : 1.402f, greenCb = bt709 ? 0.1873f : 0.34414f;
    const float greenCr = bt709 ? 0.4681f : 0.71414f, blueCb = bt709 ? 1.8556f : 1.772f;
    const int cb = u - 128, cr = v - 128;
    volatile double red = double(cr) * double(redCr);
    volatile double g1 = double(cr) * double(greenCr);
    volatile double g2 = double(cb) * double(greenCb);
    volatile double blue = double(cb) * double(blueCb);
    const int rd = int(red), gd = int(g1 + g2), bd = int(blue);
    auto clamp = [](int x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
    return {clamp(y + rd), clamp(y - gd), clamp(y + bd)};
}

}  // namespace

TEST(StillConversion, EveryChromaPairAndASpreadOfLumaMatchThePlainFormulas)
{
    // 256 rows of 256 pairs: row u, pair v; each pair's two pixels take two of
    // the luma values, so both pixel positions see every one.
    const int lumas[] = {0, 1, 15, 16, 17, 64, 127, 128, 129, 200, 234, 235, 236, 254, 255};
    const int n = sizeof lumas / sizeof lumas[0];
    using Path = StillConverter::Path;
    for (Path path : {Path::Best, Path::Sse2, Path::Plain})
        for (int height : {480, 720}) {
            const bool bt709 = height >= 720;
            const StillConverter conv(StillCoefficientsFor(height), path);
            for (int k = 0; k < n; ++k) {
                const int y0 = lumas[k], y1 = lumas[(k + 5) % n];
                std::vector<uint8_t> src(256 * 256 * 4);
                for (int u = 0; u < 256; ++u)
                    for (int v = 0; v < 256; ++v) {
                        uint8_t* s = &src[(u * 256 + v) * 4];
                        s[0] = uint8_t(u), s[1] = uint8_t(y0), s[2] = uint8_t(v), s[3] = uint8_t(y1);
                    }
                std::vector<uint8_t> dst(512 * 3 * 256);
                conv.Convert(src.data(), 1024, 512, 256, dst.data());
                int wrong = 0;
                for (int u = 0; u < 256; ++u)
                    for (int v = 0; v < 256; ++v)
                        for (int p = 0; p < 2; ++p) {
                            const Rgb want = Plain(u, v, p ? y1 : y0, bt709);
                            // Source row u is the picture's row u from the top: buffer row 255 - u.
                            const uint8_t* d = &dst[((255 - u) * 512 + v * 2 + p) * 3];
                            if (d[0] != want.b || d[1] != want.g || d[2] != want.r) {
                                if (++wrong <= 3)
                                    ADD_FAILURE() << "path " << int(path) << " h " << height << " U " << u
                                                  << " V " << v << " Y " << (p ? y1 : y0) << ": got "
                                                  << int(d[2]) << "," << int(d[1]) << "," << int(d[0])
                                                  << " want " << want.r << "," << want.g << "," << want.b;
                            }
                        }
                EXPECT_EQ(wrong, 0) << "path " << int(path) << " height " << height << " luma " << y0 << "/"
                                    << y1;
            }
        }
}

TEST(StillConversion, CoefficientsSwitchAt720LinesAndKnownPixels)
{
    EXPECT_EQ(StillCoefficientsFor(719).redFromCr, 1.402f);
    EXPECT_EQ(StillCoefficientsFor(720).redFromCr, 1.5748f);
    EXPECT_EQ(StillCoefficientsFor(1080).greenFromCb, 0.1873f);
    EXPECT_EQ(StillCoefficientsFor(480).blueFromCb, 1.772f);
    // Worked by hand: neutral chroma is grey; the extremes clamp.
    struct Row {
        int u, v, y, height;
        Rgb want;
    };
    const Row rows[] = {
        {128, 128, 77, 480, {77, 77, 77}},
        {128, 128, 0, 1080, {0, 0, 0}},
        {128, 128, 255, 1080, {255, 255, 255}},
        {255, 255, 255, 480, {255, 121, 255}},  // Rd 178, Gd 134, Bd 225
        {0, 0, 0, 480, {0, 135, 0}},            // Rd -179, Gd -135, Bd -226
        {0, 255, 128, 1080, {255, 93, 0}},      // Rd 199, Gd 35 (59.45 - 23.97), Bd -237
    };
    for (const Row& r : rows) {
        const uint8_t src[4] = {uint8_t(r.u), uint8_t(r.y), uint8_t(r.v), uint8_t(r.y)};
        uint8_t dst[6] = {};
        StillConverter::ForHeight(r.height).Convert(src, 4, 2, 1, dst);
        EXPECT_EQ(dst[2], r.want.r) << r.u << "/" << r.v << "/" << r.y;
        EXPECT_EQ(dst[1], r.want.g) << r.u << "/" << r.v << "/" << r.y;
        EXPECT_EQ(dst[0], r.want.b) << r.u << "/" << r.v << "/" << r.y;
        EXPECT_EQ(std::memcmp(dst, dst + 3, 3), 0);
    }
}

namespace {

// A picture whose pixel (x, row from the bottom) holds x, row and a marker.
StillImage Marked(int w, int h, uint8_t marker = 7)
{
    StillImage img;
    img.Allocate(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.Row(y) + x * 3;
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = marker;
        }
    return img;
}

}  // namespace

TEST(StillSteps, FieldStretchBuildsTheFullHeightFromTheTopHalf)
{
    // Six rows; from the top the source rows carry 60, 50, 40 (the top half)
    // and 30, 20, 10, which must not appear.
    StillImage src;
    src.Allocate(2, 6);
    for (int t = 0; t < 6; ++t) std::memset(src.Row(5 - t), 60 - 10 * t, src.Stride());
    StillImage out;
    ASSERT_TRUE(FieldStretch(src, &out));
    ASSERT_EQ(out.Width(), 2);
    ASSERT_EQ(out.Height(), 6);
    const int want[6] = {60, 60, 55, 50, 45, 40};  // s0, s0, avg, s1, avg, s2
    for (int t = 0; t < 6; ++t)
        for (size_t i = 0; i < out.Stride(); ++i) EXPECT_EQ(out.Row(5 - t)[i], want[t]) << "row " << t;
    // Averages round down: 61 and 50 give 55.
    std::memset(src.Row(5), 61, src.Stride());
    ASSERT_TRUE(FieldStretch(src, &out));
    EXPECT_EQ(out.Row(3)[0], 55);
}

TEST(StillSteps, PspCropTakesTheCentreOfTheFrame)
{
    const StillImage src = Marked(720, 480);
    StillImage out;
    ASSERT_TRUE(PspCrop(src, &out));
    ASSERT_EQ(out.Width(), 480);
    ASSERT_EQ(out.Height(), 270);
    EXPECT_EQ(out.Bytes(), 388800u);
    // First pixel: column 120 of buffer row 105; last: column 599 of row 374.
    EXPECT_EQ(out.Row(0)[0], 120);
    EXPECT_EQ(out.Row(0)[1], 105);
    EXPECT_EQ(out.Row(269)[479 * 3], uint8_t(599));
    EXPECT_EQ(out.Row(269)[479 * 3 + 1], uint8_t(374));
    // A frame too small for the window is kept whole rather than read outside.
    const StillImage small = Marked(320, 240);
    ASSERT_TRUE(PspCrop(small, &out));
    EXPECT_EQ(out.Width(), 320);
    EXPECT_EQ(out.Height(), 240);
}

TEST(StillSteps, SqueezeWidthsAndInterpolation)
{
    uint32_t bits;
    const float r852 = SqueezeRatio640To852();
    std::memcpy(&bits, &r852, 4);
    EXPECT_EQ(bits, 0x3F404CEBu);
    EXPECT_EQ(SqueezeRatio43(), 1.3333334f);
    struct Row {
        int w;
        float r;
        int want;
    };
    const Row rows[] = {{1920, SqueezeRatio43(), 1440},
                        {1280, SqueezeRatio43(), 960},
                        {480, SqueezeRatio43(), 360},
                        {640, r852, 852},
                        {720, r852, 959}};
    for (const Row& r : rows) EXPECT_EQ(SqueezedWidth(r.w, r.r), r.want) << r.w;

    // One row 0, 30, 60, ... at 4/3: output x reads pos = x * 4/3 + 0.5.
    StillImage ramp;
    ramp.Allocate(8, 1);
    for (int x = 0; x < 8; ++x) std::memset(ramp.Row(0) + x * 3, 30 * x, 3);
    StillImage out;
    ASSERT_TRUE(Squeeze(ramp, SqueezeRatio43(), &out));
    ASSERT_EQ(out.Width(), 6);
    // pos 0.5, 1.8333, 3.1667, 4.5, 5.8333; the last copies the one before
    const int want[6] = {15, 55, 95, 135, 175, 175};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out.Row(0)[x * 3], want[x]) << x;
}

TEST(StillSteps, SqueezeVectorCodeGivesThePlainLoopsBytes)
{
    uint32_t seed = 99;
    for (int w : {1920, 1280, 720, 640, 480, 97, 5})
        for (float r : {SqueezeRatio43(), SqueezeRatio640To852()}) {
            StillImage src;
            ASSERT_TRUE(src.Allocate(w, 3));
            for (size_t i = 0; i < src.Bytes(); ++i) {
                seed = seed * 1664525 + 1013904223;
                src.Data()[i] = uint8_t(seed >> 24);
            }
            StillImage vec, plain;
            ASSERT_TRUE(Squeeze(src, r, &vec, true));
            ASSERT_TRUE(Squeeze(src, r, &plain, false));
            ASSERT_EQ(vec.Width(), plain.Width());
            EXPECT_EQ(std::memcmp(vec.Data(), plain.Data(), vec.Bytes()), 0) << w << " at " << r;
        }
}

TEST(StillSteps, SqueezeToWiderStaysInsideTheRow)
{
    // 720 pixels to 959: the last output columns reach the row's last pixel,
    // which stands in for its missing right neighbour. The row above holds a
    // value that must not leak in.
    StillImage src;
    src.Allocate(720, 2);
    std::memset(src.Row(0), 10, src.Stride());
    std::memset(src.Row(0) + 719 * 3, 200, 3);
    std::memset(src.Row(1), 99, src.Stride());
    StillImage out;
    ASSERT_TRUE(Squeeze(src, SqueezeRatio640To852(), &out));
    ASSERT_EQ(out.Width(), 959);
    const uint8_t* row = out.Row(0);
    EXPECT_EQ(row[957 * 3], 200);  // pos 719.37: the last pixel and itself
    EXPECT_EQ(row[958 * 3], 200);  // copy of the one before
    EXPECT_EQ(out.Row(1)[958 * 3], 99);
}

TEST(StillSteps, MakeStillRefusesShortSamplesAndRunsTheStepsInOrder)
{
    std::vector<uint8_t> frame(720 * 2 * 480, 128);
    StillImage out;
    EXPECT_EQ(MakeStill(frame.data(), frame.size() - 1, 720, 480, {}, &out), StillResult::ShortSample);
    EXPECT_EQ(MakeStill(nullptr, 0, 720, 480, {}, &out), StillResult::ShortSample);
    EXPECT_EQ(MakeStill(frame.data(), frame.size(), 0, 480, {}, &out), StillResult::ShortSample);
    StillSteps psp43;
    psp43.pspCrop = true;
    psp43.squeeze = SqueezeRatio43();
    ASSERT_EQ(MakeStill(frame.data(), frame.size(), 720, 480, psp43, &out), StillResult::Ok);
    EXPECT_EQ(out.Width(), 360);
    EXPECT_EQ(out.Height(), 270);
}

TEST(StillBmp, HeaderOfAFullHdPictureByteForByte)
{
    BmpFormatFields f;
    f.xPelsPerMeter = 0x01020304;
    f.yPelsPerMeter = -2;
    f.clrUsed = 5;
    f.clrImportant = 6;
    const auto h = BmpHeader(1920, 1080, f);
    const uint8_t want[54] = {
        'B',  'M',  0x36, 0xEC, 0x5E, 0x00, 0,    0,    0,    0,    54, 0, 0, 0,  // 6220854 bytes, pixels at 54
        40,   0,    0,    0,    0x80, 0x07, 0,    0,    0x38, 0x04, 0,  0, 1, 0, 24,
        0,                                               // 1920 x 1080, 1 plane, 24 bits
        0,    0,    0,    0,    0x00, 0xEC, 0x5E, 0x00,  // BI_RGB, 6220800 bytes
        0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 5,    0,    0,  0, 6, 0, 0,  0};
    EXPECT_EQ(std::memcmp(h.data(), want, 54), 0);
    // Rows padded to whole 32-bit words: 959 pixels take 2880 bytes.
    EXPECT_EQ(BmpRowBytes(959), 2880u);
    EXPECT_EQ(BmpPixelBytes(959, 480), 2880u * 480);
    EXPECT_EQ(BmpRowBytes(1440), 4320u);
}
