// YC range expansion of packed 4:2:2 video (U Y0 V Y1 per pixel pair).
//
// Luma 16..235 is stretched onto 0..255: Y' = trunc((Y - 16) * 255 / 219).
// Chroma is stretched about 128 by 255/224, so 16..240 covers 1..255:
// C' = trunc((C - 128) * 255 / 224) + 128.
// trunc rounds toward zero. Results outside 0..255 (super-black and super-white
// luma, chroma beyond 15..240) saturate to 0 and 255.
//
// Every kernel gives exactly the bytes of the formulas; they differ only in speed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace picture {

// The formulas for one byte.
uint8_t YcExpandLuma(uint8_t y);
uint8_t YcExpandChroma(uint8_t c);

// A kernel expands `macropixels` groups of four bytes from src to dst. src and dst
// may be the same buffer, but must not overlap otherwise.
using YcExpandFn = void (*)(const uint8_t* src, uint8_t* dst, size_t macropixels);

void YcExpandReference(const uint8_t* src, uint8_t* dst, size_t macropixels);
void YcExpandTable(const uint8_t* src, uint8_t* dst, size_t macropixels);
// Vector forms; null where the CPU or the build lacks them.
YcExpandFn YcExpandSse2Kernel();
YcExpandFn YcExpandAvx2Kernel();

// The fastest kernel this CPU runs, chosen once on first use.
struct YcKernel {
    YcExpandFn fn;
    const char* name;
};
const YcKernel& YcBestKernel();

// Bytes per row of a packed 4:2:2 picture: PackedRowBytes of RowBytes.h.
size_t YcRowBytes(int width);

// The frame a sample carries and the one it is written into.
struct YcLayout {
    int width = 0;     // input biWidth
    int height = 0;    // input biHeight; packed 4:2:2 rows are top-down whatever its sign
    int outWidth = 0;  // output biWidth: a wider output keeps its own row length
};

// Expands (expand) or copies one frame of srcLen bytes into a buffer of dstSize
// bytes and returns the number of output bytes that carry data.
//
// - Same row length in and out: the data is treated as one run. A copy moves
//   min(srcLen, dstSize) bytes. The expansion processes the frame's macropixels;
//   bytes that the sample carries beyond the frame are left unwritten but still
//   counted, as a copy would count them.
// - A wider output: row by row, each row at the output's row length, the rest of
//   the row filled with black.
// - A short sample or a small buffer: only what fits both is processed (whole
//   macropixels when expanding) and the length returned ends there.
size_t YcProcessFrame(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstSize, const YcLayout& layout,
                      bool expand, YcExpandFn kernel);

}  // namespace picture
