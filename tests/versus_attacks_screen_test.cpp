// The versus attacks plugged into a game screen's own passes: the touch
// passes fill the meter by hand kills, the contact pass hands motes to the
// siphons, a sent creature leaves the screen's lists through its movement
// and sweep, and a Begin Frenzy runs on the spawner's rates. The Normal
// screen stands in for the versus one: the attacks need nothing of it but
// the game-screen core.
#include <gtest/gtest.h>

#include <cmath>

#include "game_normal/spawner.h"
#include "gameplay/attack_looks.h"
#include "tests/game_normal_fixture.h"
#include "versus/screen_attacks.h"
#include "versus/siphon_attack.h"

namespace {

using eng::TouchPhase;
using game_test::GameRun;
using nlohmann::json;

class ScreenAttacksTest : public ::testing::Test {
 protected:
  ScreenAttacksTest() : attacks(run.game(), eng::rng()) { run.holdLight(64); }
  attack_exchange::Exchange& ex() { return attacks.exchange(); }
  GameRun run;
  screen_attacks::ScreenAttacks attacks;
};

TEST_F(ScreenAttacksTest, AThreeKillTapAndARootCutFillTheMeter) {
  for (double dx : {-150.0, -140.0, -160.0}) run.tapAt(1, dx, -200);
  run.tap(175, 280);
  run.frames(1);
  EXPECT_EQ(ex().meter.level(), 7);

  // Half grown, its root has come in onto the screen and its tip is short
  // of the light.
  run.place({{"place", "enemy_slash"}, {"level", 1}, {"x", 150}, {"y", 480}});
  auto tendril = run.field().slash.list.back();
  run.runUntil(run.app().nowMs() + 4000);
  run.holdLight(64);
  // Across the root's span, halfway between the shape's first two points.
  ASSERT_EQ(tendril->points.size(), 25u);
  const vector2 a = tendril->points[0].pos, b = tendril->points[1].pos;
  const vector2 mid = a.add(b).cmult(0.5);
  const vector2 across = b.subtract(a).normalized().rotate(90).cmult(80);
  const vector2 from = mid.subtract(across), to = mid.add(across);
  ASSERT_EQ(tendril->checkClosestSeg(from, to), 1) << "the finger crosses the root";
  run.app().touch(TouchPhase::Began, 5, from.x, from.y);
  run.app().touch(TouchPhase::Moved, 5, to.x, to.y);
  run.frames(1);
  EXPECT_TRUE(tendril->isDead);
  EXPECT_EQ(ex().meter.level(), 7 + 50);
}

TEST_F(ScreenAttacksTest, SiphonsCatchTheMotesAndTheLightTakesNone) {
  ex().receive(json::parse("[21]"));
  const auto places = light_siphons::absorberPlaces();
  run.place({{"place", "glowbullet"}, {"x", places[1].x + 50}, {"y", places[1].y}, {"speed", 0}});
  run.place({{"place", "glowbullet"}, {"x", 320}, {"y", 480}, {"speed", 0}});
  const double r = run.light().r_radius;
  run.frames(1);
  // The one by siphon 2 is caught; the one on the light feeds nothing.
  EXPECT_EQ(run.field().glowbullets.size(), 1u);
  EXPECT_EQ(run.light().r_radius, r);
  EXPECT_EQ(run.game().photonsGained, 0);
  ex().siphons.clear();
  run.frames(1);
  EXPECT_TRUE(run.field().glowbullets.empty()) << "no siphon left: the light takes it";
}

TEST_F(ScreenAttacksTest, ASentDarkmiteLeavesTheListWhenItsTimeRunsOut) {
  auto e = run.tapAt(1, 200, 0);
  ex().receive(json::parse("[15,true]"));
  EXPECT_TRUE(e->stopped);
  int frames = 0;
  while (!run.field().tap.list.empty() && frames < 40) {
    run.frames(1);
    ++frames;
  }
  // 600 ms at 33 ms a frame: gone in the 19th running frame.
  EXPECT_EQ(frames, 19);
}

TEST_F(ScreenAttacksTest, BeginFrenzyRunsOnTheSpawnersRatesAndEndsOnItsTimer) {
  run.game().passes.frenzyWaves = false;
  ex().receive(json::parse("[17]"));
  EXPECT_TRUE(run.game().frenzyMode);
  const auto plain = spawner::creationRates(30000, false, false);
  const auto frenzy = spawner::creationRates(30000, false, run.game().frenzyMode);
  EXPECT_DOUBLE_EQ(frenzy.darkmites, plain.darkmites * 1.22);
  EXPECT_NEAR(attacks.record()["frenzy"].get<double>(), 13000, 1);
  for (int i = 0; i < 400; ++i) spawner::runWaveLogic(run.game(), 33);
  EXPECT_FALSE(run.game().frenzyMode);
  EXPECT_EQ(attacks.record()["frenzy"], 0);
}

// Pictures of a path among a layer's children.
int shown(const eng::Group& layer, const std::string& path) {
  int n = 0;
  for (const auto& c : layer.children())
    if (auto img = std::dynamic_pointer_cast<eng::Image>(c); img && img->path() == path) ++n;
  return n;
}

TEST_F(ScreenAttacksTest, ArrivalsRingAndAFogWaveSweepsItsPictureOver) {
  ex().receive(json::parse("[16,0,2,1,1,0,0,5,1,1,500,500,5]"));
  EXPECT_EQ(shown(*run.field().lightLayer, attack_looks::RING_IMAGE), 2);
  run.runUntil(run.app().nowMs() + 700);
  EXPECT_EQ(shown(*run.field().lightLayer, attack_looks::RING_IMAGE), 0);

  ex().receive(json::parse("[18]"));
  EXPECT_EQ(run.field().fogs.size(), 70u);
  const double began = run.app().nowMs();
  run.runUntil(began + 3000);
  EXPECT_EQ(shown(*run.game().backEffects, screen_attacks::FOG_FLASH_IMAGE), 0);
  run.runUntil(began + 3400);
  EXPECT_EQ(shown(*run.game().backEffects, screen_attacks::FOG_FLASH_IMAGE), 1);
  run.runUntil(began + 3900);
  EXPECT_EQ(shown(*run.game().backEffects, screen_attacks::FOG_FLASH_IMAGE), 0);
}

}  // namespace
