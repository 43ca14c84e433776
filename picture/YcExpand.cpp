#include "YcExpand.h"
#include "RowBytes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace picture {
namespace {

constexpr int Saturate(int v)
{
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// C++ integer division truncates toward zero, as the formulas ask.
constexpr int ExpandLuma(int y)
{
    return Saturate((y - 16) * 255 / 219);
}

constexpr int ExpandChroma(int c)
{
    return Saturate((c - 128) * 255 / 224 + 128);
}

struct ExpandTables {
    std::array<uint8_t, 256> luma{};
    std::array<uint8_t, 256> chroma{};
};

constexpr ExpandTables MakeTables()
{
    ExpandTables t;
    for (int i = 0; i < 256; ++i) {
        t.luma[i] = static_cast<uint8_t>(ExpandLuma(i));
        t.chroma[i] = static_cast<uint8_t>(ExpandChroma(i));
    }
    return t;
}

constexpr ExpandTables Tables = MakeTables();

// Black of a packed 4:2:2 row, before and after expansion.
constexpr uint8_t PlainBlack[4] = {128, 16, 128, 16};
constexpr uint8_t ExpandedBlack[4] = {128, 0, 128, 0};

void FillBlack(uint8_t* dst, size_t bytes, bool expanded)
{
    const uint8_t* black = expanded ? ExpandedBlack : PlainBlack;
    for (size_t i = 0; i < bytes; ++i) dst[i] = black[i & 3];
}

YcKernel ChooseKernel()
{
    if (YcExpandFn avx2 = YcExpandAvx2Kernel()) return {avx2, "avx2"};
    if (YcExpandFn sse2 = YcExpandSse2Kernel()) return {sse2, "sse2"};
    return {YcExpandTable, "table"};
}

}  // namespace

uint8_t YcExpandLuma(uint8_t y)
{
    return static_cast<uint8_t>(ExpandLuma(y));
}

uint8_t YcExpandChroma(uint8_t c)
{
    return static_cast<uint8_t>(ExpandChroma(c));
}

void YcExpandReference(const uint8_t* src, uint8_t* dst, size_t macropixels)
{
    for (size_t i = 0; i < macropixels; ++i, src += 4, dst += 4) {
        uint8_t u = src[0], y0 = src[1], v = src[2], y1 = src[3];
        dst[0] = YcExpandChroma(u);
        dst[1] = YcExpandLuma(y0);
        dst[2] = YcExpandChroma(v);
        dst[3] = YcExpandLuma(y1);
    }
}

void YcExpandTable(const uint8_t* src, uint8_t* dst, size_t macropixels)
{
    const uint8_t* luma = Tables.luma.data();
    const uint8_t* chroma = Tables.chroma.data();
    for (size_t i = 0; i < macropixels; ++i, src += 4, dst += 4) {
        uint8_t u = src[0], y0 = src[1], v = src[2], y1 = src[3];
        dst[0] = chroma[u];
        dst[1] = luma[y0];
        dst[2] = chroma[v];
        dst[3] = luma[y1];
    }
}

const YcKernel& YcBestKernel()
{
    static const YcKernel best = ChooseKernel();
    return best;
}

size_t YcRowBytes(int width)
{
    return static_cast<size_t>(PackedRowBytes(width));
}

size_t YcProcessFrame(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstSize, const YcLayout& layout,
                      bool expand, YcExpandFn kernel)
{
    if (!kernel) kernel = YcBestKernel().fn;
    const size_t usable = std::min(srcLen, dstSize);
    const size_t inRow = YcRowBytes(layout.width);
    // A narrower output never passes the type check; should one arrive anyway,
    // keep the input's row length rather than overlap rows.
    const size_t outRow = std::max(inRow, YcRowBytes(layout.outWidth));
    const uint64_t rows = layout.height < 0 ? -static_cast<int64_t>(layout.height) : layout.height;

    if (inRow == outRow || inRow == 0 || rows == 0) {
        if (!expand) {
            std::memcpy(dst, src, usable);
            return usable;
        }
        const uint64_t frame = rows * inRow;
        if (frame <= usable) {
            kernel(src, dst, static_cast<size_t>(frame / 4));
            return usable;
        }
        const size_t mp = usable / 4;
        kernel(src, dst, mp);
        return mp * 4;
    }

    // Wider output: rows at the output's row length, black beyond the input's row.
    for (uint64_t r = 0; r < rows; ++r) {
        const uint64_t inAt = r * inRow, outAt = r * outRow;
        if (inAt >= srcLen || outAt >= dstSize)
            return static_cast<size_t>(std::min<uint64_t>(outAt, dstSize));
        size_t n = static_cast<size_t>(std::min<uint64_t>({inRow, srcLen - inAt, dstSize - outAt}));
        if (expand) {
            n &= ~static_cast<size_t>(3);
            kernel(src + inAt, dst + outAt, n / 4);
        } else {
            std::memcpy(dst + outAt, src + inAt, n);
        }
        if (n < inRow) return static_cast<size_t>(outAt + n);
        const size_t pad = static_cast<size_t>(std::min<uint64_t>(outRow - inRow, dstSize - outAt - n));
        FillBlack(dst + outAt + n, pad, expand);
    }
    return static_cast<size_t>(std::min<uint64_t>(rows * outRow, dstSize));
}

}  // namespace picture
