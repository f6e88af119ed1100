// The player's light: its layers and shield orbs after a tick, the gradual
// radius, the hit and absorb animations on the clock, setRadius cutting the
// radius tweens of an abandoned game, the aura flags it reads, the seam for
// the auras, and its lifetime.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "gameplay/glow.h"
#include "gameplay/rveyra_particles.h"
#include "gameplay_recording_owner.h"

namespace {

using gameplay_test::RecordingOwner;
using glow::Light;
constexpr double kPi = std::numbers::pi;

// Two separate drivers move a light: at() advances the engine clock, which runs tweens and timers,
// while a direct light->tick(dt) turns the layers and orbs. A test that needs both has to call
// both.
class GlowTest : public ::testing::Test {
 protected:
  GlowTest() {
    eng::setLogEcho(false);
    particles_ = rveyra_particles::create();
    eng::stage().insert(particles_);
  }

  // The light goes on the stage, so it has two holders: the stage and the returned pointer. A test
  // that wants it freed has to drop both. Sparks need withParticles, since otherwise the options
  // carry no particle layer.
  std::shared_ptr<Light> make(int shields = 0, bool withParticles = false) {
    glow::Options opts;
    opts.shieldCount = shields;
    if (withParticles) opts.psystem = particles_;
    auto light = glow::create(opts);
    eng::stage().insert(light);
    // The position gives the spark test a known origin: sparks are expected at 320, 480 plus the
    // orb's own offset.
    light->x = 320;
    light->y = 480;
    light->lgref = &owner_;
    return light;
  }
  // Runs one frame (timers and tweens) with the clock at `ms`.
  void at(double ms) {
    // ms is an absolute time from which the current time is subtracted, so the calls within a test
    // must go forward. at(500) followed by at(1000) advances by 500, not by 1000.
    app_.backend().advanceClock(ms - app_.nowMs());
    app_.engine().stepFrame();
  }
  // The rings of hit animations: whatever sits above `aboveLight`.
  static std::vector<std::shared_ptr<eng::Image>> rings(const Light& light) {
    std::vector<std::shared_ptr<eng::Image>> out;
    const auto above = light.indexOf(light.aboveLight.get());
    // Rings are found by stacking order alone. The cast is unchecked, so it holds only while
    // everything stacked above aboveLight is an eng::Image.
    for (std::size_t i = static_cast<std::size_t>(above) + 1; i < light.numChildren(); ++i)
      out.push_back(std::static_pointer_cast<eng::Image>(light.child(i)));
    return out;
  }

  // Declared first, so the app is built before the constructor body reaches eng::stage() and is
  // destroyed after owner_ and particles_.
  eng::HeadlessApp app_;
  RecordingOwner owner_;
  std::shared_ptr<rveyra_particles::ParticleLayer> particles_;
};

// ---------------------------------------------------------------------------
// Creation

TEST_F(GlowTest, NewLightIsSmallShieldlessAndWhite) {
  auto light = glow::create();
  // r_radius is the radius the light counts as having, and r_dradius is the one it is drawn with.
  // They start equal and part during gradual changes and hits.
  EXPECT_DOUBLE_EQ(light->r_radius, 8);
  EXPECT_DOUBLE_EQ(light->r_dradius, 8);
  EXPECT_EQ(light->startShieldCount, 0);
  EXPECT_EQ(light->currentShieldCount, 0);
  EXPECT_FALSE(light->hasShield());
  EXPECT_EQ(light->getGlowColor(), (glow::Rgb{255, 255, 255}));
  EXPECT_FALSE(light->isInvulnerable());
  EXPECT_FALSE(light->exploding());
  // Spending a shield when none is left must keep the count at 0 rather than take it to -1.
  light->reduceShield();
  EXPECT_EQ(light->currentShieldCount, 0);

  // Bottom to top: back orbs, four layers, absorb swells, front orbs.
  ASSERT_EQ(light->numChildren(), 7u);
  EXPECT_EQ(light->child(0), light->backOrbs);
  ASSERT_EQ(light->glows.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(light->child(1 + i), light->glows[i]);
  EXPECT_EQ(light->glows[0]->path(), "imgs/light.png");
  EXPECT_EQ(light->glows[2]->path(), "imgs/light.png");
  EXPECT_EQ(light->glows[3]->path(), "imgs/light_center.png");
  EXPECT_EQ(light->child(5), light->absorbGroup);
  EXPECT_EQ(light->child(6), light->aboveLight);
  ASSERT_EQ(light->aboveLight->numChildren(), 6u);
  for (const auto& orb : light->shieldOrbs) {
    EXPECT_EQ(orb->parent(), light->aboveLight.get());
    EXPECT_EQ(orb->path(), "imgs/upgrades/barrier_orb.png");
    EXPECT_FALSE(orb->isVisible);
    // Until the first tick places them, the hidden orbs wait at this fixed offset.
    EXPECT_DOUBLE_EQ(orb->x, 0);
    EXPECT_DOUBLE_EQ(orb->y, 60);
  }
}

TEST_F(GlowTest, ShieldsComeFromTheOptions) {
  auto five = make(5);
  EXPECT_EQ(five->startShieldCount, 5);
  EXPECT_EQ(five->currentShieldCount, 5);
  EXPECT_TRUE(five->hasShield());
  // A negative count is taken as no shields, so it can't reach the loops and indexes over the orbs
  // as a negative number.
  auto garbled = make(-3);
  EXPECT_EQ(garbled->currentShieldCount, 0);
}

// ---------------------------------------------------------------------------
// Layers

TEST_F(GlowTest, LayersTurnPulseAndFollowTheDrawnRadius) {
  auto light = make();
  light->setRadius(90);
  // dt is the step for one tick, while phase holds the running total of each layer after it. The
  // first three layers need 5000, 10000 and 20000 ms for a turn, and the fourth stands still.
  struct Expect {
    double dt;
    double phase[4];
  };
  // Layer 1 passes 1 on the second tick and falls back to 0.
  const Expect steps[] = {{2500, {0.5, 0.25, 0.125, 0}}, {2600, {0, 0.51, 0.255, 0}}};
  // Size factors of the layers, applied to the drawn radius over 60. At radius 90 the second layer
  // gets 0.9 * 90 / 60 = 1.35.
  const double factor[4] = {1, 0.9, 0.8, 1};
  for (const Expect& s : steps) {
    light->tick(s.dt);
    for (int i = 0; i < 4; ++i) {
      const eng::Image& layer = *light->glows[i];
      const double p = s.phase[i];
      EXPECT_NEAR(layer.xScale, factor[i] * 90 / 60, 1e-9) << "layer " << i + 1;
      EXPECT_NEAR(layer.yScale, factor[i] * 90 / 60, 1e-9) << "layer " << i + 1;
      // Alpha swings around 0.65 by 0.35 over one turn. At phase 0.25 the sine is 1 and the layer
      // is fully opaque; at 0.5 it is back at 0.65.
      EXPECT_NEAR(layer.alpha, 0.65 + 0.35 * std::sin(2 * kPi * p), 1e-9) << "layer " << i + 1;
      // Neighbouring layers turn in opposite directions: the first and third go negative, the
      // second positive.
      EXPECT_NEAR(layer.rotation, (i % 2 == 0 ? -360 : 360) * p, 1e-9) << "layer " << i + 1;
    }
  }
  EXPECT_DOUBLE_EQ(light->glows[3]->alpha, 0.65);
  EXPECT_DOUBLE_EQ(light->glows[3]->rotation, 0);
}

// ---------------------------------------------------------------------------
// Shield orbs

struct OrbCase {
  int shields;
  int orb;  // 1-based
  double alpha, scale;
};

class ShieldOrbTable : public GlowTest, public ::testing::WithParamInterface<OrbCase> {};

// The highest shown orb leads with alpha 1 and scale 1.3, and each place behind it costs 0.15 of
// both. Orb 1 of 5 is four places back: 1 - 0.6 = 0.4 and 1.3 - 0.6 = 0.7.
TEST_P(ShieldOrbTable, TrailingOrbsFadeAndShrink) {
  const OrbCase c = GetParam();
  auto light = make(c.shields);
  light->tick(100);
  const eng::Image& orb = *light->shieldOrbs[c.orb - 1];
  EXPECT_TRUE(orb.isVisible);
  EXPECT_NEAR(orb.alpha, c.alpha, 1e-9);
  EXPECT_NEAR(orb.xScale, c.scale, 1e-9);
  EXPECT_NEAR(orb.yScale, c.scale, 1e-9);
  // Index c.shields is the first orb past the count, because the array is 0-based while the table
  // counts from 1.
  for (int i = c.shields; i < 6; ++i) EXPECT_FALSE(light->shieldOrbs[i]->isVisible);
}

// The rows cover the leader, the orb just behind it, the last of five, a lone orb and the faintest
// case, the last of six.
INSTANTIATE_TEST_SUITE_P(Table, ShieldOrbTable,
                         ::testing::Values(OrbCase{5, 1, 0.4, 0.7}, OrbCase{5, 4, 0.85, 1.15},
                                           OrbCase{5, 5, 1, 1.3}, OrbCase{1, 1, 1, 1.3},
                                           OrbCase{6, 1, 0.25, 0.55}));

// The offset of orb i from the centre with the orbit angle at phi.
vector2 orbOffset(double phi, int i, double drawnRadius) {
  // Orbs sit 0.3 radians apart, with orb 1 exactly at phi.
  const double theta = phi + 0.3 * (i - 1);
  // The long half-axis follows the drawn radius and the short one is fixed. At radius 64 the
  // ellipse is 87 by 10, tilted by -20 degrees.
  const double a = drawnRadius + 23, b = 10;
  const double t = -20 * kPi / 180;
  return {a * std::cos(theta) * std::cos(t) - b * std::sin(theta) * std::sin(t),
          a * std::cos(theta) * std::sin(t) + b * std::sin(theta) * std::cos(t)};
}

TEST_F(GlowTest, OrbsCircleTheTiltedEllipseInFrontAndBehind) {
  auto light = make(5, true);
  light->setRadius(64);
  // At 3 pi / 4, about 2.356, the five angles are 2.356, 2.656, 2.956, 3.256 and 3.556. Pi falls
  // between the third and fourth, which gives three orbs in front and two behind.
  light->tick(1500);  // three quarters of a half turn: 3 pi / 4
  const double phi = 0.75 * kPi;
  for (int i = 1; i <= 5; ++i) {
    const eng::Image& orb = *light->shieldOrbs[i - 1];
    const vector2 o = orbOffset(phi, i, 64);
    EXPECT_NEAR(orb.x, o.x, 1e-9) << "orb " << i;
    EXPECT_NEAR(orb.y, o.y, 1e-9) << "orb " << i;
    // theta below pi: in front of the light.
    const bool front = phi + 0.3 * (i - 1) < kPi;
    EXPECT_EQ(orb.parent(), front ? light->aboveLight.get() : light->backOrbs.get()) << i;
  }
  // Visited 1 to 5 (all started at angle 0); each went to the top of its
  // group, and the hidden sixth stayed where it was made.
  const auto& orbs = light->shieldOrbs;
  // Order matters in these lists, from bottom to top. The sixth orb lies lowest because each shown
  // front orb was moved above it.
  const std::vector<std::shared_ptr<eng::Node>> front{orbs[5], orbs[0], orbs[1], orbs[2]};
  const std::vector<std::shared_ptr<eng::Node>> back{orbs[3], orbs[4]};
  EXPECT_EQ(light->aboveLight->children(), front);
  EXPECT_EQ(light->backOrbs->children(), back);
  // One spark for each front orb.
  EXPECT_EQ(particles_->particles.size(), 3u);

  // Now every shown orb remembers an angle on the far half of the turn:
  // they are visited from the highest index down, which turns the stacking.
  light->tick(0);
  // A step of 0 ms leaves the angles and groups alone, so only the visiting order can change the
  // stacking. Visiting 5 down to 1 puts orb 1 on top in front and orb 4 on top behind.
  const std::vector<std::shared_ptr<eng::Node>> front2{orbs[5], orbs[2], orbs[1], orbs[0]};
  const std::vector<std::shared_ptr<eng::Node>> back2{orbs[4], orbs[3]};
  EXPECT_EQ(light->aboveLight->children(), front2);
  EXPECT_EQ(light->backOrbs->children(), back2);
  // Sparks are thrown per tick and not per elapsed time, so even the 0 ms tick adds three.
  EXPECT_EQ(particles_->particles.size(), 6u);
}

TEST_F(GlowTest, FrontOrbsThrowSparksAlongTheirTangent) {
  auto light = make(1, true);
  light->setRadius(64);
  // The spark is born 1 unit below the orb and gets no jitter.
  eng::rng().scriptIntegers({1, 360, 0, 0});
  // The random numbers have to be scripted before this tick, since the spark draws them while it
  // is being made.
  light->tick(500);  // pi / 4: in front
  ASSERT_EQ(particles_->particles.size(), 1u);
  const auto& spark = *particles_->particles[0];
  const vector2 o = orbOffset(kPi / 4, 1, 64);
  EXPECT_NEAR(spark.startx, 320 + o.x, 1e-9);
  EXPECT_NEAR(spark.starty, 480 + o.y + 1, 1e-9);
  // The offset turned by -90 degrees is (o.y, -o.x), thrown 40 units.
  const double len = std::hypot(o.x, o.y);
  // The goal is measured from the spark's own start, so the 1 unit drop at birth doesn't bend the
  // direction.
  EXPECT_NEAR(spark.goalx - spark.startx, 40 * o.y / len, 1e-9);
  EXPECT_NEAR(spark.goaly - spark.starty, -40 * o.x / len, 1e-9);
}

TEST_F(GlowTest, SpentShieldsHideTheLeadersAndTheRestKeepTheirPlaces) {
  auto light = make(5);
  light->setRadius(64);
  light->tick(300);
  light->reduceShield();
  light->tick(200);
  EXPECT_FALSE(light->shieldOrbs[4]->isVisible);
  // The two ticks of 300 and 200 ms add up to 500 of the 2000 ms in a half turn, so phi is pi / 4.
  // Losing a shield in between must not restart the angle.
  const double phi = kPi * 500 / 2000;
  for (int i = 1; i <= 4; ++i) {
    const eng::Image& orb = *light->shieldOrbs[i - 1];
    // The offset still uses the orb's own index, so the survivors don't close up, while alpha is
    // counted from the new leader. Orb 4 rises from 0.85 to 1.
    EXPECT_NEAR(orb.x, orbOffset(phi, i, 64).x, 1e-9);
    EXPECT_NEAR(orb.alpha, 1 - 0.15 * (4 - i), 1e-9);
  }
  EXPECT_DOUBLE_EQ(light->shieldOrbs[3]->alpha, 1);
  EXPECT_DOUBLE_EQ(light->shieldOrbs[3]->xScale, 1.3);
  for (int k = 0; k < 4; ++k) light->reduceShield();
  EXPECT_EQ(light->currentShieldCount, 0);
  light->reduceShield();
  EXPECT_EQ(light->currentShieldCount, 0);
  light->tick(100);
  for (const auto& orb : light->shieldOrbs) EXPECT_FALSE(orb->isVisible);
  // A reset goes back to startShieldCount, which the spending left untouched.
  light->reset();
  EXPECT_EQ(light->currentShieldCount, 5);
}

TEST_F(GlowTest, SparksStopQuietlyWhenTheLayerIsFullOrGone) {
  auto light = make(5, true);
  rveyra_particles::RemainsSpec fill;
  fill.r = 10;
  fill.num = 400;
  particles_->createBlackDustRemains(fill);
  // At this angle all five orbs are in front and would throw a spark each. The 400 remains already
  // fill the layer, so the count must stay as it is.
  light->tick(100);
  EXPECT_EQ(particles_->particles.size(), 400u);
  // The stage and the fixture both hold the layer, so both have to let go before the next tick can
  // meet a missing one.
  particles_->removeSelf();
  particles_.reset();
  light->tick(100);  // the layer is gone: no sparks, no fault
  EXPECT_TRUE(light->shieldOrbs[0]->isVisible);
}

// ---------------------------------------------------------------------------
// Gradual radius

TEST_F(GlowTest, GradualRadiusTakesASecondAndRestartsOnEveryCall) {
  auto light = make();
  light->setRadius(64);
  light->setGradualRadius(32);
  // The new radius counts at once; only the drawn one takes its time, halfway from 64 to 32 after
  // 500 ms.
  EXPECT_DOUBLE_EQ(light->r_radius, 32);
  EXPECT_DOUBLE_EQ(light->r_dradius, 64);
  at(500);
  EXPECT_NEAR(light->r_dradius, 48, 1e-9);
  light->setGradualRadius(32);  // again: from 48, a whole second more
  at(1000);
  EXPECT_NEAR(light->r_dradius, 40, 1e-9);
  at(1500);
  EXPECT_NEAR(light->r_dradius, 32, 1e-9);
}

TEST_F(GlowTest, SetRadiusCancelsTheGradualChangeOfTheOldGame) {
  auto light = make();
  light->setRadius(64);
  light->setGradualRadius(32);
  at(500);
  // The drawn radius is at 48 here, with 500 ms of the old change left. If that tween lived on, it
  // would pull the new game's light down to 32 by 1000 ms.
  light->setRadius(64);  // a restart
  light->reset();
  EXPECT_DOUBLE_EQ(light->r_dradius, 64);
  at(1000);
  at(2000);
  EXPECT_DOUBLE_EQ(light->r_dradius, 64);
  EXPECT_DOUBLE_EQ(light->r_radius, 64);
}

TEST_F(GlowTest, SetRadiusEndsARunningHitButLetsItsRingsPlayOn) {
  auto light = make();
  light->setRadius(64);
  light->showExplodingAnimation(32, 64, false);
  at(300);
  ASSERT_EQ(rings(*light).size(), 1u);
  // The ring is kept by pointer so that it can still be checked once it has left the stage.
  auto ring = rings(*light)[0];
  light->setRadius(64);
  EXPECT_FALSE(light->exploding());
  at(1000);
  EXPECT_DOUBLE_EQ(light->r_dradius, 64);
  EXPECT_FALSE(ring->destroyed());
  EXPECT_LT(ring->alpha, 0.5);  // in its fade
  // A gradual change draws again instead of waiting for a hit that ended.
  light->setGradualRadius(40);
  // The change starts at 1000 from 64, so 500 ms later it is halfway to 40.
  at(1500);
  EXPECT_NEAR(light->r_dradius, 52, 1e-9);
  EXPECT_TRUE(ring->destroyed());
}

TEST_F(GlowTest, SetRadiusBeforeTheSwellEndsShowsNoRing) {
  auto light = make();
  light->setRadius(64);
  light->showExplodingAnimation(32, 64, true);
  at(100);
  // The swell lasts 250 ms and the rings appear at its end. Cutting it at 100 ms must also cancel
  // that step, or rings would show up in the new game.
  light->setRadius(64);
  at(400);
  EXPECT_TRUE(rings(*light).empty());
  EXPECT_DOUBLE_EQ(light->r_dradius, 64);
}

// ---------------------------------------------------------------------------
// Hit animation

TEST_F(GlowTest, UnshieldedHitSwellsRingsDipsAndCatchesUp) {
  auto light = make();
  light->setRadius(64);
  light->showExplodingAnimation(32, 64, false);
  EXPECT_DOUBLE_EQ(light->r_radius, 32);
  EXPECT_TRUE(light->exploding());
  at(125);
  EXPECT_NEAR(light->r_dradius, 80, 1e-9);
  at(249);
  EXPECT_TRUE(rings(*light).empty());
  at(250);
  EXPECT_NEAR(light->r_dradius, 96, 1e-9);
  ASSERT_EQ(rings(*light).size(), 1u);
  auto ring = rings(*light)[0];
  EXPECT_EQ(ring->path(), "imgs/light_ring.png");
  // A ring starts at 0.7 of the swollen radius, with 175 as the radius of its image at scale 1:
  // 67.2 / 175 = 0.384.
  const double s0 = 96 * 0.7 / 175;
  EXPECT_NEAR(ring->xScale, s0, 1e-9);
  EXPECT_DOUBLE_EQ(ring->alpha, 1);

  at(300);
  light->setGradualRadius(40);  // only the life changes during the hit
  EXPECT_DOUBLE_EQ(light->r_radius, 40);
  at(400);
  EXPECT_NEAR(ring->alpha, 0.75, 1e-9);
  // The ring's first stage runs from 250 to 550 ms, to twice the old radius and alpha 0.5, so 400
  // ms is its middle.
  EXPECT_NEAR(ring->xScale, s0 + (2 * 64 / 175.0 - s0) / 2, 1e-9);
  at(425);
  // The dip aims at 0.7 * 32 = 22.4 and not at 0.7 * 40: the hit keeps the radius it was started
  // with, although r_radius has changed since.
  EXPECT_NEAR(light->r_dradius, 96 + (0.7 * 32 - 96) / 2, 1e-9);
  at(600);
  EXPECT_NEAR(light->r_dradius, 22.4, 1e-9);
  at(750);
  EXPECT_NEAR(light->r_dradius, 27.2, 1e-9);
  at(900);
  EXPECT_NEAR(light->r_dradius, 32, 1e-9);
  EXPECT_FALSE(light->exploding());
  EXPECT_NEAR(ring->alpha, 0.25, 1e-9);
  // The second stage grows from 2 to 3 times the old radius between 550 and 1250 ms. At 900 it is
  // at 2.5 times, 2.5 * 64 = 160.
  EXPECT_NEAR(ring->xScale, 160 / 175.0, 1e-9);
  at(1249);
  EXPECT_FALSE(ring->destroyed());
  at(1250);
  EXPECT_TRUE(ring->destroyed());
  // The change asked for at 300 ms runs for 1000 ms from the end.
  at(1400);
  // The delayed change goes from 32 to 40 between 900 and 1900 ms, so at 1400 it is at 36.
  EXPECT_NEAR(light->r_dradius, 36, 1e-9);
  at(1900);
  EXPECT_NEAR(light->r_dradius, 40, 1e-9);
  EXPECT_TRUE(owner_.calls().empty());
}

TEST_F(GlowTest, ShieldedHitShowsTwoBarrierRingsAndEndsAt600) {
  auto light = make(3);
  light->setRadius(64);
  light->showExplodingAnimation(64, 64, true);
  at(250);
  EXPECT_NEAR(light->r_dradius, 96, 1e-9);
  const auto shown = rings(*light);
  ASSERT_EQ(shown.size(), 2u);
  auto ringA = shown[0], ringB = shown[1];
  EXPECT_EQ(ringA->path(), "imgs/upgrades/barrier_ring.png");
  EXPECT_EQ(ringB->path(), "imgs/upgrades/barrier_ring.png");
  const double s0 = 96 * 0.7 / 175;
  EXPECT_DOUBLE_EQ(ringA->alpha, 1);
  // The second ring starts invisible and fades in over 50 ms while keeping its starting size.
  // After that it outruns the first and is gone 300 ms earlier.
  EXPECT_DOUBLE_EQ(ringB->alpha, 0);
  EXPECT_NEAR(ringB->xScale, s0, 1e-9);
  at(275);
  EXPECT_NEAR(ringB->alpha, 0.5, 1e-9);
  at(300);
  EXPECT_NEAR(ringB->alpha, 1, 1e-9);
  at(425);
  EXPECT_NEAR(light->r_dradius, 80, 1e-9);  // straight back to 64, no dip
  at(450);
  EXPECT_NEAR(ringB->alpha, 0.5, 1e-9);
  // From 300 to 450 ms the second ring grows to 5 times the old radius, and then to 7.5 times by
  // 950. At 700 it is midway, at 6.25 times.
  EXPECT_NEAR(ringB->xScale, 5 * 64 / 175.0, 1e-9);
  at(599);
  EXPECT_TRUE(light->exploding());
  at(600);
  EXPECT_FALSE(light->exploding());
  EXPECT_NEAR(light->r_dradius, 64, 1e-9);
  at(700);
  EXPECT_NEAR(ringB->alpha, 0.25, 1e-9);
  EXPECT_NEAR(ringB->xScale, (5 + 2.5 / 2) * 64 / 175.0, 1e-9);
  at(950);
  EXPECT_TRUE(ringB->destroyed());
  EXPECT_FALSE(ringA->destroyed());
  at(1250);
  EXPECT_TRUE(ringA->destroyed());
  at(2000);
  EXPECT_NEAR(light->r_dradius, 64, 1e-9);  // equal radii: no catch-up
}

TEST_F(GlowTest, ASecondHitSwellsFromTheMomentAndShowsNoRingOfTheFirst) {
  auto light = make();
  light->setRadius(64);
  light->showExplodingAnimation(32, 64, false);
  at(100);
  // 100 of the 250 ms have passed: 64 + 32 * 0.4 = 76.8. The second hit swells from this value, to
  // 115.2, and not from either radius passed to it.
  EXPECT_NEAR(light->r_dradius, 76.8, 1e-9);
  light->showExplodingAnimation(20, 32, false);
  EXPECT_DOUBLE_EQ(light->r_radius, 20);
  // This is when the first hit would have shown its ring. The second hit has replaced it, and its
  // own swell ends at 100 + 250 = 350.
  at(250);
  EXPECT_TRUE(rings(*light).empty());
  at(349);
  EXPECT_TRUE(rings(*light).empty());
  at(350);
  EXPECT_NEAR(light->r_dradius, 1.5 * 76.8, 1e-9);
  ASSERT_EQ(rings(*light).size(), 1u);
  auto ring = rings(*light)[0];
  EXPECT_NEAR(ring->xScale, 1.5 * 76.8 * 0.7 / 175, 1e-9);
  at(650);
  EXPECT_NEAR(ring->xScale, 2 * 32 / 175.0, 1e-9);  // sized from the second hit's old radius
  at(700);
  // The dip of the second hit: 0.7 * 20 = 14, reached 600 ms after the hit began.
  EXPECT_NEAR(light->r_dradius, 14, 1e-9);
  at(999);
  EXPECT_TRUE(light->exploding());
  at(1000);
  EXPECT_NEAR(light->r_dradius, 20, 1e-9);
  EXPECT_FALSE(light->exploding());
}

TEST_F(GlowTest, AHitOverridesAGradualChangeThatWouldOutlastIt) {
  auto light = make();
  light->setRadius(64);
  light->setGradualRadius(100);
  at(50);
  light->showExplodingAnimation(50, 100, true);
  // The shielded hit ends here, 600 ms after it began, while the gradual change to 100 would have
  // run until 1000. The later checks catch a tween that takes over again.
  at(650);
  EXPECT_NEAR(light->r_dradius, 50, 1e-9);
  at(800);
  at(1200);
  EXPECT_NEAR(light->r_dradius, 50, 1e-9);
}

TEST_F(GlowTest, BadRadiiAreIgnored) {
  auto light = make();
  light->setRadius(64);
  // Each call gets a value that is not finite and must leave both radii as they were. A NaN let
  // through would spread into every scale worked out from it.
  light->setRadius(NAN);
  light->setGradualRadius(INFINITY);
  light->showExplodingAnimation(NAN, 64, false);
  EXPECT_DOUBLE_EQ(light->r_radius, 64);
  EXPECT_FALSE(light->exploding());
  at(2000);
  EXPECT_DOUBLE_EQ(light->r_dradius, 64);
  // The phases are running totals, so one NaN step would stay in them for good and reach alpha
  // through the sine.
  light->tick(NAN);
  EXPECT_TRUE(std::isfinite(light->glows[0]->alpha));
}

// ---------------------------------------------------------------------------
// Absorb swell

TEST_F(GlowTest, AbsorbSwellGrowsThenFadesAndGoes) {
  auto light = make();
  light->setRadius(60);
  light->showAbsorbEffect();
  // A swell that followed the radius would double to 1.8 here. It keeps the 60 it saw at the call:
  // 0.9 * 60 / 60.
  light->setRadius(120);  // sized at the call
  ASSERT_EQ(light->absorbGroup->numChildren(), 1u);
  auto swell = std::static_pointer_cast<eng::Image>(light->absorbGroup->child(0));
  EXPECT_EQ(swell->path(), "imgs/light.png");
  EXPECT_NEAR(swell->xScale, 0.9, 1e-9);
  at(100);
  EXPECT_NEAR(swell->xScale, 1.0, 1e-9);
  at(200);
  EXPECT_NEAR(swell->xScale, 1.1, 1e-9);
  at(220);
  EXPECT_NEAR(swell->alpha, 1, 1e-9);
  at(520);
  EXPECT_NEAR(swell->alpha, 0.5, 1e-9);
  // After a pause of 20 ms the swell fades for 600 ms and shrinks from 1.1 to 0.7, so at 520 it is
  // halfway, at 0.9.
  EXPECT_NEAR(swell->yScale, 0.9, 1e-9);
  at(819);
  EXPECT_EQ(light->absorbGroup->numChildren(), 1u);
  at(820);
  EXPECT_EQ(light->absorbGroup->numChildren(), 0u);
}

TEST_F(GlowTest, AbsorbSwellWithASizeGrowsLongerAndSwellsOverlap) {
  auto light = make();
  light->setRadius(30);
  light->showAbsorbEffect({1.3});
  light->showAbsorbEffect();
  ASSERT_EQ(light->absorbGroup->numChildren(), 2u);
  auto big = std::static_pointer_cast<eng::Image>(light->absorbGroup->child(0));
  // The growing time scales with the target size against the plain 1.1, which makes the larger
  // swell finish later.
  const double grow = 200 * 1.3 / 1.1;  // 236.36 ms
  at(grow);
  EXPECT_NEAR(big->xScale, 1.3 * 0.5, 1e-9);
  at(grow + 20);
  EXPECT_NEAR(big->alpha, 1, 1e-9);
  at(grow + 20 + 300);
  EXPECT_NEAR(big->alpha, 0.5, 1e-9);
  // The plain swell ends at 200 + 20 + 600 = 820 ms, the larger one at about 856, so exactly one
  // is left.
  at(820);
  EXPECT_EQ(light->absorbGroup->numChildren(), 1u);  // the plain one is gone
  at(grow + 20 + 600);
  EXPECT_EQ(light->absorbGroup->numChildren(), 0u);
}

// ---------------------------------------------------------------------------
// Aura flags, colour and the aura seam

struct FlagCase {
  const char* name;
  // Pointers to members let one test body switch on different flags; a null entry means the slot
  // is not used.
  bool Light::*flags[2];
  bool invulnerable;
  glow::Rgb colour;
};

class AuraFlagTable : public GlowTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(AuraFlagTable, FirstRunningAuraTintsAndSomeProtect) {
  const FlagCase& c = GetParam();
  auto light = make();
  for (auto flag : c.flags)
    if (flag) (*light).*flag = true;
  EXPECT_EQ(light->isInvulnerable(), c.invulnerable);
  EXPECT_EQ(light->getGlowColor(), c.colour);
}

// Where a row sets two flags, the weaker one comes first, so the result can't come from the order
// of setting. Tint and protection are separate: VortexBlast protects without a tint, EmberSoul
// tints without protecting.
INSTANTIATE_TEST_SUITE_P(
    Table, AuraFlagTable,
    ::testing::Values(
        FlagCase{"None", {nullptr, nullptr}, false, {255, 255, 255}},
        FlagCase{"ElectricField", {&Light::invulnerable, nullptr}, true, {190, 28, 207}},
        FlagCase{"ElectricFieldOverVortex",
                 {&Light::hasVortex, &Light::invulnerable},
                 true,
                 {190, 28, 207}},
        FlagCase{
            "CircleOfProtection", {&Light::hasCircleOfProtection, nullptr}, true, {237, 118, 215}},
        FlagCase{"EmberSoul", {&Light::hasEmberSoul, nullptr}, false, {67, 212, 227}},
        FlagCase{"VortexAlone", {&Light::hasVortex, nullptr}, true, {11, 221, 186}},
        FlagCase{"RaspcoreOverDaybreak",
                 {&Light::hasDaybreak, &Light::hasRaspcore},
                 false,
                 {124, 204, 8}},
        FlagCase{
            "DaybreakOverChakra", {&Light::hasChakra, &Light::hasDaybreak}, false, {108, 183, 11}},
        FlagCase{"Chakra", {&Light::hasChakra, nullptr}, false, {224, 106, 7}},
        FlagCase{"VortexBlast", {&Light::showingVortexExplosion, nullptr}, true, {255, 255, 255}}),
    [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

// Without an aura module nothing else would clear the flags, so the light's own reset has to do
// it.
TEST_F(GlowTest, ResetEndsTheAurasWhenNoAuraModuleRuns) {
  auto light = make(2);
  light->invulnerable = light->hasVortex = light->hasChakra = true;
  light->showingVortexExplosion = true;
  light->reduceShield();
  light->reset();
  EXPECT_EQ(light->currentShieldCount, 2);
  EXPECT_FALSE(light->isInvulnerable());
  EXPECT_EQ(light->getGlowColor(), (glow::Rgb{255, 255, 255}));
}

// Stands in for the totem auras: notes what the light showed it.
struct NotingAuras : glow::Auras {
  struct Seen {
    double orbX, layerRotation, dt;
  };
  // Both pointers lead to locals of the test, because setAuras takes ownership of this object.
  // They must stay valid for as long as the light is ticked or reset.
  std::vector<Seen>* ticks;
  int* resets;
  NotingAuras(std::vector<Seen>* t, int* r) : ticks(t), resets(r) {}
  void tick(Light& light, double dt) override {
    ticks->push_back({light.shieldOrbs[0]->x, light.glows[0]->rotation, dt});
  }
  void reset(Light& light) override {
    ++*resets;
    // Clears just one flag on purpose, so the test can tell the module's reset from a light that
    // clears everything itself.
    light.hasVortex = false;
  }
};

TEST_F(GlowTest, AurasTickBetweenTheOrbsAndTheLayersAndEndOnReset) {
  auto light = make(1);
  light->setRadius(64);
  std::vector<NotingAuras::Seen> seen;
  int resets = 0;
  light->setAuras(std::make_unique<NotingAuras>(&seen, &resets));
  light->tick(1000);
  ASSERT_EQ(seen.size(), 1u);
  // The orb has moved this tick; the layers have not turned yet.
  EXPECT_NEAR(seen[0].orbX, orbOffset(kPi / 2, 1, 64).x, 1e-9);
  // The layer still has its starting rotation when the auras run, although the same tick turns it
  // to -72 degrees afterwards.
  EXPECT_DOUBLE_EQ(seen[0].layerRotation, 0);
  EXPECT_DOUBLE_EQ(seen[0].dt, 1000);
  EXPECT_NEAR(light->glows[0]->rotation, -360 * 0.2, 1e-9);
  light->hasVortex = light->hasChakra = true;
  light->reset();
  EXPECT_EQ(resets, 1);
  // The aura module decides what a reset ends.
  EXPECT_FALSE(light->hasVortex);
  EXPECT_TRUE(light->hasChakra);
}

// An aura whose owner call lets go of the light's last holder.
struct DroppingAuras : glow::Auras {
  // Points at the test's own shared_ptr, so resetting it drops the last outside reference while
  // the light's tick is still running.
  std::shared_ptr<Light>* holder;
  explicit DroppingAuras(std::shared_ptr<Light>* h) : holder(h) {}
  void tick(Light&, double) override { holder->reset(); }
  void reset(Light&) override {}
};

TEST_F(GlowTest, ALightDroppedDuringItsAuraTickFinishesTheTick) {
  auto light = make(2);
  light->removeSelf();  // now only `light` holds it
  // The call has to go through a raw pointer, because `light` is emptied halfway through it. After
  // the tick raw must not be used again.
  Light* raw = light.get();
  light->setAuras(std::make_unique<DroppingAuras>(&light));
  raw->tick(100);  // the layers after the auras would touch a freed light under ASan
  EXPECT_EQ(light, nullptr);
}

// ---------------------------------------------------------------------------
// Lifetime and owners

TEST_F(GlowTest, TheLightCallsNothingOnItsOwner) {
  auto light = make(5, true);
  light->setRadius(64);
  light->setGradualRadius(80);
  light->showExplodingAnimation(40, 80, true);
  light->showAbsorbEffect({1.3});
  // Runs well past the end of everything started above: the hit ends at 600 ms, the swell near 856
  // and the last ring at 1250.
  for (int t = 100; t <= 3000; t += 100) {
    light->tick(100);
    at(t);
  }
  EXPECT_TRUE(owner_.calls().empty());
}

TEST_F(GlowTest, AnOwnerlessLightRunsOnTheNullOwner) {
  auto light = glow::create();
  eng::stage().insert(light);
  EXPECT_FALSE(light->lgref.present());
  light->setRadius(64);
  light->showExplodingAnimation(32, 64, false);
  light->tick(100);
  // A single frame jumps over the swell, the dip and the climb, so all the steps of the hit must
  // settle within it.
  at(1000);
  EXPECT_NEAR(light->r_dradius, 32, 1e-9);
}

TEST_F(GlowTest, AnimationsOfAFreedLightEndHarmlessly) {
  auto light = make(5, true);
  light->setRadius(64);
  light->setGradualRadius(48);
  at(100);
  light->showExplodingAnimation(32, 48, false);
  light->showAbsorbEffect();
  at(300);  // rings on screen, settle tweens pending
  light->removeSelf();
  light.reset();
  at(500);  // a radius tween or callback reaching the freed light fails under ASan
  at(2000);
  // By 2000 ms each animation would have run out even on a living light, so a tween left over here
  // would be a leak in the engine's list.
  EXPECT_EQ(app_.engine().tweens().count(), 0u);
}

TEST_F(GlowTest, AnOwnerGoneBeforeItsLightLeavesTheNullOwner) {
  auto light = make();
  {
    // The inner scope destroys this owner while the light still refers to it. The reference has to
    // notice and fall back to the shared null owner, so that the tick below has a valid object.
    RecordingOwner shortLived;
    light->lgref = &shortLived;
    EXPECT_TRUE(light->lgref.present());
  }
  EXPECT_FALSE(light->lgref.present());
  EXPECT_EQ(&light->lgref.get(), &entity::nullOwner());
  light->tick(100);
}

}  // namespace
