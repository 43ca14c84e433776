// The JPEG writer against libjpeg driven the plain way (an R, G, B row table
// top-down): the same bytes; the quality clamp; errors that leave no file.
#include "still/CJpegWriter.h"
#include "support/TestFiles.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <memory>
#include <vector>
#include <jpeglib.h>

using namespace testsupport;

namespace {

// A picture with edges, gradients and saturated colours, of a size that is not
// a whole number of 16 x 16 blocks.
std::vector<uint8_t> Picture(int w, int h)
{
    std::vector<uint8_t> p(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* d = &p[(size_t(y) * w + x) * 3];
            d[0] = uint8_t(x * 255 / w);
            d[1] = uint8_t((x / 7 + y / 5) % 2 ? 230 : 20);
            d[2] = uint8_t(y * 255 / h ^ (x & 16 ? 0x5a : 0));
        }
    return p;
}

// libjpeg with the row table of R, G, B rows, top row first, built by copying.
std::string PlainJpeg(const std::vector<uint8_t>& bgrBottomUp, int w, int h, int q, const std::string& path)
{
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(size_t(w) * 3));
    std::vector<JSAMPROW> table(h);
    for (int r = 0; r < h; ++r) {
        const uint8_t* s = &bgrBottomUp[size_t(h - 1 - r) * w * 3];
        for (int x = 0; x < w; ++x) {
            rows[r][x * 3 + 0] = s[x * 3 + 2];
            rows[r][x * 3 + 1] = s[x * 3 + 1];
            rows[r][x * 3 + 2] = s[x * 3 + 0];
        }
        table[r] = rows[r].data();
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, q, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    jpeg_write_scanlines(&cinfo, table.data(), h);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return ReadText(path);
}

std::string Written(const std::vector<uint8_t>& image, int w, int h, int q, const std::string& path)
{
    std::string error;
    EXPECT_EQ(CJpegWriter::Write(w, h, path.c_str(), image.data(), q, &error), CJpegWriter::Result::Ok)
        << error;
    return ReadText(path);
}

}  // namespace

// libjpeg-turbo's own probes: the library of the target build carries its SIMD
// code (built with nasm) and this machine runs it.
extern "C" int jsimd_can_rgb_ycc(void);
extern "C" int jsimd_can_fdct_islow(void);
extern "C" int jsimd_can_huff_encode_one_block(void);

TEST(Jpeg, LibraryRunsItsSimdCode)
{
    EXPECT_TRUE(jsimd_can_rgb_ycc());
    EXPECT_TRUE(jsimd_can_fdct_islow());
    EXPECT_TRUE(jsimd_can_huff_encode_one_block());
}

TEST(Jpeg, RowsReadInPlaceGiveTheFileOfTheRgbRowTable)
{
    TempDir dir;
    struct Size {
        int w, h;
    };
    for (Size s : {Size{97, 31}, Size{1920, 1080}, Size{852, 480}}) {
        const auto image = Picture(s.w, s.h);
        for (int q : {20, 50, 80}) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " q" + std::to_string(q));
            const std::string ours = Written(image, s.w, s.h, q, dir.File("ours.jpg"));
            const std::string plain = PlainJpeg(image, s.w, s.h, q, dir.File("plain.jpg"));
            ASSERT_GT(plain.size(), 100u);
            EXPECT_TRUE(ours == plain) << ours.size() << " vs " << plain.size() << " bytes";
        }
    }
}

TEST(Jpeg, QualityOutsideOneToHundredIsClampedByTheLibrary)
{
    TempDir dir;
    const auto image = Picture(160, 90);
    const std::string q0 = Written(image, 160, 90, 0, dir.File("a.jpg"));
    const std::string q1 = Written(image, 160, 90, 1, dir.File("a.jpg"));
    const std::string q100 = Written(image, 160, 90, 100, dir.File("a.jpg"));
    const std::string q200 = Written(image, 160, 90, 200, dir.File("a.jpg"));
    EXPECT_TRUE(q0 == q1);
    EXPECT_TRUE(q200 == q100);
    EXPECT_LT(q1.size(), q100.size());
}

TEST(Jpeg, ErrorsLeaveNoFileAndTheProcessGoesOn)
{
    TempDir dir;
    const std::string path = dir.File("big.jpg");
    // Wider than libjpeg's 65500 pixels: a fatal error once the file is open.
    const int wide = 70000;
    std::vector<uint8_t> image(size_t(wide) * 3 * 2, 128);
    std::string error;
    EXPECT_EQ(CJpegWriter::Write(wide, 2, path.c_str(), image.data(), 80, &error),
              CJpegWriter::Result::LibraryError);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FileExists(path)) << "the partial file is removed";
    EXPECT_EQ(
        CJpegWriter::Write(160, 90, dir.File("gone\\x.jpg").c_str(), Picture(160, 90).data(), 80, &error),
        CJpegWriter::Result::OpenFailed);
    EXPECT_FALSE(FileExists(dir.File("gone\\x.jpg")));
    // The library is usable after its error.
    EXPECT_GT(Written(Picture(160, 90), 160, 90, 80, dir.File("after.jpg")).size(), 100u);
}
