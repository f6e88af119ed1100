// Text drawn from cached glyphs: it looks like the font's own rendering of
// the whole string, a counter that changes every frame makes no texture,
// and the glyph pages stay bounded however many glyphs are shown.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/glyph_cache.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/sdl_backend.h"
#include "engine/software_device.h"
#include "engine/text.h"
#include "temp_folder.h"

namespace {

using eng::Pixels;

int lit(const Pixels& p) {
  int n = 0;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (p.at(x, y).r > 40) ++n;
  return n;
}

// A window on SDL's dummy driver measures text with the real font, as every
// window does.
class WindowText : public ::testing::Test {
 protected:
  WindowText() {
    eng::setLogEcho(false);
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
      ::setenv(name, "dummy", 1);
    }
    auto backend = std::make_unique<eng::SdlBackend>(640, 960);
    window_ = backend.get();
    eng::EngineConfig config;
    config.documentsDir = dir_.path();
    engine_ = std::make_unique<eng::Engine>(std::move(backend), config);
  }
  ~WindowText() override {
    engine_.reset();
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }

  // The font's own rendering of the whole block, white, as a picture file.
  std::string wholeString(const std::string& text, int px) {
    TTF_Font* font = engine_->resources().font("Monda", px);
    if (!font) return {};
    const SDL_Color white{255, 255, 255, 255};
    TTF_SetFontWrappedAlign(font, TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* s = text.find('\n') == std::string::npos
                         ? TTF_RenderUTF8_Blended(font, text.c_str(), white)
                         : TTF_RenderUTF8_Blended_Wrapped(font, text.c_str(), white, 0);
    if (!s) return {};
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    Pixels p(rgba->w, rgba->h);
    for (int y = 0; y < rgba->h; ++y)
      std::memcpy(&p.bytes[std::size_t(y) * rgba->w * 4],
                  static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch,
                  std::size_t(rgba->w) * 4);
    SDL_FreeSurface(rgba);
    const std::string file = dir_ / ("whole" + std::to_string(++pictures_) + ".png");
    return eng::savePNG(p, file) ? file : std::string();
  }

  TempFolder dir_{"veyra-text"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  eng::SdlBackend* window_ = nullptr;
  std::unique_ptr<eng::Engine> engine_;
  int pictures_ = 0;
};

TEST_F(WindowText, GlyphsLandWhereTheFontPutsThem) {
  if (!window_->ok()) GTEST_SKIP() << "SDL has no dummy video driver here";
  for (const std::string text : {"Veyra: Ashen Vigil 1,234", "Wave 12\nTwo lines, centred"}) {
    SCOPED_TRACE(text);
    auto t = eng::Text::make(&engine_->stage(), text, 320, 480, "Monda", 40);
    const Pixels glyphs = window_->capture(*engine_);
    const int shown = lit(glyphs);
    t->isVisible = false;

    const std::string file = wholeString(text, 40);
    ASSERT_FALSE(file.empty());
    // The font's block, its top-left on the text's own.
    auto whole = eng::Image::make(&engine_->stage(), file);
    whole->anchorX = whole->anchorY = 0;
    whole->x = t->x - t->width / 2;
    whole->y = t->y - t->height / 2;
    const Pixels reference = window_->capture(*engine_);
    // The shaper may set a pair a pixel closer than the glyphs' advances
    // and kerning do, so each pixel may match a neighbour across; a glyph
    // out of place would differ wholesale.
    int differing = 0;
    for (int y = 0; y < 960; ++y) {
      for (int x = 1; x < 639; ++x) {
        int best = 255;
        for (int dx = -1; dx <= 1; ++dx)
          best = std::min(best, std::abs(glyphs.at(x, y).r - reference.at(x + dx, y).r));
        if (best > 64) ++differing;
      }
    }
    EXPECT_GT(shown, 1000);
    EXPECT_NEAR(shown, lit(reference), shown / 20);
    EXPECT_LT(differing, shown / 50) << differing << " of " << shown << " lit pixels differ";
    t->removeSelf();
    whole->removeSelf();
  }
}

class HeadlessText : public ::testing::Test {
 protected:
  HeadlessText() { eng::setLogEcho(false); }
  Pixels draw() { return eng::renderPixels(app_.engine(), 640, 960, &stats_); }
  eng::HeadlessApp app_;
  eng::RenderStats stats_;
};

TEST_F(HeadlessText, ChangingCountersMakeNoTexturesAndStillChange) {
  std::vector<std::shared_ptr<eng::Text>> counters;
  for (int i = 0; i < 4; ++i)
    counters.push_back(
        eng::Text::make(&app_.engine().stage(), "0", 160 + i * 100, 480, "Monda", 30));
  eng::Renderer renderer(eng::makeSoftwareDevice(640, 960), app_.engine().resources());
  // Every digit once, so the glyphs exist.
  for (int i = 0; i < 4; ++i) counters[i]->setText("0123456789");
  renderer.draw(app_.engine());
  const int pages = renderer.stats().pages;
  EXPECT_GT(pages, 0);
  for (int frame = 0; frame < 120; ++frame) {
    for (int i = 0; i < 4; ++i) counters[i]->setText(std::to_string(frame * 37 + i * 1000));
    renderer.draw(app_.engine());
    EXPECT_EQ(renderer.stats().pagesMade, 0) << "frame " << frame;
    EXPECT_EQ(renderer.stats().glyphsRendered, 0) << "frame " << frame;
    EXPECT_EQ(renderer.stats().pages, pages);
  }
  counters[0]->setText("1111");
  const Pixels ones = draw();
  counters[0]->setText("8888");
  const Pixels eights = draw();
  EXPECT_GT(lit(eights), lit(ones));
}

TEST_F(HeadlessText, GlyphPagesStayBoundedAndTextKeepsDrawing) {
  auto t = eng::Text::make(&app_.engine().stage(), "", 320, 480, "Monda", 120);
  auto device = eng::makeSoftwareDevice(640, 960);
  eng::SoftwareDevice* memory = device.get();
  eng::Renderer renderer(std::move(device), app_.engine().resources());
  // Thousands of distinct code points at a big size fill every page many
  // times over; each unknown one still draws the font's box.
  for (int round = 0; round < 40; ++round) {
    std::string text;
    for (int k = 0; k < 60; ++k) {
      const char32_t cp = 0x4E00 + round * 60 + k;
      text += static_cast<char>(0xE0 | (cp >> 12));
      text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (cp & 0x3F));
    }
    t->setText(text);
    renderer.draw(app_.engine());
    EXPECT_LE(renderer.stats().pages, eng::GlyphCache::kMaxPages) << "round " << round;
    EXPECT_GT(lit(memory->toPixels()), 100) << "round " << round;
  }
}

// The typeface is fetched beside the sources; a build without it draws every
// text in DejaVu Sans, and the start says so once, with how to fetch it.
TEST(GameFonts, AStartWithoutTheTypefaceSaysWhichIsMissingAndHowToFetchIt) {
  const auto fontLines = [] {
    std::vector<std::string> out;
    for (const auto& line : eng::loggedLines())
      if (line.rfind("[FONTS]", 0) == 0) out.push_back(line);
    return out;
  };
  eng::clearLoggedLines();
  { eng::HeadlessApp withFonts; }
  EXPECT_TRUE(fontLines().empty()) << "the build's assets carry the typeface";

  TempFolder bare("veyra-no-fonts");
  eng::HeadlessOptions o;
  o.assetsDir = bare.path();
  { eng::HeadlessApp without(o); }
  const auto lines = fontLines();
  ASSERT_EQ(lines.size(), 1u);
  for (const char* part : {"Monda-Regular.ttf", "Monda-Bold.ttf", "DejaVu Sans", "veyra_fonts"})
    EXPECT_NE(lines[0].find(part), std::string::npos) << part << " in " << lines[0];
}

}  // namespace
