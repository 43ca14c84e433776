#include "StillSteps.h"
#include "StillConverter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace picture {

float SqueezeRatio43()
{
    return 4.0f / 3.0f;
}

float SqueezeRatio640To852()
{
    const uint32_t bits = 0x3F404CEB;
    float r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

bool FieldStretch(const StillImage& src, StillImage* out)
{
    const int w = src.Width(), h = src.Height();
    if (!out->Allocate(w, h)) return false;
    const size_t stride = src.Stride();
    const int n = h / 2;
    // Top row t of the output is buffer row h - 1 - t; top row k of the source too.
    auto source = [&](int k) { return src.Row(h - 1 - k); };
    for (int t = 0; t < h; ++t) {
        uint8_t* d = out->Row(h - 1 - t);
        if (n == 0) {
            std::memcpy(d, source(0), stride);
        } else if (t >= 2 * n) {
            std::memcpy(d, source(n - 1), stride);
        } else if (t < 2 || (t & 1)) {
            std::memcpy(d, source(t / 2), stride);
        } else {
            const uint8_t* a = source(t / 2 - 1);
            const uint8_t* b = source(t / 2);
            for (size_t i = 0; i < stride; ++i) d[i] = static_cast<uint8_t>((a[i] + b[i]) >> 1);
        }
    }
    return true;
}

bool PspCrop(const StillImage& src, StillImage* out)
{
    const bool fits = src.Width() >= PspLeft + PspWidth && src.Height() >= PspBottom + PspHeight;
    const int w = fits ? PspWidth : src.Width(), h = fits ? PspHeight : src.Height();
    if (!out->Allocate(w, h)) return false;
    const int left = fits ? PspLeft : 0, bottom = fits ? PspBottom : 0;
    for (int r = 0; r < h; ++r)
        std::memcpy(out->Row(r), src.Row(bottom + r) + size_t(left) * 3, out->Stride());
    return true;
}

int SqueezedWidth(int width, float r)
{
    const float scaled = static_cast<float>(width) / r;
    return static_cast<int>(static_cast<float>(scaled + 0.5f));
}

namespace {

// Where each output pixel x reads: source pixels left and right, weight f.
struct SqueezeColumns {
    std::vector<int> left, right;
    std::vector<float> weight;
};

SqueezeColumns Columns(int w, int w2, float r)
{
    SqueezeColumns c;
    c.left.resize(w2);
    c.right.resize(w2);
    c.weight.resize(w2);
    for (int x = 0; x < w2; ++x) {
        const float pos = static_cast<float>(x) * r + 0.5f;
        int i = static_cast<int>(pos);
        const float f = pos - static_cast<float>(i);
        if (i > w - 1) i = w - 1;
        c.left[x] = i;
        c.right[x] = i + 1 < w ? i + 1 : i;
        c.weight[x] = f;
    }
    return c;
}

inline void SqueezePixel(const uint8_t* p, const SqueezeColumns& c, int x, uint8_t* o)
{
    const uint8_t* a = p + c.left[x] * 3;
    const uint8_t* b = p + c.right[x] * 3;
    for (int k = 0; k < 3; ++k)
        o[k] = static_cast<uint8_t>(a[k] + static_cast<int>(c.weight[x] * static_cast<float>(b[k] - a[k])));
}

#if defined(__SSE2__)
// Two output pixels whose source bytes all lie in one 16-byte window of the
// row: the bytes picked by shuffle masks, the same single-precision products
// four at a time.
struct SqueezeBlock {
    alignas(16) uint8_t left[16];
    alignas(16) uint8_t right[16];
    alignas(16) float weight[8];
    int start;
};

__attribute__((target("ssse3"))) int SqueezeRowSsse3(const uint8_t* p,
                                                     const std::vector<SqueezeBlock>& blocks, uint8_t* o)
{
    const __m128i zero = _mm_setzero_si128();
    for (const SqueezeBlock& b : blocks) {
        const __m128i win = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + b.start));
        const __m128i a = _mm_unpacklo_epi8(
            _mm_shuffle_epi8(win, _mm_load_si128(reinterpret_cast<const __m128i*>(b.left))), zero);
        const __m128i d = _mm_sub_epi16(
            _mm_unpacklo_epi8(
                _mm_shuffle_epi8(win, _mm_load_si128(reinterpret_cast<const __m128i*>(b.right))), zero),
            a);
        const __m128i dLow = _mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16);
        const __m128i dHigh = _mm_srai_epi32(_mm_unpackhi_epi16(d, d), 16);
        const __m128i tLow = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(dLow), _mm_load_ps(b.weight)));
        const __m128i tHigh = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(dHigh), _mm_load_ps(b.weight + 4)));
        const __m128i v = _mm_add_epi16(a, _mm_packs_epi32(tLow, tHigh));
        // Eight bytes for six: the next block or the plain loop overwrites two.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
        o += 6;
    }
    return static_cast<int>(blocks.size()) * 2;
}

// Blocks from the left end of the row while their window stays inside the row;
// at least one pixel is left to the plain loop, which overwrites the last
// block's two extra bytes.
std::vector<SqueezeBlock> Blocks(const SqueezeColumns& c, int w, int w2)
{
    std::vector<SqueezeBlock> blocks;
    const int rowBytes = w * 3;
    for (int x = 0; x + 2 < w2; x += 2) {
        const int start = c.left[x] * 3;
        const int end = (std::max(c.right[x], c.right[x + 1]) + 1) * 3;
        if (start + 16 > rowBytes || end - start > 16 || c.left[x + 1] < c.left[x]) break;
        SqueezeBlock b = {};
        std::memset(b.left, 0x80, sizeof b.left);
        std::memset(b.right, 0x80, sizeof b.right);
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 3; ++k) {
                b.left[p * 3 + k] = static_cast<uint8_t>(c.left[x + p] * 3 + k - start);
                b.right[p * 3 + k] = static_cast<uint8_t>(c.right[x + p] * 3 + k - start);
                b.weight[p * 3 + k] = c.weight[x + p];
            }
        b.start = start;
        blocks.push_back(b);
    }
    return blocks;
}
#endif

}  // namespace

bool Squeeze(const StillImage& src, float r, StillImage* out, bool vectorCode)
{
    const int w = src.Width(), h = src.Height();
    const int w2 = SqueezedWidth(w, r);
    if (w2 <= 0 || !out->Allocate(w2, h)) return false;
    const SqueezeColumns c = Columns(w, w2, r);
#if defined(__SSE2__)
    std::vector<SqueezeBlock> blocks;
    if (vectorCode && __builtin_cpu_supports("ssse3")) blocks = Blocks(c, w, w2);
#else
    (void)vectorCode;
#endif
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = src.Row(y);
        uint8_t* o = out->Row(y);
        int x = 0;
#if defined(__SSE2__)
        if (!blocks.empty()) x = SqueezeRowSsse3(p, blocks, o);
#endif
        for (; x < w2; ++x) SqueezePixel(p, c, x, o + x * 3);
        if (w2 >= 2) std::memcpy(o + size_t(w2 - 1) * 3, o + size_t(w2 - 2) * 3, 3);
    }
    return true;
}

StillResult MakeStill(const uint8_t* sample, size_t sampleBytes, int width, int height,
                      const StillSteps& steps, StillWorkspace* work, const StillImage** result)
{
    if (width <= 0 || height <= 0) return StillResult::ShortSample;
    const size_t srcStride = (size_t(width) * 2 + 3) & ~size_t(3);
    if (!sample || sampleBytes < srcStride * size_t(height)) return StillResult::ShortSample;
    StillImage* image = &work->first;
    StillImage* next = &work->second;
    if (!image->Allocate(width, height)) return StillResult::NoMemory;
    StillConverter::ForHeight(height).Convert(sample, std::ptrdiff_t(srcStride), width, height,
                                              image->Data());
    if (steps.fieldStretch) {
        if (!FieldStretch(*image, next)) return StillResult::NoMemory;
        std::swap(image, next);
    }
    if (steps.pspCrop) {
        if (!PspCrop(*image, next)) return StillResult::NoMemory;
        std::swap(image, next);
    }
    if (steps.squeeze > 0) {
        if (!Squeeze(*image, steps.squeeze, next)) return StillResult::NoMemory;
        std::swap(image, next);
    }
    *result = image;
    return StillResult::Ok;
}

StillResult MakeStill(const uint8_t* sample, size_t sampleBytes, int width, int height,
                      const StillSteps& steps, StillImage* out)
{
    StillWorkspace work;
    const StillImage* image = nullptr;
    const StillResult r = MakeStill(sample, sampleBytes, width, height, steps, &work, &image);
    if (r == StillResult::Ok) *out = std::move(image == &work.first ? work.first : work.second);
    return r;
}

}  // namespace picture
