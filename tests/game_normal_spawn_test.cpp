// Who comes onto the Normal and Virev Erez field and when: the tables, the
// spawner over a whole game on the virtual clock, and both wave machines.
#include <gtest/gtest.h>

#include "game_normal/light_rules.h"
#include "game_normal/spawner.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::RunOptions;

// Checks the spawner's time tables as plain functions, then plays games frame by frame and reads
// who has arrived. The game tests step a Spawning until its clock reaches a chosen time, then
// compare creature lists, the frenzy and ender flags and the wave counter on both sides of a
// change. The last test places its own Darkmites and kills them by tap or explosion to compare the
// splitting.
struct RateCase {
  bool bloodMoon;
  double t;
  spawner::Rates want;
};

// A bound belongs to the row that ends there: 8000 still gives 2 Darkmites per second, while 8001
// gives 0.3 Specters instead. Expected rows list Specters, Darkmites, Tendrils, in that order.
TEST(SpawnTables, CreationRatesAtAndJustPastEachBound) {
  const std::vector<RateCase> cases = {
      {false, 0, {0, 2, 0}},
      {false, 8000, {0, 2, 0}},
      {false, 8001, {0.3, 0, 0}},
      {false, 16000, {0.3, 0, 0}},
      {false, 16001, {0, 0, 0.3}},
      {false, 24001, {0.24, 2.1, 0.37}},
      {false, 80001, {0.24, 1.6, 0.21}},
      {false, 120001, {0.04, 1.6, 0.08}},
      {false, 160001, {0.11, 1.8, 0.21}},
      {false, 190001, {0.2, 2.1, 0.26}},
      {false, 240001, {0.11, 2.1, 0.21}},
      {false, 260001, {0.15, 1.8, 0.26}},
      {false, 320001, {0.18, 1.9, 0.29}},
      {false, 360001, {0.21, 2.01, 0.31}},
      {false, 400000, {0.21, 2.01, 0.31}},
      {false, 400001, {0.26, 2.3, 0.35}},
      {true, 30000, {0.3, 1, 0.3}},
      {true, 30001, {0.4, 1.15, 0.8}},
      {true, 60001, {0.4, 1.3, 0.8}},
      {true, 90001, {0.5, 1.3, 0.5}},
      {true, 120001, {0.8, 2, 0.6}},
      {true, 180001, {1, 2, 0.6}},
      {true, 240001, {1, 2, 1}},
      {true, 320000, {1, 2, 1}},
      {true, 320001, {1.2, 2.2, 1.3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.bloodMoon ? "Virev Erez " : "Normal ") + std::to_string(c.t));
    const spawner::Rates r = spawner::creationRates(c.t, c.bloodMoon);
    EXPECT_DOUBLE_EQ(r.specters, c.want.specters);
    EXPECT_DOUBLE_EQ(r.darkmites, c.want.darkmites);
    EXPECT_DOUBLE_EQ(r.tendrils, c.want.tendrils);
  }
  // The third argument raises the Darkmite rate: the 2 per second of Normal's first row becomes
  // 2.44.
  EXPECT_DOUBLE_EQ(spawner::creationRates(0, false, true).darkmites, 2 * 1.22);
  EXPECT_DOUBLE_EQ(spawner::creationRates(0, true, true).darkmites, 1.11);
}

// Here a bound belongs to the row it opens, the reverse of creationRates: 79999 gives level 1
// alone and 80000 already gives the next list.
TEST(SpawnTables, LevelListsAndDarkmiteSpeed) {
  EXPECT_EQ(spawner::levelTable(79999), std::vector<int>{1});
  EXPECT_EQ(spawner::levelTable(80000), (std::vector<int>{1, 2, 2, 2}));
  EXPECT_EQ(spawner::levelTable(299999), (std::vector<int>{2, 3, 3, 3, 3, 3, 3, 3, 4, 4}));
  EXPECT_EQ(spawner::levelTable(300000), (std::vector<int>{2, 3, 3, 4, 4, 4, 4, 4, 4, 4}));
  EXPECT_DOUBLE_EQ(spawner::darkmiteSpeed(90000), 20);
  EXPECT_GT(spawner::darkmiteSpeed(90001), 20);
  // The climb is not one straight line: 6.67 is gained over the 90 s up to here, then 5.33 over
  // the next 40 s.
  EXPECT_NEAR(spawner::darkmiteSpeed(180000), 26.67, 0.01);
  EXPECT_DOUBLE_EQ(spawner::darkmiteSpeed(220000), 32);
  EXPECT_EQ(spawner::allowedMotes(0), 2);
  EXPECT_EQ(spawner::allowedMotes(75000), 3);
  EXPECT_EQ(spawner::allowedMotes(10000000), 6);
}

// A game with spawning on and a light that takes no damage.
struct Spawning {
  explicit Spawning(const std::string& mode = "normal", double dt = 33) : run(options(mode, dt)) {
    light_rules::setNoDamage(true);
  }
  // The switch is a free function outside the game object, so it has to be put back or it would
  // carry over into later tests.
  ~Spawning() { light_rules::setNoDamage(false); }
  static RunOptions options(const std::string& mode, double dt) {
    RunOptions o;
    o.params = {{"mode", mode}};
    o.spawns = true;
    o.dtMs = dt;
    return o;
  }
  // Running frames until the game time has reached t.
  void until(double t) {
    while (run.game().currentTime < t) run.frames(1);
  }
  GameRun run;
};

TEST(SpawnGame, FirstRowsBringOnlyTheirKindAllAtLevelOne) {
  Spawning s("normal", 500);
  s.until(8000);
  auto& f = s.run.field();
  // 2 per second for 8 s, less the last frame's rounding.
  EXPECT_GE(f.tap.list.size(), 15u);
  EXPECT_LE(f.tap.list.size(), 16u);
  EXPECT_TRUE(f.flick.list.empty());
  EXPECT_TRUE(f.slash.list.empty());
  EXPECT_EQ(f.glowbullets.size(), 2u);
  for (const auto& e : f.tap.list) {
    EXPECT_EQ(e->lvl, 1);
    // An unset speed reads as 0 and fails the comparison with 20.
    EXPECT_DOUBLE_EQ(e->move_speed.value_or(0), 20);
  }
  const std::size_t taps = f.tap.list.size();
  s.until(16000);
  EXPECT_EQ(f.flick.list.size(), 2u);  // 0.3 per second for 8 s
  EXPECT_TRUE(f.slash.list.empty());
  s.until(24000);
  EXPECT_EQ(f.slash.list.size(), 2u);
  // At most, not equal: Darkmites may have left the list since the count was taken, but new ones
  // must not have joined.
  EXPECT_LE(f.tap.list.size(), taps);  // none since 8000 ms
}

TEST(SpawnWaves, NormalFrenzyStartsAt47000AndEndsWithWaveTwo) {
  Spawning s("normal", 500);
  auto& g = s.run.game();
  s.until(46500);
  EXPECT_FALSE(g.frenzyMode);
  s.until(47000);
  EXPECT_TRUE(g.frenzyMode);
  EXPECT_EQ(g.ingame_counters.get("wave_number"), 1);
  // The frenzy clock also advances on the frame that starts it.
  s.until(59000);
  EXPECT_TRUE(g.frenzyMode);
  s.until(59500);
  EXPECT_FALSE(g.frenzyMode);
  EXPECT_EQ(g.ingame_counters.get("wave_number"), 2);
  s.until(118000);
  EXPECT_FALSE(g.frenzyMode);
  // The second frenzy comes 59000 ms after the first ended at 59500, whereas the first came after
  // 47000 ms of game time.
  s.until(118500);
  EXPECT_TRUE(g.frenzyMode);
}

TEST(SpawnWaves, ALongFrameOverTheWaveEndBringsASwarmAndNoFrenzy) {
  Spawning s("normal", 33);
  auto& g = s.run.game();
  // Set just short of the wave's end, so that a single 1500 ms frame carries the clock from 58600
  // to 60100 and steps over the whole frenzy. The clock then reads 0: the excess is not carried
  // into the next wave.
  g.waves.waveTimer.curtime = 58600;
  const std::size_t before = s.run.field().flick.list.size();
  s.run.frameOf(1500);
  EXPECT_FALSE(g.frenzyMode);
  EXPECT_DOUBLE_EQ(g.waves.waveTimer.curtime, 0);
  EXPECT_GE(s.run.field().flick.list.size(), before + 2);  // followers, and maybe the leader
}

TEST(SpawnWaves, VirevErezLullThenTheFirstWarpodAt46000) {
  Spawning s("frenzy", 500);
  auto& g = s.run.game();
  auto& f = s.run.field();
  s.until(40500);
  const std::size_t taps = f.tap.list.size();
  EXPECT_GT(taps, 0u);
  s.until(45500);
  EXPECT_TRUE(f.ender.list.empty());
  EXPECT_FALSE(g.enderMode);
  s.until(46000);
  EXPECT_TRUE(g.enderMode);
  EXPECT_EQ(f.ender.list.size(), 1u);
  EXPECT_EQ(f.ender.list.front()->lives, entity::ENDER_LIVES);
  // The wave ends on the frame whose sweep removes the last Warpod.
  f.ender.destroyAll();
  s.run.frames(1);
  EXPECT_FALSE(g.enderMode);
  EXPECT_EQ(g.ingame_counters.get("wave_number"), 2);
}

TEST(SpawnSplits, TapKillsSplitAndExplosionsDoNot) {
  GameRun run;
  auto& f = run.field();
  struct Case {
    int lvl;
    int children;
  };
  // The children are one level lower, and their number is not simply the level: a level 2 Darkmite
  // leaves one, not two.
  for (const Case c : {Case{4, 4}, Case{3, 3}, Case{2, 1}}) {
    SCOPED_TRACE(c.lvl);
    // Children of the previous case would otherwise still stand near the spot where the next
    // Darkmite is placed and tapped.
    f.removeAllCreatures();
    run.frames(1);
    auto e = run.tapAt(c.lvl, 0, -300);
    run.frames(20);  // past its summoning
    run.tap(e->x, e->y);
    run.frames(2);
    EXPECT_EQ(run.liveTaps(c.lvl - 1), c.children);
  }
  f.removeAllCreatures();
  run.frames(1);
  auto e = run.tapAt(4, 0, -300);
  run.frames(20);
  run.game().callExplosion(maingame::ExplosionCall{e->x, e->y, std::nullopt, "", false});
  // Sixty frames give the blast time to spread and a late split time to show up as level 3
  // Darkmites.
  run.frames(60);
  EXPECT_EQ(run.liveTaps(3), 0);
}

}  // namespace
