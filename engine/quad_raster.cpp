#include "engine/quad_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace eng {

namespace {

// Two channels at a time: red and blue, or alpha and green, each in a
// 16-bit lane with room for a product of two bytes.
constexpr std::uint32_t kLanes = 0x00FF00FFu;

// p + (q - p) * f / 256 in every channel, f in 0..256.
inline std::uint32_t lerp(std::uint32_t p, std::uint32_t q, std::uint32_t f) {
  const std::uint32_t g = 256 - f;
  const std::uint32_t rb = (((p & kLanes) * g + (q & kLanes) * f) >> 8) & kLanes;
  const std::uint32_t ag = (((p >> 8) & kLanes) * g + ((q >> 8) & kLanes) * f) & ~kLanes;
  return rb | ag;
}

// Every channel times k / 255, rounded.
inline std::uint32_t scale(std::uint32_t p, std::uint32_t k) {
  std::uint32_t rb = (p & kLanes) * k + 0x00800080u;
  rb = ((rb + ((rb >> 8) & kLanes)) >> 8) & kLanes;
  std::uint32_t ag = ((p >> 8) & kLanes) * k + 0x00800080u;
  ag = (ag + ((ag >> 8) & kLanes)) & ~kLanes;
  return rb | ag;
}

inline std::uint32_t over(std::uint32_t dst, std::uint32_t src) {
  const std::uint32_t a = src >> 24;
  if (a == 255) return src;
  return src + scale(dst, 255 - a);
}

// Channel by channel, held at 255.
inline std::uint32_t addClamped(std::uint32_t dst, std::uint32_t src) {
  std::uint32_t rb = (dst & kLanes) + (src & kLanes);
  std::uint32_t ag = ((dst >> 8) & kLanes) + ((src >> 8) & kLanes);
  rb = (rb | (((rb >> 8) & 0x00010001u) * 0xFF)) & kLanes;
  ag = (ag | (((ag >> 8) & 0x00010001u) * 0xFF)) & kLanes;
  return rb | (ag << 8);
}

inline std::uint32_t channel(std::uint32_t p, int shift) {
  return (p >> shift) & 0xFF;
}

inline std::uint32_t mulRound(std::uint32_t x, std::uint32_t k) {
  const std::uint32_t t = x * k + 128;
  return (t + (t >> 8)) >> 8;
}

// The paint as one factor per channel of a premultiplied texel.
struct Modulation {
  std::uint32_t a, r, g, b;
  bool uniform;  // one factor for all four
  std::uint32_t premultipliedColour;

  explicit Modulation(const RasterPaint& p)
      : a(p.a),
        r(mulRound(p.r, p.a)),
        g(mulRound(p.g, p.a)),
        b(mulRound(p.b, p.a)),
        uniform(p.r == 255 && p.g == 255 && p.b == 255),
        premultipliedColour((a << 24) | (r << 16) | (g << 8) | b) {}

  std::uint32_t apply(std::uint32_t p) const {
    if (uniform) return a == 255 ? p : scale(p, a);
    return (mulRound(channel(p, 24), a) << 24) | (mulRound(channel(p, 16), r) << 16) |
           (mulRound(channel(p, 8), g) << 8) | mulRound(channel(p, 0), b);
  }
};

// The top-left texel of the four around a 16.16 source position, and the
// position's weights (0..255) towards the right and lower ones.
struct Tap {
  int x, y;
  std::uint32_t fx, fy;
  Tap(std::int64_t sx, std::int64_t sy) {
    sx -= 0x8000;
    sy -= 0x8000;
    x = static_cast<int>(sx >> 16);
    y = static_cast<int>(sy >> 16);
    fx = static_cast<std::uint32_t>((sx >> 8) & 0xFF);
    fy = static_cast<std::uint32_t>((sy >> 8) & 0xFF);
  }
};

class Sampler {
 public:
  explicit Sampler(const RasterSource& s) : s_(s) {}

  // Premultiplied colour at 16.16 source coordinates.
  std::uint32_t colour(std::int64_t sx, std::int64_t sy) const {
    if (s_.nearest) return texel(static_cast<int>(sx >> 16), static_cast<int>(sy >> 16));
    const auto [x, y, fx, fy] = Tap(sx, sy);
    std::uint32_t p00, p10, p01, p11;
    if (x >= 0 && y >= 0 && x + 1 < s_.w && y + 1 < s_.h) {
      const auto* r0 = row(y) + x;
      const auto* r1 = row(y + 1) + x;
      p00 = r0[0];
      p10 = r0[1];
      p01 = r1[0];
      p11 = r1[1];
    } else {
      p00 = texel(x, y);
      p10 = texel(x + 1, y);
      p01 = texel(x, y + 1);
      p11 = texel(x + 1, y + 1);
    }
    if ((p00 | p10 | p01 | p11) == 0) return 0;
    return lerp(lerp(p00, p10, fx), lerp(p01, p11, fx), fy);
  }

  // Coverage 0..255 at 16.16 source coordinates.
  std::uint32_t coverage(std::int64_t sx, std::int64_t sy) const {
    if (s_.nearest) return cover(static_cast<int>(sx >> 16), static_cast<int>(sy >> 16));
    const auto [x, y, fx, fy] = Tap(sx, sy);
    const std::uint32_t top = cover(x, y) * (256 - fx) + cover(x + 1, y) * fx;
    const std::uint32_t bottom = cover(x, y + 1) * (256 - fx) + cover(x + 1, y + 1) * fx;
    return (top * (256 - fy) + bottom * fy) >> 16;
  }

 private:
  const std::uint32_t* row(int y) const {
    return reinterpret_cast<const std::uint32_t*>(s_.bits +
                                                  static_cast<std::ptrdiff_t>(y) * s_.stride);
  }
  std::uint32_t texel(int x, int y) const {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(s_.w) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(s_.h))
      return 0;
    return row(y)[x];
  }
  std::uint32_t cover(int x, int y) const {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(s_.w) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(s_.h))
      return 0;
    return s_.bits[static_cast<std::ptrdiff_t>(y) * s_.stride + x];
  }

  const RasterSource& s_;
};

// floor() without a call on processors that lack the instruction for it.
inline double floorOf(double v) {
  constexpr double kFar = 1e9;
  v = std::clamp(v, -kFar, kFar);
  const auto i = static_cast<std::int64_t>(v);
  return static_cast<double>(i - (v < static_cast<double>(i) ? 1 : 0));
}

// Narrows [lo, hi) to the pixels of a row where v(x) = v0 + dv * (x - first)
// lies within (vMin, vMax), give or take a pixel: the samplers read nothing
// outside the source anyway, so the span only saves work.
// Twice a row of every quad: inlined into the row walk (a call each time
// cost a tenth of a field's fill).
[[gnu::always_inline]] inline void narrow(double v0, double dv, double perDv, double vMin,
                                          double vMax, int first, double& lo, double& hi) {
  if (std::fabs(dv) < 1e-12) {
    if (v0 <= vMin || v0 >= vMax) hi = lo;
    return;
  }
  double k1 = (vMin - v0) * perDv, k2 = (vMax - v0) * perDv;
  if (k1 > k2) std::swap(k1, k2);
  lo = std::max(lo, first + floorOf(k1));
  hi = std::min(hi, first + floorOf(k2) + 2);
}

// The part of one output row that the source reaches, with the source
// position of its first pixel's centre and the step from pixel to pixel,
// all in 16.16 fixed point.
struct Span {
  std::uint32_t* out;  // the row's first pixel
  int rowLength;       // pixels of the row
  int first, last;
  std::int64_t s, t, ds, dt;
};

// The 16.16 step of a source coordinate from pixel to pixel.
inline std::int64_t fixedStep(double perPixel) {
  return static_cast<std::int64_t>(std::llround(perPixel * 65536.0));
}

// Rows whose spans are worked out together before any is filled: a row's
// end is a branch the processor mispredicts, and the next row's span, a
// chain of conversions, is then ready instead of begun.
constexpr int kSpanBatch = 16;

// What the rows of one quad share in working out their spans.
struct SpanPlan {
  const RasterTarget& target;
  int x0, x1;
  const RasterSource& src;
  const RasterMap& m;
  std::int64_t ds, dt;
  double perA, perB;  // 1 / a and 1 / b, 0 where those are 0

  // The span of row y from the row's bounds in x (whole numbers) and the
  // source position of its pixel x0.
  Span at(int y, double lo, double hi, double s0, double t0) const {
    constexpr double kOne = 65536.0;
    Span span;
    span.rowLength = target.stride;
    span.ds = ds;
    span.dt = dt;
    span.first = static_cast<int>(lo);
    span.last = static_cast<int>(hi);
    // A truncation's 1/65536 of a pixel shows nowhere.
    span.s = static_cast<std::int64_t>((s0 + m.a * (span.first - x0)) * kOne);
    span.t = static_cast<std::int64_t>((t0 + m.b * (span.first - x0)) * kOne);
    span.out = target.row(y);
    return span;
  }
};

// The spans of rows [from, to) that the source reaches, one row at a time;
// returns how many, their rows in `rows`.
inline int plainSpans(const SpanPlan& p, int from, int to, Span* spans, int* rows) {
  const RasterMap& m = p.m;
  int count = 0;
  for (int y = from; y < to; ++y) {
    const double cy = y + 0.5, cx = p.x0 + 0.5;
    const double s0 = m.a * cx + m.c * cy + m.e, t0 = m.b * cx + m.d * cy + m.f;
    double lo = p.x0, hi = p.x1;
    narrow(s0, m.a, p.perA, -1, p.src.w + 1, p.x0, lo, hi);
    narrow(t0, m.b, p.perB, -1, p.src.h + 1, p.x0, lo, hi);
    if (hi <= lo) continue;
    rows[count] = y;
    spans[count++] = p.at(y, lo, hi, s0, t0);
  }
  return count;
}

#if defined(__x86_64__) || defined(__i386__)
// floorOf() of four values. One that is not a number clamps low, which
// leaves its row as empty as floorOf() does.
[[gnu::target("avx2")]] inline __m256d floorOf4(__m256d v) {
  const __m256d far = _mm256_set1_pd(1e9), near = _mm256_set1_pd(-1e9);
  return _mm256_floor_pd(_mm256_min_pd(_mm256_max_pd(v, near), far));
}

// Four rows' narrowing of their bounds by one source coordinate, each lane
// exactly as narrow() works it out for its row; lanes whose row the source
// misses altogether are set in `missed`.
[[gnu::target("avx2")]] inline void narrow4(__m256d v0, bool flat, __m256d perDv, __m256d vMin,
                                            __m256d vMax, __m256d first, __m256d& lo, __m256d& hi,
                                            __m256d& missed) {
  if (flat) {
    missed = _mm256_or_pd(missed, _mm256_or_pd(_mm256_cmp_pd(v0, vMin, _CMP_LE_OQ),
                                               _mm256_cmp_pd(v0, vMax, _CMP_GE_OQ)));
    return;
  }
  const __m256d k1 = _mm256_mul_pd(_mm256_sub_pd(vMin, v0), perDv);
  const __m256d k2 = _mm256_mul_pd(_mm256_sub_pd(vMax, v0), perDv);
  lo = _mm256_max_pd(lo, _mm256_add_pd(first, floorOf4(_mm256_min_pd(k2, k1))));
  hi = _mm256_min_pd(
      hi, _mm256_add_pd(_mm256_add_pd(first, floorOf4(_mm256_max_pd(k1, k2))), _mm256_set1_pd(2)));
}

// plainSpans() four rows at a time, with the same spans: every lane does
// the same operations in the same order as the row it stands for.
[[gnu::target("avx2")]] inline int wideSpans(const SpanPlan& p, int from, int to, Span* spans,
                                             int* rows) {
  const RasterMap& m = p.m;
  const double cx = p.x0 + 0.5;
  const __m256d c = _mm256_set1_pd(m.c), d = _mm256_set1_pd(m.d);
  const __m256d acx = _mm256_set1_pd(m.a * cx), bcx = _mm256_set1_pd(m.b * cx);
  const __m256d e = _mm256_set1_pd(m.e), f = _mm256_set1_pd(m.f);
  const __m256d perA = _mm256_set1_pd(p.perA), perB = _mm256_set1_pd(p.perB);
  const __m256d below = _mm256_set1_pd(-1), right = _mm256_set1_pd(p.src.w + 1),
                under = _mm256_set1_pd(p.src.h + 1);
  const __m256d first = _mm256_set1_pd(p.x0), end = _mm256_set1_pd(p.x1);
  const bool flatS = std::fabs(m.a) < 1e-12, flatT = std::fabs(m.b) < 1e-12;
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  int count = 0;
  for (int y = from; y < to; y += 4) {
    const __m128i ys = _mm_add_epi32(_mm_set1_epi32(y), lane);
    const __m256d cy = _mm256_add_pd(_mm256_cvtepi32_pd(ys), _mm256_set1_pd(0.5));
    const __m256d s0 = _mm256_add_pd(_mm256_add_pd(acx, _mm256_mul_pd(c, cy)), e);
    const __m256d t0 = _mm256_add_pd(_mm256_add_pd(bcx, _mm256_mul_pd(d, cy)), f);
    __m256d lo = first, hi = end;
    // Lanes past the last row are no rows.
    __m256d missed =
        _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(ys, _mm_set1_epi32(to - 1))));
    narrow4(s0, flatS, perA, below, right, first, lo, hi, missed);
    narrow4(t0, flatT, perB, below, under, first, lo, hi, missed);
    missed = _mm256_or_pd(missed, _mm256_cmp_pd(hi, lo, _CMP_LE_OQ));
    int live = ~_mm256_movemask_pd(missed) & 0xF;
    if (!live) continue;
    alignas(32) double los[4], his[4], ss[4], ts[4];
    _mm256_store_pd(los, lo);
    _mm256_store_pd(his, hi);
    _mm256_store_pd(ss, s0);
    _mm256_store_pd(ts, t0);
    for (; live; live &= live - 1) {
      const int k = __builtin_ctz(static_cast<unsigned>(live));
      rows[count] = y + k;
      spans[count++] = p.at(y + k, los[k], his[k], ss[k], ts[k]);
    }
  }
  return count;
}
#endif

// Inlined into each kernel's own loop, so a kernel built for a wider
// instruction set runs its rows in that set too; with kWide its spans are
// worked out four rows at a time.
template <bool kWide, typename Fn>
[[gnu::always_inline]] inline void forEachSpan(const RasterTarget& target, int x0, int y0, int x1,
                                               int y1, const RasterSource& src, const RasterMap& m,
                                               Fn&& fn) {
  const SpanPlan plan{target,
                      x0,
                      x1,
                      src,
                      m,
                      fixedStep(m.a),
                      fixedStep(m.b),
                      m.a != 0 ? 1 / m.a : 0,
                      m.b != 0 ? 1 / m.b : 0};
  Span spans[kSpanBatch];
  int rows[kSpanBatch];
  for (int from = y0; from < y1; from += kSpanBatch) {
    const int to = std::min(y1, from + kSpanBatch);
    int count;
#if defined(__x86_64__) || defined(__i386__)
    if constexpr (kWide)
      count = wideSpans(plan, from, to, spans, rows);
    else
#endif
      count = plainSpans(plan, from, to, spans, rows);
    for (int i = 0; i < count; ++i) {
      const Span& span = spans[i];
      // Sprites land all over the frame, whose rows are rarely in cache: ask
      // for the next rows while this one is filled.
      if (rows[i] + 1 < y1)
        for (int x = span.first; x < span.last; x += 16)
          __builtin_prefetch(span.out + 1 * static_cast<std::ptrdiff_t>(target.stride) + x, 1);
      fn(span);
    }
  }
}

template <bool kAlphaOnly, bool kAdditive>
void scalarSpan(const Span& sp, const Sampler& sampler, const Modulation& mod) {
  std::int64_t s = sp.s, t = sp.t;
  for (int x = sp.first; x < sp.last; ++x, s += sp.ds, t += sp.dt) {
    std::uint32_t p;
    if constexpr (kAlphaOnly) {
      const std::uint32_t cov = sampler.coverage(s, t);
      if (cov == 0) continue;
      p = cov == 255 ? mod.premultipliedColour : scale(mod.premultipliedColour, cov);
    } else {
      p = sampler.colour(s, t);
      if (p == 0) continue;
      p = mod.apply(p);
    }
    sp.out[x] = kAdditive ? addClamped(sp.out[x], p) : over(sp.out[x], p);
  }
}

#if defined(__SSE2__)
// x / 255 rounded, for products of two bytes in each 16-bit lane.
inline __m128i div255(__m128i v) {
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// The colour blended over (or added to) what is below, in 16-bit lanes.
template <bool kAdditive>
inline __m128i blend(__m128i colour, __m128i below) {
  if constexpr (kAdditive) return _mm_add_epi16(colour, below);
  const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(colour, _MM_SHUFFLE(3, 3, 3, 3)),
                                            _MM_SHUFFLE(3, 3, 3, 3));
  return _mm_add_epi16(colour,
                       div255(_mm_mullo_epi16(below, _mm_sub_epi16(_mm_set1_epi16(255), alpha))));
}

// One pixel at a time, its four channels side by side in 16-bit lanes.
template <bool kAdditive>
void wideSpan(const Span& sp, const RasterSource& src, const Modulation& mod) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i factors =
      _mm_setr_epi16(static_cast<short>(mod.b), static_cast<short>(mod.g),
                     static_cast<short>(mod.r), static_cast<short>(mod.a), 0, 0, 0, 0);
  const bool modulate = !(mod.uniform && mod.a == 255);
  const auto texel = [&src](int x, int y) -> std::uint64_t {
    if (static_cast<unsigned>(x) >= static_cast<unsigned>(src.w) ||
        static_cast<unsigned>(y) >= static_cast<unsigned>(src.h))
      return 0;
    return reinterpret_cast<const std::uint32_t*>(src.bits + std::ptrdiff_t(y) * src.stride)[x];
  };
  std::int64_t s = sp.s - 0x8000, t = sp.t - 0x8000;
  for (int x = sp.first; x < sp.last; ++x, s += sp.ds, t += sp.dt) {
    const int tx = static_cast<int>(s >> 16), ty = static_cast<int>(t >> 16);
    std::uint64_t top, bottom;
    if (tx >= 0 && ty >= 0 && tx + 1 < src.w && ty + 1 < src.h) {
      const std::uint8_t* at = src.bits + std::ptrdiff_t(ty) * src.stride + std::ptrdiff_t(tx) * 4;
      std::memcpy(&top, at, 8);
      std::memcpy(&bottom, at + src.stride, 8);
    } else {
      top = texel(tx, ty) | (texel(tx + 1, ty) << 32);
      bottom = texel(tx, ty + 1) | (texel(tx + 1, ty + 1) << 32);
    }
    if ((top | bottom) == 0) continue;
    const auto fx = static_cast<short>((s >> 8) & 0xFF), fy = static_cast<short>((t >> 8) & 0xFF);
    // Down the two columns first, then across.
    const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(top)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(bottom)), zero);
    const __m128i column = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(static_cast<short>(256 - fy))),
                      _mm_mullo_epi16(b, _mm_set1_epi16(fy))),
        8);
    const short gx = static_cast<short>(256 - fx);
    const __m128i w = _mm_mullo_epi16(column, _mm_setr_epi16(gx, gx, gx, gx, fx, fx, fx, fx));
    __m128i c = _mm_srli_epi16(_mm_add_epi16(w, _mm_srli_si128(w, 8)), 8);
    if (modulate) c = div255(_mm_mullo_epi16(c, factors));
    const __m128i d = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(sp.out[x])), zero);
    sp.out[x] = static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_packus_epi16(blend<kAdditive>(c, d), zero)));
  }
}
#endif

#if defined(__x86_64__) || defined(__i386__)
#define VEYRA_HAS_AVX2_KERNEL 1

bool g_wideAllowed = true;

bool hasAvx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && g_wideAllowed;
}

// div255() for products of two bytes: with u = v + 128, (u + (u >> 8)) >> 8
// is (u * 257) >> 16, the high half of one product.
[[gnu::target("avx2")]] inline __m256i div255x8(__m256i v) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

[[gnu::target("avx2")]] inline __m256i unpack8(__m256i v, bool high) {
  const __m256i zero = _mm256_setzero_si256();
  return high ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero);
}

// Byte kByte of each pixel's 32-bit lane, in that pixel's four 16-bit
// channel lanes, in the order unpacking puts the pixels: 0, 1, 4, 5 from the
// low halves and 2, 3, 6, 7 from the high.
template <int kByte>
[[gnu::target("avx2")]] inline __m256i byteSpread8(__m256i v, bool high) {
  constexpr char z = -1;  // a byte of 0
  constexpr char a = kByte, b = kByte + 4, c = kByte + 8, d = kByte + 12;
  const __m256i low = _mm256_setr_epi8(a, z, a, z, a, z, a, z, b, z, b, z, b, z, b, z, a, z, a, z,
                                       a, z, a, z, b, z, b, z, b, z, b, z);
  const __m256i upper = _mm256_setr_epi8(c, z, c, z, c, z, c, z, d, z, d, z, d, z, d, z, c, z, c, z,
                                         c, z, c, z, d, z, d, z, d, z, d, z);
  return _mm256_shuffle_epi8(v, high ? upper : low);
}

// The fraction byte (bits 8 to 15) of each pixel's 16.16 position, as that
// pixel's weight in its four channel lanes.
[[gnu::target("avx2")]] inline __m256i weight8(__m256i position, bool high) {
  return byteSpread8<1>(position, high);
}

// (p * (256 - f) + q * f) >> 8 in every 16-bit lane, for bytes p and q
// and f in 0..255, given f2 = 2f: 256 p is a multiple of 256, so that is
// p + floor((q - p) f / 256), the high half of (q - p) 128 times 2f. One
// product instead of two.
[[gnu::target("avx2")]] inline __m256i lerpBy8(__m256i p, __m256i q, __m256i f2) {
  return _mm256_add_epi16(p, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(q, p), 7), f2));
}

// Two 64-bit reads into each half: at base + at[first], at[first + 1] into
// the low one and at[first + 4], at[first + 5] into the high one. The
// indices are never negative, and unsigned they address without a sign
// extension each.
[[gnu::target("avx2")]] inline __m256i loadPairs(const int* base, const unsigned* at, int first) {
  const auto two = [base](unsigned low, unsigned high) {
    const __m128d pair =
        _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + low)));
    return _mm_castpd_si128(_mm_loadh_pd(pair, reinterpret_cast<const double*>(base + high)));
  };
  return _mm256_inserti128_si256(_mm256_castsi128_si256(two(at[first], at[first + 1])),
                                 two(at[first + 4], at[first + 5]), 1);
}

// The left and right texels of eight pixels' pairs, read with loadPairs()
// from `rows` (the pixels' indices, the row given) at pixels 0, 1, 4, 5 and
// 2, 3, 6, 7: the shuffle that splits them puts the pixels in order.
[[gnu::target("avx2")]] inline void splitPairs(const int* rows, const unsigned* index,
                                               __m256i& left, __m256i& right) {
  const __m256 a = _mm256_castsi256_ps(loadPairs(rows, index, 0));
  const __m256 b = _mm256_castsi256_ps(loadPairs(rows, index, 2));
  left = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
  right = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
}

// For eight texel indices, the texels there and just right of them. Plain
// reads: on the processors this runs on they beat a gather of the same
// elements, and they read the same bytes.
[[gnu::target("avx2")]] inline void gatherPairs(const int* base, __m256i at, __m256i& left,
                                                __m256i& right) {
  alignas(32) unsigned index[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), at);
  splitPairs(base, index, left, right);
}

// The same for the rows at `at` and the row below them (`below` is the
// source's texel under base), each index taken out of the vector once.
[[gnu::target("avx2")]] inline void gatherSquares(const int* base, const int* below, __m256i at,
                                                  __m256i& p00, __m256i& p10, __m256i& p01,
                                                  __m256i& p11) {
  alignas(32) unsigned index[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), at);
  splitPairs(base, index, p00, p10);
  splitPairs(below, index, p01, p11);
}

[[gnu::target("avx2")]] inline __m256i clamp8(__m256i v, __m256i lo, __m256i hi) {
  return _mm256_min_epi32(_mm256_max_epi32(v, lo), hi);
}

// One row's texels of eight pixels, read as a pair from `column` (the
// pixels' own columns pulled inside by at most one) and moved to where
// they belong; 0 where the row or a column is outside the source.
[[gnu::target("avx2")]] inline void edgeRow(const int* base, __m256i at, __m256i rowIn,
                                            __m256i asIs, __m256i fromRight, __m256i fromLeft,
                                            __m256i& left, __m256i& right) {
  __m256i l, r;
  gatherPairs(base, at, l, r);
  left = _mm256_and_si256(
      rowIn, _mm256_or_si256(_mm256_and_si256(asIs, l), _mm256_and_si256(fromRight, r)));
  right = _mm256_and_si256(
      rowIn, _mm256_or_si256(_mm256_and_si256(asIs, r), _mm256_and_si256(fromLeft, l)));
}

// The four texels around eight pixels of which some lie at or past the
// source's edge, those outside it 0, in the plain 64-bit reads of the inside
// (a masked gather costs several times as much). Each row's pair is read
// where it lies wholly inside, a column in from either edge: the one texel
// of the two wanted that is inside is then on the pair's other side. Takes
// w >= 2.
[[gnu::target("avx2")]] inline void edgePairs(const int* base, __m256i tx, __m256i ty, int w, int h,
                                              __m256i rowStep, __m256i& p00, __m256i& p10,
                                              __m256i& p01, __m256i& p11) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i lastRow = _mm256_set1_epi32(h - 1);
  const __m256i column = clamp8(tx, zero, _mm256_set1_epi32(w - 2));
  const __m256i dx = _mm256_sub_epi32(tx, column);
  const __m256i asIs = _mm256_cmpeq_epi32(dx, zero);
  const __m256i fromRight = _mm256_cmpeq_epi32(dx, one);                   // tx = w - 1
  const __m256i fromLeft = _mm256_cmpeq_epi32(dx, _mm256_set1_epi32(-1));  // tx = -1
  const __m256i ty1 = _mm256_add_epi32(ty, one);
  const __m256i y0 = clamp8(ty, zero, lastRow), y1 = clamp8(ty1, zero, lastRow);
  edgeRow(base, _mm256_add_epi32(_mm256_mullo_epi32(y0, rowStep), column),
          _mm256_cmpeq_epi32(ty, y0), asIs, fromRight, fromLeft, p00, p10);
  edgeRow(base, _mm256_add_epi32(_mm256_mullo_epi32(y1, rowStep), column),
          _mm256_cmpeq_epi32(ty1, y1), asIs, fromRight, fromLeft, p01, p11);
}

// Lanes of v in [0, size).
[[gnu::target("avx2")]] inline __m256i inside8(__m256i v, __m256i size) {
  return _mm256_and_si256(_mm256_cmpgt_epi32(v, _mm256_set1_epi32(-1)),
                          _mm256_cmpgt_epi32(size, v));
}

// The four texels around eight pixels, those outside the source 0, each
// gathered alone: for a source a texel wide, which has no pair inside.
[[gnu::target("avx2")]] inline void maskedTexels(const int* base, __m256i tx, __m256i ty, int w,
                                                 int h, __m256i rowStep, __m256i& p00, __m256i& p10,
                                                 __m256i& p01, __m256i& p11) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i wide = _mm256_set1_epi32(w), high = _mm256_set1_epi32(h);
  const __m256i tx1 = _mm256_add_epi32(tx, one), ty1 = _mm256_add_epi32(ty, one);
  const __m256i x0in = inside8(tx, wide), x1in = inside8(tx1, wide);
  const __m256i y0in = inside8(ty, high), y1in = inside8(ty1, high);
  const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(ty, rowStep), tx);
  const __m256i atBelow = _mm256_add_epi32(at, rowStep);
  p00 = _mm256_mask_i32gather_epi32(zero, base, at, _mm256_and_si256(x0in, y0in), 4);
  p10 = _mm256_mask_i32gather_epi32(zero, base, _mm256_add_epi32(at, one),
                                    _mm256_and_si256(x1in, y0in), 4);
  p01 = _mm256_mask_i32gather_epi32(zero, base, atBelow, _mm256_and_si256(x0in, y1in), 4);
  p11 = _mm256_mask_i32gather_epi32(zero, base, _mm256_add_epi32(atBelow, one),
                                    _mm256_and_si256(x1in, y1in), 4);
}

// The factors of a modulation, for the four channels of each of eight
// pixels in 16-bit lanes.
[[gnu::target("avx2")]] inline __m256i factors8(const Modulation& mod) {
  const auto f = [](std::uint32_t v) { return static_cast<short>(v); };
  return _mm256_setr_epi16(f(mod.b), f(mod.g), f(mod.r), f(mod.a), f(mod.b), f(mod.g), f(mod.r),
                           f(mod.a), f(mod.b), f(mod.g), f(mod.r), f(mod.a), f(mod.b), f(mod.g),
                           f(mod.r), f(mod.a));
}

// Colour over (or added to) what is below, both in 16-bit lanes.
template <bool kAdditive>
[[gnu::target("avx2")]] inline __m256i blend8(__m256i colour, __m256i below) {
  if constexpr (kAdditive) return _mm256_add_epi16(colour, below);
  // Each pixel's alpha lane in all four of its lanes, in one shuffle.
  constexpr char z = -1;  // a byte of 0: alpha is below 256
  const __m256i spread = _mm256_setr_epi8(6, z, 6, z, 6, z, 6, z, 14, z, 14, z, 14, z, 14, z, 6, z,
                                          6, z, 6, z, 6, z, 14, z, 14, z, 14, z, 14, z);
  const __m256i alpha = _mm256_shuffle_epi8(colour, spread);
  return _mm256_add_epi16(
      colour, div255x8(_mm256_mullo_epi16(below, _mm256_sub_epi16(_mm256_set1_epi16(255), alpha))));
}

// The pixels of a row's block of eight at x, of which the first n are the
// span's: the last block of a row may be short, and its other lanes are
// neither read nor written past the row's end, nor changed within it.
class BlockPixels {
 public:
  [[gnu::target("avx2")]] BlockPixels(const Span& sp, int x, int n)
      : at_(sp.out + x),
        whole_(n == 8),
        rowGoesOn_(x + 8 <= sp.rowLength),
        live_(_mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7))) {
  }

  [[gnu::target("avx2")]] __m256i load() const {
    return whole_ || rowGoesOn_ ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at_))
                                : _mm256_maskload_epi32(reinterpret_cast<const int*>(at_), live_);
  }

  // `result` where the span is, `below` (what load() read) elsewhere.
  [[gnu::target("avx2")]] void store(__m256i below, __m256i result) const {
    auto* out = reinterpret_cast<__m256i*>(at_);
    if (whole_)
      _mm256_storeu_si256(out, result);
    else if (rowGoesOn_)
      _mm256_storeu_si256(out, _mm256_blendv_epi8(below, result, live_));
    else
      _mm256_maskstore_epi32(reinterpret_cast<int*>(at_), live_, result);
  }

  // Colours in 16-bit lanes, `low` for pixels 0, 1, 4, 5 and `high` for 2,
  // 3, 6, 7 (the order unpacking puts them in), over (or added to) these
  // pixels.
  template <bool kAdditive>
  [[gnu::target("avx2")]] void blend(__m256i low, __m256i high) const {
    const __m256i below = load();
    store(below, _mm256_packus_epi16(blend8<kAdditive>(low, unpack8(below, false)),
                                     blend8<kAdditive>(high, unpack8(below, true))));
  }

 private:
  std::uint32_t* at_;
  bool whole_, rowGoesOn_;
  __m256i live_;
};

// Whether a block's n pixels from 16.16 position (s, t) on, stepping by
// (ds, dt), reach no texel of a w x h source: positions run straight along
// a row, so the first and the last pixel bound the texels the block reaches.
inline bool reachesNothing(std::int64_t s, std::int64_t t, int n, int ds, int dt, int w, int h) {
  const std::int64_t sEnd = s + (n - 1) * std::int64_t(ds), tEnd = t + (n - 1) * std::int64_t(dt);
  const auto texel = [](std::int64_t v) { return static_cast<int>(v >> 16); };
  const int txLo = texel(std::min(s, sEnd)), txHi = texel(std::max(s, sEnd));
  const int tyLo = texel(std::min(t, tEnd)), tyHi = texel(std::max(t, tEnd));
  return txHi < -1 || txLo > w - 1 || tyHi < -1 || tyLo > h - 1;
}

// One textured quad's fill, eight pixels of a row at a time: texels read a
// pair at a time, blended in 16-bit lanes. The constants are set once a
// quad; a row is a call that inlines into the quad's loop.
template <bool kAdditive>
class Avx2Rows {
 public:
  [[gnu::target("avx2")]] Avx2Rows(const RasterSource& src, const Modulation& mod, int ds, int dt)
      : base_(reinterpret_cast<const int*>(src.bits)),
        below_(reinterpret_cast<const int*>(src.h >= 2 ? src.bits + src.stride : src.bits)),
        w_(src.w),
        h_(src.h),
        ds_(ds),
        dt_(dt),
        rowStep_(_mm256_set1_epi32(src.stride / 4)),
        stepS_(
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(ds))),
        stepT_(
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(dt))),
        factors_(factors8(mod)),
        modulate_(!(mod.uniform && mod.a == 255)),
        sLow_(std::min(0, 7 * ds)),
        tLow_(std::min(0, 7 * dt)),
        sRoom_(room(w_, ds)),
        tRoom_(room(h_, dt)) {}

  [[gnu::target("avx2")]] inline void operator()(const Span& sp) const {
    std::int64_t s = sp.s - 0x8000, t = sp.t - 0x8000;
    for (int x = sp.first; x < sp.last; x += 8, s += 8 * ds_, t += 8 * dt_) {
      const int n = std::min(8, sp.last - x);
      const bool whole = n == 8;
      const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s)), stepS_);
      const __m256i vt = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(t)), stepT_);
      const __m256i tx = _mm256_srai_epi32(vs, 16), ty = _mm256_srai_epi32(vt, 16);
      __m256i p00, p10, p01, p11;
      if (whole && static_cast<std::uint64_t>(s + sLow_) < sRoom_ &&
          static_cast<std::uint64_t>(t + tLow_) < tRoom_) {
        // All four texels of every pixel inside. Such a block is filled even
        // where all its texels are clear, which leaves what is below as it
        // was: testing for that cost more in mispredicted branches over a
        // sprite's see-through parts than the arithmetic it saved.
        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(ty, rowStep_), tx);
        gatherSquares(base_, below_, at, p00, p10, p01, p11);
      } else {
        if (reachesNothing(s, t, n, ds_, dt_, w_, h_)) continue;
        if (w_ >= 2)
          edgePairs(base_, tx, ty, w_, h_, rowStep_, p00, p10, p01, p11);
        else
          maskedTexels(base_, tx, ty, w_, h_, rowStep_, p00, p10, p01, p11);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(p00, p10), _mm256_or_si256(p01, p11));
        if (_mm256_testz_si256(any, any)) continue;
      }
      __m256i colour[2];
      for (int half = 0; half < 2; ++half) {
        const bool high = half == 1;
        const __m256i wfx = weight8(vs, high), wfy = weight8(vt, high);
        const __m256i fx2 = _mm256_add_epi16(wfx, wfx), fy2 = _mm256_add_epi16(wfy, wfy);
        const __m256i top = lerpBy8(unpack8(p00, high), unpack8(p10, high), fx2);
        const __m256i bottom = lerpBy8(unpack8(p01, high), unpack8(p11, high), fx2);
        __m256i c = lerpBy8(top, bottom, fy2);
        if (modulate_) c = div255x8(_mm256_mullo_epi16(c, factors_));
        colour[half] = c;
      }
      BlockPixels(sp, x, n).blend<kAdditive>(colour[0], colour[1]);
    }
  }

 private:
  // A whole block's eight pixels all have their four texels inside when its
  // first 16.16 position plus `low` (its lowest position less the first)
  // lies below `room`, compared unsigned: one test for both ends.
  static std::uint64_t room(int size, int step) {
    const std::int64_t r =
        (static_cast<std::int64_t>(size) - 1) * 65536 - std::abs(7 * std::int64_t(step));
    return r > 0 ? static_cast<std::uint64_t>(r) : 0;
  }

  const int* base_;
  const int* below_;  // the texel under base_'s (read only where there is one)
  int w_, h_, ds_, dt_;
  __m256i rowStep_, stepS_, stepT_, factors_;
  bool modulate_;
  std::int64_t sLow_, tLow_;
  std::uint64_t sRoom_, tRoom_;
};

// Steps too big for 32-bit fixed point go to the kernels of one pixel at a
// time instead.
template <bool kAdditive>
[[gnu::target("avx2")]] void avx2Spans(const RasterTarget& target, int x0, int y0, int x1, int y1,
                                       const RasterSource& src, const RasterMap& map,
                                       const Modulation& mod) {
  const Avx2Rows<kAdditive> rows(src, mod, static_cast<int>(fixedStep(map.a)),
                                 static_cast<int>(fixedStep(map.b)));
  forEachSpan<true>(target, x0, y0, x1, y1, src, map, rows);
}

// One row's coverage bytes of eight pixels: the pairs of bytes at `at` (a
// pair's column and the next, in the low and high 16 bits of a lane), 0
// where the row is not `in`, shifted within the pair by `down` then `up`.
[[gnu::target("avx2")]] inline __m256i coverageRow8(const std::uint8_t* bits, const unsigned* at,
                                                    __m256i in, __m256i down, __m256i up) {
  int pair[8];
  for (int i = 0; i < 8; ++i) {
    std::uint16_t v;
    std::memcpy(&v, bits + at[i], 2);
    pair[i] = v;
  }
  const __m256i pairs =
      _mm256_setr_epi32(pair[0], pair[1], pair[2], pair[3], pair[4], pair[5], pair[6], pair[7]);
  constexpr char z = -1;  // a byte of 0
  const __m256i spread = _mm256_setr_epi8(0, z, 1, z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z, 0, z, 1,
                                          z, 4, z, 5, z, 8, z, 9, z, 12, z, 13, z);
  const __m256i bytes = _mm256_and_si256(in, _mm256_shuffle_epi8(pairs, spread));
  return _mm256_sllv_epi32(_mm256_srlv_epi32(bytes, down), up);
}

// The coverage (0..255) of eight pixels at 16.16 positions (vs, vt) of an
// alpha-only source, as Sampler::coverage() works it out for each: the four
// bytes around a pixel are read as two pairs a column in from either edge,
// as edgePairs() reads texels, then moved within the pair to where they
// belong. Takes w >= 2.
[[gnu::target("avx2")]] inline __m256i coverage8(const std::uint8_t* bits, int stride, int w, int h,
                                                 __m256i vs, __m256i vt) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
  const __m256i two = _mm256_set1_epi32(2), lastRow = _mm256_set1_epi32(h - 1);
  const __m256i sx = _mm256_sub_epi32(vs, _mm256_set1_epi32(0x8000));
  const __m256i sy = _mm256_sub_epi32(vt, _mm256_set1_epi32(0x8000));
  const __m256i tx = _mm256_srai_epi32(sx, 16), ty = _mm256_srai_epi32(sy, 16);
  const __m256i column = clamp8(tx, zero, _mm256_set1_epi32(w - 2));
  const __m256i dx = _mm256_sub_epi32(tx, column);
  // At tx = w - 1 the pair's high byte is the pixel's left one, at tx = -1
  // its low byte the right one; a shift of 32 or more leaves 0.
  const __m256i down = _mm256_slli_epi32(_mm256_min_epi32(_mm256_max_epi32(dx, zero), two), 4);
  const __m256i up = _mm256_slli_epi32(
      _mm256_min_epi32(_mm256_max_epi32(_mm256_sub_epi32(zero, dx), zero), two), 4);
  const __m256i ty1 = _mm256_add_epi32(ty, one);
  const __m256i y0 = clamp8(ty, zero, lastRow), y1 = clamp8(ty1, zero, lastRow);
  const __m256i rowStep = _mm256_set1_epi32(stride);
  alignas(32) unsigned at0[8], at1[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at0),
                     _mm256_add_epi32(_mm256_mullo_epi32(y0, rowStep), column));
  _mm256_store_si256(reinterpret_cast<__m256i*>(at1),
                     _mm256_add_epi32(_mm256_mullo_epi32(y1, rowStep), column));
  const __m256i top = coverageRow8(bits, at0, _mm256_cmpeq_epi32(ty, y0), down, up);
  const __m256i bottom = coverageRow8(bits, at1, _mm256_cmpeq_epi32(ty1, y1), down, up);
  const __m256i byte = _mm256_set1_epi32(0xFF), full = _mm256_set1_epi32(256);
  const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(sx, 8), byte);
  const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(sy, 8), byte);
  // (256 - fx) for the left byte and fx for the right, summed in one step.
  const __m256i across = _mm256_or_si256(_mm256_sub_epi32(full, fx), _mm256_slli_epi32(fx, 16));
  const __m256i upper = _mm256_madd_epi16(top, across), lower = _mm256_madd_epi16(bottom, across);
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(upper, _mm256_sub_epi32(full, fy)),
                                            _mm256_mullo_epi32(lower, fy)),
                           16);
}

// An alpha-only quad's fill, eight pixels of a row at a time, with the
// integer results of scalarSpan(): the paint's colour scaled by each
// pixel's coverage, over (or added to) what is below.
template <bool kAdditive>
class Avx2CoverageRows {
 public:
  [[gnu::target("avx2")]] Avx2CoverageRows(const RasterSource& src, const Modulation& mod, int ds,
                                           int dt)
      : bits_(src.bits),
        stride_(src.stride),
        w_(src.w),
        h_(src.h),
        ds_(ds),
        dt_(dt),
        stepS_(
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(ds))),
        stepT_(
            _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(dt))),
        colour_(unpack8(_mm256_set1_epi32(static_cast<int>(mod.premultipliedColour)), false)) {}

  [[gnu::target("avx2")]] inline void operator()(const Span& sp) const {
    std::int64_t s = sp.s, t = sp.t;
    for (int x = sp.first; x < sp.last; x += 8, s += 8 * ds_, t += 8 * dt_) {
      const int n = std::min(8, sp.last - x);
      if (reachesNothing(s - 0x8000, t - 0x8000, n, ds_, dt_, w_, h_)) continue;
      const __m256i vs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(s)), stepS_);
      const __m256i vt = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(t)), stepT_);
      const __m256i cover = coverage8(bits_, stride_, w_, h_, vs, vt);
      // Pixels of no coverage are left as they are.
      if (_mm256_testz_si256(cover, cover)) continue;
      // scale() of the colour by the coverage, which at 255 is the colour.
      __m256i colour[2];
      for (int half = 0; half < 2; ++half)
        colour[half] = div255x8(_mm256_mullo_epi16(colour_, byteSpread8<0>(cover, half == 1)));
      BlockPixels(sp, x, n).blend<kAdditive>(colour[0], colour[1]);
    }
  }

 private:
  const std::uint8_t* bits_;
  int stride_, w_, h_, ds_, dt_;
  __m256i stepS_, stepT_, colour_;
};

template <bool kAdditive>
[[gnu::target("avx2")]] void avx2CoverageSpans(const RasterTarget& target, int x0, int y0, int x1,
                                               int y1, const RasterSource& src,
                                               const RasterMap& map, const Modulation& mod) {
  const Avx2CoverageRows<kAdditive> rows(src, mod, static_cast<int>(fixedStep(map.a)),
                                         static_cast<int>(fixedStep(map.b)));
  forEachSpan<true>(target, x0, y0, x1, y1, src, map, rows);
}

// Eight premultiplied pixels of `in`, modulated, onto eight of `out`.
template <bool kAdditive>
[[gnu::target("avx2")]] void blitRowAvx2(std::uint32_t* out, const std::uint32_t* in, int n,
                                         const Modulation& mod) {
  const __m256i factors = factors8(mod);
  const bool modulate = !(mod.uniform && mod.a == 255);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    if (_mm256_testz_si256(src, src)) continue;
    auto* at = reinterpret_cast<__m256i*>(out + x);
    const __m256i dst = _mm256_loadu_si256(at);
    __m256i halves[2];
    for (int half = 0; half < 2; ++half) {
      __m256i c = unpack8(src, half == 1);
      if (modulate) c = div255x8(_mm256_mullo_epi16(c, factors));
      halves[half] = blend8<kAdditive>(c, unpack8(dst, half == 1));
    }
    _mm256_storeu_si256(at, _mm256_packus_epi16(halves[0], halves[1]));
  }
  for (; x < n; ++x) {
    const std::uint32_t p = mod.apply(in[x]);
    if (p) out[x] = kAdditive ? addClamped(out[x], p) : over(out[x], p);
  }
}

template <bool kAdditive>
[[gnu::target("avx2")]] void fillRowAvx2(std::uint32_t* out, int n, std::uint32_t colour) {
  const __m256i c = unpack8(_mm256_set1_epi32(static_cast<int>(colour)), false);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    auto* at = reinterpret_cast<__m256i*>(out + x);
    const __m256i dst = _mm256_loadu_si256(at);
    _mm256_storeu_si256(at, _mm256_packus_epi16(blend8<kAdditive>(c, unpack8(dst, false)),
                                                blend8<kAdditive>(c, unpack8(dst, true))));
  }
  for (; x < n; ++x) out[x] = kAdditive ? addClamped(out[x], colour) : over(out[x], colour);
}
#endif

#if defined(VEYRA_HAS_AVX2_KERNEL)
// Steps small enough for the wide kernels' 32-bit fixed point.
bool wideSteps(const RasterMap& map) {
  return std::llabs(fixedStep(map.a)) < (1 << 24) && std::llabs(fixedStep(map.b)) < (1 << 24);
}
#endif

template <bool kAdditive>
void colourSpans(const RasterTarget& target, int x0, int y0, int x1, int y1,
                 const RasterSource& src, const RasterMap& map, const Modulation& mod) {
#if defined(VEYRA_HAS_AVX2_KERNEL)
  if (!src.nearest && hasAvx2() && wideSteps(map)) {
    avx2Spans<kAdditive>(target, x0, y0, x1, y1, src, map, mod);
    return;
  }
#endif
#if defined(__SSE2__)
  if (!src.nearest) {
    forEachSpan<false>(target, x0, y0, x1, y1, src, map,
                       [&](const Span& sp) { wideSpan<kAdditive>(sp, src, mod); });
    return;
  }
#endif
  const Sampler sampler(src);
  forEachSpan<false>(target, x0, y0, x1, y1, src, map,
                     [&](const Span& sp) { scalarSpan<false, kAdditive>(sp, sampler, mod); });
}

template <bool kAdditive>
void coverageSpans(const RasterTarget& target, int x0, int y0, int x1, int y1,
                   const RasterSource& src, const RasterMap& map, const Modulation& mod) {
#if defined(VEYRA_HAS_AVX2_KERNEL)
  if (!src.nearest && src.w >= 2 && hasAvx2() && wideSteps(map)) {
    avx2CoverageSpans<kAdditive>(target, x0, y0, x1, y1, src, map, mod);
    return;
  }
#endif
  const Sampler sampler(src);
  forEachSpan<false>(target, x0, y0, x1, y1, src, map,
                     [&](const Span& sp) { scalarSpan<true, kAdditive>(sp, sampler, mod); });
}

}  // namespace

void allowWideKernels(bool allowed) {
#if defined(VEYRA_HAS_AVX2_KERNEL)
  g_wideAllowed = allowed;
#else
  (void)allowed;
#endif
}

namespace {

template <bool kAdditive>
void blitRow(std::uint32_t* out, const std::uint32_t* in, int n, const Modulation& mod) {
#if defined(VEYRA_HAS_AVX2_KERNEL)
  if (hasAvx2()) {
    blitRowAvx2<kAdditive>(out, in, n, mod);
    return;
  }
#endif
  for (int x = 0; x < n; ++x) {
    const std::uint32_t p = mod.apply(in[x]);
    if (p) out[x] = kAdditive ? addClamped(out[x], p) : over(out[x], p);
  }
}

template <bool kAdditive>
void fillRow(std::uint32_t* out, int n, std::uint32_t colour) {
#if defined(VEYRA_HAS_AVX2_KERNEL)
  if (hasAvx2()) {
    fillRowAvx2<kAdditive>(out, n, colour);
    return;
  }
#endif
  for (int x = 0; x < n; ++x)
    out[x] = kAdditive ? addClamped(out[x], colour) : over(out[x], colour);
}

void coverageRow(std::uint32_t* out, const std::uint8_t* in, int n, std::uint32_t colour,
                 bool additive) {
  for (int x = 0; x < n; ++x) {
    if (!in[x]) continue;
    const std::uint32_t p = in[x] == 255 ? colour : scale(colour, in[x]);
    out[x] = additive ? addClamped(out[x], p) : over(out[x], p);
  }
}

}  // namespace

void blitQuad(const RasterTarget& target, int x0, int y0, int x1, int y1,
              const RasterSource& source, int sx, int sy, const RasterPaint& paint) {
  // Only where the source is: elsewhere it is transparent.
  const int from = std::max(x0, x0 - sx), to = std::min(x1, x0 - sx + source.w);
  const int top = std::max(y0, y0 - sy), bottom = std::min(y1, y0 - sy + source.h);
  if (to <= from || bottom <= top || paint.a == 0) return;
  const Modulation mod(paint);
  const int n = to - from;
  for (int y = top; y < bottom; ++y) {
    std::uint32_t* out = target.row(y) + from;
    const std::uint8_t* row =
        source.bits + static_cast<std::ptrdiff_t>(sy + y - y0) * source.stride;
    const int first = sx + from - x0;
    if (source.alphaOnly) {
      coverageRow(out, row + first, n, mod.premultipliedColour, paint.additive);
      continue;
    }
    const auto* in = reinterpret_cast<const std::uint32_t*>(row) + first;
    if (paint.additive)
      blitRow<true>(out, in, n, mod);
    else
      blitRow<false>(out, in, n, mod);
  }
}

void fillRect(const RasterTarget& target, int x0, int y0, int x1, int y1,
              const RasterPaint& paint) {
  if (x1 <= x0 || y1 <= y0 || paint.a == 0) return;
  const std::uint32_t colour = Modulation(paint).premultipliedColour;
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* out = target.row(y) + x0;
    if (!paint.additive && paint.a == 255)
      std::fill(out, out + (x1 - x0), colour);
    else if (paint.additive)
      fillRow<true>(out, x1 - x0, colour);
    else
      fillRow<false>(out, x1 - x0, colour);
  }
}

void fillMappedQuad(const RasterTarget& target, int x0, int y0, int x1, int y1,
                    const RasterSource& source, const RasterMap& map, const RasterPaint& paint) {
  if (x1 <= x0 || y1 <= y0 || source.w <= 0 || source.h <= 0 || paint.a == 0) return;
  const Modulation mod(paint);
  if (source.alphaOnly) {
    if (paint.additive)
      coverageSpans<true>(target, x0, y0, x1, y1, source, map, mod);
    else
      coverageSpans<false>(target, x0, y0, x1, y1, source, map, mod);
  } else if (paint.additive) {
    colourSpans<true>(target, x0, y0, x1, y1, source, map, mod);
  } else {
    colourSpans<false>(target, x0, y0, x1, y1, source, map, mod);
  }
}

}  // namespace eng
