// The particle layer: the tracked-particle cap, where each emitter puts its
// specks and where they go, the timed particles' pause, motion and fade,
// the sweep, the spread bound, and tweens that outlive their layer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "engine/shapes.h"
#include "gameplay/rveyra_particles.h"

namespace {

namespace rp = rveyra_particles;
using rp::ParticleLayer;
constexpr double kPi = std::numbers::pi;

// Two kinds of speck need different driving. Tweened ones (impact dust, swiper dust, fountain)
// move with the clock through at(); timed ones (remains, trail, sparks) move only by the
// milliseconds given to layer_->tick(), which also sweeps flagged particles out of the list.
class ParticlesTest : public ::testing::Test {
 protected:
  ParticlesTest() {
    eng::setLogEcho(false);
    layer_ = rp::create();
    eng::stage().insert(layer_);
  }

  // Runs one frame (timers and tweens) with the clock at `ms`.
  void at(double ms) {
    app_.backend().advanceClock(ms - app_.nowMs());
    app_.engine().stepFrame();
  }
  void script(const std::vector<std::int64_t>& draws) { eng::rng().scriptIntegers(draws); }
  // Fills the layer with `n` timed specks (black remains).
  void fillWith(int n) {
    // Timed specks suit filling: no tween flags them, so the count holds until the layer is
    // ticked. A failed ASSERT leaves this helper, not the test that called it.
    rp::RemainsSpec dust;
    dust.r = 20;
    dust.num = n;
    layer_->createBlackDustRemains(dust);
    ASSERT_EQ(layer_->particles.size(), static_cast<std::size_t>(n));
  }
  eng::Shape& shape(std::size_t i) { return *layer_->particles.at(i)->shape; }
  eng::Shape& child(std::size_t i) { return static_cast<eng::Shape&>(*layer_->child(i)); }

  eng::HeadlessApp app_;
  std::shared_ptr<ParticleLayer> layer_;
};

rp::RemainsSpec remains(double x, double y, double r, int num = 4, double goalyOff = -100) {
  rp::RemainsSpec dust;
  dust.x = x;
  dust.y = y;
  dust.r = r;
  dust.num = num;
  dust.goaly_off = goalyOff;
  return dust;
}

rp::TrailSpot trailSpot(double x, double y, double r) {
  rp::TrailSpot spot;
  spot.x = x;
  spot.y = y;
  spot.r = r;
  return spot;
}

void expectColour(const eng::Shape& s, double r, double g, double b) {
  EXPECT_NEAR(s.fill.r * 255, r, 1e-9);
  EXPECT_NEAR(s.fill.g * 255, g, 1e-9);
  EXPECT_NEAR(s.fill.b * 255, b, 1e-9);
}

// ---------------------------------------------------------------------------
// The cap

struct CapCase {
  const char* name;
  int before;  // tracked particles already in the layer
  std::function<void(ParticleLayer&)> emit;
  // The two differ for emitters that put specks on the display without listing them in
  // `particles`.
  std::size_t tracked, drawn;  // added to the list, added to the display
};

class ParticleCapTest : public ParticlesTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(ParticleCapTest, EmittersCountBeforeEachParticle) {
  const CapCase& c = GetParam();
  fillWith(c.before);
  const std::size_t shown = layer_->numChildren();
  c.emit(*layer_);
  EXPECT_EQ(layer_->particles.size() - c.before, c.tracked);
  EXPECT_EQ(layer_->numChildren() - shown, c.drawn);
}

const vector2 kAt{100, 200};
const vector2 kRight{1, 0};

// The cap is 400 tracked particles, checked per speck, so a burst can be cut short: from 390,
// impact dust adds 10 of its 22, and from 398, remains add 2 of 4. Swiper dust and the fountain
// are untracked and get through a full layer.
INSTANTIATE_TEST_SUITE_P(
    Table, ParticleCapTest,
    ::testing::Values(
        CapCase{"ImpactDustEmpty", 0, [](ParticleLayer& l) { l.createImpactDust(kAt, kRight); }, 22,
                22},
        CapCase{"ImpactDustNearlyFull", 390,
                [](ParticleLayer& l) { l.createImpactDust(kAt, kRight); }, 10, 10},
        CapCase{"ImpactDustFull", 400, [](ParticleLayer& l) { l.createImpactDust(kAt, kRight); }, 0,
                0},
        CapCase{"RemainsFull", 400,
                [](ParticleLayer& l) { l.createBlackDustRemains(remains(5, 5, 40)); }, 0, 0},
        CapCase{"RemainsMeetTheCapHalfway", 398,
                [](ParticleLayer& l) { l.createBlackDustRemains(remains(5, 5, 40)); }, 2, 2},
        CapCase{"RemainsOfNone", 0,
                [](ParticleLayer& l) { l.createBlackDustRemains(remains(5, 5, 40, 0)); }, 0, 0},
        CapCase{"SparksFull", 400,
                [](ParticleLayer& l) {
                  // A named variable is needed because ejectRedSparks writes the scaled direction
                  // back into its argument.
                  vector2 d{0, 1};
                  l.ejectRedSparks(kAt, d);
                },
                0, 0},
        CapCase{"TrailFull", 400,
                [](ParticleLayer& l) { l.createWhiteTrailDust(trailSpot(1, 1, 30), kRight); }, 0,
                0},
        CapCase{"SwiperDustIgnoresTheCap", 400,
                [](ParticleLayer& l) { l.createSwiperDust(kAt, kRight); }, 0, 22},
        CapCase{"FountainIgnoresTheCap", 400,
                [](ParticleLayer& l) { l.spewFountain(10, 20, rp::kWhite); }, 0, 6}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

TEST_F(ParticlesTest, FlaggedParticlesCountUntilTheSweep) {
  fillWith(400);
  // Flagged specks still fill the cap, so the first burst adds nothing. tick(0) moves no time but
  // sweeps the ten, and the next burst gets exactly those ten places.
  for (std::size_t i = 0; i < 10; ++i) layer_->particles[i]->deleteFlag = true;
  layer_->createImpactDust(kAt, kRight);
  EXPECT_EQ(layer_->particles.size(), 400u);
  layer_->tick(0);
  EXPECT_EQ(layer_->particles.size(), 390u);
  EXPECT_EQ(layer_->numChildren(), 390u);
  layer_->createImpactDust(kAt, kRight);
  EXPECT_EQ(layer_->particles.size(), 400u);
}

// ---------------------------------------------------------------------------
// Tweened emitters

TEST_F(ParticlesTest, ImpactDustSpraysIntoTheFanAndWaitsForTheSweep) {
  // First square: turned by 60 degrees, 50 units out; second: -60, 70.
  script({60, 50, -60, 70});
  // Length 2 on purpose: the scripted distance of 50 must give 50 units, not 100. A square takes
  // two draws, the angle and then the distance; squares after the second use unscripted draws.
  vector2 dir{2, 0};
  layer_->createImpactDust({100, 200}, dir, {255, 100, 255});
  ASSERT_EQ(layer_->particles.size(), 22u);
  EXPECT_EQ(dir, vector2(2, 0));  // the caller's direction is left alone
  eng::Shape& first = shape(0);
  EXPECT_EQ(first.kind(), eng::NodeKind::Rect);
  EXPECT_DOUBLE_EQ(first.width, 4);
  EXPECT_DOUBLE_EQ(first.height, 4);
  EXPECT_DOUBLE_EQ(first.x, 100);
  EXPECT_DOUBLE_EQ(first.y, 200);
  expectColour(first, 255, 100, 255);
  EXPECT_EQ(&first, layer_->child(0).get());  // paint order is the order of making

  // With y growing downwards, a positive angle turns the way clockwise: 60 degrees from the right
  // leads to about (125, 243.3). The same angle is also the square's final rotation.
  const double gx = 100 + 50 * std::cos(kPi / 3), gy = 200 + 50 * std::sin(kPi / 3);
  at(150);  // half of the accelerating move: a quarter of the way
  EXPECT_NEAR(first.x, 100 + 0.25 * (gx - 100), 1e-9);
  EXPECT_NEAR(first.y, 200 + 0.25 * (gy - 200), 1e-9);
  EXPECT_NEAR(first.rotation, 0.25 * 60, 1e-9);
  at(300);
  EXPECT_NEAR(first.x, gx, 1e-9);
  EXPECT_NEAR(first.y, gy, 1e-9);
  EXPECT_NEAR(first.rotation, 60, 1e-9);
  EXPECT_NEAR(shape(1).x, 100 + 70 * std::cos(-kPi / 3), 1e-9);
  EXPECT_NEAR(shape(1).y, 200 + 70 * std::sin(-kPi / 3), 1e-9);
  EXPECT_DOUBLE_EQ(first.alpha, 1);
  at(450);
  EXPECT_NEAR(first.alpha, 0.5, 1e-9);
  EXPECT_FALSE(layer_->particles[0]->deleteFlag);
  // The fade takes the second 300 ms, after the move, and its completion sets the flag without
  // removing anything. The reference `first` is good until the tick below sweeps the layer.
  at(600);
  EXPECT_DOUBLE_EQ(first.alpha, 0);
  for (const auto& p : layer_->particles) EXPECT_TRUE(p->deleteFlag);
  // Nothing ticked the layer: the finished dust stays listed and counts.
  at(2000);
  EXPECT_EQ(layer_->particles.size(), 22u);
  layer_->tick(33);
  EXPECT_TRUE(layer_->particles.empty());
  EXPECT_EQ(layer_->numChildren(), 0u);
}

TEST_F(ParticlesTest, ImpactDustIsWhiteByDefault) {
  layer_->createImpactDust(kAt, kRight);
  expectColour(shape(21), 255, 255, 255);
}

TEST_F(ParticlesTest, ZeroDirectionLeavesTheSquaresTurningOnThePoint) {
  script({45, 70});
  // A zero vector cannot be normalised, so the goal must fall back to the starting point, not
  // become NaN. The turn to 45 degrees still happens.
  layer_->createImpactDust({30, 40}, {0, 0});
  at(300);
  EXPECT_DOUBLE_EQ(shape(0).x, 30);
  EXPECT_DOUBLE_EQ(shape(0).y, 40);
  EXPECT_NEAR(shape(0).rotation, 45, 1e-9);
}

TEST_F(ParticlesTest, SwiperDustFliesAndRemovesItself) {
  // Angle and distance again, two squares. The first goes 100 straight up; the second turns 60
  // degrees to the right of up and goes 50, about 43.3 across and 25 up.
  script({0, 100, 60, 50});
  layer_->createSwiperDust({50, 60}, {0, -1});
  EXPECT_TRUE(layer_->particles.empty());
  ASSERT_EQ(layer_->numChildren(), 22u);
  // Held by shared pointers because the squares leave the layer by themselves at 600 ms, without a
  // sweep, and destroyed() is read after that.
  auto first = std::static_pointer_cast<eng::Shape>(layer_->child(0));
  auto second = std::static_pointer_cast<eng::Shape>(layer_->child(1));
  EXPECT_DOUBLE_EQ(first->width, 6);
  expectColour(*first, 0, 0, 0);
  at(300);
  EXPECT_NEAR(first->x, 50, 1e-9);
  EXPECT_NEAR(first->y, 60 - 100, 1e-9);
  EXPECT_NEAR(second->x, 50 + 50 * std::sin(kPi / 3), 1e-9);
  EXPECT_NEAR(second->y, 60 - 50 * std::cos(kPi / 3), 1e-9);
  at(599);
  EXPECT_EQ(layer_->numChildren(), 22u);
  at(600);
  EXPECT_EQ(layer_->numChildren(), 0u);
  EXPECT_TRUE(first->destroyed());
}

TEST_F(ParticlesTest, FountainRisesLinearlyAndRemovesItself) {
  // Angle -30, then distance 40, which leads to about (180, 265.4). The move is linear over 150
  // ms, so 75 ms is exactly half of it; the fade then runs from 150 to 450 ms, reaching 0.5 at
  // 300.
  script({-30, 40});
  layer_->spewFountain(200, 300, {103, 82, 206});
  ASSERT_EQ(layer_->numChildren(), 6u);
  auto first = std::static_pointer_cast<eng::Shape>(layer_->child(0));
  EXPECT_DOUBLE_EQ(first->width, 2);
  expectColour(*first, 103, 82, 206);
  // Up the screen, turned 30 degrees to the left.
  const double gx = 200 - 40 * std::sin(kPi / 6), gy = 300 - 40 * std::cos(kPi / 6);
  at(75);
  EXPECT_NEAR(first->x, 200 + (gx - 200) / 2, 1e-9);
  EXPECT_NEAR(first->y, 300 + (gy - 300) / 2, 1e-9);
  EXPECT_NEAR(first->rotation, -15, 1e-9);
  at(150);
  EXPECT_NEAR(first->x, gx, 1e-9);
  EXPECT_NEAR(first->y, gy, 1e-9);
  at(300);
  EXPECT_NEAR(first->alpha, 0.5, 1e-9);
  at(450);
  EXPECT_EQ(layer_->numChildren(), 0u);
}

// ---------------------------------------------------------------------------
// Timed emitters

TEST_F(ParticlesTest, RemainsWaitThenRiseAndFade) {
  // radius 3, spread distance 5 at 90 degrees, x jitter +4.
  script({3, 5, 90, 4});
  // The goal builds on the start point, not on the given spot: x is 95 plus the jitter 4, and y is
  // 100 plus the offset -120, which is -20, above the start since y grows downwards.
  layer_->createBlackDustRemains(remains(100, 100, 40, 1, -120));
  ASSERT_EQ(layer_->particles.size(), 1u);
  // Held here: the sweep drops the layer's references.
  const auto particle = layer_->particles[0];
  const auto circle = std::static_pointer_cast<eng::Circle>(particle->shape);
  const rp::Particle& p = *particle;
  const eng::Circle& c = *circle;
  EXPECT_EQ(c.kind(), eng::NodeKind::Circle);
  EXPECT_DOUBLE_EQ(c.radius(), 3);
  expectColour(c, 0, 0, 0);
  // (0, 5) turned 90 degrees clockwise on the screen is (-5, 0).
  EXPECT_NEAR(p.startx, 95, 1e-9);
  EXPECT_NEAR(p.starty, 100, 1e-9);
  EXPECT_NEAR(p.goalx, 99, 1e-9);
  EXPECT_NEAR(p.goaly, -20, 1e-9);
  EXPECT_TRUE(p.timed);
  EXPECT_DOUBLE_EQ(p.pausetime, 300);
  EXPECT_DOUBLE_EQ(p.etime, 1000);
  EXPECT_DOUBLE_EQ(p.fade_startRatio, 0.5);
  EXPECT_TRUE(p.flags_moveX && p.flags_moveY);

  // The first two ticks use up the 300 ms pause without moving the speck. After that the ratio is
  // the time moved over 1000 ms, and the fade covers its second half: at 0.75 alpha is 1 - 0.25 /
  // 0.5 = 0.5, at 0.9 it is 0.2.
  struct Step {
    double dt;
    double ratio;  // of the motion after the tick
    double alpha;
  };
  const Step steps[] = {{100, 0, 1},      {200, 0, 1},     {100, 0.1, 1}, {400, 0.5, 1},
                        {250, 0.75, 0.5}, {150, 0.9, 0.2}, {100, 1, 0}};
  for (const Step& s : steps) {
    layer_->tick(s.dt);
    EXPECT_NEAR(c.x, 95 + s.ratio * (99 - 95), 1e-9) << "after dt " << s.dt;
    EXPECT_NEAR(c.y, 100 + s.ratio * (-20 - 100), 1e-9) << "after dt " << s.dt;
    EXPECT_NEAR(c.alpha, s.alpha, 1e-9) << "after dt " << s.dt;
  }
  EXPECT_TRUE(p.deleteFlag);
  ASSERT_EQ(layer_->particles.size(), 1u);
  // The tick that ends the motion only flags the speck; the next one removes it, so its last frame
  // still has it in the list.
  layer_->tick(10);
  EXPECT_TRUE(layer_->particles.empty());
  EXPECT_TRUE(c.destroyed());
}

TEST_F(ParticlesTest, PauseExcessIsDroppedAndALongTickEndsTheMotion) {
  script({2, 1, 360, 0});
  layer_->createBlackDustRemains(remains(0, 0, 10, 1));
  const rp::Particle& p = *layer_->particles[0];
  // The 50 ms beyond the pause are dropped, not carried into the motion. The next tick overshoots
  // the 1000 ms and must stop at the goal, with alpha 0 and not below.
  layer_->tick(350);  // beyond the pause: still at the birth point
  EXPECT_DOUBLE_EQ(p.stime, 0);
  EXPECT_NEAR(p.shape->y, 1, 1e-9);
  layer_->tick(1500);
  EXPECT_NEAR(p.shape->x, p.goalx, 1e-9);
  EXPECT_NEAR(p.shape->y, p.goaly, 1e-9);
  EXPECT_DOUBLE_EQ(p.shape->alpha, 0);
  EXPECT_TRUE(p.deleteFlag);
  layer_->tick(0);
  EXPECT_TRUE(layer_->particles.empty());
}

TEST_F(ParticlesTest, TimedParticlesStandStillWhileNotTicked) {
  layer_->createBlackDustRemains(remains(0, 0, 10, 1));
  // Uses up the pause, and the next tick brings the motion to 0.6 with the fade begun. Any drift
  // with the clock would therefore show in both y and alpha.
  layer_->tick(300);
  layer_->tick(600);
  const double y = layer_->particles[0]->shape->y;
  const double alpha = layer_->particles[0]->shape->alpha;
  at(5000);
  EXPECT_DOUBLE_EQ(layer_->particles[0]->shape->y, y);
  EXPECT_DOUBLE_EQ(layer_->particles[0]->shape->alpha, alpha);
}

TEST_F(ParticlesTest, TrailDriftsAgainstTheTilt) {
  // Four specks; the first of radius 2 at distance 3, 180 degrees, jitter -8.
  script({4, 2, 3, 180, -8});
  rp::TrailSpot spot = trailSpot(50, 50, 20);
  spot.color = rp::Rgb{67, 212, 227};
  layer_->createWhiteTrailDust(spot, {0.5, -0.25});
  ASSERT_EQ(layer_->particles.size(), 4u);
  const rp::Particle& p = *layer_->particles[0];
  EXPECT_DOUBLE_EQ(static_cast<const eng::Circle&>(*p.shape).radius(), 2);
  expectColour(*p.shape, 67, 212, 227);
  EXPECT_NEAR(p.startx, 50, 1e-9);
  EXPECT_NEAR(p.starty, 47, 1e-9);
  EXPECT_NEAR(p.goalx, 50 - 8 - 50, 1e-9);
  EXPECT_NEAR(p.goaly, 47 + 25, 1e-9);
  EXPECT_DOUBLE_EQ(p.pausetime, 300);

  // Three more specks on top of the first four make index 6 the last. No colour is set here, which
  // gives white.
  script({3});
  layer_->createWhiteTrailDust(trailSpot(0, 0, 5), {0, 0});
  ASSERT_EQ(layer_->particles.size(), 7u);
  expectColour(*layer_->particles[6]->shape, 255, 255, 255);
}

TEST_F(ParticlesTest, SparksNormaliseTheCallersDirectionInPlace) {
  // spread distance 10 at 90 degrees, jitter (+8, -8)
  script({10, 90, 8, -8});
  // Length 5 is scaled to 40, so (3, 4) becomes (24, 32) in the caller's own variable. The speck
  // starts at (200 - 10, 100), and its goal adds that vector and the two jitters: (222, 124). The
  // radius takes no draw; it is 1.
  vector2 dir{3, 4};
  layer_->ejectRedSparks({200, 100}, dir);
  EXPECT_NEAR(dir.x, 24, 1e-9);
  EXPECT_NEAR(dir.y, 32, 1e-9);
  ASSERT_EQ(layer_->particles.size(), 1u);
  const rp::Particle& p = *layer_->particles[0];
  expectColour(*p.shape, 255, 0, 0);
  EXPECT_DOUBLE_EQ(static_cast<const eng::Circle&>(*p.shape).radius(), 1);
  EXPECT_DOUBLE_EQ(p.pausetime, 100);
  EXPECT_NEAR(p.startx, 190, 1e-9);
  EXPECT_NEAR(p.starty, 100, 1e-9);
  EXPECT_NEAR(p.goalx, 190 + 24 + 8, 1e-9);
  EXPECT_NEAR(p.goaly, 100 + 32 - 8, 1e-9);
}

TEST_F(ParticlesTest, SparksWithAZeroDirectionKeepOnlyTheJitter) {
  // Scaling a zero vector would divide by its length of 0, hence the check for finite goals before
  // the exact ones.
  script({1, 360, -3, 5});
  vector2 dir{0, 0};
  layer_->ejectRedSparks({0, 0}, dir);
  EXPECT_EQ(dir, vector2(0, 0));
  const rp::Particle& p = *layer_->particles[0];
  ASSERT_TRUE(std::isfinite(p.goalx) && std::isfinite(p.goaly));
  EXPECT_NEAR(p.goalx - p.startx, -3, 1e-9);
  EXPECT_NEAR(p.goaly - p.starty, 5, 1e-9);
}

// The distance draw is scripted far too high; the generator clamps it into
// the range the layer asked for, which shows the bound.
struct SpreadCase {
  double r;
  int bound;
};

class SpreadBoundTest : public ParticlesTest, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SpreadBoundTest, SpreadRadiusGivesAWholeBoundOfAtLeastOne) {
  const SpreadCase c = GetParam();
  EXPECT_EQ(rp::spreadBound(c.r), c.bound);
  // Radius 2, a distance far beyond the bound, 360 degrees and no jitter. A full turn leaves the
  // spread pointing straight down, so starty equals the clamped distance: 37 for 37.9. Radii below
  // 1, negative ones and NaN give 1.
  script({2, 100000, 360, 0});
  layer_->createBlackDustRemains(remains(0, 0, c.r, 1));
  ASSERT_EQ(layer_->particles.size(), 1u);
  EXPECT_NEAR(layer_->particles[0]->starty, c.bound, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, SpreadBoundTest,
                         ::testing::Values(SpreadCase{40, 40}, SpreadCase{37.9, 37},
                                           SpreadCase{1, 1}, SpreadCase{0.4, 1}, SpreadCase{0, 1},
                                           SpreadCase{-12, 1}, SpreadCase{NAN, 1}));

// ---------------------------------------------------------------------------
// Lifetime

TEST_F(ParticlesTest, TweensEndQuietlyOnARemovedLayer) {
  layer_->createImpactDust(kAt, kRight);
  layer_->createSwiperDust(kAt, kRight);
  at(100);
  // The layer leaves the stage but the test still holds it, so its list can be read. The tweens'
  // end passes without setting a flag, and the 22 are the impact dust alone, as swiper dust is
  // untracked.
  layer_->removeSelf();
  at(1000);
  ASSERT_EQ(layer_->particles.size(), 22u);
  for (const auto& p : layer_->particles) EXPECT_FALSE(p->deleteFlag);
}

TEST_F(ParticlesTest, TweensEndQuietlyOnAFreedLayer) {
  layer_->createImpactDust(kAt, kRight);
  layer_->spewFountain(5, 5, rp::kBlack);
  at(100);
  layer_->removeSelf();
  // Drops the last hold with both kinds of tween still pending, the flagging and the
  // self-removing. They must also leave the engine's tween list, not linger there.
  layer_.reset();
  at(1000);  // a completion that reached the freed layer fails under ASan
  EXPECT_EQ(app_.engine().tweens().count(), 0u);
}

TEST_F(ParticlesTest, GarbledTickMovesNothing) {
  layer_->createBlackDustRemains(remains(0, 0, 10, 1));
  // Uses up the pause first, so that a wrongly accepted tick would change stime. NaN and a
  // negative time must both count as no time, or the NaN would spread into the position for good.
  layer_->tick(300);
  const rp::Particle& p = *layer_->particles[0];
  layer_->tick(NAN);
  layer_->tick(-500);
  EXPECT_DOUBLE_EQ(p.stime, 0);
  EXPECT_DOUBLE_EQ(p.pausetime, 0);
  EXPECT_TRUE(std::isfinite(p.shape->x));
}

}  // namespace
