// Small pictures share atlas pages: packing keeps them apart and inside the
// page, and a field of different small pictures goes out in one draw call
// while each still shows only its own pixels.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/atlas.h"
#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/render.h"
#include "temp_folder.h"

namespace {

using eng::Pixels;
using Rgba = eng::Pixels::Rgba;

struct Placed {
  int x, y, w, h;
};

bool apart(const Placed& a, const Placed& b, int padding) {
  return a.x + a.w + padding <= b.x || b.x + b.w + padding <= a.x || a.y + a.h + padding <= b.y ||
         b.y + b.h + padding <= a.y;
}

TEST(ShelfPacker, KeepsRectanglesApartAlignedAndInsideUntilFull) {
  struct Case {
    int padding, align;
  };
  for (const Case c : {Case{1, 1}, Case{2, 4}}) {
    SCOPED_TRACE(std::to_string(c.padding) + " " + std::to_string(c.align));
    eng::ShelfPacker packer(256, 256, c.padding, c.align);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> side(3, 60);
    std::vector<Placed> placed;
    int refused = 0;
    for (int i = 0; i < 400; ++i) {
      const int w = side(rng), h = side(rng);
      const auto at = packer.place(w, h);
      if (!at) {
        ++refused;
        continue;
      }
      EXPECT_GE(at->x, 0);
      EXPECT_GE(at->y, 0);
      EXPECT_LE(at->x + w, 256);
      EXPECT_LE(at->y + h, 256);
      EXPECT_EQ(at->x % c.align, 0);
      for (const Placed& p : placed) ASSERT_TRUE(apart(p, {at->x, at->y, w, h}, c.padding));
      placed.push_back({at->x, at->y, w, h});
    }
    EXPECT_GT(refused, 0);  // the page filled up
    EXPECT_GT(packer.used(), 0.5);
    EXPECT_FALSE(packer.place(257, 1));
    EXPECT_FALSE(packer.place(0, 5));
  }
}

class AtlasDraw : public ::testing::Test {
 protected:
  AtlasDraw() {
    eng::setLogEcho(false);
    eng::HeadlessOptions o;
    o.assetsDir = dir_.path();
    app_ = std::make_unique<eng::HeadlessApp>(o);
  }

  std::string picture(const std::string& name, int w, int h, Rgba colour) {
    Pixels p(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.set(x, y, colour);
    const std::string file = dir_ / name;
    EXPECT_TRUE(eng::savePNG(p, file));
    return file;
  }

  TempFolder dir_{"veyra-atlas"};
  std::unique_ptr<eng::HeadlessApp> app_;
};

TEST_F(AtlasDraw, SmallPicturesShareOneCallAndKeepTheirOwnPixels) {
  eng::Group& stage = app_->engine().stage();
  const Rgba colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i)
    files.push_back(picture("small" + std::to_string(i) + ".png", 20 + i * 7, 30, colours[i]));
  // Interleaved, turned and scaled up, as a creature's legs, head and
  // bullets alternate in the tree.
  for (int i = 0; i < 40; ++i) {
    auto img = eng::Image::make(&stage, files[i % 4]);
    img->x = 40 + (i % 8) * 75;
    img->y = 80 + (i / 8) * 180;
    img->rotation = i * 9;
    img->setScale(2);
  }
  eng::RenderStats stats;
  const Pixels p = eng::renderPixels(app_->engine(), 640, 960, &stats);
  EXPECT_EQ(stats.quads, 40);
  EXPECT_EQ(stats.geometryCalls, 1);
  // Each centre shows its own colour only: nothing of the neighbours on the
  // page bleeds in, even scaled up.
  for (int i = 0; i < 40; ++i) {
    const Rgba c = p.at(40 + (i % 8) * 75, 80 + (i / 8) * 180);
    EXPECT_TRUE(c == colours[i % 4]) << "picture " << i;
  }

  // A picture too big for the atlas has a page of its own: one more call.
  auto big = eng::Image::make(&stage, picture("big.png", 600, 40, {255, 255, 255, 255}));
  big->x = 320;
  big->y = 940;
  eng::renderPixels(app_->engine(), 640, 960, &stats);
  EXPECT_EQ(stats.geometryCalls, 2);
}

}  // namespace
