#include "Smooth.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace picture {

SmoothRegion SmoothRegionFor(int flags, FrameGeometry g)
{
    SmoothRegion r;
    const bool fields = flags & 1;
    r.readRows = std::max(0, fields ? g.rows / 2 : g.rows);
    r.left = 0;
    r.right = std::max(0, g.rowBytes);
    r.top = 0;
    r.bottom = r.readRows;
    if (flags & 2) {
        const int d = fields ? 2 : 1;
        r.left = std::min(r.right, 120 * 2);
        r.right = std::min(r.right, 600 * 2);
        r.top = std::min(r.bottom, 105 / d);
        r.bottom = std::min(r.bottom, 375 / d);
    }
    return r;
}

namespace {

inline int Pull(int d, int t2)
{
    const int a = d < 0 ? -d : d;
    const int g = std::max(0, std::min(a, t2 - a));
    return d < 0 ? -g : g;
}

inline int Ninth(int s)
{
    return (((s * 8 * 7282) >> 16) + 4) >> 3;
}

// One byte at x of the middle row m, with rows u and w above and below.
inline uint8_t SmoothByte(const uint8_t* u, const uint8_t* m, const uint8_t* w, int x, int n)
{
    const int step = (x & 1) ? 2 : 4;
    const int t2 = 2 * ((x & 1) ? SmoothLumaStrength : SmoothChromaStrength);
    const int l = x - step >= 0 ? x - step : x;
    const int r = x + step < n ? x + step : x;
    const int c = m[x];
    int s = 0;
    const uint8_t* rows[3] = {u, m, w};
    for (const uint8_t* row : rows)
        for (int k : {l, x, r})
            if (!(row == m && k == x)) s += Pull(row[k] - c, t2);
    return static_cast<uint8_t>(std::clamp(c + Ninth(s), 0, 255));
}

#if defined(__SSE2__)
inline __m128i PullVec(__m128i n, __m128i c, __m128i t2)
{
    const __m128i d = _mm_sub_epi16(n, c);
    const __m128i a = _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
    const __m128i g = _mm_max_epi16(_mm_setzero_si128(), _mm_min_epi16(a, _mm_sub_epi16(t2, a)));
    const __m128i sign = _mm_srai_epi16(d, 15);
    return _mm_sub_epi16(_mm_xor_si128(g, sign), sign);
}

inline __m128i Load(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Neighbours to the left and right: 2 bytes away in luma lanes, 4 in chroma lanes.
inline void Sides(const uint8_t* row, int x, __m128i lumaMask, __m128i* left, __m128i* right)
{
    *left = _mm_or_si128(_mm_and_si128(lumaMask, Load(row + x - 2)),
                         _mm_andnot_si128(lumaMask, Load(row + x - 4)));
    *right = _mm_or_si128(_mm_and_si128(lumaMask, Load(row + x + 2)),
                          _mm_andnot_si128(lumaMask, Load(row + x + 4)));
}
#endif

void SmoothRow(const uint8_t* u, const uint8_t* m, const uint8_t* w, uint8_t* out, int left, int right, int n)
{
    int x = left;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lumaMask = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i t2 = _mm_set_epi16(
        2 * SmoothLumaStrength, 2 * SmoothChromaStrength, 2 * SmoothLumaStrength, 2 * SmoothChromaStrength,
        2 * SmoothLumaStrength, 2 * SmoothChromaStrength, 2 * SmoothLumaStrength, 2 * SmoothChromaStrength);
    const __m128i ninth = _mm_set1_epi16(7282);
    const __m128i four = _mm_set1_epi16(4);
    // Scalar until the neighbours 4 bytes to the left are inside the row.
    for (; x < right && x < 4; ++x) out[x] = SmoothByte(u, m, w, x, n);
    for (; x + 16 <= right && x + 20 <= n; x += 16) {
        __m128i nb[8];
        Sides(u, x, lumaMask, &nb[0], &nb[1]);
        Sides(m, x, lumaMask, &nb[2], &nb[3]);
        Sides(w, x, lumaMask, &nb[4], &nb[5]);
        nb[6] = Load(u + x);
        nb[7] = Load(w + x);
        const __m128i c = Load(m + x);
        const __m128i cl = _mm_unpacklo_epi8(c, zero), ch = _mm_unpackhi_epi8(c, zero);
        __m128i sl = zero, sh = zero;
        for (const __m128i& v : nb) {
            sl = _mm_add_epi16(sl, PullVec(_mm_unpacklo_epi8(v, zero), cl, t2));
            sh = _mm_add_epi16(sh, PullVec(_mm_unpackhi_epi8(v, zero), ch, t2));
        }
        sl = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(sl, 3), ninth), four), 3);
        sh = _mm_srai_epi16(_mm_add_epi16(_mm_mulhi_epi16(_mm_slli_epi16(sh, 3), ninth), four), 3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_add_epi16(cl, sl), _mm_add_epi16(ch, sh)));
    }
#endif
    for (; x < right; ++x) out[x] = SmoothByte(u, m, w, x, n);
}

}  // namespace

void SmoothFrame(FrameIn src, FrameOut dst, FrameGeometry g, const SmoothRegion& region)
{
    const int left = std::clamp(region.left, 0, g.rowBytes) & ~3;
    const int right = std::clamp(region.right, left, g.rowBytes) & ~3;
    const int readRows = std::clamp(region.readRows, 0, g.rows);
    const int top = std::clamp(region.top, 0, readRows);
    const int bottom = std::clamp(region.bottom, top, readRows);
    for (int y = 0; y < g.rows; ++y) {
        const uint8_t* m = src.Row(y);
        uint8_t* out = dst.Row(y);
        if (y < top || y >= bottom || left >= right) {
            std::memcpy(out, m, g.rowBytes);
            continue;
        }
        const uint8_t* u = y > 0 ? src.Row(y - 1) : m;
        const uint8_t* w = y + 1 < readRows ? src.Row(y + 1) : m;
        std::memcpy(out, m, left);
        SmoothRow(u, m, w, out, left, right, g.rowBytes);
        std::memcpy(out + right, m + right, g.rowBytes - right);
    }
}

}  // namespace picture
