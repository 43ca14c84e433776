// Edge-preserving smoothing of packed 4:2:2 frames: a 3 x 3 sigma filter on each
// byte with its own kind's neighbours (luma 2 bytes apart, chroma 4 bytes apart,
// one row up and down). A neighbour n of the centre c pulls by
//   f(d) = sign(d) x max(0, min(|d|, 2T - |d|)),  d = n - c,
// so small differences (noise) are averaged away, differences past 2T (edges)
// count for nothing, and the fade between keeps the result free of steps:
//   out = c + ((((s x 8) x 7282 >> 16) + 4) >> 3),  s = sum of f over the 8 neighbours
// (s / 9 rounded). A flat area and an edge between flat areas come out unchanged.
#pragma once
#include "DeintFrame.h"

namespace picture {

constexpr int SmoothLumaStrength = 10;   // T for luma
constexpr int SmoothChromaStrength = 8;  // T for chroma

// The part of the frame that is smoothed: bytes [left, right) of rows [top,
// bottom). Neighbours are read from rows [0, readRows) only: past the first or
// last of those rows, or past either end of a row, the edge sample stands in (the
// coordinates are clamped). Everything outside the region is copied.
struct SmoothRegion {
    int left = 0, right = 0;
    int top = 0, bottom = 0;
    int readRows = 0;
};

// The region for the control flags: bit 0, the frame carries a field in its upper
// half (only rows 0 .. rows/2 - 1 are read and smoothed; the black half below is
// copied); bit 1, the PSP window (pixels 120 .. 599, rows 105 .. 374, or 52 .. 186
// of the upper half with bit 0) is all that is shown, so only it is smoothed.
SmoothRegion SmoothRegionFor(int flags, FrameGeometry g);

void SmoothFrame(FrameIn src, FrameOut dst, FrameGeometry g, const SmoothRegion& region);

}  // namespace picture
