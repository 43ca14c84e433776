// The picture steps of a still after the colour conversion, matching what the
// preview shows: the field stretch of the linear-interpolation deinterlace, the
// centred PSP window, and the squeeze to the chosen aspect ratio. All work on
// StillImage pictures (bottom row first) and write a new picture.
#pragma once
#include "StillImage.h"

#include <cstddef>
#include <cstdint>

namespace picture {

// Squeeze ratios, single precision: 4/3 for 16:9 frames shown as 4:3, and for
// 640-pixel frames shown as 16:9 the value one unit in the last place below
// 640/852 (bits 0x3F404CEB), which turns 640 pixels into 852.
float SqueezeRatio43();
float SqueezeRatio640To852();

// The top half of src, stretched to the full height: rows from the top s0, s0,
// avg(s0, s1), s1, ..., avg(s(n-2), s(n-1)), s(n-1), avg bytewise (a + b) >> 1.
// An odd last row repeats s(n-1).
bool FieldStretch(const StillImage& src, StillImage* out);

// The 480 x 270 window whose first pixel is column 120 of buffer row 105 (the
// centre of a 720 x 480 frame). A picture too small for it is copied unchanged.
constexpr int PspWidth = 480, PspHeight = 270, PspLeft = 120, PspBottom = 105;
bool PspCrop(const StillImage& src, StillImage* out);

// integer part of (width / r + 0.5), in single precision.
int SqueezedWidth(int width, float r);
// Every row resampled to SqueezedWidth: output x reads source pixel i and its
// right neighbour with weight f, where pos = x * r + 0.5 in single precision,
// i its integer part, f = pos - i; out = p[i] + trunc(f * (p[i+1] - p[i])) per
// byte. Where i is the row's last pixel it stands in for its own neighbour. The
// row's last output pixel then copies the one before it. vectorCode false
// keeps to the plain loop (for tests; the bytes are the same).
bool Squeeze(const StillImage& src, float r, StillImage* out, bool vectorCode = true);

// Which steps a still takes; squeeze 0 for none.
struct StillSteps {
    bool fieldStretch = false;
    bool pspCrop = false;
    float squeeze = 0;
};

enum class StillResult { Ok, ShortSample, NoMemory };

// The two pictures the steps write in turn; kept by the caller from one still
// to the next so that only the first still allocates them.
struct StillWorkspace {
    StillImage first, second;
};

// A UYVY frame of width x height (rows of 2 * width bytes rounded up to 4) of
// sampleBytes bytes into the final picture, which is one of the workspace's.
StillResult MakeStill(const uint8_t* sample, size_t sampleBytes, int width, int height,
                      const StillSteps& steps, StillWorkspace* work, const StillImage** result);
// The same into a picture of its own.
StillResult MakeStill(const uint8_t* sample, size_t sampleBytes, int width, int height,
                      const StillSteps& steps, StillImage* out);

}  // namespace picture
