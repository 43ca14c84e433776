// Packed 4:2:2 (U Y0 V Y1) to RGB, BT.601 limited range: luma 16..235 and chroma
// 16..240 map onto 0..255; results are clamped. Both pixels of a pair take the
// pair's chroma.
#pragma once
#include <cstddef>
#include <cstdint>

namespace picture {

// One row of width pixels into B, G, R (bytesPerPixel 3) or B, G, R, 0 (4).
void UyvyRowToRgb(const uint8_t* src, uint8_t* dst, int width, int bytesPerPixel);

// A whole picture. Rows are taken from src top first; bottomUp stores the first
// source row as the last destination row (a DIB with positive biHeight). An odd
// last pixel takes the chroma of the pair it starts. False for bad arguments
// (nothing is written then).
bool UyvyToRgb(const uint8_t* src, std::ptrdiff_t srcStride, uint8_t* dst, std::ptrdiff_t dstStride,
               int width, int height, int bytesPerPixel, bool bottomUp);

}  // namespace picture
