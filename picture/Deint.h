// Deinterlacing kernels. Field 0 is the top field (even rows), field 1 the bottom
// field (odd rows); the top field is the earlier one. Every kernel gives the same
// bytes as a plain per-byte loop over the formulas written here; SSE2 does the
// bulk of each row.
#pragma once
#include "DeintFrame.h"

namespace picture {

// Black rows [first, last).
void FillBlack(FrameOut dst, int rowBytes, int first, int last);

// Rows 0 .. rows/2 - 1 of dst: the lines of the given field, in order; the rest
// of dst black.
void SplitField(FrameIn src, FrameOut dst, FrameGeometry g, int field);

// Picture-tube look: each row is (above + 2 x row + below + 2) >> 2, a blend of
// both fields (an edge row takes its one neighbour twice); odd rows are then
// dimmed towards black: luma (v x 192 + 16 x 64 + 128) >> 8, chroma
// (v x 192 + 128 x 64 + 128) >> 8.
void CrtBlend(FrameIn src, FrameOut dst, FrameGeometry g);
constexpr int CrtScanLineLevel = 192;  // of 256

// One full-height frame for a field of cur. Its own rows are copied. A missing
// row takes w, the row of the other field of cur, faded towards
// i = (above + below + 1) >> 1 (an edge row uses its one neighbour) by the
// motion m at that macropixel: the largest change against prev over the four
// bytes of w, above and below:
//   alpha = clamp(m - MotionFloor, 0, 16), out = w + (((i - w) x alpha + 8) >> 4)
// so still areas keep the other field unchanged and moving ones are interpolated.
// With no prev everything counts as moving.
void InterpolateField(FrameIn cur, const FrameIn* prev, FrameOut dst, FrameGeometry g, int field);
constexpr int MotionFloor = 8;

// Even rows from top, odd rows from bottom.
void Weave(FrameIn top, FrameIn bottom, FrameOut dst, FrameGeometry g);

// Sum of absolute differences over all bytes of one field's rows.
uint64_t FieldDifference(FrameIn a, FrameIn b, FrameGeometry g, int field);

// Combing of the frame woven from top's even rows and bottom's odd rows. A luma
// sample of an odd row combs when it lies more than CombThreshold above both its
// vertical neighbours, or more than that below both. The score is the largest
// count over blocks of 8 pixels by 16 rows (8 odd rows), so 0 .. 64; a frame
// shorter than 3 rows scores 0.
int CombScore(FrameIn top, FrameIn bottom, FrameGeometry g);
constexpr int CombThreshold = 12;
constexpr int CombBlockMax = 64;

}  // namespace picture
