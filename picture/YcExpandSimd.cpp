// Vector forms of the YC range expansion, bit-exact with the formulas.
//
// Each byte becomes a signed 16-bit word: chroma (U and V, at even offsets) is the
// low byte of a word, luma the high byte. With d = Y - 16 or d = C - 128,
// d * 255 / k = d + d * (255 - k) / k, and the second term is one signed high
// multiply: floor(d * M / 65536) equals floor(d * (255 - k) / k) for every d in
// range with M = 10775 (luma, k = 219) and M = 9069 (chroma, k = 224).
//  - Luma: floor and trunc differ only below 0, which saturates to 0 anyway.
//  - Chroma: trunc is floor plus one for negative d (d * M / 65536 is never a whole
//    number there, as M is odd and |d| <= 128).
// Saturating packs clamp the words to 0..255; interleaving restores U Y V Y.
#include "YcExpand.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define YC_HAVE_X86 1
#endif

namespace picture {

#ifdef YC_HAVE_X86
namespace {

constexpr short kLumaMul = 10775;
constexpr short kChromaMul = 9069;

struct Sse2Words {
    __m128i chroma;
    __m128i luma;
};

inline Sse2Words Sse2Expand(__m128i x)
{
    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    __m128i y = _mm_sub_epi16(_mm_srli_epi16(x, 8), _mm_set1_epi16(16));
    y = _mm_add_epi16(y, _mm_mulhi_epi16(y, _mm_set1_epi16(kLumaMul)));

    __m128i c = _mm_and_si128(x, lowByte);
    __m128i d = _mm_sub_epi16(c, _mm_set1_epi16(128));
    c = _mm_add_epi16(c, _mm_mulhi_epi16(d, _mm_set1_epi16(kChromaMul)));
    c = _mm_sub_epi16(c, _mm_srai_epi16(d, 15));   // +1 below the centre
    return {c, y};
}

void ExpandSse2(const uint8_t* src, uint8_t* dst, size_t macropixels)
{
    size_t bytes = macropixels * 4;
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        Sse2Words a = Sse2Expand(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        Sse2Words b = Sse2Expand(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16)));
        __m128i c = _mm_packus_epi16(a.chroma, b.chroma);
        __m128i y = _mm_packus_epi16(a.luma, b.luma);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(c, y));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 16), _mm_unpackhi_epi8(c, y));
    }
    YcExpandTable(src + i, dst + i, (bytes - i) / 4);
}

struct Avx2Words {
    __m256i chroma;
    __m256i luma;
};

__attribute__((target("avx2"))) inline Avx2Words Avx2Expand(__m256i x)
{
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    __m256i y = _mm256_sub_epi16(_mm256_srli_epi16(x, 8), _mm256_set1_epi16(16));
    y = _mm256_add_epi16(y, _mm256_mulhi_epi16(y, _mm256_set1_epi16(kLumaMul)));

    __m256i c = _mm256_and_si256(x, lowByte);
    __m256i d = _mm256_sub_epi16(c, _mm256_set1_epi16(128));
    c = _mm256_add_epi16(c, _mm256_mulhi_epi16(d, _mm256_set1_epi16(kChromaMul)));
    c = _mm256_sub_epi16(c, _mm256_srai_epi16(d, 15));
    return {c, y};
}

// Packs and unpacks work within each 128-bit half, in the same way, so the
// bytes come back in input order without a cross-lane shuffle.
__attribute__((target("avx2"))) void ExpandAvx2(const uint8_t* src, uint8_t* dst,
                                                size_t macropixels)
{
    size_t bytes = macropixels * 4;
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        Avx2Words a = Avx2Expand(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
        Avx2Words b =
            Avx2Expand(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 32)));
        __m256i c = _mm256_packus_epi16(a.chroma, b.chroma);
        __m256i y = _mm256_packus_epi16(a.luma, b.luma);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_unpacklo_epi8(c, y));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 32), _mm256_unpackhi_epi8(c, y));
    }
    ExpandSse2(src + i, dst + i, (bytes - i) / 4);
}

}  // namespace

YcExpandFn YcExpandSse2Kernel()
{
    return ExpandSse2;   // part of every x86-64 CPU
}

YcExpandFn YcExpandAvx2Kernel()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? ExpandAvx2 : nullptr;
}

#else

YcExpandFn YcExpandSse2Kernel()
{
    return nullptr;
}

YcExpandFn YcExpandAvx2Kernel()
{
    return nullptr;
}

#endif

}  // namespace picture
