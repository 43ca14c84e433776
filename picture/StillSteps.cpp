#include "StillSteps.h"
#include "StillConverter.h"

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
    for (int r = 0; r < h; ++r) std::memcpy(out->Row(r), src.Row(bottom + r) + size_t(left) * 3, out->Stride());
    return true;
}

int SqueezedWidth(int width, float r)
{
    const float scaled = static_cast<float>(width) / r;
    return static_cast<int>(static_cast<float>(scaled + 0.5f));
}

bool Squeeze(const StillImage& src, float r, StillImage* out)
{
    const int w = src.Width(), h = src.Height();
    const int w2 = SqueezedWidth(w, r);
    if (w2 <= 0 || !out->Allocate(w2, h)) return false;
    // The source pixel and weight of each output column are the same on every
    // row; per output byte: its left and right source byte and the weight.
    const size_t n = size_t(w2) * 3;
    std::vector<int> left(n), right(n);
    std::vector<float> weight(n);
    for (int x = 0; x < w2; ++x) {
        const float pos = static_cast<float>(x) * r + 0.5f;
        int i = static_cast<int>(pos);
        const float f = pos - static_cast<float>(i);
        if (i > w - 1) i = w - 1;
        const int j = i + 1 < w ? i + 1 : i;
        for (int c = 0; c < 3; ++c) {
            left[x * 3 + c] = i * 3 + c;
            right[x * 3 + c] = j * 3 + c;
            weight[x * 3 + c] = f;
        }
    }
    // Gathered first, then weighed in a loop the compiler turns into vector
    // code: the same single-precision products, four or eight at a time.
    std::vector<int> a(n), d(n);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = src.Row(y);
        for (size_t k = 0; k < n; ++k) {
            a[k] = p[left[k]];
            d[k] = p[right[k]] - a[k];
        }
        uint8_t* o = out->Row(y);
        for (size_t k = 0; k < n; ++k)
            o[k] = static_cast<uint8_t>(a[k] + static_cast<int>(weight[k] * static_cast<float>(d[k])));
        if (w2 >= 2) std::memcpy(o + n - 3, o + n - 6, 3);
    }
    return true;
}

StillResult MakeStill(const uint8_t* sample, size_t sampleBytes, int width, int height, const StillSteps& steps,
                      StillImage* out)
{
    if (width <= 0 || height <= 0) return StillResult::ShortSample;
    const size_t srcStride = (size_t(width) * 2 + 3) & ~size_t(3);
    if (!sample || sampleBytes < srcStride * size_t(height)) return StillResult::ShortSample;
    StillImage image;
    if (!image.Allocate(width, height)) return StillResult::NoMemory;
    StillConverter::ForHeight(height).Convert(sample, std::ptrdiff_t(srcStride), width, height, image.Data());
    StillImage next;
    if (steps.fieldStretch) {
        if (!FieldStretch(image, &next)) return StillResult::NoMemory;
        std::swap(image, next);
    }
    if (steps.pspCrop) {
        if (!PspCrop(image, &next)) return StillResult::NoMemory;
        std::swap(image, next);
    }
    if (steps.squeeze > 0) {
        if (!Squeeze(image, steps.squeeze, &next)) return StillResult::NoMemory;
        std::swap(image, next);
    }
    *out = std::move(image);
    return StillResult::Ok;
}

}  // namespace picture
