// The UYVY decompressor as Video for Windows finds and drives it.
#include <windows.h>
#include <vfw.h>
#include "common/VideoFormat.h"
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr DWORD Uyvy = video::FourccUyvy;

BITMAPINFOHEADER Header(LONG w, LONG h, WORD bits, DWORD compression)
{
    BITMAPINFOHEADER b = {};
    b.biSize = sizeof b;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = bits;
    b.biCompression = compression;
    b.biSizeImage = ((w * bits + 31) / 32) * 4 * std::abs(h);
    return b;
}

struct Codec {
    HIC hic = ICOpen(ICTYPE_VIDEO, Uyvy, ICMODE_DECOMPRESS);
    ~Codec()
    {
        if (hic) ICClose(hic);
    }
};

}  // namespace

TEST(UyvyCodec, FoundForTheFourccAndAnswersQueries)
{
    Codec c;
    ASSERT_TRUE(c.hic) << "vidc.UYVY not installed (scripts/register-codec.sh)";
    BITMAPINFOHEADER in = Header(720, 480, 16, Uyvy);
    const struct {
        const char* what;
        BITMAPINFOHEADER out;
        bool ok;
    } cases[] = {
        {"RGB24 bottom-up", Header(720, 480, 24, BI_RGB), true},
        {"RGB32 top-down", Header(720, -480, 32, BI_RGB), true},
        {"RGB565", Header(720, 480, 16, BI_RGB), false},
        {"other width", Header(640, 480, 24, BI_RGB), false},
        {"other height", Header(720, 486, 24, BI_RGB), false},
        {"YUY2 out", Header(720, 480, 16, video::FourccYuy2), false},
    };
    EXPECT_EQ(ICDecompressQuery(c.hic, &in, nullptr), ICERR_OK);
    for (auto& k : cases) EXPECT_EQ(ICDecompressQuery(c.hic, &in, &k.out) == ICERR_OK, k.ok) << k.what;
    BITMAPINFOHEADER yuy2 = Header(720, 480, 16, video::FourccYuy2);
    EXPECT_NE(ICDecompressQuery(c.hic, &yuy2, nullptr), ICERR_OK);
    BITMAPINFOHEADER odd = Header(721, 480, 16, Uyvy);
    EXPECT_NE(ICDecompressQuery(c.hic, &odd, nullptr), ICERR_OK);

    BITMAPINFOHEADER suggested = {};
    ASSERT_EQ(ICDecompressGetFormat(c.hic, &in, &suggested), ICERR_OK);
    EXPECT_EQ(suggested.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(suggested.biWidth, 720);
    EXPECT_EQ(suggested.biHeight, 480);
}

TEST(UyvyCodec, DecompressesLimitedRangeBottomUpAndRefusesShortFrames)
{
    Codec c;
    ASSERT_TRUE(c.hic);
    // Two rows of 4 pixels: top black (16), bottom white (235).
    BITMAPINFOHEADER in = Header(4, 2, 16, Uyvy);
    const BYTE src[16] = {128, 16, 128, 16, 128, 16, 128, 16, 128, 235, 128, 235, 128, 235, 128, 235};
    BITMAPINFOHEADER out = Header(4, 2, 24, BI_RGB);
    std::vector<BYTE> dst(out.biSizeImage + 8, 0xEE);
    ASSERT_EQ(ICDecompressBegin(c.hic, &in, &out), ICERR_OK);
    ASSERT_EQ(ICDecompress(c.hic, 0, &in, const_cast<BYTE*>(src), &out, dst.data()), ICERR_OK);
    EXPECT_EQ(dst[0], 255) << "first stored row is the bottom (white) one";
    EXPECT_EQ(dst[12], 0);
    EXPECT_EQ(dst[24], 0xEE) << "wrote past the image";

    BITMAPINFOHEADER shortIn = in;
    shortIn.biSizeImage = 8;  // half a frame
    EXPECT_NE(ICDecompress(c.hic, 0, &shortIn, const_cast<BYTE*>(src), &out, dst.data()), ICERR_OK);
    EXPECT_EQ(ICDecompressEnd(c.hic), ICERR_OK);
}
