#include "StillConverter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace picture {

namespace {

constexpr StillCoefficients Bt601 = {1.402f, 0.34414f, 0.71414f, 1.772f};
constexpr StillCoefficients Bt709 = {1.5748f, 0.1873f, 0.4681f, 1.8556f};

inline uint8_t Clamp(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

StillCoefficients StillCoefficientsFor(int height)
{
    return height < 720 ? Bt601 : Bt709;
}

StillConverter::StillConverter(const StillCoefficients& c, Path path) : terms_(new int16_t[65536 * 4])
{
#if defined(__SSE2__)
    ssse3_ = path == Path::Best && __builtin_cpu_supports("ssse3");
    sse2_ = path != Path::Plain;
#else
    (void)path;
#endif
    for (int u = 0; u < 256; ++u) {
        for (int v = 0; v < 256; ++v) {
            const int cb = u - 128, cr = v - 128;
            // Double precision from the single-precision values; the casts
            // truncate toward zero. This file is built without contraction into
            // fused multiply-adds, which would round the green term differently.
            const double red = static_cast<double>(cr) * static_cast<double>(c.redFromCr);
            const double green = static_cast<double>(cr) * static_cast<double>(c.greenFromCr) +
                                 static_cast<double>(cb) * static_cast<double>(c.greenFromCb);
            const double blue = static_cast<double>(cb) * static_cast<double>(c.blueFromCb);
            int16_t* t = &terms_[(u << 8 | v) * 4];
            t[0] = static_cast<int16_t>(static_cast<int>(blue));
            t[1] = static_cast<int16_t>(-static_cast<int>(green));
            t[2] = static_cast<int16_t>(static_cast<int>(red));
            t[3] = 0;
        }
    }
}

StillConverter::~StillConverter() = default;

const StillConverter& StillConverter::ForHeight(int height)
{
    static const StillConverter bt601(Bt601);
    static const StillConverter bt709(Bt709);
    return height < 720 ? bt601 : bt709;
}

void StillConverter::Terms(int u, int v, int* rd, int* gd, int* bd) const
{
    const int16_t* t = &terms_[((u & 255) << 8 | (v & 255)) * 4];
    *bd = t[0];
    *gd = -t[1];
    *rd = t[2];
}

#if defined(__SSE2__)
namespace {

// Byte masks of _mm_shuffle_epi8 (-1 gives a zero byte). The 24 output values of
// four pairs, as 16-bit lanes in three vectors: pair g's B, G, R, B, G, R in
// lanes 6g to 6g + 5.
// Terms: from the entries of pairs 0 and 1 (words 0..3 and 4..7) and of pairs 2
// and 3 (likewise); each entry is Bd, -Gd, Rd, 0.
#define W(n) char(2 * (n)), char(2 * (n) + 1)
#define Z char(-1), char(-1)
alignas(16) const char TermsLow0[16] = {W(0), W(1), W(2), W(0), W(1), W(2), W(4), W(5)};
alignas(16) const char TermsLow1[16] = {W(6), W(4), W(5), W(6), Z, Z, Z, Z};
alignas(16) const char TermsHigh1[16] = {Z, Z, Z, Z, W(0), W(1), W(2), W(0)};
alignas(16) const char TermsHigh2[16] = {W(1), W(2), W(4), W(5), W(6), W(4), W(5), W(6)};
#undef W
#undef Z
// Lumas from the 16 source bytes U0 Y0 V0 Y1 U1 Y2 V1 Y3 ...: Y of pixel n is byte 2n + 1.
#define Y(n) char(2 * (n) + 1), char(-1)
alignas(16) const char Luma0[16] = {Y(0), Y(0), Y(0), Y(1), Y(1), Y(1), Y(2), Y(2)};
alignas(16) const char Luma1[16] = {Y(2), Y(3), Y(3), Y(3), Y(4), Y(4), Y(4), Y(5)};
alignas(16) const char Luma2[16] = {Y(5), Y(5), Y(6), Y(6), Y(6), Y(7), Y(7), Y(7)};
#undef Y

inline __m128i Mask(const char* m)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(m));
}

}  // namespace

// Four pairs a step: 24 output bytes from 16 source bytes and four entries.
__attribute__((target("ssse3"))) int StillConverter::ConvertPairsSsse3(const uint8_t* s, int pairs,
                                                                       uint8_t* d) const
{
    int p = 0;
    for (; p + 4 <= pairs; p += 4, s += 16, d += 24) {
        auto entry = [this](const uint8_t* g) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&terms_[(g[0] << 8 | g[2]) * 4]));
        };
        const __m128i e01 = _mm_unpacklo_epi64(entry(s), entry(s + 4));
        const __m128i e23 = _mm_unpacklo_epi64(entry(s + 8), entry(s + 12));
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i v0 =
            _mm_add_epi16(_mm_shuffle_epi8(e01, Mask(TermsLow0)), _mm_shuffle_epi8(src, Mask(Luma0)));
        const __m128i v1 = _mm_add_epi16(
            _mm_or_si128(_mm_shuffle_epi8(e01, Mask(TermsLow1)), _mm_shuffle_epi8(e23, Mask(TermsHigh1))),
            _mm_shuffle_epi8(src, Mask(Luma1)));
        const __m128i v2 =
            _mm_add_epi16(_mm_shuffle_epi8(e23, Mask(TermsHigh2)), _mm_shuffle_epi8(src, Mask(Luma2)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v0, v1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm_packus_epi16(v2, v2));
    }
    return p;
}
#endif

void StillConverter::ConvertRow(const uint8_t* s, int pairs, uint8_t* d) const
{
    int p = 0;
#if defined(__SSE2__)
    if (ssse3_) {
        p = ConvertPairsSsse3(s, pairs, d);
        s += 4 * p;
        d += 6 * p;
    }
    // Two pairs (four pixels) a step. Each pair's six values B, G, R, B, G, R
    // sit in the low six 16-bit lanes of a vector: the pair's three terms
    // twice plus its two lumas, packed with unsigned saturation (the clamp).
    // Each pair is stored as eight bytes, the two extra ones overwritten by
    // the next pair; the row's last pair goes the scalar way below, so nothing
    // is written past the row.
    const __m128i zero = _mm_setzero_si128();
    const int sse2Pairs = sse2_ ? pairs : 0;
    auto terms = [this](const uint8_t* g) {
        const __m128i e = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&terms_[(g[0] << 8 | g[2]) * 4]));
        return _mm_or_si128(e, _mm_slli_si128(e, 6));
    };
    // From the 16-bit lanes U, Y0, V, Y1 (twice): Y0, Y0, Y0, Y1, Y1, Y1, Y1, Y1.
    auto lumas = [](__m128i x) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xD5), 0xFF); };
    for (; p + 2 < sse2Pairs; p += 2, s += 8, d += 12) {
        const __m128i words = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
        const __m128i first = _mm_add_epi16(terms(s), lumas(_mm_unpacklo_epi64(words, words)));
        const __m128i second = _mm_add_epi16(terms(s + 4), lumas(_mm_unpackhi_epi64(words, words)));
        const __m128i bytes = _mm_packus_epi16(first, second);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), bytes);
        // Bytes 8 to 15 by an unaligned 64-bit store: d + 6 is no place for a double.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 6), _mm_srli_si128(bytes, 8));
    }
#endif
    for (; p < pairs; ++p, s += 4, d += 6) {
        const int16_t* t = &terms_[(s[0] << 8 | s[2]) * 4];
        const int y0 = s[1], y1 = s[3];
        d[0] = Clamp(y0 + t[0]);
        d[1] = Clamp(y0 + t[1]);
        d[2] = Clamp(y0 + t[2]);
        d[3] = Clamp(y1 + t[0]);
        d[4] = Clamp(y1 + t[1]);
        d[5] = Clamp(y1 + t[2]);
    }
}

void StillConverter::Convert(const uint8_t* src, std::ptrdiff_t srcStride, int width, int height,
                             uint8_t* dst) const
{
    if (width <= 0 || height <= 0) return;
    const int pairs = width / 2;
    const std::ptrdiff_t dstStride = std::ptrdiff_t(width) * 3;
    for (int k = 0; k < height; ++k) {
        uint8_t* row = dst + std::ptrdiff_t(height - 1 - k) * dstStride;
        ConvertRow(src + std::ptrdiff_t(k) * srcStride, pairs, row);
        if (width & 1) {
            uint8_t* last = row + dstStride - 3;
            if (width > 1) {
                last[0] = last[-3];
                last[1] = last[-2];
                last[2] = last[-1];
            } else {
                last[0] = last[1] = last[2] = 0;
            }
        }
    }
}

}  // namespace picture
