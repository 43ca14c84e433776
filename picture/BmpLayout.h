// The 24-bit BMP file of a still picture: a 14-byte file header and a 40-byte
// BITMAPINFOHEADER, little-endian, then the rows bottom row first, each padded
// with zero bytes to a multiple of 4 bytes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace picture {

constexpr size_t BmpHeaderBytes = 54;

// Fields that come from the grabbed frame's format as they are.
struct BmpFormatFields {
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

size_t BmpRowBytes(int width);                // 3 * width rounded up to 4
size_t BmpPixelBytes(int width, int height);  // BmpRowBytes * height

std::array<uint8_t, BmpHeaderBytes> BmpHeader(int width, int height, const BmpFormatFields& f);

}  // namespace picture
