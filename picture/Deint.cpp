#include "Deint.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace picture {

void FrameStore::Keep(FrameIn frame, FrameGeometry g)
{
    if (g.Empty()) {
        valid_ = false;
        return;
    }
    bytes_.resize(static_cast<size_t>(g.rowBytes) * g.rows);
    for (int y = 0; y < g.rows; ++y)
        std::memcpy(bytes_.data() + static_cast<size_t>(y) * g.rowBytes, frame.Row(y), g.rowBytes);
    geometry_ = g;
    view_ = FrameIn{bytes_.data(), g.rowBytes};
    valid_ = true;
}

void FillBlack(FrameOut dst, int rowBytes, int first, int last)
{
    for (int y = first; y < last; ++y) {
        uint8_t* row = dst.Row(y);
        for (int x = 0; x + 1 < rowBytes; x += 2) {
            row[x] = BlackChroma;
            row[x + 1] = BlackLuma;
        }
    }
}

void SplitField(FrameIn src, FrameOut dst, FrameGeometry g, int field)
{
    const int half = g.rows / 2;
    for (int i = 0; i < half; ++i) std::memcpy(dst.Row(i), src.Row(2 * i + field), g.rowBytes);
    FillBlack(dst, g.rowBytes, half, g.rows);
}

void Weave(FrameIn top, FrameIn bottom, FrameOut dst, FrameGeometry g)
{
    for (int y = 0; y < g.rows; ++y) std::memcpy(dst.Row(y), (y & 1 ? bottom : top).Row(y), g.rowBytes);
}

namespace {

// Neighbour rows of y inside [0, rows): an edge row takes its one neighbour for
// both (a one-row frame takes itself).
int RowAbove(int y, int rows)
{
    return y > 0 ? y - 1 : (rows > 1 ? 1 : 0);
}
int RowBelow(int y, int rows)
{
    return y + 1 < rows ? y + 1 : (rows > 1 ? rows - 2 : 0);
}

inline uint8_t Dim(int v, bool luma)
{
    return static_cast<uint8_t>(
        (v * CrtScanLineLevel + (luma ? BlackLuma : BlackChroma) * (256 - CrtScanLineLevel) + 128) >> 8);
}

void CrtRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* out, int n, bool dim)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const __m128i level = _mm_set1_epi16(CrtScanLineLevel);
    // Lanes alternate chroma, luma.
    const __m128i offset = _mm_set_epi16(
        BlackLuma * (256 - CrtScanLineLevel) + 128, BlackChroma * (256 - CrtScanLineLevel) + 128,
        BlackLuma * (256 - CrtScanLineLevel) + 128, BlackChroma * (256 - CrtScanLineLevel) + 128,
        BlackLuma * (256 - CrtScanLineLevel) + 128, BlackChroma * (256 - CrtScanLineLevel) + 128,
        BlackLuma * (256 - CrtScanLineLevel) + 128, BlackChroma * (256 - CrtScanLineLevel) + 128);
    for (; x + 16 <= n; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
        __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vc, zero)),
                                   _mm_add_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(vb, zero), 1), two));
        __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vc, zero)),
                                   _mm_add_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(vb, zero), 1), two));
        lo = _mm_srli_epi16(lo, 2);
        hi = _mm_srli_epi16(hi, 2);
        if (dim) {
            lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, level), offset), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, level), offset), 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; x < n; ++x) {
        const int v = (a[x] + 2 * b[x] + c[x] + 2) >> 2;
        out[x] = dim ? Dim(v, x & 1) : static_cast<uint8_t>(v);
    }
}

}  // namespace

void CrtBlend(FrameIn src, FrameOut dst, FrameGeometry g)
{
    for (int y = 0; y < g.rows; ++y)
        CrtRow(src.Row(RowAbove(y, g.rows)), src.Row(y), src.Row(RowBelow(y, g.rows)), dst.Row(y), g.rowBytes,
               y & 1);
}

namespace {

inline int AbsDiff(int a, int b)
{
    return a > b ? a - b : b - a;
}

// One missing row. pw, pa, pb are the previous frame's rows (null: all moving).
void InterpolateRow(const uint8_t* w, const uint8_t* a, const uint8_t* b, const uint8_t* pw,
                    const uint8_t* pa, const uint8_t* pb, uint8_t* out, int n)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i floor = _mm_set1_epi8(MotionFloor);
    const __m128i full = _mm_set1_epi8(16);
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i round = _mm_set1_epi16(8);
    for (; x + 16 <= n; x += 16) {
        const __m128i vw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + x));
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        __m128i alpha = full;
        if (pw) {
            const __m128i qw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pw + x));
            const __m128i qa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + x));
            const __m128i qb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + x));
            __m128i m = _mm_or_si128(_mm_subs_epu8(vw, qw), _mm_subs_epu8(qw, vw));
            m = _mm_max_epu8(m, _mm_or_si128(_mm_subs_epu8(va, qa), _mm_subs_epu8(qa, va)));
            m = _mm_max_epu8(m, _mm_or_si128(_mm_subs_epu8(vb, qb), _mm_subs_epu8(qb, vb)));
            // Largest of the four bytes of each macropixel, spread over all four.
            m = _mm_max_epu8(m, _mm_srli_epi32(m, 8));
            m = _mm_max_epu8(m, _mm_srli_epi32(m, 16));
            m = _mm_and_si128(m, low);
            m = _mm_or_si128(m, _mm_slli_epi32(m, 8));
            m = _mm_or_si128(m, _mm_slli_epi32(m, 16));
            alpha = _mm_min_epu8(_mm_subs_epu8(m, floor), full);
        }
        const __m128i vi = _mm_avg_epu8(va, vb);
        const __m128i wl = _mm_unpacklo_epi8(vw, zero), wh = _mm_unpackhi_epi8(vw, zero);
        const __m128i dl = _mm_sub_epi16(_mm_unpacklo_epi8(vi, zero), wl);
        const __m128i dh = _mm_sub_epi16(_mm_unpackhi_epi8(vi, zero), wh);
        const __m128i lo = _mm_add_epi16(
            wl, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(dl, _mm_unpacklo_epi8(alpha, zero)), round), 4));
        const __m128i hi = _mm_add_epi16(
            wh, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(dh, _mm_unpackhi_epi8(alpha, zero)), round), 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // The rest, macropixel by macropixel (n is a multiple of 4).
    for (; x + 4 <= n; x += 4) {
        int alpha = 16;
        if (pw) {
            int m = 0;
            for (int k = x; k < x + 4; ++k)
                m = std::max({m, AbsDiff(w[k], pw[k]), AbsDiff(a[k], pa[k]), AbsDiff(b[k], pb[k])});
            alpha = std::clamp(m - MotionFloor, 0, 16);
        }
        for (int k = x; k < x + 4; ++k) {
            const int i = (a[k] + b[k] + 1) >> 1;
            out[k] = static_cast<uint8_t>(w[k] + (((i - w[k]) * alpha + 8) >> 4));
        }
    }
}

}  // namespace

void InterpolateField(FrameIn cur, const FrameIn* prev, FrameOut dst, FrameGeometry g, int field)
{
    for (int y = 0; y < g.rows; ++y) {
        if ((y & 1) == field || g.rows < 2) {
            std::memcpy(dst.Row(y), cur.Row(y), g.rowBytes);
            continue;
        }
        const int above = RowAbove(y, g.rows), below = RowBelow(y, g.rows);
        InterpolateRow(cur.Row(y), cur.Row(above), cur.Row(below), prev ? prev->Row(y) : nullptr,
                       prev ? prev->Row(above) : nullptr, prev ? prev->Row(below) : nullptr, dst.Row(y),
                       g.rowBytes);
    }
}

uint64_t FieldDifference(FrameIn a, FrameIn b, FrameGeometry g, int field)
{
    uint64_t sum = 0;
    for (int y = field; y < g.rows; y += 2) {
        const uint8_t* p = a.Row(y);
        const uint8_t* q = b.Row(y);
        int x = 0;
#if defined(__SSE2__)
        __m128i acc = _mm_setzero_si128();
        for (; x + 16 <= g.rowBytes; x += 16)
            acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + x))));
        sum += static_cast<uint64_t>(_mm_cvtsi128_si32(acc)) +
               static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
#endif
        for (; x < g.rowBytes; ++x) sum += AbsDiff(p[x], q[x]);
    }
    return sum;
}

namespace {

inline bool Combs(int a, int b, int c)
{
    return (b - a > CombThreshold && b - c > CombThreshold) ||
           (a - b > CombThreshold && c - b > CombThreshold);
}

// Adds the combing luma samples of one odd row to the counters of its blocks
// (one counter per 16 bytes; a short last block has its own counter).
void CountCombs(const uint8_t* a, const uint8_t* b, const uint8_t* c, int n, int* counts)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i t = _mm_set1_epi8(CombThreshold);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
        const __m128i up = _mm_min_epu8(_mm_subs_epu8(vb, va), _mm_subs_epu8(vb, vc));
        const __m128i down = _mm_min_epu8(_mm_subs_epu8(va, vb), _mm_subs_epu8(vc, vb));
        const __m128i over = _mm_subs_epu8(_mm_max_epu8(up, down), t);
        const int quiet = _mm_movemask_epi8(_mm_cmpeq_epi8(over, zero));
        counts[x / 16] += __builtin_popcount(~quiet & 0xAAAA);
    }
#endif
    for (; x < n; ++x)
        if ((x & 1) && Combs(a[x], b[x], c[x])) ++counts[x / 16];
}

}  // namespace

int CombScore(FrameIn top, FrameIn bottom, FrameGeometry g)
{
    if (g.rows < 3 || g.rowBytes <= 0) return 0;
    const int blocks = (g.rowBytes + 15) / 16;
    std::vector<int> counts(blocks, 0);
    int best = 0;
    int linesInBand = 0;
    for (int y = 1; y + 1 < g.rows; y += 2) {
        CountCombs(top.Row(y - 1), bottom.Row(y), top.Row(y + 1), g.rowBytes, counts.data());
        if (++linesInBand == 8 || y + 3 >= g.rows) {
            for (int& c : counts) {
                best = std::max(best, c);
                c = 0;
            }
            linesInBand = 0;
        }
    }
    return best;
}

}  // namespace picture
