// A picture scaled far past the screen (a light or a blast swelling over
// it) is scaled into a copy of the part the screen shows, not the whole box;
// the part must hold every pixel exactly as the whole copy does, in the
// frame it is made, when the picture then moves, when a camera shakes and
// pans over it, and when it swells.
// Threads filling bands while a frame is still being drawn must show what
// one thread shows, whatever happens to the pages and copies mid-frame.
#include <gtest/gtest.h>

#include <cmath>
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

// ------------------------------------------------------------ threads

// Numbers that look random and are the same every run.
class Dice {
 public:
  int below(int n) {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>((state_ >> 33) % unsigned(n));
  }

 private:
  std::uint64_t state_ = 12345;
};

std::vector<std::uint8_t> pattern(int w, int h, int channels, int seed) {
  std::vector<std::uint8_t> bytes(std::size_t(w) * h * channels);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 37 + seed * 101 + (i >> 5) * 11) % 256);
  if (channels == 4)
    for (std::size_t i = 3; i < bytes.size(); i += 4)
      bytes[i] = static_cast<std::uint8_t>(96 + i % 160);
  return bytes;
}

eng::DrawQuad turnedQuad(Dice& dice, int screenW, int screenH, float size, float u1, float v1) {
  const float cx = float(dice.below(screenW + 40) - 20), cy = float(dice.below(screenH + 40) - 20);
  const double angle = dice.below(360) * 3.14159265358979 / 180;
  const float ux = float(std::cos(angle)) * size / 2, uy = float(std::sin(angle)) * size / 2;
  eng::DrawQuad q;
  q.p[0] = {cx - ux + uy, cy - uy - ux};
  q.p[1] = {cx + ux + uy, cy + uy - ux};
  q.p[2] = {cx + ux - uy, cy + uy + ux};
  q.p[3] = {cx - ux - uy, cy - uy + ux};
  q.u1 = u1;
  q.v1 = v1;
  q.r = static_cast<std::uint8_t>(dice.below(256));
  q.g = static_cast<std::uint8_t>(dice.below(256));
  q.b = static_cast<std::uint8_t>(dice.below(256));
  q.a = static_cast<std::uint8_t>(40 + dice.below(216));
  return q;
}

eng::DrawQuad uprightQuad(int x, int y, int w, int h, float u1, float v1) {
  eng::DrawQuad q = quadOver({x, y, w, h});
  q.u1 = u1;
  q.v1 = v1;
  return q;
}

// Draws a few crowded frames, each thousands of small translucent ops
// overlapping in every band (turned and upright pictures, boxes, runs of
// shapes, some additive, some clipped), with a page updated, a page
// destroyed and another made, a big picture scaled into a copy and the
// frame read back, all mid-frame, and the output resized between frames.
// Returns what was read back mid-frame and at each frame's end.
std::vector<std::vector<std::uint32_t>> crowdedFrames(int threads) {
  constexpr int kOps = 6000;
  int w = 200, h = 300;
  eng::SoftwareDevice device(w, h, threads);
  Dice dice;
  const auto page = [&](int side, eng::PageFormat format, int seed) {
    const eng::PageId id = device.createPage(side, side, format, eng::PageFilter::Smooth);
    const int channels = format == eng::PageFormat::Color ? 4 : 1;
    const std::vector<std::uint8_t> bytes = pattern(side, side, channels, seed);
    device.updatePage(id, 0, 0, side, side, bytes.data(), side * channels);
    return id;
  };
  const eng::PageId colour = page(48, eng::PageFormat::Color, 1);
  eng::PageId alpha = page(24, eng::PageFormat::Alpha, 2);
  std::vector<std::vector<std::uint32_t>> shots;
  const auto shoot = [&] {
    const std::uint32_t* px = device.pixels();
    shots.emplace_back(px, px + std::size_t(w) * h);
  };
  for (int frame = 0; frame < 4; ++frame) {
    if (frame == 3) device.resize(w = 230, h = 270);
    int outW = 0, outH = 0;
    if (!device.begin(outW, outH)) return {};
    for (int i = 0; i < kOps; ++i) {
      if (i == kOps / 4) {
        const std::vector<std::uint8_t> fresh = pattern(20, 16, 4, 10 + frame);
        device.updatePage(colour, 8, 12, 20, 16, fresh.data(), 20 * 4);
      }
      if (i == kOps / 2) {
        // Upright and scaled, big enough to be kept as a scaled copy; a new
        // size each frame lets the last one go.
        const eng::DrawQuad big = uprightQuad(-30, 40, 190 + frame * 9, 170, 48, 48);
        device.draw(eng::DrawBatch{colour, false, eng::ClipRect{}, std::span(&big, 1)});
      }
      if (i == kOps * 2 / 3) shoot();
      if (i == kOps * 3 / 4) {
        device.destroyPage(alpha);
        alpha = page(24, eng::PageFormat::Alpha, 3 + frame);
      }
      eng::DrawQuad quads[3];
      int n = 1;
      eng::PageId on = colour;
      switch (dice.below(5)) {
        case 0:  // turned pictures
          n = 1 + dice.below(3);
          for (int k = 0; k < n; ++k) quads[k] = turnedQuad(dice, w, h, 8 + dice.below(30), 48, 48);
          break;
        case 1:  // at its own size, on whole pixels
          quads[0] = uprightQuad(dice.below(w) - 10, dice.below(h) - 10, 24, 24, 24, 24);
          quads[0].a = static_cast<std::uint8_t>(60 + dice.below(196));
          on = alpha;
          break;
        case 2:  // boxes
          quads[0] = uprightQuad(dice.below(w) - 10, dice.below(h) - 10, 4 + dice.below(40),
                                 4 + dice.below(40), 0, 0);
          quads[0].a = static_cast<std::uint8_t>(30 + dice.below(226));
          on = 0;
          break;
        default:  // a run of one colour, filled as one shape
          n = 1 + dice.below(3);
          for (int k = 0; k < n; ++k) quads[k] = turnedQuad(dice, w, h, 6 + dice.below(24), 0, 0);
          for (int k = 1; k < n; ++k) {
            quads[k].r = quads[0].r;
            quads[k].g = quads[0].g;
            quads[k].b = quads[0].b;
            quads[k].a = quads[0].a;
          }
          on = 0;
      }
      eng::ClipRect clip;
      if (dice.below(6) == 0) clip = {dice.below(w / 2), dice.below(h / 2), w / 2, h / 3, true};
      device.draw(eng::DrawBatch{on, dice.below(4) == 0, clip, std::span(quads, std::size_t(n))});
    }
    device.end();
    shoot();
  }
  // Left mid-frame: the device goes while its threads may still be filling.
  int outW = 0, outH = 0;
  device.begin(outW, outH);
  for (int i = 0; i < 500; ++i) {
    const eng::DrawQuad q = turnedQuad(dice, w, h, 30, 48, 48);
    device.draw(eng::DrawBatch{colour, false, eng::ClipRect{}, std::span(&q, 1)});
  }
  return shots;
}

TEST(BandThreads, CrowdedFramesShowWhatOneThreadShows) {
  const std::vector<std::vector<std::uint32_t>> one = crowdedFrames(1);
  ASSERT_EQ(one.size(), 8u);
  // Something was drawn over the cleared frame, and the frames differ.
  EXPECT_GT(differing(one[1].data(), std::vector<std::uint32_t>(one[1].size(), kCleared)), 1000);
  EXPECT_NE(one[1], one[3]);
  for (int threads : {2, 4}) {
    const std::vector<std::vector<std::uint32_t>> shared = crowdedFrames(threads);
    ASSERT_EQ(shared.size(), one.size()) << threads << " threads";
    for (std::size_t s = 0; s < one.size(); ++s)
      EXPECT_EQ(differing(shared[s].data(), one[s]), 0)
          << threads << " threads, shot " << s << (s % 2 ? " (frame's end)" : " (mid-frame)");
  }
}

}  // namespace
