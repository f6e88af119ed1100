// A frame of a sprite sheet sits among other frames, and a picture on an
// atlas page among other pictures: a turned or scaled frame must show its
// own texels only, fading to nothing over its edge, whichever kernel fills
// it and wherever its rows begin and end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <vector>

#include "engine/quad_raster.h"

namespace {

constexpr int kTarget = 64;  // the target's side; frames reach past its edges
constexpr std::uint32_t kBackground = 0xFF204060u;
constexpr std::uint32_t kNeighbour = 0xFFFFFFFFu;  // opaque white, premultiplied

struct Sheet {
  int fw, fh;  // the frame drawn, in the middle of a three-by-three sheet
  std::vector<std::uint32_t> texels;
  int stride() const { return 3 * fw; }
};

// Every frame but the middle one opaque white; the middle one `inside`.
Sheet sheet(int fw, int fh, std::uint32_t inside) {
  Sheet s{fw, fh, std::vector<std::uint32_t>(std::size_t(9) * fw * fh, kNeighbour)};
  for (int y = fh; y < 2 * fh; ++y)
    for (int x = fw; x < 2 * fw; ++x) s.texels[std::size_t(y) * s.stride() + x] = inside;
  return s;
}

// An alpha-only sheet: one byte of coverage a texel, every frame but the
// middle one fully covered; the middle one a pattern of every coverage from
// none to full, or clear.
struct CoverageSheet {
  int fw, fh;
  std::vector<std::uint8_t> bytes;
  int stride() const { return 3 * fw; }
};

CoverageSheet coverageSheet(int fw, int fh, bool clear) {
  CoverageSheet s{fw, fh, std::vector<std::uint8_t>(std::size_t(9) * fw * fh, 255)};
  for (int y = fh; y < 2 * fh; ++y)
    for (int x = fw; x < 2 * fw; ++x)
      s.bytes[std::size_t(y) * s.stride() + x] =
          clear ? 0
                : static_cast<std::uint8_t>(std::min(255, std::abs((x * 37 + y * 91) % 300 - 22)));
  return s;
}

eng::RasterSource middleFrame(const CoverageSheet& s) {
  eng::RasterSource src;
  src.bits = s.bytes.data() + std::size_t(s.fh) * s.stride() + s.fw;
  src.stride = s.stride();
  src.w = s.fw;
  src.h = s.fh;
  src.alphaOnly = true;
  return src;
}

eng::RasterSource middleFrame(const Sheet& s) {
  eng::RasterSource src;
  src.bits = reinterpret_cast<const std::uint8_t*>(s.texels.data() +
                                                   std::size_t(s.fh) * s.stride() + s.fw);
  src.stride = s.stride() * 4;
  src.w = s.fw;
  src.h = s.fh;
  return src;
}

// The frame turned by `degrees`, scaled by `scale`, its centre at (cx, cy):
// output pixels back to the frame's plane.
template <typename AnySheet>
eng::RasterMap turned(const AnySheet& s, double degrees, double scale, double cx, double cy) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a) / scale,
               sn = std::sin(a) / scale;
  eng::RasterMap m;
  m.a = c;
  m.c = sn;
  m.b = -sn;
  m.d = c;
  m.e = s.fw / 2.0 - (c * cx + sn * cy);
  m.f = s.fh / 2.0 - (-sn * cx + c * cy);
  return m;
}

template <typename AnySheet>
std::vector<std::uint32_t> fill(const AnySheet& s, const eng::RasterMap& m,
                                const eng::RasterPaint& paint,
                                std::uint32_t background = kBackground) {
  std::vector<std::uint32_t> out(kTarget * kTarget, background);
  eng::fillMappedQuad(eng::RasterTarget{out.data(), kTarget}, 0, 0, kTarget, kTarget,
                      middleFrame(s), m, paint);
  return out;
}

struct Case {
  int fw, fh;
  double scale, cx, cy;
};

// Frames one texel wide or high, and wider ones; turned about the target's
// middle and about points where their rows end at its right edge or begin
// at its left one, so short blocks of a row are filled too.
const Case kCases[] = {
    {1, 1, 3, 31.3, 30.6},  {1, 9, 2.5, 62.2, 20.7}, {2, 2, 4, 1.4, 40.2},
    {3, 17, 1.3, 60.9, 33}, {17, 5, 0.7, 31, 31.5},  {23, 19, 1.9, 58.6, 9.3},
    {23, 19, 1, 2.2, 55.1}, {40, 31, 1.6, 63.5, 32},
};

// Every case turned through a full circle, on the sheet `make` gives for it.
template <typename Make, typename Check>
void forEachPlacementOf(const Make& make, const Check& check) {
  for (const Case& c : kCases) {
    const auto s = make(c);
    for (double degrees = 0; degrees < 360; degrees += 11.25) check(s, c, degrees);
  }
}

void forEachPlacement(const std::function<void(const Sheet&, const Case&, double)>& check,
                      std::uint32_t inside) {
  forEachPlacementOf([inside](const Case& c) { return sheet(c.fw, c.fh, inside); }, check);
}

// Over an opaque frame, and over the see-through pixels of a scaled copy
// being made: a clear texel leaves what is below exactly as it was.
TEST(QuadRaster, AClearFrameShowsNothingOfTheFramesAroundIt) {
  for (bool wide : {true, false}) {
    eng::allowWideKernels(wide);
    forEachPlacement(
        [&](const Sheet& s, const Case& c, double degrees) {
          for (bool additive : {false, true})
            for (std::uint32_t background : {kBackground, 0x80402010u, 0u}) {
              SCOPED_TRACE(::testing::Message()
                           << "frame " << c.fw << "x" << c.fh << " at " << degrees
                           << " degrees, wide " << wide << ", additive " << additive << ", below "
                           << std::hex << background);
              eng::RasterPaint paint;
              paint.additive = additive;
              const auto out = fill(s, turned(s, degrees, c.scale, c.cx, c.cy), paint, background);
              int changed = 0;
              for (std::uint32_t px : out) changed += px != background;
              ASSERT_EQ(changed, 0);
            }
        },
        0);
  }
  eng::allowWideKernels(true);
}

// An opaque frame: the wide kernels fill what the portable code fills, edges
// included, give or take the rounding of interpolating down before across
// (a few steps of a channel; a texel lost or borrowed at an edge is a
// hundred).
TEST(QuadRaster, WideKernelsFillAFrameAsPortableCodeDoes) {
  forEachPlacement(
      [](const Sheet& s, const Case& c, double degrees) {
        SCOPED_TRACE(::testing::Message()
                     << "frame " << c.fw << "x" << c.fh << " at " << degrees << " degrees");
        eng::RasterPaint paint{255, 200, 120, 180, false};
        const eng::RasterMap m = turned(s, degrees, c.scale, c.cx, c.cy);
        eng::allowWideKernels(false);
        const auto portable = fill(s, m, paint);
        eng::allowWideKernels(true);
        const auto wide = fill(s, m, paint);
        int differing = 0, shown = 0;
        for (std::size_t i = 0; i < wide.size(); ++i) {
          shown += portable[i] != kBackground;
          for (int shift = 0; shift < 32; shift += 8) {
            const int a = (wide[i] >> shift) & 0xFF, b = (portable[i] >> shift) & 0xFF;
            if (std::abs(a - b) > 3) ++differing;
          }
        }
        EXPECT_GT(shown, 0);
        ASSERT_EQ(differing, 0);
      },
      0xFF8040C0u);
}

// Glyphs and other alpha-only pictures turned or scaled: the wide kernels
// give every pixel exactly what the portable code gives it, at the frame's
// edges, over any background, in any paint, and read nothing of the frames
// around it (those are fully covered, which would show).
TEST(QuadRaster, WideKernelsCoverAFrameExactlyAsPortableCodeDoes) {
  const eng::RasterPaint paints[] = {{255, 255, 255, 255, false},
                                     {255, 200, 120, 180, false},
                                     {40, 220, 255, 255, true},
                                     {255, 90, 30, 120, true}};
  for (bool clear : {false, true})
    forEachPlacementOf([clear](const Case& c) { return coverageSheet(c.fw, c.fh, clear); },
                       [&](const CoverageSheet& s, const Case& c, double degrees) {
                         const eng::RasterMap m = turned(s, degrees, c.scale, c.cx, c.cy);
                         for (const eng::RasterPaint& paint : paints)
                           for (std::uint32_t background : {kBackground, 0x80402010u, 0u}) {
                             SCOPED_TRACE(::testing::Message()
                                          << "frame " << c.fw << "x" << c.fh << " at " << degrees
                                          << " degrees, clear " << clear << ", additive "
                                          << paint.additive << ", alpha " << int(paint.a)
                                          << ", below " << std::hex << background);
                             eng::allowWideKernels(false);
                             const auto portable = fill(s, m, paint, background);
                             eng::allowWideKernels(true);
                             const auto wide = fill(s, m, paint, background);
                             int differing = 0, shown = 0;
                             for (std::size_t i = 0; i < wide.size(); ++i) {
                               differing += wide[i] != portable[i];
                               shown += portable[i] != background;
                             }
                             if (clear)
                               ASSERT_EQ(shown, 0);
                             else
                               EXPECT_GT(shown, 0);
                             ASSERT_EQ(differing, 0);
                           }
                       });
  eng::allowWideKernels(true);
}

}  // namespace
