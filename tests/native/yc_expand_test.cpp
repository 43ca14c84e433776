// YC range expansion: the formulas, every kernel against them, and the frame
// rules for short samples, small buffers and wider outputs.
#include "YcExpand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace picture;

namespace {

struct NamedKernel {
    const char* name;
    YcExpandFn fn;
};

std::vector<NamedKernel> Kernels()
{
    std::vector<NamedKernel> k = {{"table", YcExpandTable}, {"best", YcBestKernel().fn}};
    if (YcExpandFn f = YcExpandSse2Kernel()) k.push_back({"sse2", f});
    if (YcExpandFn f = YcExpandAvx2Kernel()) k.push_back({"avx2", f});
    return k;
}

// Every value at every byte position: odd multipliers permute 0..255.
std::vector<uint8_t> AllValues(size_t macropixels)
{
    std::vector<uint8_t> v(macropixels * 4);
    for (size_t i = 0; i < macropixels; ++i) {
        v[4 * i + 0] = static_cast<uint8_t>(i);
        v[4 * i + 1] = static_cast<uint8_t>(255 - i);
        v[4 * i + 2] = static_cast<uint8_t>(i * 7 + 3);
        v[4 * i + 3] = static_cast<uint8_t>(i * 13 + 5);
    }
    return v;
}

}  // namespace

TEST(YcExpandFormula, WorkedExamplesAndSaturation)
{
    const struct {
        const char* label;
        uint8_t in[4], out[4];
    } cases[] = {
        {"black and white", {128, 16, 128, 235}, {128, 0, 128, 255}},
        {"chroma ends", {16, 126, 240, 125}, {1, 128, 255, 126}},
        {"mid grey", {128, 128, 128, 128}, {128, 130, 128, 130}},
        {"mixed", {64, 100, 192, 200}, {56, 97, 200, 214}},
        {"ends swapped", {240, 235, 16, 16}, {255, 255, 1, 0}},
        // Outside the nominal ranges the result saturates instead of wrapping.
        {"just outside", {14, 15, 241, 236}, {0, 0, 255, 255}},
        {"chroma 15 and luma extremes", {15, 0, 255, 255}, {0, 0, 255, 255}},
        {"chroma 0, luma 17 and 234", {0, 17, 129, 234}, {0, 1, 129, 253}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        uint8_t out[4] = {};
        YcExpandReference(c.in, out, 1);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), std::vector<uint8_t>(c.out, c.out + 4));
    }
}

TEST(YcExpandFormula, MonotoneOverTheWholeByteRange)
{
    for (int v = 1; v < 256; ++v) {
        EXPECT_LE(YcExpandLuma(v - 1), YcExpandLuma(v)) << v;
        EXPECT_LE(YcExpandChroma(v - 1), YcExpandChroma(v)) << v;
    }
    // Symmetric about the centre, as truncation toward zero makes it.
    for (int d = 0; d <= 112; ++d)
        EXPECT_EQ(YcExpandChroma(128 + d) - 128, 128 - YcExpandChroma(128 - d)) << d;
}

TEST(YcExpandKernels, MatchTheFormulasForEveryValueLengthAndAlignment)
{
    const std::vector<uint8_t> all = AllValues(256 + 37);
    std::vector<uint8_t> want(all.size());
    YcExpandReference(all.data(), want.data(), all.size() / 4);

    for (const auto& k : Kernels()) {
        SCOPED_TRACE(k.name);
        std::vector<uint8_t> got(all.size());
        k.fn(all.data(), got.data(), all.size() / 4);
        ASSERT_EQ(got, want);

        // Every tail length and misaligned buffers: nothing beyond the last
        // macropixel is touched. The vector forms first step the output up to an
        // aligned address, so the offsets include every 4-byte step of 32.
        for (size_t offset : {1u, 3u, 4u, 8u, 12u, 16u, 20u, 24u, 28u}) {
            for (size_t n = 0; n <= 70; ++n) {
                std::vector<uint8_t> src(offset + n * 4), dst(offset + n * 4 + 8, 0xEE);
                std::memcpy(src.data() + offset, all.data() + 4 * n, n * 4);
                k.fn(src.data() + offset, dst.data() + offset, n);
                ASSERT_EQ(0, std::memcmp(dst.data() + offset, want.data() + 4 * n, n * 4))
                    << "n " << n << " offset " << offset;
                for (size_t i = offset + n * 4; i < dst.size(); ++i)
                    ASSERT_EQ(dst[i], 0xEE) << "written past the end, n " << n;
                ASSERT_EQ(dst[0], 0xEE);
            }
        }

        std::vector<uint8_t> inPlace = all;
        k.fn(inPlace.data(), inPlace.data(), inPlace.size() / 4);
        EXPECT_EQ(inPlace, want) << "in place";
    }
}

TEST(YcExpandKernels, BestIsAVectorFormOnX86)
{
#if defined(__x86_64__)
    EXPECT_NE(std::string("table"), YcBestKernel().name);
#endif
}

namespace {

constexpr uint8_t Unwritten = 0xEE;

struct FrameCase {
    const char* label;
    YcLayout layout;
    size_t srcLen, dstSize;
    bool expand;
    size_t wantLength;
    // Output bytes: 'x' expanded input byte, 'c' copied input byte, 'k' black,
    // '.' unwritten, one letter per byte up to dstSize.
    std::string map;
};

uint8_t Black(size_t i, bool expanded)
{
    static const uint8_t black[4] = {128, 16, 128, 16}, expandedBlack[4] = {128, 0, 128, 0};
    return expanded ? expandedBlack[i & 3] : black[i & 3];
}

}  // namespace

// A 4 x 2 frame is 16 bytes in 4 macropixels; a wider output of 6 pixels has
// 12-byte rows.
TEST(YcProcessFrame, LengthAndLayoutRules)
{
    const FrameCase cases[] = {
        {"whole frame", {4, 2, 4}, 16, 16, true, 16, "xxxxxxxxxxxxxxxx"},
        {"sample longer than the frame", {4, 2, 4}, 20, 24, true, 20, "xxxxxxxxxxxxxxxx........"},
        {"copy of a longer sample", {4, 2, 4}, 20, 24, false, 20, "cccccccccccccccccccc...."},
        {"top-down frame", {4, -2, 4}, 16, 16, true, 16, "xxxxxxxxxxxxxxxx"},
        {"short sample", {4, 2, 4}, 10, 16, true, 8, "xxxxxxxx........"},
        {"short sample, copy", {4, 2, 4}, 10, 16, false, 10, "cccccccccc......"},
        {"small buffer", {4, 2, 4}, 16, 14, true, 12, "xxxxxxxxxxxx.."},
        {"small buffer, copy", {4, 2, 4}, 16, 14, false, 14, "cccccccccccccc"},
        {"zero width writes nothing", {0, 2, 0}, 16, 16, true, 16, "................"},
        {"zero height writes nothing", {4, 0, 4}, 8, 8, true, 8, "........"},
        {"wider output", {4, 2, 6}, 16, 24, true, 24, "xxxxxxxxkkkkxxxxxxxxkkkk"},
        {"wider output, copy", {4, 2, 6}, 16, 24, false, 24, "cccccccckkkkcccccccckkkk"},
        {"wider output, short sample", {4, 2, 6}, 14, 24, true, 16, "xxxxxxxxkkkkxxxx........"},
        {"wider output, small buffer", {4, 2, 6}, 16, 18, true, 16, "xxxxxxxxkkkkxxxx.."},
        {"wider output, buffer ends in padding", {4, 2, 6}, 16, 10, false, 10, "cccccccckk"},
    };
    const std::vector<uint8_t> src = AllValues(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(c.map.size(), c.dstSize);
        std::vector<uint8_t> expanded(src.size());
        YcExpandReference(src.data(), expanded.data(), src.size() / 4);
        std::vector<uint8_t> dst(c.dstSize + 16, Unwritten);

        size_t length =
            YcProcessFrame(src.data(), c.srcLen, dst.data(), c.dstSize, c.layout, c.expand, nullptr);
        EXPECT_EQ(length, c.wantLength);

        size_t in = 0;
        for (size_t i = 0; i < dst.size(); ++i) {
            char kind = i < c.map.size() ? c.map[i] : '.';
            uint8_t want = Unwritten;
            if (kind == 'x')
                want = expanded[in++];
            else if (kind == 'c')
                want = src[in++];
            else if (kind == 'k')
                want = Black(i, c.expand);
            ASSERT_EQ(dst[i], want) << "byte " << i << " (" << kind << ")";
        }
    }
}

TEST(YcProcessFrame, UsesTheKernelItIsGiven)
{
    static size_t called;
    called = 0;
    auto counting = [](const uint8_t*, uint8_t*, size_t n) { called += n; };
    uint8_t src[16] = {}, dst[16] = {};
    YcProcessFrame(src, 16, dst, 16, {4, 2, 4}, true, counting);
    EXPECT_EQ(called, 4u);
}
