// UYVY to RGB conversion of the stand-in codec (BT.601, limited range).
#include "UyvyToRgb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace picture;

TEST(UyvyToRgb, KnownColours)
{
    const struct {
        const char* name;
        uint8_t y, u, v;
        int r, g, b;
    } cases[] = {
        {"black", 16, 128, 128, 0, 0, 0},
        {"white", 235, 128, 128, 255, 255, 255},
        {"mid grey", 126, 128, 128, 128, 128, 128},
        {"75% yellow", 162, 44, 142, 191, 191, 0},
        {"75% cyan", 131, 156, 44, 0, 191, 191},
        {"75% red", 65, 100, 212, 191, 0, 0},
        {"75% blue", 35, 212, 114, 0, 0, 191},
        {"below black clamps", 0, 128, 128, 0, 0, 0},
        {"above white clamps", 255, 128, 128, 255, 255, 255},
        {"extreme chroma clamps", 235, 255, 255, 255, 102, 255},
    };
    for (auto c : cases) {
        uint8_t src[4] = {c.u, c.y, c.v, c.y};
        uint8_t dst[6] = {};
        UyvyRowToRgb(src, dst, 2, 3);
        SCOPED_TRACE(c.name);
        for (int px = 0; px < 2; ++px) {
            EXPECT_NEAR(dst[3 * px + 2], c.r, 1);
            EXPECT_NEAR(dst[3 * px + 1], c.g, 1);
            EXPECT_NEAR(dst[3 * px + 0], c.b, 1);
        }
    }
}

TEST(UyvyToRgb, RowOrderPaddingAndOddWidth)
{
    // Three pixels wide (two pairs in the source), two rows: top black, bottom white.
    const uint8_t src[2][8] = {{128, 16, 128, 16, 128, 16, 128, 99}, {128, 235, 128, 235, 128, 235, 128, 99}};
    std::vector<uint8_t> dst(2 * 16, 0xEE);
    ASSERT_TRUE(UyvyToRgb(&src[0][0], 8, dst.data(), 16, 3, 2, 4, true));
    // Bottom-up: the first stored row is the white one; the fourth byte is 0.
    EXPECT_EQ(dst[0], 255);
    EXPECT_EQ(dst[3], 0);
    EXPECT_EQ(dst[16], 0);
    EXPECT_EQ(dst[19], 0);
    EXPECT_EQ(dst[12], 0xEE) << "wrote past three pixels";
    EXPECT_EQ(dst[28], 0xEE);

    std::vector<uint8_t> top(2 * 9, 0xEE);
    ASSERT_TRUE(UyvyToRgb(&src[0][0], 8, top.data(), 9, 3, 2, 3, false));
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[9], 255);
}

TEST(UyvyToRgb, RefusesBadArgumentsWithoutWriting)
{
    uint8_t src[16] = {};
    std::vector<uint8_t> dst(64, 0xEE);
    EXPECT_FALSE(UyvyToRgb(nullptr, 8, dst.data(), 12, 4, 2, 3, false));
    EXPECT_FALSE(UyvyToRgb(src, 8, nullptr, 12, 4, 2, 3, false));
    EXPECT_FALSE(UyvyToRgb(src, 8, dst.data(), 12, 4, 2, 2, false));  // 16-bit output
    EXPECT_FALSE(UyvyToRgb(src, 6, dst.data(), 12, 4, 2, 3, false));  // source row too short
    EXPECT_FALSE(UyvyToRgb(src, 8, dst.data(), 11, 4, 2, 3, false));  // destination row too short
    EXPECT_FALSE(UyvyToRgb(src, 8, dst.data(), 12, 0, 2, 3, false));
    for (uint8_t b : dst) ASSERT_EQ(b, 0xEE);
}
