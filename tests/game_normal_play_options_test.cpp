// How a game screen runs the Normal passes: the options each mode passes,
// the passes they switch off, and the hooks where another screen's rules
// would part from the Normal ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game_normal/play_options.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::RunOptions;

// Spawns are off unless asked for, so that enemies arriving by themselves do not disturb a test
// about something else.
RunOptions mode(const std::string& key, bool spawns = false) {
  RunOptions o;
  o.params = {{"mode", key}};
  o.spawns = spawns;
  return o;
}

// The two modes differ in exactly these four switches here; drops and the stocked panel are on in
// both.
TEST(PlayOptions, EachModePassesItsOwn) {
  struct Case {
    const char* mode;
    bool frenzyWaves, enderWaves, formations, bloodMoon;
  };
  for (const Case c :
       {Case{"normal", true, false, false, false}, Case{"frenzy", false, true, true, true}}) {
    SCOPED_TRACE(c.mode);
    GameRun run(mode(c.mode));
    const play_options::Options& o = run.game().passes;
    EXPECT_TRUE(o.drops);
    EXPECT_TRUE(o.stockPanel);
    EXPECT_EQ(o.frenzyWaves, c.frenzyWaves);
    EXPECT_EQ(o.enderWaves, c.enderWaves);
    EXPECT_EQ(o.formations, c.formations);
    EXPECT_EQ(o.bloodMoon, c.bloodMoon);
    // Compares addresses: the passes must write to the game's own counters, not to a copy.
    EXPECT_EQ(o.counters, &run.game().ingame_counters);
    EXPECT_FALSE(o.killPoints || o.onKill || o.onContact) << "the Normal rules need no hook";
  }
}

TEST(PlayOptions, WithoutDropsNoOrbComes) {
  for (bool drops : {true, false}) {
    SCOPED_TRACE(drops);
    RunOptions o = mode("normal", true);
    o.upgrades["lightsummoner"] = 5;  // the first Light Bomb by 20 seconds
    GameRun run(o);
    auto& g = run.game();
    // Changed after the game is built but before its first frame, so the pass has not yet run with
    // the old value.
    g.passes.drops = drops;
    std::size_t orbs = 0;
    while (g.currentTime < 20100 && !g.dead()) {
      run.frames(1);
      // Keeps the highest number seen, so an orb that comes and goes again still counts.
      orbs = std::max(orbs, g.powerups.novas.size());
    }
    // The run with drops proves that the time is long enough for an orb, which gives the empty run
    // its meaning.
    EXPECT_EQ(orbs > 0, drops);
  }
}

TEST(PlayOptions, WithoutFrenzyWavesTheCalmLasts) {
  for (bool waves : {true, false}) {
    SCOPED_TRACE(waves);
    GameRun run(mode("normal"));
    auto& g = run.game();
    g.passes.frenzyWaves = waves;
    while (g.currentTime < 48000 && !g.frenzyMode) {
      // Reset before each frame, so the light cannot run down and end the game before the time is
      // up.
      g.field->light->setRadius(64);  // nothing comes, but the light is kept whole
      run.frames(1);
    }
    EXPECT_EQ(g.frenzyMode, waves) << "a frenzy starts a second before the first wave's end";
  }
}

TEST(PlayOptions, HooksHearKillsAndContactsAndScoreKills) {
  GameRun run;
  auto& g = run.game();
  std::vector<std::string> kills, contacts;
  // Takes the place of the Normal score, with a factor large enough to tell the two apart.
  g.passes.killPoints = [](const game_screen::GameScreen&, double n) { return 1000 * n; };
  g.passes.onKill = [&](game_screen::GameScreen&, const std::string& kind, std::optional<int>) {
    kills.push_back(kind);
  };
  g.passes.onContact = [&](game_screen::GameScreen&, const std::string& kind,
                           std::optional<int> lvl) {
    // -1 would mark a contact that came without a level.
    contacts.push_back(kind + ":" + std::to_string(lvl.value_or(-1)));
  };
  run.holdLight(64);
  run.tapAt(1, 0, -250);
  // The enemy stands 250 above the light. A tap at y 230 hits it, as 230 + 250 = 480 is the
  // light's height.
  run.tap(320, 230);
  run.frames(1);
  EXPECT_EQ(g.points, 1000) << "one Darkmite: n squared is 1";
  EXPECT_EQ(kills, std::vector<std::string>{"tap"});
  EXPECT_EQ(g.ingame_counters.get("tap_kills"), 1) << "the owner still counts the kill";

  // 20 units from the centre is well inside the radius of 64, so this one touches the light at
  // once.
  run.tapAt(2, 0, -20);
  run.frames(1);
  EXPECT_EQ(contacts, std::vector<std::string>{"enemy_tap:2"});
  EXPECT_LT(g.field->light->r_radius, 64) << "the contact still hurts";
}

}  // namespace
