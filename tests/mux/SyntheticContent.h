// What the synthetic streams carry, so a reader of the file can check it: video
// frame n is filled with the byte n % 251 and starts with n as 4 little-endian
// bytes; audio sample k (16-bit, every channel) is k % 32768.
#pragma once
#include <cstdint>

namespace synthetic {

constexpr uint8_t FrameFill(uint32_t n)
{
    return uint8_t(n % 251);
}
constexpr int16_t AudioValue(uint64_t k)
{
    return int16_t(k % 32768);
}

}  // namespace synthetic
