// What a player's touch on a power-up does on the field: the Light Bomb's
// explosion where the orb is, the Electroblast's blast and its 800 ms fuse,
// the record of a use in a frenzy wave, and the stock's summons as the
// spawn trace reports them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "game_normal/powerups_play.h"
#include "game_normal/spawner.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::RunOptions;
using game_test::SoundLog;
using nlohmann::json;

bool hasImage(const eng::Group& layer, const std::string& path) {
  for (const auto& c : layer.children())
    if (auto* i = dynamic_cast<const eng::Image*>(c.get()); i && i->path() == path) return true;
  return false;
}

// A field prepared for a blast: creatures of every kind well away from the
// light, past their summoning, then an orb placed at `orbAt` and touched.
struct Blast {
  explicit Blast(RunOptions o = {}) : run(std::move(o)) { run.holdLight(40); }

  std::shared_ptr<powerups_play::Flight> orbAt(bool super, double x, double y) {
    run.place({{"place", super ? "supernova" : "nova"}, {"x", x}, {"y", y}});
    auto& list = super ? run.game().powerups.supernovas : run.game().powerups.novas;
    return list.back();
  }
  // The touch lands on the orb's hit box at once; the field gets it as a
  // tap at the next frame.
  void touch(const powerups_play::Flight& f) {
    run.app().touch(eng::TouchPhase::Began, 7, f.orb->x, f.orb->y);
    run.app().touch(eng::TouchPhase::Ended, 7, f.orb->x, f.orb->y);
  }
  GameRun run;
};

TEST(LightBombTouch, FreezesWithinReachAtOnceKillsThemAndStunsWarpodsLater) {
  Blast b;
  auto& g = b.run.game();
  auto& f = b.run.field();
  // The orb will sit at (320, 100); the light is at (320, 480).
  auto near = b.run.tapAt(2, -150, -330);    // 150 from the orb
  auto edge = b.run.tapAt(1, 270, -380);     // 270 from the orb
  auto far = b.run.tapAt(3, 0, 350);         // 730 from the orb
  auto carrier = b.run.tapAt(0, 150, -380);  // level 0 is never blown up
  b.run.place({{"place", "enemy_ender"}, {"x", 120}, {"y", 60}});
  auto warpod = f.ender.list.back();
  b.run.frames(20);
  f.addBullet({400, 120});
  auto orb = b.orbAt(false, 320, 100);
  b.run.frames(1);
  SoundLog sounds;
  b.touch(*orb);
  EXPECT_TRUE(orb->orb->exploded);
  EXPECT_EQ(sounds.count("playSfx", "sfx_explosion"), 1);
  EXPECT_TRUE(g.usedAPowerup);
  EXPECT_EQ(g.ingame_counters.get("used_nova"), 1);
  EXPECT_TRUE(near->stopped);
  EXPECT_TRUE(edge->stopped);
  EXPECT_FALSE(far->stopped);
  EXPECT_FALSE(carrier->stopped);
  EXPECT_FALSE(warpod->stopped);  // Warpods never freeze
  // A second touch on a spent orb does nothing more.
  b.touch(*orb);
  EXPECT_EQ(sounds.count("playSfx", "sfx_explosion"), 1);
  EXPECT_EQ(g.ingame_counters.get("used_nova"), 1);

  b.run.frames(45);  // a little over a second
  EXPECT_FALSE(play_field::canBeHit(*near));
  EXPECT_FALSE(play_field::canBeHit(*edge));
  EXPECT_TRUE(play_field::canBeHit(*far));
  EXPECT_TRUE(play_field::canBeHit(*carrier));
  EXPECT_TRUE(warpod->stunTimer.has_value());
  EXPECT_TRUE(f.bullets.empty() || f.bullets.front().isDead);
  // The spent orb stays on its line, fading, and is no food for the light.
  ASSERT_EQ(g.powerups.novas.size(), 1u);
  EXPECT_DOUBLE_EQ(orb->orb->bomb->alpha, 0);
}

TEST(LightBombTouch, TheSameTouchTapsALevelZeroDarkmiteUnderItIntoItsFlare) {
  Blast b;
  auto& g = b.run.game();
  auto carrier = b.run.tapAt(0, 0, -380);
  b.run.frames(20);
  auto orb = b.orbAt(false, 320, 100);
  b.touch(*orb);
  b.run.frames(2);
  EXPECT_FALSE(play_field::canBeHit(*carrier));
  EXPECT_EQ(g.ingame_counters.get("used_nova"), 1);
  EXPECT_EQ(g.ingame_counters.get("used_wipeout_tap"), 1);
}

TEST(ElectroblastTouch, TheBlastKillsEverythingAboveLevelZeroAfter800Ms) {
  Blast b;
  auto& g = b.run.game();
  auto& f = b.run.field();
  auto mite = b.run.tapAt(2, -250, 300);
  auto carrier = b.run.tapAt(0, 250, 300);
  b.run.placeNear("enemy_flick", 1, -280, 0);
  auto specter = f.flick.list.back();
  b.run.placeNear("enemy_slash", 1, 280, 0);
  auto tendril = f.slash.list.back();
  b.run.place({{"place", "enemy_ender"}, {"x", 40}, {"y", 900}});
  auto warpod = f.ender.list.back();
  b.run.frames(20);
  f.addBullet({600, 700});
  auto orb = b.orbAt(true, 320, 100);
  b.run.frames(1);
  SoundLog sounds;
  const double t0 = b.run.app().nowMs();
  b.touch(*orb);
  EXPECT_EQ(sounds.count("playSfx", "sfx_supernova"), 1);
  EXPECT_EQ(g.ingame_counters.get("used_supernova"), 1);
  EXPECT_TRUE(b.run.light().flashing);
  EXPECT_TRUE(b.run.light().repelling);
  EXPECT_TRUE(hasImage(*g.effects, "imgs/supernova_glow.png"));
  EXPECT_TRUE(hasImage(*g.effects, "imgs/supernova_spiral.png"));
  EXPECT_TRUE(hasImage(*g.backEffects, "imgs/bg_repel.jpg"));

  b.run.frames(2);
  const vector2 held = {mite->x, mite->y};
  b.run.runUntil(t0 + 770);
  // Before the fuse: all alive, and nothing moves while the light flashes.
  EXPECT_TRUE(play_field::canBeHit(*mite));
  EXPECT_FALSE(specter->isDead);
  EXPECT_FALSE(tendril->isDead);
  EXPECT_DOUBLE_EQ(mite->x, held.x);
  EXPECT_DOUBLE_EQ(mite->y, held.y);
  EXPECT_FALSE(warpod->stunTimer.has_value());

  b.run.runUntil(t0 + 800);
  b.run.frames(2);
  EXPECT_FALSE(play_field::canBeHit(*mite));
  EXPECT_TRUE(specter->isDead);
  EXPECT_TRUE(tendril->isDead);
  EXPECT_TRUE(play_field::canBeHit(*carrier));
  EXPECT_TRUE(warpod->stunTimer.has_value());
  EXPECT_TRUE(f.bullets.empty() || f.bullets.front().isDead);

  // The glow shrinks away 3000 ms after the touch, the backdrop's fade ends
  // at 3200 ms.
  b.run.runUntil(t0 + 2950);
  EXPECT_TRUE(b.run.light().flashing);
  b.run.runUntil(t0 + 3050);
  EXPECT_FALSE(b.run.light().flashing);
  EXPECT_FALSE(b.run.light().repelling);
  EXPECT_FALSE(hasImage(*g.effects, "imgs/supernova_glow.png"));
  EXPECT_TRUE(hasImage(*g.backEffects, "imgs/bg_repel.jpg"));
  b.run.runUntil(t0 + 3250);
  EXPECT_FALSE(hasImage(*g.backEffects, "imgs/bg_repel.jpg"));
}

// What the wave of the moment changes in a power-up: the Electroblast's
// backdrop, and whether a use counts as one in a frenzy wave (only in
// Normal; Virev Erez is always in frenzy and never counts it).
TEST(PowerupUse, TheWavePicksTheBackdropAndOnlyANormalFrenzyCountsAUseInFrenzy) {
  struct Case {
    const char* mode;
    bool frenzy, ender;
    const char* backdrop;
    int usedInFrenzy;
  };
  const Case cases[] = {
      {"normal", false, false, "imgs/bg_repel.jpg", 0},
      {"normal", true, false, "imgs/bg_repel_frenzy.jpg", 1},
      {"frenzy", true, false, "imgs/bg_repel_frenzy.jpg", 0},
      {"frenzy", true, true, "imgs/bg_repel.jpg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.frenzy ? " frenzy" : "") + (c.ender ? " ender" : ""));
    RunOptions o;
    o.params = {{"mode", c.mode}};
    GameRun run(o);
    auto& g = run.game();
    g.frenzyMode = c.frenzy;
    g.enderMode = c.ender;
    powerups_play::showSupernovaEffect(g, {320, 200});
    EXPECT_TRUE(hasImage(*g.backEffects, c.backdrop));
    g.callWipeoutFlickE();  // a Flare fires
    EXPECT_EQ(misc_get("used_powerup_in_frenzy"), c.usedInFrenzy);
    EXPECT_EQ(g.ingame_counters.get("used_wipeout_flick"), 1);
  }
}

TEST(PowerupStock, EachSummonIsTracedAsComingFromTheStock) {
  struct Case {
    const char* id;
    const char* kind;
    std::optional<int> lvl;
  };
  const Case cases[] = {
      {"nova", "nova", std::nullopt},      {"supernova", "supernova", std::nullopt},
      {"wipeout_tap", "enemy_tap", 0},     {"wipeout_flick", "enemy_flick", 0},
      {"wipeout_slash", "enemy_slash", 0},
  };
  GameRun run;
  auto& g = run.game();
  run.frames(2);
  game_trace::setSpawnTrace(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    powerup_addAmt(c.id, 1);
    powerups_play::setupPowerups(g);
    eng::clearLoggedLines();
    powerups_play::stockButtonTouch(g, "release", c.id);
    std::vector<json> spawns;
    for (const auto& line : eng::loggedLines())
      if (line.rfind("SPAWN ", 0) == 0) spawns.push_back(json::parse(line.substr(6)));
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0]["by"], "stock");
    EXPECT_EQ(spawns[0]["kind"], c.kind);
    if (c.lvl)
      EXPECT_EQ(spawns[0]["lvl"], *c.lvl);
    else
      EXPECT_TRUE(spawns[0]["lvl"].is_null());
    EXPECT_EQ(powerup_getAmt(c.id), 0);
  }
  game_trace::setSpawnTrace(false);
  // A summons is no use: only a touch or a Flare counts.
  EXPECT_FALSE(g.usedAPowerup);
}

}  // namespace
