// The row length of an uncompressed picture in memory, as Windows lays out a
// DIB: bitCount bits a pixel, each row rounded up to whole 32-bit words. The
// filters, the device code, the stand-ins and the streaming layer all use it
// (through common/VideoFormat.h on the Windows side).
#pragma once
#include <cstddef>
#include <cstdint>

namespace picture {

// 0 for a width or bit count of 0 or less.
constexpr uint64_t DibRowBytes(int64_t width, int bitCount)
{
    if (width <= 0 || bitCount <= 0) return 0;
    return (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32 * 4;
}

// Packed 4:2:2 (UYVY, HDYC, YUY2): two bytes a pixel.
constexpr uint64_t PackedRowBytes(int64_t width)
{
    return DibRowBytes(width, 16);
}

}  // namespace picture
