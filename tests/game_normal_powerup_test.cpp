// The power-ups in a Normal or Virev Erez game: drops, orbs, Flares, the
// record of a use, and the stock panel.
#include <gtest/gtest.h>

#include "foundation/ui.h"
#include "foundation/userdata.h"
#include "game_normal/powerups_play.h"
#include "game_normal/spawner.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::RunOptions;

TEST(PowerupDrops, PeriodRangeByLightsummonerLevel) {
  const int cuts[] = {0, 1000, 1500, 2000, 3000, 5000};
  for (int level = 0; level <= 5; ++level) {
    SCOPED_TRACE(level);
    const auto [lo, hi] = powerups_play::dropPeriodRange(22000, level);
    EXPECT_EQ(lo, 19000 - cuts[level]);
    EXPECT_EQ(hi, 25000 - cuts[level]);
  }
}

RunOptions spawning(int summoner = 0, const std::string& mode = "normal") {
  RunOptions o;
  o.spawns = true;
  o.params = {{"mode", mode}};
  o.upgrades["lightsummoner"] = summoner;
  return o;
}

TEST(PowerupDrops, LevelFiveBringsTheFirstLightBombBetween14And20Seconds) {
  for (std::uint64_t seed : {1u, 7u, 23u}) {
    SCOPED_TRACE(seed);
    GameRun run(spawning(5));
    eng::rng().seed(seed);
    powerups_play::reset_novatimer(run.game());
    auto& g = run.game();
    double first = -1;
    while (g.currentTime < 20100 && first < 0) {
      run.frames(1);
      if (!g.powerups.novas.empty()) first = g.currentTime;
    }
    EXPECT_GE(first, 14000);
    EXPECT_LE(first, 20100);
  }
}

TEST(PowerupOrbs, AnUntouchedOrbFeedsTheLightNextFrameAndIsNoUse) {
  struct Case {
    const char* kind;
    double life;
    int photons;
  };
  for (const Case c : {Case{"nova", 16, 4}, Case{"supernova", 64, 16}}) {
    SCOPED_TRACE(c.kind);
    GameRun run;
    auto& g = run.game();
    run.holdLight(40);
    run.place({{"place", c.kind}, {"x", 320}, {"y", 480 - 45}});
    // Straight onto the light: absorbed within a few frames.
    auto& list = std::string(c.kind) == "nova" ? g.powerups.novas : g.powerups.supernovas;
    int frames = 0;
    while (!list.empty() && frames < 200) {
      run.frames(1);
      ++frames;
    }
    ASSERT_TRUE(list.empty());
    const double before = run.light().r_radius;
    EXPECT_EQ(g.photonsGained, c.photons);
    run.frames(1);
    EXPECT_DOUBLE_EQ(run.light().r_radius, before + c.life);
    EXPECT_FALSE(g.usedAPowerup);
  }
}

TEST(PowerupOrbs, AnOrbThatRunsOutOfTimeLeavesAndTheWalkGoesOn) {
  GameRun run;
  auto& g = run.game();
  // The orbs fly to the canvas centre; with the light moved off their line
  // they fly their whole time.
  run.light().x = 100;
  run.light().y = 100;
  run.place({{"place", "nova"}, {"x", 600}, {"y", 900}});
  run.place({{"place", "nova"}, {"x", 620}, {"y", 900}});
  run.frames(100);
  EXPECT_EQ(g.powerups.novas.size(), 2u);
  run.frames(130);  // past 7000 ms
  EXPECT_TRUE(g.powerups.novas.empty());
}

TEST(PowerupFlares, DarkmiteFlareKillsAllAboveLevelZeroAndBullets) {
  GameRun run;
  auto& g = run.game();
  auto& f = run.field();
  auto early = run.tapAt(2, -250, -250);
  auto carrier = run.tapAt(0, 250, -250);
  f.addBullet({100, 100});
  run.frames(1);
  g.callWipeoutTapE();
  EXPECT_TRUE(early->stopped);
  EXPECT_FALSE(carrier->stopped);
  run.frames(10);
  auto late = run.tapAt(3, -250, 250);  // arrived after the freeze
  run.runUntil(eng::nowMs() + 1400);
  run.frames(2);
  EXPECT_FALSE(play_field::canBeHit(*early));
  EXPECT_FALSE(play_field::canBeHit(*late));
  EXPECT_TRUE(play_field::canBeHit(*carrier));
  for (const auto& b : f.bullets) EXPECT_TRUE(b.isDead);
  EXPECT_TRUE(g.usedAPowerup);
  EXPECT_EQ(g.ingame_counters.get("used_wipeout_tap"), 1);
}

TEST(PowerupFlares, APendingFlareIsDroppedByARestart) {
  GameRun run;
  auto& g = run.game();
  g.callWipeoutTapE();
  g.reset();
  auto e = run.tapAt(2, -250, -250);
  run.runUntil(eng::nowMs() + 1500);
  EXPECT_TRUE(play_field::canBeHit(*e));
}

TEST(PowerupUse, AllFiveWithinTenSecondsInOneGame) {
  {
    GameRun run;
    auto& g = run.game();
    for (const char* id : {"nova", "supernova", "wipeout_tap", "wipeout_flick", "wipeout_slash"})
      powerups_play::setUsedAPowerup(g, id);
    EXPECT_EQ(misc_get("activated_all_powerups"), 1);
  }
  GameRun run;
  auto& g = run.game();
  run.runUntil(60000);  // the platform clock well above 0
  for (const char* id : {"nova", "supernova", "wipeout_tap"}) powerups_play::setUsedAPowerup(g, id);
  g.reset();
  for (const char* id : {"wipeout_flick", "wipeout_slash"}) powerups_play::setUsedAPowerup(g, id);
  EXPECT_NE(misc_get("activated_all_powerups"), 1);
}

TEST(PowerupStock, AReleaseSpendsOneAndSendsAnOrbAndZeroDoesNothing) {
  GameRun run;
  auto& g = run.game();
  powerup_addAmt("supernova", 1);
  powerups_play::setupPowerups(g);
  powerups_play::stockButtonTouch(g, "release", "supernova");
  EXPECT_EQ(powerup_getAmt("supernova"), 0);
  EXPECT_EQ(g.powerups.supernovas.size(), 1u);
  EXPECT_FALSE(g.usedAPowerup);
  // The rebuilt panel's button of stock 0 has no handler: touching it
  // changes nothing.
  auto& group = *g.powerups.powerup_group;
  auto* button = dynamic_cast<ui::Button*>(group.children().front().get());
  ASSERT_NE(button, nullptr);
  g.powerups.panel->x = g.powerups.goal_x;
  const eng::Vec2 shown = button->localToContent({0, 0});
  run.tap(shown.x, shown.y, 5);
  run.frames(2);
  EXPECT_EQ(g.powerups.supernovas.size(), 1u);
  EXPECT_EQ(powerup_getAmt("supernova"), 0);
  // The same tap on a button with stock does spend one: the tap lands.
  powerup_addAmt("supernova", 1);
  powerups_play::setupPowerups(g);
  run.tap(shown.x, shown.y, 6);
  run.frames(2);
  EXPECT_EQ(g.powerups.supernovas.size(), 2u);
  EXPECT_EQ(powerup_getAmt("supernova"), 0);
}

TEST(PowerupDrops, AnEnderWaveHoldsTheDropsUntilItEnds) {
  GameRun run(spawning(0, "frenzy"));
  auto& g = run.game();
  run.frames(1);
  run.place({{"place", "enemy_ender"}, {"x", 20}, {"y", 20}});
  g.enderMode = true;
  g.powerups.novatimer.tomax();
  g.waves.enderTimer.curtime = 0;  // no new wave while the test runs
  run.frames(3);
  EXPECT_TRUE(g.powerups.novas.empty());
  // The wave ends after the sweep, past this frame's drops; the held drop
  // comes on the next running frame.
  run.field().ender.destroyAll();
  run.frames(1);
  EXPECT_FALSE(g.enderMode);
  EXPECT_TRUE(g.powerups.novas.empty());
  run.frames(1);
  EXPECT_EQ(g.powerups.novas.size(), 1u);
}

}  // namespace
