// A picture scaled far past the screen (a light or a blast swelling over
// it) is scaled into a copy of the part the screen shows, not the whole box;
// the part must hold every pixel exactly as the whole copy does, in the
// frame it is made, when the picture then moves, when a camera shakes and
// pans over it, and when it swells.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/draw_device.h"
#include "engine/quad_raster.h"
#include "engine/software_device.h"

namespace {

constexpr int kScreenW = 120, kScreenH = 90;
constexpr int kPictureW = 37, kPictureH = 29;
constexpr std::uint32_t kCleared = 0xFF000000u;

// Bytes R, G, B, A as a decoded picture holds them: colours and alphas that
// change from texel to texel, so a texel read a little off shows.
std::vector<std::uint8_t> pictureBytes() {
  std::vector<std::uint8_t> rgba(std::size_t(kPictureW) * kPictureH * 4);
  for (int y = 0; y < kPictureH; ++y)
    for (int x = 0; x < kPictureW; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * kPictureW + x) * 4];
      p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
      p[1] = static_cast<std::uint8_t>(x * y * 5);
      p[2] = static_cast<std::uint8_t>(255 - x * 6);
      p[3] = static_cast<std::uint8_t>(128 + (x * 11 + y * 13) % 128);
    }
  return rgba;
}

// The same texels as the device keeps them: premultiplied 0xAARRGGBB.
std::vector<std::uint32_t> premultiplied(const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint32_t> words(rgba.size() / 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::uint8_t* p = &rgba[i * 4];
    const unsigned a = p[3];
    const auto pm = [a](unsigned c) { return (c * a + 127u) / 255u; };
    words[i] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
  }
  return words;
}

struct Shown {
  int x, y, w, h;  // the picture's box on the screen, on whole pixels
};

// What the screen shows when the whole box is scaled into a copy and the
// part on the screen copied from it.
std::vector<std::uint32_t> fromTheWholeCopy(const std::vector<std::uint32_t>& texels,
                                            const Shown& at) {
  eng::RasterSource source;
  source.bits = reinterpret_cast<const std::uint8_t*>(texels.data());
  source.stride = kPictureW * 4;
  source.w = kPictureW;
  source.h = kPictureH;
  std::vector<std::uint32_t> whole(std::size_t(at.w) * at.h, 0);
  eng::RasterMap back;
  back.a = 1 / (double(at.w) / kPictureW);
  back.d = 1 / (double(at.h) / kPictureH);
  eng::fillMappedQuad({whole.data(), at.w}, 0, 0, at.w, at.h, source, back, {});
  std::vector<std::uint32_t> screen(std::size_t(kScreenW) * kScreenH, kCleared);
  eng::RasterSource copy;
  copy.bits = reinterpret_cast<const std::uint8_t*>(whole.data());
  copy.stride = at.w * 4;
  copy.w = at.w;
  copy.h = at.h;
  eng::blitQuad({screen.data(), kScreenW}, 0, 0, kScreenW, kScreenH, copy, -at.x, -at.y, {});
  return screen;
}

eng::DrawQuad quadOver(const Shown& at) {
  eng::DrawQuad q;
  const float x0 = float(at.x), y0 = float(at.y), x1 = float(at.x + at.w), y1 = float(at.y + at.h);
  q.p[0] = {x0, y0};
  q.p[1] = {x1, y0};
  q.p[2] = {x1, y1};
  q.p[3] = {x0, y1};
  q.u1 = kPictureW;
  q.v1 = kPictureH;
  return q;
}

// The screen's pixels that differ from the reference.
int differing(const std::uint32_t* drawn, const std::vector<std::uint32_t>& expected) {
  int n = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) n += drawn[i] != expected[i] ? 1 : 0;
  return n;
}

// Draws the picture at each box in turn, a frame each, and expects every
// frame to show what the whole copy shows, with at most `mostCopyBytes` held
// in copies after any frame but the first (whose copy holds the columns from
// the box's left edge).
void expectEveryFrameAsTheWholeCopy(const std::vector<Shown>& frames, std::size_t mostCopyBytes) {
  for (bool wide : {true, false}) {
    eng::allowWideKernels(wide);
    eng::SoftwareDevice device(kScreenW, kScreenH, 1);
    const std::vector<std::uint8_t> rgba = pictureBytes();
    const eng::PageId page =
        device.createPage(kPictureW, kPictureH, eng::PageFormat::Color, eng::PageFilter::Smooth);
    ASSERT_NE(page, 0);
    device.updatePage(page, 0, 0, kPictureW, kPictureH, rgba.data(), kPictureW * 4);
    const std::vector<std::uint32_t> texels = premultiplied(rgba);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      int w = 0, h = 0;
      ASSERT_TRUE(device.begin(w, h));
      const eng::DrawQuad q = quadOver(frames[f]);
      device.draw(eng::DrawBatch{page, false, eng::ClipRect{}, std::span(&q, 1)});
      device.end();
      EXPECT_EQ(differing(device.pixels(), fromTheWholeCopy(texels, frames[f])), 0)
          << "frame " << f << (wide ? " wide kernels" : " portable code");
      if (f > 0) {
        EXPECT_LE(device.scaledCopyBytes(), mostCopyBytes) << "frame " << f;
      }
    }
    device.destroyPage(page);
    EXPECT_EQ(device.scaledCopyBytes(), 0u);
  }
  eng::allowWideKernels(true);
}

constexpr std::size_t kScreenBytes = std::size_t(kScreenW) * kScreenH * 4;

TEST(ScaledPastTheScreen, EveryFrameShowsWhatTheWholeCopyShows) {
  // Made in part, shown again (the part serves), moved so rows beyond the
  // part show (made again round them), shown again, then swelling a few
  // frames (a part each time, the last frame's kept beside it), and last one
  // reaching past the screen's left edge only. Never the whole box, 36
  // screens.
  expectEveryFrameAsTheWholeCopy({{-300, -250, 700, 560},
                                  {-300, -250, 700, 560},
                                  {-300, -200, 700, 560},
                                  {-300, -200, 700, 560},
                                  {-310, -255, 720, 580},
                                  {-320, -260, 740, 600},
                                  {-400, 10, 460, 70}},
                                 6 * kScreenBytes);
}

// A camera shaking and panning over a picture dozens of screens big holds a
// copy of about what the screen shows, never the whole box (about 36
// screens here), and every frame shows the same pixels as the whole copy.
TEST(ScaledPastTheScreen, AShakingPanningCameraHoldsAboutAScreen) {
  std::vector<Shown> frames;
  for (int f = 0; f < 60; ++f) {
    const int shakeX = (f * 7) % 5 - 2, shakeY = (f * 3) % 5 - 2;
    frames.push_back({-300 - f * 3 + shakeX, -250 - f + shakeY, 700, 560});
  }
  expectEveryFrameAsTheWholeCopy(frames, 2 * kScreenBytes);
}

// A picture a little bigger than the screen, scrolled, is made whole once
// and then only copied, as before.
TEST(ScaledPastTheScreen, APictureALittleBiggerThanTheScreenScrollsFromItsWholeCopy) {
  std::vector<Shown> frames;
  for (int f = 0; f < 12; ++f) frames.push_back({-f * 2, -f, 140, 120});
  expectEveryFrameAsTheWholeCopy(frames, 140 * 120 * 4);
}

// Rows of a plane filled into a target that holds only them (and the
// columns up to a right edge) come out as the same rows of the whole plane.
TEST(ScaledPastTheScreen, SomeRowsOfAPlaneFillAsInTheWholePlane) {
  const std::vector<std::uint32_t> texels = premultiplied(pictureBytes());
  eng::RasterSource source;
  source.bits = reinterpret_cast<const std::uint8_t*>(texels.data());
  source.stride = kPictureW * 4;
  source.w = kPictureW;
  source.h = kPictureH;
  eng::RasterMap back;
  back.a = 0.0731;
  back.d = 0.0617;
  constexpr int kW = 503, kH = 467, kFirst = 211, kLast = 300, kRight = 389;
  for (bool wide : {true, false}) {
    eng::allowWideKernels(wide);
    std::vector<std::uint32_t> whole(std::size_t(kW) * kH, 0);
    eng::fillMappedQuad({whole.data(), kW}, 0, 0, kW, kH, source, back, {});
    std::vector<std::uint32_t> part(std::size_t(kRight) * (kLast - kFirst), 0);
    eng::fillMappedQuad({part.data(), kRight, kFirst}, 0, kFirst, kRight, kLast, source, back, {});
    int differ = 0;
    for (int y = kFirst; y < kLast; ++y)
      for (int x = 0; x < kRight; ++x)
        differ += part[std::size_t(y - kFirst) * kRight + x] != whole[std::size_t(y) * kW + x];
    EXPECT_EQ(differ, 0) << (wide ? "wide kernels" : "portable code");
  }
  eng::allowWideKernels(true);
}

}  // namespace
