// The shapes the waves bring: the Normal swarm (a strong leader with a pack
// of Specters behind it), the Virev Erez ring formation and the spiral fog
// spawner, read from the spawn trace and the field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/rng.h"
#include "foundation/magicres.h"
#include "game_normal/game_trace.h"
#include "game_normal/spawner.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::RunOptions;
using nlohmann::json;

// The SPAWN lines since the last call.
std::vector<json> takeSpawns() {
  std::vector<json> out;
  for (const auto& line : eng::loggedLines())
    if (line.rfind("SPAWN ", 0) == 0) out.push_back(json::parse(line.substr(6)));
  eng::clearLoggedLines();
  return out;
}

// A game with nothing spawning on its own, whose wave pieces a test calls.
struct Waves {
  explicit Waves(const std::string& mode) : run(options(mode)) {
    run.frames(2);
    game_trace::setSpawnTrace(true);
    eng::clearLoggedLines();
  }
  ~Waves() { game_trace::setSpawnTrace(false); }
  static RunOptions options(const std::string& mode) {
    RunOptions o;
    o.params = {{"mode", mode}};
    return o;
  }
  // The wave pieces stand down under the no-spawns seam; they are let
  // through for the call.
  template <class F>
  void call(F&& f) {
    game_trace::setNoSpawns(false);
    f();
    game_trace::setNoSpawns(true);
  }
  GameRun run;
};

TEST(Swarm, ALevelFourLeaderAndAPackBehindItByGameTime) {
  struct Case {
    double t;
    int lvl, lo, hi;
  };
  const Case cases[] = {
      {0, 1, 2, 4},      {89999, 1, 2, 4},  {90000, 1, 3, 5},  {119999, 1, 3, 5},
      {120000, 2, 3, 5}, {180000, 2, 4, 7}, {239999, 2, 4, 7}, {240000, 3, 5, 9},
  };
  Waves w("normal");
  auto& g = w.run.game();
  const vector2 L = w.run.field().lightPosition();
  for (const Case& c : cases) {
    for (int draw = 0; draw < 4; ++draw) {
      SCOPED_TRACE("t " + std::to_string(c.t) + " draw " + std::to_string(draw));
      w.run.field().removeAllCreatures();
      g.currentTime = c.t;
      const vector2 at = magicres::createRandomEdgePosition();
      w.call([&] { spawner::createSwarm(g, at); });
      const auto spawns = takeSpawns();
      ASSERT_FALSE(spawns.empty());
      EXPECT_EQ(spawns[0]["lvl"], 4);
      EXPECT_DOUBLE_EQ(spawns[0]["x"].get<double>(), at.x);
      EXPECT_DOUBLE_EQ(spawns[0]["y"].get<double>(), at.y);
      const int followers = static_cast<int>(spawns.size()) - 1;
      EXPECT_GE(followers, c.lo);
      EXPECT_LE(followers, c.hi);
      const vector2 D = at.subtract(L).normalized();
      const vector2 side = D.rotate(90);
      for (std::size_t i = 1; i < spawns.size(); ++i) {
        const json& s = spawns[i];
        EXPECT_EQ(s["by"], "swarm");
        EXPECT_EQ(s["kind"], "enemy_flick");
        EXPECT_EQ(s["lvl"], c.lvl);
        // Behind the leader as seen from the light, spread sideways.
        const vector2 off = vector2(s["x"].get<double>(), s["y"].get<double>()).subtract(at);
        const double back = off.x * D.x + off.y * D.y;
        const double across = off.x * side.x + off.y * side.y;
        EXPECT_GE(back, 80 - 1e-6);
        EXPECT_LE(back, 320 + 1e-6);
        EXPECT_LE(std::abs(across), 180 + 1e-6);
      }
      // The pack shares the leader's pace and is drawn smaller.
      const auto& specters = w.run.field().flick.list;
      ASSERT_GE(specters.size(), static_cast<std::size_t>(followers));
      const double factor = L.subtract(at).magnitude() / L.magnitude();
      for (auto it = specters.end() - followers; it != specters.end(); ++it) {
        EXPECT_NEAR((*it)->time_factor, factor, 1e-9);
        EXPECT_DOUBLE_EQ((*it)->dgroup->xScale, spawner::SWARM_FOLLOWER_SCALE);
      }
    }
  }
}

// Calls spawnFormation until it has made the shape asked for.
template <class Pred>
void formationUntil(Waves& w, Pred&& made) {
  for (int i = 0; i < 40 && !made(); ++i) {
    w.run.field().removeAllCreatures();
    w.run.game().waves.spiral.reset();
    eng::clearLoggedLines();
    w.call([&] { spawner::spawnFormation(w.run.game()); });
  }
}

TEST(Formation, ARingOfFogmitesAboutHalfTheScreenFromTheLight) {
  Waves w("frenzy");
  std::vector<json> ring;
  formationUntil(w, [&] {
    ring = takeSpawns();
    return !ring.empty();
  });
  ASSERT_GE(ring.size(), 14u);
  ASSERT_LE(ring.size(), 22u);
  const vector2 L = w.run.field().lightPosition();
  const double half = magicres::height() / 2;
  std::vector<double> angles;
  for (const json& s : ring) {
    EXPECT_EQ(s["by"], "formation");
    EXPECT_EQ(s["kind"], "enemy_tap");
    EXPECT_EQ(s["lvl"], 1);
    EXPECT_TRUE(s["fog"].get<bool>());
    EXPECT_DOUBLE_EQ(s["move_speed"].get<double>(), spawner::FOGMITE_SPEED);
    const vector2 off = vector2(s["x"].get<double>(), s["y"].get<double>()).subtract(L);
    EXPECT_GE(off.magnitude(), std::ceil(half - 40) - 1e-6);
    EXPECT_LE(off.magnitude(), std::floor(half - 10) + 1e-6);
    angles.push_back(std::atan2(off.y, off.x) * 180 / M_PI);
  }
  // Evenly spaced all the way round.
  std::sort(angles.begin(), angles.end());
  const double step = 360.0 / static_cast<double>(ring.size());
  for (std::size_t i = 1; i < angles.size(); ++i)
    EXPECT_NEAR(angles[i] - angles[i - 1], step, 1e-6);
  EXPECT_NEAR(angles.front() + 360 - angles.back(), step, 1e-6);
  for (const auto& e : w.run.field().tap.list) EXPECT_TRUE(e->isFog);
}

TEST(Formation, ASpiralMakesCirclingFogmitesAtOnePointFor8Seconds) {
  Waves w("frenzy");
  auto& g = w.run.game();
  formationUntil(w, [&] { return g.waves.spiral.has_value(); });
  ASSERT_TRUE(g.waves.spiral);
  const vector2 at = g.waves.spiral->at;
  EXPECT_DOUBLE_EQ(at.x, magicres::CENTER_X);
  EXPECT_TRUE(at.y == magicres::top() || at.y == magicres::bottom());
  takeSpawns();
  const double t0 = g.currentTime;
  // It goes on through an ender wave.
  g.enderMode = true;
  g.waves.enderTimer.curtime = 0;
  w.run.place({{"place", "enemy_ender"}, {"x", 20}, {"y", 20}});
  takeSpawns();
  std::vector<json> made;
  while (g.waves.spiral && g.currentTime < t0 + 9000) {
    w.run.frames(1);
    for (auto& s : takeSpawns()) made.push_back(s);
  }
  EXPECT_FALSE(g.waves.spiral);
  EXPECT_NEAR(g.currentTime - t0, 8000, 33);
  // One each time 400 ms have gathered, the frame's excess dropped: with
  // 33 ms frames every 13th frame, so 18 in all; never more than 19.
  EXPECT_EQ(made.size(), 18u);
  for (const json& s : made) {
    EXPECT_EQ(s["by"], "spiral");
    EXPECT_EQ(s["lvl"], 1);
    EXPECT_TRUE(s["fog"].get<bool>());
    EXPECT_DOUBLE_EQ(s["x"].get<double>(), at.x);
    EXPECT_DOUBLE_EQ(s["y"].get<double>(), at.y);
  }
  int circling = 0;
  for (const auto& e : w.run.field().tap.list) {
    if (!e->move_behavior) continue;
    ++circling;
    EXPECT_TRUE(e->move_behavior->circling);
    EXPECT_DOUBLE_EQ(e->move_behavior->circling_speed, 110);
    EXPECT_DOUBLE_EQ(e->move_behavior->circling_angle, 80);
  }
  EXPECT_EQ(circling, static_cast<int>(made.size()));
}

TEST(Formation, ANewSpiralReplacesTheRunningOne) {
  Waves w("frenzy");
  auto& g = w.run.game();
  spawner::createSpiralFogSpawner(g, {320, magicres::top()});
  w.run.frames(60);
  spawner::createSpiralFogSpawner(g, {320, magicres::bottom()});
  takeSpawns();
  w.run.frames(30);
  const auto made = takeSpawns();
  ASSERT_FALSE(made.empty());
  for (const json& s : made) EXPECT_DOUBLE_EQ(s["y"].get<double>(), magicres::bottom());
  ASSERT_TRUE(g.waves.spiral);
  EXPECT_NEAR(g.waves.spiral->timer.curtime, 30 * 33, 1);
}

}  // namespace
