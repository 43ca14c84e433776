#include "UyvyToRgb.h"

namespace picture {
namespace {

// Coefficients in 1/65536: 1.164383 (255/219), 1.596027, 0.391762, 0.812968, 2.017232.
constexpr int KY = 76309;
constexpr int KRV = 104597;
constexpr int KGU = 25675;
constexpr int KGV = 53279;
constexpr int KBU = 132201;
constexpr int Half = 1 << 15;

inline uint8_t Clamp(int v)
{
    v = (v + Half) >> 16;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

inline void Put(uint8_t* p, int y, int r, int g, int b, int bytesPerPixel)
{
    int yy = (y - 16) * KY;
    p[0] = Clamp(yy + b);
    p[1] = Clamp(yy + g);
    p[2] = Clamp(yy + r);
    if (bytesPerPixel == 4) p[3] = 0;
}

}  // namespace

void UyvyRowToRgb(const uint8_t* src, uint8_t* dst, int width, int bytesPerPixel)
{
    for (int x = 0; x < width; x += 2, src += 4) {
        int u = src[0] - 128;
        int v = src[2] - 128;
        int r = KRV * v;
        int g = -KGU * u - KGV * v;
        int b = KBU * u;
        Put(dst, src[1], r, g, b, bytesPerPixel);
        dst += bytesPerPixel;
        if (x + 1 < width) {
            Put(dst, src[3], r, g, b, bytesPerPixel);
            dst += bytesPerPixel;
        }
    }
}

bool UyvyToRgb(const uint8_t* src, std::ptrdiff_t srcStride, uint8_t* dst, std::ptrdiff_t dstStride,
               int width, int height, int bytesPerPixel, bool bottomUp)
{
    if (!src || !dst || width <= 0 || height <= 0) return false;
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return false;
    if (srcStride < 2 * static_cast<std::ptrdiff_t>((width + 1) & ~1)) return false;
    if (dstStride < static_cast<std::ptrdiff_t>(width) * bytesPerPixel) return false;
    for (int y = 0; y < height; ++y) {
        int out = bottomUp ? height - 1 - y : y;
        UyvyRowToRgb(src + srcStride * y, dst + dstStride * out, width, bytesPerPixel);
    }
    return true;
}

}  // namespace picture
