// Vector forms of the YC range expansion, bit-exact with the formulas.
//
// Each 16-bit word of the input holds a chroma byte (U or V, low) and a luma byte
// (high). The loops are bound by the number of instructions per block, not by the
// multiplier, so every step is chosen to take as few as it can:
//  - Luma: an unsigned saturating byte subtract takes 16 from luma (super-black
//    becomes 0, so no sign is left to handle) and 128 from chroma in the same
//    instruction; the chroma byte's top bit is then clear, so a word shift right by
//    7 gives 2d with d = max(Y - 16, 0). floor(2d * 38155 / 65536) equals
//    floor(d * 255 / 219) for every d in 0..219 and is 255 or more above; the
//    saturating pack clamps it.
//  - Chroma: with d = C - 128, C + floor(d * 9069 / 65536) equals
//    floor(d * 255 / 224) + 128 for every d. That is the result for C >= 128. Below
//    128 truncation toward zero gives one more (d * 255 / 224 is never a whole
//    number there), except where the value is below 0 (C <= 15) and saturates to 0
//    either way. So after the pack 1 is added to the chroma bytes 16..127: a signed
//    byte compare with 15 picks exactly those, 128..255 being negative as signed
//    bytes. On packed bytes that costs one instruction per 32 values, not two per 16.
// Packs and unpacks work within each 128-bit half, in the same way, so the bytes
// come back in input order without a cross-lane shuffle.
#include "YcExpand.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define YC_HAVE_X86 1
#endif

namespace picture {

#ifdef YC_HAVE_X86
namespace {

constexpr short LumaBias = 0x1080;                    // per word: 128 from chroma, 16 from luma
constexpr short LumaMul = static_cast<short>(38155);  // unsigned multiplier
constexpr short ChromaCentre = 128;
constexpr short ChromaMul = 9069;
constexpr char LastZeroChroma = 15;  // 0..15 give 0 by floor and by trunc alike

// Stores that straddle cache lines are slower; the few macropixels in front of
// the first aligned output byte go through the table. Returns the bytes done.
size_t AlignOutput(const uint8_t* src, uint8_t* dst, size_t bytes, size_t alignment)
{
    size_t head = (0 - reinterpret_cast<uintptr_t>(dst)) & (alignment - 1);
    if (head % 4 != 0 || head > bytes) return 0;  // an output off the 4-byte grid never reaches alignment
    YcExpandTable(src, dst, head / 4);
    return head;
}

// 32 input bytes: two vectors of 16.
inline void Sse2Block(const uint8_t* src, uint8_t* dst)
{
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));

    const __m128i lumaBias = _mm_set1_epi16(LumaBias);
    const __m128i lumaMul = _mm_set1_epi16(LumaMul);
    __m128i y0 = _mm_mulhi_epu16(_mm_srli_epi16(_mm_subs_epu8(x0, lumaBias), 7), lumaMul);
    __m128i y1 = _mm_mulhi_epu16(_mm_srli_epi16(_mm_subs_epu8(x1, lumaBias), 7), lumaMul);

    const __m128i lowByte = _mm_set1_epi16(0x00FF);
    const __m128i centre = _mm_set1_epi16(ChromaCentre);
    const __m128i chromaMul = _mm_set1_epi16(ChromaMul);
    __m128i c0 = _mm_and_si128(x0, lowByte);
    __m128i c1 = _mm_and_si128(x1, lowByte);
    __m128i f0 = _mm_add_epi16(c0, _mm_mulhi_epi16(_mm_sub_epi16(c0, centre), chromaMul));
    __m128i f1 = _mm_add_epi16(c1, _mm_mulhi_epi16(_mm_sub_epi16(c1, centre), chromaMul));

    // -1 in the bytes of chroma 16..127; subtracting it adds the missing one.
    __m128i oneMore = _mm_cmpgt_epi8(_mm_packus_epi16(c0, c1), _mm_set1_epi8(LastZeroChroma));
    __m128i chroma = _mm_sub_epi8(_mm_packus_epi16(f0, f1), oneMore);
    __m128i luma = _mm_packus_epi16(y0, y1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(chroma, luma));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), _mm_unpackhi_epi8(chroma, luma));
}

void ExpandSse2(const uint8_t* src, uint8_t* dst, size_t macropixels)
{
    size_t bytes = macropixels * 4;
    size_t i = AlignOutput(src, dst, bytes, 16);
    for (; i + 32 <= bytes; i += 32) Sse2Block(src + i, dst + i);
    YcExpandTable(src + i, dst + i, (bytes - i) / 4);
}

// 64 input bytes: two vectors of 32, the same steps as above.
__attribute__((target("avx2"))) inline void Avx2Block(const uint8_t* src, uint8_t* dst)
{
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 32));

    const __m256i lumaBias = _mm256_set1_epi16(LumaBias);
    const __m256i lumaMul = _mm256_set1_epi16(LumaMul);
    __m256i y0 = _mm256_mulhi_epu16(_mm256_srli_epi16(_mm256_subs_epu8(x0, lumaBias), 7), lumaMul);
    __m256i y1 = _mm256_mulhi_epu16(_mm256_srli_epi16(_mm256_subs_epu8(x1, lumaBias), 7), lumaMul);

    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i centre = _mm256_set1_epi16(ChromaCentre);
    const __m256i chromaMul = _mm256_set1_epi16(ChromaMul);
    __m256i c0 = _mm256_and_si256(x0, lowByte);
    __m256i c1 = _mm256_and_si256(x1, lowByte);
    __m256i f0 = _mm256_add_epi16(c0, _mm256_mulhi_epi16(_mm256_sub_epi16(c0, centre), chromaMul));
    __m256i f1 = _mm256_add_epi16(c1, _mm256_mulhi_epi16(_mm256_sub_epi16(c1, centre), chromaMul));

    __m256i oneMore = _mm256_cmpgt_epi8(_mm256_packus_epi16(c0, c1), _mm256_set1_epi8(LastZeroChroma));
    __m256i chroma = _mm256_sub_epi8(_mm256_packus_epi16(f0, f1), oneMore);
    __m256i luma = _mm256_packus_epi16(y0, y1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), _mm256_unpacklo_epi8(chroma, luma));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), _mm256_unpackhi_epi8(chroma, luma));
}

// One block of 64 bytes per pass: two per pass measured no faster.
__attribute__((target("avx2"))) void ExpandAvx2(const uint8_t* src, uint8_t* dst, size_t macropixels)
{
    size_t bytes = macropixels * 4;
    size_t i = AlignOutput(src, dst, bytes, 32);
    for (; i + 64 <= bytes; i += 64) Avx2Block(src + i, dst + i);
    ExpandSse2(src + i, dst + i, (bytes - i) / 4);
}

}  // namespace

YcExpandFn YcExpandSse2Kernel()
{
    return ExpandSse2;  // part of every x86-64 CPU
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
