// Big pictures turned, scaled and mirrored so that they reach past the edges
// of the target: the draw must neither crash nor shift or blacken them. Each
// drawing is checked against the picture's own pixels, mapped back through
// the node's matrix and sampled here, headless and in a software window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/quad_raster.h"
#include "engine/render.h"
#include "engine/sdl_backend.h"
#include "engine/shapes.h"
#include "engine/software_device.h"
#include "engine/text.h"
#include "foundation/shiftingbg.h"
#include "temp_folder.h"

namespace {

using eng::Pixels;
using Rgba = eng::Pixels::Rgba;

// Smooth in both directions, so sampling differences stay small, yet no two
// nearby places look alike, so a shift shows.
Rgba pattern(int x, int y) {
  const auto wave = [](double v) {
    return static_cast<std::uint8_t>(std::lround(127.5 + 127.5 * v));
  };
  return {wave(std::sin(x / 23.0)), wave(std::sin(y / 31.0)), wave(std::cos((x + y) / 47.0)), 255};
}

Pixels patternPicture(int w, int h) {
  Pixels p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.set(x, y, pattern(x, y));
  return p;
}

// The picture's colour at a point of its own plane (pixel centres at +0.5),
// interpolated between the four nearest pixels.
Rgba sample(const Pixels& p, double u, double v) {
  const double fx = u - 0.5, fy = v - 0.5;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double tx = fx - x0, ty = fy - y0;
  auto clampAt = [&p](int x, int y) {
    return p.at(std::clamp(x, 0, p.w - 1), std::clamp(y, 0, p.h - 1));
  };
  auto mix = [&](auto channel) {
    const double top = channel(clampAt(x0, y0)) * (1 - tx) + channel(clampAt(x0 + 1, y0)) * tx;
    const double bottom =
        channel(clampAt(x0, y0 + 1)) * (1 - tx) + channel(clampAt(x0 + 1, y0 + 1)) * tx;
    return static_cast<std::uint8_t>(std::lround(top * (1 - ty) + bottom * ty));
  };
  return {mix([](Rgba c) { return c.r; }), mix([](Rgba c) { return c.g; }),
          mix([](Rgba c) { return c.b; }), 255};
}

struct Placement {
  int w, h;  // the picture
  double x, y, rotation, xScale, yScale;
};

std::string describe(const Placement& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + " at (" + std::to_string(c.x) + ", " +
         std::to_string(c.y) + ") turned " + std::to_string(c.rotation) + " scaled " +
         std::to_string(c.xScale) + " x " + std::to_string(c.yScale);
}

const std::vector<Placement>& placements() {
  static const std::vector<Placement> all = [] {
    std::vector<Placement> v;
    // Centred off the middle, so every turn reaches past two or more edges.
    for (auto [w, h] : {std::pair{640, 960}, {600, 900}})
      for (double turn : {0.5, 1.0, 30.0, 90.0}) v.push_back({w, h, 400, 560, turn, 1, 1});
    v.push_back({640, 960, 80, 120, 17, -1.3, 0.8});     // mirrored, enlarged, far into a corner
    v.push_back({600, 900, 560, 300, -65, 0.45, -0.7});  // shrunk and upside down
    return v;
  }();
  return all;
}

// Pixels of `drawn` that are neither the picture (where it surely covers the
// pixel) nor the black behind it (where it surely does not); the band of
// about a pixel along its edges may blend either way.
struct Mismatch {
  int count = 0;
  std::string first;
};

Mismatch compare(const Pixels& drawn, const Pixels& picture, const Placement& c) {
  const eng::Affine toPixels = eng::Affine::translate(c.x, c.y) * eng::Affine::rotate(c.rotation) *
                               eng::Affine::scale(c.xScale, c.yScale) *
                               eng::Affine::translate(-c.w / 2.0, -c.h / 2.0);
  const eng::Affine back = toPixels.inverse();
  // How far one target pixel reaches in the picture's plane.
  const double reach = 1.5 / std::min(std::fabs(c.xScale), std::fabs(c.yScale));
  Mismatch m;
  // Every other pixel both ways: a shift or a hole spans many.
  for (int py = 0; py < drawn.h; py += 2) {
    for (int px = py % 4 / 2; px < drawn.w; px += 2) {
      const eng::Vec2 uv = back.apply({px + 0.5, py + 0.5});
      const double inside = std::min({uv.x, uv.y, c.w - uv.x, c.h - uv.y});
      std::optional<Rgba> want;
      if (inside > reach)
        want = sample(picture, uv.x, uv.y);
      else if (inside < -reach)
        want = Rgba{0, 0, 0, 255};
      if (!want) continue;
      const Rgba got = drawn.at(px, py);
      const int diff = std::max(
          {std::abs(got.r - want->r), std::abs(got.g - want->g), std::abs(got.b - want->b)});
      if (diff <= 6) continue;
      if (m.count++ == 0)
        m.first = "pixel (" + std::to_string(px) + ", " + std::to_string(py) + ") is " +
                  std::to_string(got.r) + "," + std::to_string(got.g) + "," +
                  std::to_string(got.b) + ", expected " + std::to_string(want->r) + "," +
                  std::to_string(want->g) + "," + std::to_string(want->b);
    }
  }
  return m;
}

class TurnedPictures : public ::testing::Test {
 protected:
  TurnedPictures() {
    eng::setLogEcho(false);
    for (auto [w, h] : {std::pair{640, 960}, {600, 900}}) {
      pictures_.push_back(patternPicture(w, h));
      EXPECT_TRUE(eng::savePNG(pictures_.back(), file(w, h)));
    }
  }
  std::string file(int w, int h) const {
    return dir_ / ("turned_" + std::to_string(w) + "x" + std::to_string(h) + ".png");
  }
  const Pixels& picture(int w) const { return pictures_[w == 640 ? 0 : 1]; }

  // Puts the picture on the stage of `engine` as the placement says.
  std::shared_ptr<eng::Image> place(eng::Engine& engine, const Placement& c) {
    auto img = eng::Image::make(&engine.stage(), file(c.w, c.h));
    img->x = c.x;
    img->y = c.y;
    img->rotation = c.rotation;
    img->xScale = c.xScale;
    img->yScale = c.yScale;
    return img;
  }

  // Draws every placement through `draw` and checks it.
  template <typename Draw>
  void checkAll(eng::Engine& engine, Draw&& draw) {
    for (const Placement& c : placements()) {
      SCOPED_TRACE(describe(c));
      auto img = place(engine, c);
      const Pixels drawn = draw();
      ASSERT_EQ(drawn.w, 640);
      ASSERT_EQ(drawn.h, 960);
      const Mismatch m = compare(drawn, picture(c.w), c);
      EXPECT_EQ(m.count, 0) << m.first;
      img->removeSelf();
    }
  }

  TempFolder dir_{"veyra-turned"};
  std::vector<Pixels> pictures_;
};

TEST_F(TurnedPictures, HeadlessDrawShowsThemWhereTheyAre) {
  eng::HeadlessApp app;
  checkAll(app.engine(), [&app] { return eng::renderPixels(app.engine(), 640, 960); });
}

TEST_F(TurnedPictures, SoftwareWindowShowsThemWhereTheyAre) {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    ::setenv(name, "dummy", 1);
  }
  {
    auto backend = std::make_unique<eng::SdlBackend>(640, 960);
    if (backend->ok()) {
      eng::SdlBackend* window = backend.get();
      std::string docs = dir_ / "documents";
      std::filesystem::create_directories(docs);
      eng::EngineConfig config;
      config.documentsDir = docs;
      eng::Engine engine(std::move(backend), config);
      checkAll(engine, [&] { return window->capture(engine); });
    }
  }
  for (const auto& [name, value] : saved) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
}

// This processor's wide kernels and the code every machine runs must draw
// one picture, translucent, tinted and added alike.
TEST_F(TurnedPictures, WideKernelsDrawWhatPortableCodeDraws) {
  eng::HeadlessApp app;
  struct Look {
    double alpha;
    eng::Color tint;
    eng::BlendMode blend;
  };
  const Look looks[] = {{1, {1, 1, 1, 1}, eng::BlendMode::Normal},
                        {0.6, {1, 0.5, 0.25, 1}, eng::BlendMode::Normal},
                        {0.7, {1, 1, 1, 1}, eng::BlendMode::Add}};
  for (const Look& look : looks) {
    for (const Placement& c : placements()) {
      SCOPED_TRACE(describe(c));
      auto img = place(app.engine(), c);
      img->alpha = look.alpha;
      img->tint = look.tint;
      img->blend = look.blend;
      eng::allowWideKernels(false);
      const Pixels portable = eng::renderPixels(app.engine(), 640, 960);
      eng::allowWideKernels(true);
      const Pixels wide = eng::renderPixels(app.engine(), 640, 960);
      int differing = 0;
      for (std::size_t i = 0; i < wide.bytes.size(); ++i)
        if (std::abs(wide.bytes[i] - portable.bytes[i]) > 1) ++differing;
      EXPECT_EQ(differing, 0);
      img->removeSelf();
    }
  }
}

// However many threads share out the bands of a frame, every pixel comes out
// the same: turned pictures, shapes pixman fills, text, additive glows.
TEST_F(TurnedPictures, ThreadsDrawOnePicture) {
  eng::HeadlessApp app;
  eng::Engine& e = app.engine();
  place(e, placements()[2])->alpha = 0.8;
  place(e, placements()[9]);
  for (int i = 0; i < 12; ++i) {
    auto r = eng::Rect::make(&e.stage(), 60 + i * 45, 100 + i * 70, 90, 40);
    r->rotation = i * 17;
    r->setFillColor(255, 40 * (i % 6), 90, 0.7);
    auto c = eng::Circle::make(&e.stage(), 600 - i * 45, 80 + i * 75, 30 + i);
    c->setFillColor(80, 200, 255, 0.6);
    c->strokeWidth = 3;
    c->blend = i % 2 ? eng::BlendMode::Add : eng::BlendMode::Normal;
  }
  auto line = eng::Line::make(&e.stage(), 20, 900, 620, 40);
  line->strokeWidth = 7;
  eng::Text::make(&e.stage(), "Bands 1, 2, 3", 320, 480, "Monda", 44)->rotation = 8;
  const auto drawWith = [&](int threads) {
    eng::SoftwareDevice* memory = nullptr;
    auto device = std::make_unique<eng::SoftwareDevice>(640, 960, threads);
    memory = device.get();
    eng::Renderer renderer(std::move(device), e.resources());
    renderer.draw(e);
    return memory->toPixels();
  };
  const Pixels one = drawWith(1);
  for (int threads : {2, 4}) EXPECT_TRUE(drawWith(threads).bytes == one.bytes) << threads;
}

// The game's own background, turned as a screen shake turns it.
TEST(TurnedBackground, HeadlessScreenshotIsDrawnAndNotFlat) {
  eng::setLogEcho(false);
  eng::HeadlessApp app;
  auto bg = shiftingbg::create();
  app.engine().stage().insert(bg);
  bg->x = 320;
  bg->y = 480;
  bg->rotation = 1;
  // Turned about the canvas centre, as the game screens shake it.
  for (auto& child : bg->children()) {
    child->x -= 320;
    child->y -= 480;
  }
  app.step(1);
  const std::string shot = (std::filesystem::temp_directory_path() /
                            ("veyra-turned-bg-" + std::to_string(::getpid()) + ".png"))
                               .string();
  ASSERT_TRUE(app.screenshot(shot));
  const Pixels p = eng::renderPixels(app.engine(), 640, 960);
  std::filesystem::remove(shot);
  ASSERT_EQ(p.w, 640);
  // Not one colour, and not black: the night picture shows across the screen.
  int lit = 0, distinct = 0;
  Rgba previous{};
  for (int y = 8; y < 952; y += 8) {
    for (int x = 8; x < 632; x += 8) {
      const Rgba c = p.at(x, y);
      if (c.r + c.g + c.b > 24) ++lit;
      if (!(c == previous)) ++distinct;
      previous = c;
    }
  }
  const int samples = (944 / 8 + 1) * (624 / 8 + 1);
  EXPECT_GT(lit, samples * 9 / 10);
  EXPECT_GT(distinct, samples / 4);
}

}  // namespace
