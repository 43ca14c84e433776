#include "BmpLayout.h"

namespace picture {

namespace {

void Put16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

size_t BmpRowBytes(int width)
{
    return width <= 0 ? 0 : (size_t(width) * 3 + 3) & ~size_t(3);
}

size_t BmpPixelBytes(int width, int height)
{
    return height <= 0 ? 0 : BmpRowBytes(width) * size_t(height);
}

std::array<uint8_t, BmpHeaderBytes> BmpHeader(int width, int height, const BmpFormatFields& f)
{
    std::array<uint8_t, BmpHeaderBytes> h = {};
    const uint32_t pixels = static_cast<uint32_t>(BmpPixelBytes(width, height));
    uint8_t* p = h.data();
    Put16(p + 0, 0x4D42);  // "BM"
    Put32(p + 2, uint32_t(BmpHeaderBytes) + pixels);
    Put32(p + 10, uint32_t(BmpHeaderBytes));
    Put32(p + 14, 40);
    Put32(p + 18, static_cast<uint32_t>(width));
    Put32(p + 22, static_cast<uint32_t>(height));  // positive: bottom row first
    Put16(p + 26, 1);
    Put16(p + 28, 24);
    Put32(p + 30, 0);  // BI_RGB
    Put32(p + 34, pixels);
    Put32(p + 38, static_cast<uint32_t>(f.xPelsPerMeter));
    Put32(p + 42, static_cast<uint32_t>(f.yPelsPerMeter));
    Put32(p + 46, f.clrUsed);
    Put32(p + 50, f.clrImportant);
    return h;
}

}  // namespace picture
