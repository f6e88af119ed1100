// Ten minutes of a Normal and of a Virev Erez game on the fixed seed, with
// spawning, waves and drops as in play and a light that takes no damage.
// 1000 ms frames keep it quick under the sanitizers (the clock has no frame
// cap); every frame is checked against what a player would see: the clock,
// the motes, the sweep of the dead, and the wave, formation and drop times.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "game_normal/spawner.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::RunOptions;
using nlohmann::json;

constexpr double kDt = 1000;
constexpr double kGameMs = 10 * 60 * 1000;

struct Spawn {
  std::string kind, by;
  std::optional<int> lvl;
  bool fog = false;
  double t = 0;
  std::optional<double> speed;
};

struct Event {
  std::string name;
  double t = 0;
};

struct LongRun {
  explicit LongRun(const std::string& mode) : run(options(mode)) {
    light_rules::setNoDamage(true);
    game_trace::setSpawnTrace(true);
    game_trace::setGameTrace(true);
  }
  ~LongRun() {
    game_trace::setSpawnTrace(false);
    light_rules::setNoDamage(false);
  }
  static RunOptions options(const std::string& mode) {
    RunOptions o;
    o.params = {{"mode", mode}};
    o.spawns = true;
    o.dtMs = kDt;
    return o;
  }

  // Plays the ten minutes, checking each frame; `afterFrame` sees the
  // screen after every frame.
  template <class F>
  void play(F&& afterFrame) {
    auto& g = run.game();
    auto& f = run.field();
    while (g.currentTime < kGameMs) {
      const double before = g.currentTime;
      run.frames(1);
      ASSERT_TRUE(g.running()) << "play halted at " << g.currentTime;
      ASSERT_DOUBLE_EQ(g.currentTime, before + kDt);
      std::size_t motes = 0;
      for (const auto& m : f.glowbullets) motes += m.isDead ? 0 : 1;
      ASSERT_LE(motes, static_cast<std::size_t>(spawner::allowedMotes(g.currentTime)))
          << "at " << g.currentTime;
      // What has finished dying leaves its list at the next sweep. (The
      // crowd itself may grow at these long frames: the contact pass takes
      // one creature of each kind a frame.)
      // (Held here, so no new creature takes a swept one's address.)
      std::set<std::shared_ptr<const entity::Entity>> finished;
      auto collect = [&finished](const auto& list) {
        for (const auto& e : list)
          if (e->deleteFlag || e->destroyed()) finished.insert(e);
      };
      collect(f.tap.list);
      collect(f.flick.list);
      collect(f.slash.list);
      collect(f.ender.list);
      for (const auto& e : finished)
        ASSERT_FALSE(finishedBefore.count(e)) << "a finished creature stayed at " << g.currentTime;
      finishedBefore = std::move(finished);
      afterFrame(g);
      harvest();
    }
    EXPECT_FALSE(g.dead());
  }

  // The trace lines of the frame just run.
  void harvest() {
    for (const auto& line : eng::loggedLines()) {
      if (line.rfind("SPAWN ", 0) == 0) {
        const json j = json::parse(line.substr(6));
        Spawn s;
        s.kind = j["kind"];
        s.by = j["by"];
        if (!j["lvl"].is_null()) s.lvl = j["lvl"].get<int>();
        s.fog = j["fog"];
        s.t = j["currentTime"];
        if (!j["move_speed"].is_null()) s.speed = j["move_speed"].get<double>();
        spawns.push_back(s);
      } else if (line.rfind("EVENT ", 0) == 0) {
        const json j = json::parse(line.substr(6));
        events.push_back({j["name"], j["currentTime"]});
      }
    }
    eng::clearLoggedLines();
  }

  std::vector<double> timesOf(const std::string& name) const {
    std::vector<double> out;
    for (const auto& e : events)
      if (e.name == name) out.push_back(e.t);
    return out;
  }

  // Every spawn names a known maker, and what the spawner itself makes is
  // drawn from the level list of its moment; its Darkmites move at the
  // speed of that moment.
  void checkSpawnsAreSound() const {
    const std::set<std::string> makers = {"spawner", "split", "formation", "spiral", "swarm",
                                          "wave",    "baby",  "drop",      "stock",  "place"};
    for (const auto& s : spawns) {
      SCOPED_TRACE(s.kind + " by " + s.by + " at " + std::to_string(s.t));
      EXPECT_TRUE(makers.count(s.by));
      if (s.by != "spawner" || !s.lvl) continue;
      const auto levels = spawner::levelTable(s.t);
      EXPECT_NE(std::find(levels.begin(), levels.end(), *s.lvl), levels.end());
      if (s.kind == "enemy_tap") {
        EXPECT_DOUBLE_EQ(s.speed.value_or(-1), spawner::darkmiteSpeed(s.t));
      }
    }
  }

  int count(const std::string& by, double from, double to) const {
    int n = 0;
    for (const auto& s : spawns) n += s.by == by && s.t >= from && s.t <= to ? 1 : 0;
    return n;
  }

  GameRun run;
  std::set<std::shared_ptr<const entity::Entity>> finishedBefore;
  std::vector<Spawn> spawns;
  std::vector<Event> events;
};

TEST(LongRun, NormalTenMinutesFrenzyWavesOnTheirClock) {
  LongRun r("normal");
  r.play([](maingame::MainGame&) {});
  r.checkSpawnsAreSound();
  const auto starts = r.timesOf("frenzy_start");
  const auto ends = r.timesOf("frenzy_end");
  ASSERT_GE(starts.size(), 8u);
  ASSERT_GE(ends.size(), starts.size() - 1);
  EXPECT_DOUBLE_EQ(starts[0], 47000);
  for (std::size_t k = 0; k < ends.size(); ++k) {
    SCOPED_TRACE("wave " + std::to_string(k + 1) + " from " + std::to_string(starts[k]));
    // The frenzy clock already moves on the frame that starts the wave, so
    // the wave's frames cover its length less one frame.
    const double covered = ends[k] - starts[k] + kDt;
    if (starts[k] < 330000) {
      EXPECT_DOUBLE_EQ(covered, 13000);
    } else {
      const auto range = spawner::frenzyLengthRange(starts[k]);
      ASSERT_TRUE(range);
      EXPECT_GE(covered, range->first);
      EXPECT_LT(covered, range->second + kDt);
    }
    if (k + 1 < starts.size()) {
      EXPECT_DOUBLE_EQ(starts[k + 1], ends[k] + 59000);
    }
  }
  EXPECT_EQ(r.run.game().ingame_counters.get("wave_number"), static_cast<int>(ends.size()) + 1);
  // Frames of 500 ms never jump the wave's end: no swarm.
  EXPECT_TRUE(r.timesOf("swarm").empty());
  EXPECT_EQ(r.count("swarm", 0, kGameMs), 0);
  // Lights of every source came: drops on their timers, all three kinds.
  EXPECT_GE(r.count("drop", 0, kGameMs), 600000 / 25000 + 600000 / 63000 + 600000 / 73000);
}

TEST(LongRun, VirevErezTenMinutesLullsEnderWavesAndFormations) {
  LongRun r("frenzy");
  // Formations advance on the frames that end outside an ender wave.
  // (The frames that opened the screen ran outside one too.)
  double outside = 12000 + r.run.game().currentTime;
  std::vector<double> predicted;
  r.play([&](maingame::MainGame& g) {
    if (g.enderMode) return;
    outside += kDt;
    if (outside >= 46000) {
      predicted.push_back(g.currentTime);
      outside = 0;
    }
  });
  r.checkSpawnsAreSound();
  EXPECT_TRUE(r.timesOf("frenzy_start").empty());
  EXPECT_TRUE(r.timesOf("swarm").empty());

  const auto starts = r.timesOf("ender_start");
  const auto ends = r.timesOf("ender_end");
  ASSERT_GE(starts.size(), 9u);
  ASSERT_GE(ends.size(), starts.size() - 1);
  EXPECT_DOUBLE_EQ(starts[0], 46000);
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const double end = k < ends.size() ? ends[k] : kGameMs;
    SCOPED_TRACE("ender wave from " + std::to_string(starts[k]) + " to " + std::to_string(end));
    EXPECT_LT(starts[k], end);
    // Each wave brought its Warpod, and the next waits for the timer's cycle.
    EXPECT_EQ(r.count("wave", starts[k], starts[k]), 1);
    if (k + 1 < starts.size()) {
      EXPECT_GT(starts[k + 1], end);
      EXPECT_DOUBLE_EQ(std::fmod(starts[k + 1] - 46000, 60000), 0);
    }
    // The lull: nothing from the spawner from 5000 ms before the wave
    // (the frame reads the Warpod clock of the frame before) to its end,
    // and spawning before it.
    EXPECT_EQ(r.count("spawner", starts[k] - 5000 + kDt, end), 0);
    EXPECT_GT(r.count("spawner", starts[k] - 12000, starts[k] - 5000), 0);
    // Drops wait for the end of the wave: the frame that starts it drops
    // before the wave begins; the frame that ends it still holds them.
    EXPECT_EQ(r.count("drop", starts[k] + kDt, end), 0);
  }
  EXPECT_EQ(r.run.game().ingame_counters.get("wave_number"), static_cast<int>(ends.size()) + 1);

  const auto formations = r.timesOf("formation");
  ASSERT_GE(formations.size(), 5u);
  EXPECT_DOUBLE_EQ(formations[0], 34000);
  EXPECT_EQ(formations, predicted);
  // Each formation is a ring of 14 to 22 level-1 Fogmites at speed 20 on
  // its own frame, or a spiral of at most 19 Fogmites over 8000 ms.
  int rings = 0, spirals = 0;
  for (const double t : formations) {
    if (t + 8000 > kGameMs) continue;  // a spiral the end cuts short
    SCOPED_TRACE("formation at " + std::to_string(t));
    const int ring = r.count("formation", t, t);
    const int spiral = r.count("spiral", t, t + 8000);
    if (ring > 0) {
      ++rings;
      EXPECT_GE(ring, 14);
      EXPECT_LE(ring, 22);
      EXPECT_EQ(spiral, 0);
    } else {
      ++spirals;
      EXPECT_GE(spiral, 8000 / kDt - 1);
      EXPECT_LE(spiral, 19);
    }
  }
  EXPECT_GT(rings, 0);
  EXPECT_GT(spirals, 0);
  for (const auto& s : r.spawns) {
    if (s.by != "formation" && s.by != "spiral") continue;
    EXPECT_EQ(s.kind, "enemy_tap");
    EXPECT_EQ(s.lvl, 1);
    EXPECT_TRUE(s.fog);
    EXPECT_DOUBLE_EQ(s.speed.value_or(-1), spawner::FOGMITE_SPEED);
  }
}

}  // namespace
