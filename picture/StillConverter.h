// Packed 4:2:2 frames (U Y0 V Y1 per pixel pair) to 24-bit B, G, R pictures for
// still pictures, with the program's own arithmetic: per pair
//   Cb = U - 128, Cr = V - 128,
//   Rd = trunc(Cr * redFromCr), Gd = trunc(Cr * greenFromCr + Cb * greenFromCb),
//   Bd = trunc(Cb * blueFromCb),
// each term computed in double precision from single-precision coefficients;
// then R = Y + Rd, G = Y - Gd, B = Y + Bd for both pixels, clamped to 0..255.
// The terms depend only on (U, V), so they are computed once into a table and
// no floating point runs per pixel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace picture {

struct StillCoefficients {
    float redFromCr;
    float greenFromCb;
    float greenFromCr;
    float blueFromCb;
};

// BT.601 for frames below 720 lines, BT.709 from 720 lines up.
StillCoefficients StillCoefficientsFor(int height);

class StillConverter {
public:
    // The code paths, each giving the same bytes: four pairs a step where the
    // CPU has SSSE3, else two pairs a step with SSE2, else one at a time.
    // Tests pick each; the program uses Best.
    enum class Path { Best, Sse2, Plain };

    explicit StillConverter(const StillCoefficients& c, Path path = Path::Best);
    virtual ~StillConverter();

    // The converter of the standard a frame of this height uses, built once.
    static const StillConverter& ForHeight(int height);

    // height rows of srcStride bytes, top row first, into height rows of
    // 3 * width bytes without gaps, bottom row first (source row k lands in
    // destination row height - 1 - k). width / 2 pairs per row; an odd last
    // pixel copies the one before it.
    void Convert(const uint8_t* src, std::ptrdiff_t srcStride, int width, int height, uint8_t* dst) const;

    // The three truncated terms of one (U, V) pair, as the table holds them.
    void Terms(int u, int v, int* rd, int* gd, int* bd) const;

private:
    StillConverter(const StillConverter&) = delete;
    StillConverter& operator=(const StillConverter&) = delete;

    void ConvertRow(const uint8_t* src, int pairs, uint8_t* dst) const;
    // The pairs it converted, a multiple of four; the rest is left to the caller.
    int ConvertPairsSsse3(const uint8_t* src, int pairs, uint8_t* dst) const;

    // Per (U << 8 | V): Bd, -Gd, Rd, 0, the order of the output bytes.
    std::unique_ptr<int16_t[]> terms_;
    bool ssse3_ = false;  // four pairs a step
    bool sse2_ = false;   // two pairs a step
};

}  // namespace picture
