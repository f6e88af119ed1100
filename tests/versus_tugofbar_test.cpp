// The tug-of-war bar: the share it applies, its widths and colour as they are
// drawn, the sparks where its boundary moves and the attack icons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/render.h"
#include "gameplay/rveyra_particles.h"
#include "tests/headless_frames.h"
#include "versus/tugofbar.h"

namespace {

constexpr double kFrameMs = 10;

bool isRed(const eng::Rect& r) {
  const eng::Color red = eng::Color::rgb255(196, 14, 14);
  return r.fill.r == red.r && r.fill.g == red.g && r.fill.b == red.b;
}

class TugOfBar : public ::testing::Test {
 protected:
  TugOfBar() {
    layer = rveyra_particles::create();
    app.engine().stage().insert(layer);
    bar = tugofbar::create({layer});
    app.engine().stage().insert(bar);
    bar->x = 320;
    bar->y = 940;
  }

  struct Spray {
    double x, y;
    bool white;
  };

  // One frame: the tweens move, then the screen ticks the bar. The sparks it
  // made are the particle layer's new children.
  void frame(double dt = kFrameMs) {
    app.step(1);
    const std::size_t before = layer->numChildren();
    bar->tick(dt);
    const std::size_t made = layer->numChildren() - before;
    if (made == 0) return;
    EXPECT_EQ(made, static_cast<std::size_t>(rveyra_particles::kFountainCount))
        << "one spray at most in a frame";
    const auto& first = static_cast<const eng::Rect&>(*layer->child(before));
    sprays.push_back({first.x, first.y, first.fill.r > 0.5});
  }
  void frames(double ms) {
    for (double t = 0; t < ms - 1e-6; t += kFrameMs) frame();
  }

  eng::HeadlessApp app{test_frames::everyMs(kFrameMs)};
  std::shared_ptr<rveyra_particles::ParticleLayer> layer;
  std::shared_ptr<tugofbar::Bar> bar;
  std::vector<Spray> sprays;
};

TEST_F(TugOfBar, IsBuiltAroundItsCentreWithItsLabels) {
  EXPECT_EQ(bar->white->tag, "tugofbar_white");
  EXPECT_EQ(bar->black->tag, "tugofbar_black");
  // Anchored on the bar's two ends.
  EXPECT_EQ(bar->white->x, -184);
  EXPECT_EQ(bar->white->anchorX, 0);
  EXPECT_EQ(bar->black->x, 184);
  EXPECT_EQ(bar->black->anchorX, 1);
  EXPECT_EQ(bar->white->height, 5);
  EXPECT_EQ(bar->you->text(), "You");
  EXPECT_EQ(bar->opponent->text(), "Opponent");
  // 15 units outside the ends: the right edge of "You", the left of
  // "Opponent".
  EXPECT_NEAR(bar->you->contentBounds().xMax - bar->x, -199, 0.01);
  EXPECT_NEAR(bar->opponent->contentBounds().xMin - bar->x, 199, 0.01);
  EXPECT_EQ(bar->you->y, -2);
}

TEST_F(TugOfBar, BeforeAnyShareBothPartsStayAUnitWide) {
  bar->setRatio(0.004);
  frames(500);
  EXPECT_EQ(bar->white->xScale, 1);
  EXPECT_EQ(bar->black->xScale, 1);
  EXPECT_EQ(bar->ratio, 0);
}

// The versus screen's share before the first state: its own light of 64
// against the opponent's assumed 32.
TEST_F(TugOfBar, AThirdOfTheShareMakesTheWhitePart245Wide) {
  bar->setRatio(2.0 * 64 / (64 + 32) - 1);
  // A tween takes its start on the frame after it was made.
  frames(tugofbar::TWEEN_MS + kFrameMs);
  EXPECT_NEAR(bar->white->xScale, 245.333, 1e-3);
  EXPECT_NEAR(bar->black->xScale, 122.667, 1e-3);
  EXPECT_FALSE(isRed(*bar->white));
}

TEST_F(TugOfBar, AShareIsAppliedOnlyOncePastTheThresholdOfTheAppliedOne) {
  struct Case {
    std::vector<double> asked;
    double applied;
  };
  const Case cases[] = {
      {{0.004}, 0},
      {{-0.0049}, 0},
      {{0.005}, 0.005},
      // Drifts add up against the applied share, not the last one asked.
      {{0.003, 0.006}, 0.006},
      {{0.002, 0.004, 0.0049, 0.0051}, 0.0051},
      {{0.5, 0.503, 0.497}, 0.5},
      {{0.5, 0.503, 0.506}, 0.506},
  };
  for (const Case& c : cases) {
    auto b = tugofbar::create();
    for (double r : c.asked) b->setRatio(r);
    EXPECT_DOUBLE_EQ(b->ratio, c.applied) << c.asked.size() << " shares, last " << c.asked.back();
  }
  // skip keeps everything as it is.
  bar->setRatio(0.9, true);
  EXPECT_EQ(bar->ratio, 0);
}

TEST_F(TugOfBar, TheSameShareEveryFrameDoesNotRestartItsTween) {
  bar->setRatio(0.5);
  const eng::TweenId first = bar->bartrans1;
  double ms = 0;
  while (std::fabs(bar->white->xScale - 276) > 1e-9 && ms < 1000) {
    bar->setRatio(0.5 + 0.001 * std::sin(ms));  // the jitter of a real game
    frame();
    ms += kFrameMs;
  }
  EXPECT_EQ(bar->bartrans1, first);
  EXPECT_NEAR(ms, tugofbar::TWEEN_MS + kFrameMs, kFrameMs);
  // A new share starts from the width shown, not from an end.
  frame();
  bar->setRatio(-0.5);
  EXPECT_NE(bar->bartrans1, first);
  frame();
  frame();
  EXPECT_LT(bar->white->xScale, 276);
  EXPECT_GT(bar->white->xScale, 260);
}

TEST_F(TugOfBar, TheEndsOfTheShare) {
  struct Case {
    double r;
    double white, black;
    bool red;
  };
  const Case cases[] = {
      {1, 368, 0.0001, false}, {-1, 0.0001, 368, true},       {1.5, 368, 0.0001, false},
      {-7, 0.0001, 368, true}, {-0.59, 75.44, 292.56, false}, {-0.61, 71.76, 296.24, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    bar->setRatio(c.r);
    frames(tugofbar::TWEEN_MS + kFrameMs);
    EXPECT_NEAR(bar->white->xScale, c.white, 1e-9);
    EXPECT_NEAR(bar->black->xScale, c.black, 1e-9);
    EXPECT_EQ(isRed(*bar->white), c.red);
    EXPECT_EQ(bar->white->x, -184);
    EXPECT_EQ(bar->black->x, 184);
  }
  // Two lights out give no share at all: the bar stays where it is.
  bar->setRatio(std::nan(""));
  EXPECT_EQ(bar->ratio, -0.61);
}

TEST_F(TugOfBar, TurnsRedWhileTheShownWidthIsNarrowNotWhenTheShareIsSet) {
  bar->setRatio(0);
  bar->setRatio(0.5);
  frames(tugofbar::TWEEN_MS + kFrameMs);
  bar->setRatio(-1);
  bar->tick(0);
  EXPECT_FALSE(isRed(*bar->white)) << "still wide when the share drops";
  bool sawRed = false;
  for (int i = 0; i < 40; ++i) {
    frame();
    EXPECT_EQ(isRed(*bar->white), bar->white->xScale < 73.6) << bar->white->xScale;
    sawRed = sawRed || isRed(*bar->white);
  }
  EXPECT_TRUE(sawRed);
  // And off again on the way back, as it passes.
  bar->setRatio(1);
  for (int i = 0; i < 40; ++i) {
    frame();
    EXPECT_EQ(isRed(*bar->white), bar->white->xScale < 73.6) << bar->white->xScale;
  }
  EXPECT_FALSE(isRed(*bar->white));
}

TEST_F(TugOfBar, TheFirstSampleComparesWithTheMiddle) {
  // A unit-wide white part at the first sample lies left of 184: black sparks
  // at the boundary, in the coordinates of the bar's parent.
  frames(tugofbar::SPARK_MS);
  ASSERT_EQ(sprays.size(), 1u);
  EXPECT_FALSE(sprays[0].white);
  EXPECT_DOUBLE_EQ(sprays[0].x, 320 - 184 + 1);
  EXPECT_DOUBLE_EQ(sprays[0].y, 940);
  frames(1000);
  EXPECT_EQ(sprays.size(), 1u) << "a steady boundary makes no sparks";
}

TEST_F(TugOfBar, AMovingBoundarySpraysOncePerSampleAtMost) {
  frames(tugofbar::SPARK_MS);
  sprays.clear();
  bar->setRatio(0.8);
  frames(tugofbar::TWEEN_MS + 200);
  // Samples every 100 ms while the white part grows: white sparks, each at
  // the boundary drawn then.
  ASSERT_EQ(sprays.size(), 4u);
  for (const Spray& s : sprays) EXPECT_TRUE(s.white);
  EXPECT_LT(sprays[0].x, sprays[1].x);
  EXPECT_DOUBLE_EQ(sprays.back().x, 320 - 184 + 184 * 1.8);
  // A long frame is still one sample: the time past 100 ms is dropped.
  sprays.clear();
  bar->setRatio(-0.8);
  app.step(1);  // the tweens take their start
  frame(250);
  frame(250);
  EXPECT_EQ(sprays.size(), 2u);
  for (const Spray& s : sprays) EXPECT_FALSE(s.white);
  EXPECT_EQ(bar->timer.curtime, 0);
}

TEST_F(TugOfBar, ABarWithoutAParticleLayerStillRuns) {
  auto alone = tugofbar::create();
  app.engine().stage().insert(alone);
  alone->setRatio(0.7);
  for (int i = 0; i < 50; ++i) {
    app.step(1);
    alone->tick(kFrameMs);
  }
  EXPECT_NEAR(alone->white->xScale, 184 * 1.7, 1e-9);
}

TEST_F(TugOfBar, AnAttacksIconFlashesBesideItsLabel) {
  auto mine = bar->showEffect(true, "send_fog");
  auto theirs = bar->showEffect(false, "light_siphon");
  ASSERT_TRUE(mine && theirs);
  EXPECT_EQ(mine->path(), "imgs/buttons/btn_powerup_send_fog.png");
  EXPECT_EQ(theirs->path(), "imgs/buttons/btn_powerup_light_siphon.png");
  EXPECT_FALSE(mine->missing());
  EXPECT_FALSE(theirs->missing());
  EXPECT_NEAR(mine->x, -199 - bar->you->width - 30, 1e-9);
  EXPECT_NEAR(theirs->x, 199 + bar->opponent->width + 30, 1e-9);
  EXPECT_EQ(mine->y, -32);
  EXPECT_EQ(mine->xScale, 1);
  app.advance(250);
  EXPECT_NEAR(mine->alpha, 0.5, 0.05);
  EXPECT_NEAR(mine->xScale, 1.25, 0.03);
  // A second one runs its own 500 ms.
  auto late = bar->showEffect(true, "begin_frenzy");
  app.advance(260);
  EXPECT_TRUE(mine->destroyed());
  EXPECT_TRUE(theirs->destroyed());
  EXPECT_FALSE(late->destroyed());
  app.advance(260);
  EXPECT_TRUE(late->destroyed());
  // Any other name picks no file.
  const std::size_t parts = bar->numChildren();
  for (const char* odd : {"", "nova", "../../userdata", "send_fog.png"})
    EXPECT_FALSE(bar->showEffect(true, odd)) << odd;
  EXPECT_EQ(bar->numChildren(), parts);
}

// Drawn as a player sees it on the versus screen, at (W / 2, bottom - 20):
// white from the left, black from the right, red when low. With
// VEYRA_SHOT_DIR set, the pictures are left there to look at.
TEST_F(TugOfBar, DrawsItsPartsAndLabels) {
  auto backdrop = eng::Rect::make(nullptr, 320, 480, 640, 960);
  backdrop->setFillColor(40, 40, 70);
  backdrop->toBack();
  const char* dir = std::getenv("VEYRA_SHOT_DIR");
  auto shoot = [&](const char* name) {
    const eng::Pixels px = eng::renderPixels(app.engine(), 640, 960);
    if (dir) eng::savePNG(px, std::string(dir) + "/" + name);
    return px;
  };
  bar->setRatio(1.0 / 3);
  frames(400);
  bar->showEffect(true, "teleport_flash");
  bar->showEffect(false, "send_fog");
  app.step(1);
  eng::Pixels px = shoot("tugofbar_third.png");
  EXPECT_EQ(px.at(320 - 184 + 120, 940), (eng::Pixels::Rgba{255, 255, 255, 255}));
  EXPECT_EQ(px.at(320 + 184 - 60, 940), (eng::Pixels::Rgba{0, 0, 0, 255}));
  // The boundary at 245.33 from the left end.
  EXPECT_EQ(px.at(320 - 184 + 244, 940).r, 255);
  EXPECT_EQ(px.at(320 - 184 + 247, 940).r, 0);
  // Nothing of the bar above or below its 5 units.
  EXPECT_EQ(px.at(320, 946), (eng::Pixels::Rgba{40, 40, 70, 255}));
  // The labels: bright glyph pixels left of the bar and right of it.
  auto brightIn = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 930; y < 948; ++y) n += px.at(x, y).r > 200 ? 1 : 0;
    return n;
  };
  EXPECT_GT(brightIn(100, 121), 5);
  EXPECT_GT(brightIn(519, 600), 5);
  bar->setRatio(-0.8);
  frames(400);
  px = shoot("tugofbar_low.png");
  EXPECT_EQ(px.at(320 - 184 + 20, 940), (eng::Pixels::Rgba{196, 14, 14, 255}));
}

}  // namespace
