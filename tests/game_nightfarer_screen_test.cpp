// The Vovaz Ozude screen frame by frame on the headless engine: steering and
// the camera, what halts play, the spawn schedule, taps, contact, the end of
// a run and a new one, the restore record and the screen's lifetimes.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/magicres.h"
#include "game_nightfarer/evsun_spawning.h"
#include "game_normal/game_trace.h"
#include "tests/game_nightfarer_fixture.h"

using evsun_test::EvsunRun;
using evsun_test::json;
using evsun_test::RunSetup;

namespace {

vector2 worldPos(EvsunRun& run) {
  return {run.game().worldGroup().x, run.game().worldGroup().y};
}

// The SPAWN lines logged so far, as records.
std::vector<json> spawnLines(const std::string& by) {
  std::vector<json> out;
  for (const auto& line : eng::loggedLines()) {
    if (line.rfind("SPAWN ", 0) != 0) continue;
    json j = json::parse(line.substr(6));
    if (j["by"] == by) out.push_back(j);
  }
  return out;
}

}  // namespace

// A script's Darkmite of speed 0 stands where it was put, as on the other
// game screens; without a speed it walks at the game's own.
TEST(EvsunPlace, ADarkmiteOfSpeedZeroStandsStill) {
  EvsunRun run;
  ASSERT_FALSE(run.game().place({{"place", "enemy_tap"}, {"x", 200}, {"y", 200}, {"speed", 0}}));
  const auto still = run.game().field->tap.list.back();
  run.darkmite(1, -200, -200);
  const auto walker = run.game().field->tap.list.back();
  run.frames(60);
  EXPECT_DOUBLE_EQ(still->x, 200);
  EXPECT_DOUBLE_EQ(still->y, 200);
  EXPECT_NE(walker->x, -200);
}

TEST(EvsunSteering, CameraFollowsTheLightInsideTheWorld) {
  EvsunRun run;
  ASSERT_EQ(magicres::width(), 640);
  ASSERT_EQ(magicres::height(), 960);
  struct Row {
    double lx, ly, wx, wy;
  };
  const Row rows[] = {{0, 0, 320, 480},    {640, 960, 0, 0},      {-640, -960, 640, 960},
                      {640, -960, 0, 960}, {100, -900, 220, 960}, {5000, 5000, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.lx << "," << r.ly);
    run.moveLight(r.lx, r.ly);
    run.frames(1);
    EXPECT_EQ(worldPos(run), vector2(r.wx, r.wy));
    // The parallax moves at half the light's speed, the light stays in the world.
    const vector2 L = run.game().lightPos();
    EXPECT_EQ(run.game().parallax->x, magicres::CENTER_X - 0.5 * L.x);
    EXPECT_LE(std::abs(L.x), 640);
    EXPECT_LE(std::abs(L.y), 960);
  }
}

TEST(EvsunSteering, TiltMovesTheLight2500UnitsPerSecondPerUnit) {
  EvsunRun run;
  // Gravity y −0.1 steers right at 0.1, x +0.2 steers up at 0.2.
  run.app().gravity(0.2, -0.1, -0.97);
  run.frames(1);
  EXPECT_EQ(run.game().accelDir, vector2(0.1, -0.2));
  const double t0 = run.game().currentTime;
  const vector2 p0 = run.game().lightPos();
  run.frames(30);
  const double s = (run.game().currentTime - t0) / 1000;
  EXPECT_NEAR(run.game().lightPos().x - p0.x, 250 * s, 1e-6);
  EXPECT_NEAR(run.game().lightPos().y - p0.y, -500 * s, 1e-6);
  // Held long enough, the light stops at the world's edge.
  run.frames(120);
  EXPECT_EQ(run.game().lightPos().y, -960);
  EXPECT_EQ(worldPos(run).y, 960);
}

TEST(EvsunSteering, AnOpenCardHaltsPlayAndTiltOnlyAimsUntilItCloses) {
  RunSetup s;
  s.cardsSeen = false;
  EvsunRun run(s);
  run.frames(10);
  ASSERT_TRUE(run.game().tutorial().hasPauseTutorialPopup);
  EXPECT_FALSE(run.game().running());
  const double t = run.game().currentTime;
  run.app().gravity(0, -0.5, -0.8);
  run.frames(30);
  EXPECT_EQ(run.game().currentTime, t);
  EXPECT_EQ(run.game().lightPos(), vector2(0, 0));
  // The latest tilt is what the first running frame uses.
  EXPECT_EQ(run.game().accelDir, vector2(0.5, 0));
}

TEST(EvsunSteering, OnlyTheWinProfileSteersByTouch) {
  for (const char* platform : {"Win", "Android"}) {
    SCOPED_TRACE(platform);
    RunSetup s;
    s.platform = platform;
    EvsunRun run(s);
    const bool win = std::string(platform) == "Win";
    // A finger 300 units right of the light, the light at the world origin.
    run.app().touch(eng::TouchPhase::Began, 1, 620, 480);
    run.frames(1);
    const double diag = std::hypot(640.0, 960.0);
    EXPECT_NEAR(run.game().accelDir.x, win ? 300 / diag : 0, 1e-9);
    EXPECT_EQ(run.game().accelDir.y, 0);
    run.app().touch(eng::TouchPhase::Ended, 1, 620, 480);
    run.frames(1);
    EXPECT_EQ(run.game().accelDir, vector2(0, 0));
    if (win) {
      EXPECT_GT(run.game().lightPos().x, 0);
    }
  }
}

TEST(EvsunSteering, TheTouchQueueHoldsTenEvents) {
  EvsunRun run;
  for (int i = 0; i < 14; ++i) run.game().backgroundTouch({eng::TouchPhase::Began, i, 10, 10});
  EXPECT_EQ(run.game().deferredTouchEvents.size(), 10u);
}

TEST(EvsunSpawning, ScheduleOfTrickleRingAndMapWaves) {
  RunSetup s;
  s.spawns = true;
  s.noDamage = true;
  s.seed = 7;
  game_trace::setSpawnTrace(true);
  EvsunRun run(s);
  run.playUntil(8000);
  EXPECT_TRUE(spawnLines("trickle").empty());
  // The motes are kept at 14: one absorbed is made again at the next frame.
  EXPECT_GE(spawnLines("mote").size(), 14u);
  EXPECT_GE(run.game().field->glowbullets.size(), 13u);
  EXPECT_LE(run.game().field->glowbullets.size(), 14u);

  run.playUntil(17960);
  EXPECT_TRUE(spawnLines("ring").empty());
  const vector2 centre = run.game().lightPos();  // no tilt: the ring is around the light
  run.playUntil(18040);
  const auto ring = spawnLines("ring");
  ASSERT_GE(ring.size(), 6u);
  ASSERT_LE(ring.size(), 10u);
  for (const auto& d : ring) {
    const double dist = vector2(d["x"], d["y"]).subtract(centre).magnitude();
    EXPECT_GE(dist, 290 - 1e-6);
    EXPECT_LE(dist, 350 + 1e-6);
    EXPECT_EQ(d["lvl"], 1);
  }
  EXPECT_FALSE(spawnLines("trickle").empty());

  run.playUntil(59960);
  EXPECT_TRUE(spawnLines("map").empty());
  run.playUntil(60040);
  const auto map = spawnLines("map");
  ASSERT_GE(map.size(), 23u);
  ASSERT_LE(map.size(), 60u);
  for (const auto& d : map) {
    EXPECT_LE(std::abs(d["x"].get<double>()), 640);
    EXPECT_LE(std::abs(d["y"].get<double>()), 960);
  }
  // Ring waves went on every 18 s meanwhile: at 36000 and 54000.
  EXPECT_GE(spawnLines("ring").size(), ring.size() + 12);
  game_trace::setSpawnTrace(false);
}

TEST(EvsunSpawning, TrickleComesFromBehindTheTravellingLight) {
  EvsunRun run;
  screen_maingame_evsun::EvsunGame& g = run.game();
  for (int i = 0; i < 400; ++i) {
    const vector2 p = screen_maingame_evsun::randomPlayerProximity(g, 350, 430);
    const double d = p.magnitude();
    ASSERT_GE(d, 350 - 1e-6);
    ASSERT_LE(d, 430 + 1e-6);
  }
  // Steering right: the sector is 135..225 degrees, to the light's left.
  game_trace::setNoSpawns(false);
  game_trace::setSpawnTrace(true);
  g.accelDir = {0.3, 0};
  g.field->tap.creation_counter = 0;
  g.field->tap.creation_rate = 0;
  for (int i = 0; i < 50; ++i) screen_maingame_evsun::spawnTrickle(g, 1000, 100000);
  game_trace::setSpawnTrace(false);
  const auto lines = spawnLines("trickle");
  ASSERT_GE(lines.size(), 50u);
  for (const auto& d : lines) {
    const vector2 off = vector2(d["x"], d["y"]).subtract(g.lightPos());
    EXPECT_LT(off.x, -350 * std::cos(M_PI / 4) + 1e-6);
    EXPECT_LE(d["move_speed"].get<double>(), 80);
  }
}

TEST(EvsunSpawning, SplitChildrenAreCutToTheCap) {
  EvsunRun run;
  auto& list = run.game().field->tap.list;
  while (list.size() < 297) run.darkmite(1, 600, 900);
  run.darkmite(4, -300, -400);
  ASSERT_EQ(list.size(), 298u);
  run.tapWorld(-300, -400);
  run.frames(1);
  EXPECT_EQ(list.size(), 300u);
  EXPECT_EQ(run.game().ingame_counters.get("tap_kills"), 1);
}

TEST(EvsunTaps, ScoreTheSquareOfWhatDiesWhateverTheRadius) {
  EvsunRun run;
  run.light().setRadius(200);
  for (double dx : {-20.0, 0.0, 20.0}) run.darkmite(2, 300 + dx, 300);
  run.bullet(300, 320);
  run.darkmite(1, 300, 400);  // out of reach
  run.tapWorld(300, 300);
  run.frames(1);
  EXPECT_EQ(run.game().points, 16);
  EXPECT_EQ(run.game().ingame_counters.get("max_kills_in_a_tap"), 3);
  EXPECT_EQ(run.game().ingame_counters.get("tap_kills"), 4);
  EXPECT_EQ(run.liveDarkmites(), 1 + 3);  // the one out of reach, three split children
}

TEST(EvsunTaps, FrozenDarkmitesDieAndOneTapStopsPast120) {
  EvsunRun run;
  auto frozen = run.darkmite(1, -300, 0);
  frozen->stopped = true;
  for (int i = 0; i < 200; ++i) run.darkmite(1, 300, 0);
  run.tapWorld(-300, 0);
  run.frames(1);
  EXPECT_FALSE(play_field::canBeHit(*frozen));
  run.tapWorld(300, 0);
  run.frames(1);
  EXPECT_EQ(run.liveDarkmites(), 200 - 121);
}

TEST(EvsunContact, WhatAHitLeavesOfTheLight) {
  struct Row {
    double r;
    int resistance;
    double left;
    bool out;
  };
  const Row rows[] = {{64, 0, 32, false}, {15, 0, 8, false}, {14, 0, 14, true}, {64, 5, 40, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.r);
    RunSetup s;
    s.upgrades["darkresistance"] = row.resistance;
    EvsunRun run(s);
    run.light().setRadius(row.r);
    auto e = run.darkmite(1, 0, 0);
    run.frames(1);
    EXPECT_EQ(run.light().r_radius, row.left);
    EXPECT_EQ(run.game().dead(), row.out);
    // The Darkmite that put the light out lives on.
    EXPECT_EQ(play_field::canBeHit(*e), row.out);
  }
}

TEST(EvsunContact, AShieldTakesTheHitAndADarkmiteAndBulletBothHit) {
  {
    RunSetup s;
    s.upgrades["brightshieldrune"] = 1;
    EvsunRun run(s);
    ASSERT_EQ(run.light().currentShieldCount, 1);
    auto near = run.darkmite(1, 100, 0);
    near->move_speed = 0.001;
    run.darkmite(1, 0, 0);
    run.frames(1);
    EXPECT_EQ(run.light().currentShieldCount, 0);
    EXPECT_EQ(run.light().r_radius, 64);
    EXPECT_TRUE(run.game().vibrateTimer.has_value());  // the ring blast shakes the view
    // The blast froze a Darkmite within twice the old radius; it dies at the
    // first running frame after the blast's delay, for floor(1^0.8) points.
    EXPECT_TRUE(near->stopped);
    run.frames(20);
    EXPECT_TRUE(near->stopped);
    run.frames(10);
    EXPECT_FALSE(play_field::canBeHit(*near));
    EXPECT_EQ(run.game().points, 1);
  }
  EvsunRun run;
  run.darkmite(1, 0, 0);
  run.bullet(0, 0);
  run.frames(1);
  EXPECT_EQ(run.light().r_radius, 16);
}

TEST(EvsunContact, MotesGrowTheLightUpToItsCap) {
  EvsunRun run;
  run.light().setRadius(499);
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(run.game().place({{"place", "glowbullet"}, {"x", 0}, {"y", 0}}));
  run.frames(30);
  EXPECT_EQ(run.light().r_radius, 500);
  EXPECT_EQ(run.game().ingame_counters.get("light_absorbed"), 3);
  // The time without a mote stops at the first one.
  const double untilMote = run.game().ingame_counters.get("max_time_without_absorbing_light");
  EXPECT_GT(untilMote, 0);
  run.frames(10);
  EXPECT_EQ(run.game().ingame_counters.get("max_time_without_absorbing_light"), untilMote);
  EXPECT_EQ(run.game().points, 60);
  EXPECT_EQ(run.game().photonsGained, 3);
}

TEST(EvsunContact, ADarkmiteOlderThan90SecondsDiesUncounted) {
  EvsunRun run;
  auto e = run.darkmite(1, 600, 900);
  e->move_speed = 0.001;
  e->aliveTime = 89990;
  run.frames(1);
  EXPECT_FALSE(play_field::canBeHit(*e));
  EXPECT_EQ(run.game().ingame_counters.get("kills"), 0);
  EXPECT_EQ(run.game().points, 0);
}

TEST(EvsunEnd, ADeathRecordsTheRunAndRestartStartsWhereItWentOut) {
  EvsunRun run;
  game_trace::setGameTrace(true);
  run.moveLight(300, -200);
  run.frames(1);
  run.light().setRadius(10);
  run.game().ingame_counters.set("kills", 5);
  run.darkmite(1, 300, -200);
  run.frames(2);
  ASSERT_TRUE(run.game().dead());
  EXPECT_TRUE(run.game().credited());
  EXPECT_TRUE(run.game().inGameOverMode);
  const json& skr = USERDATA["sudden_kill_restore"];
  EXPECT_EQ(skr["from"], "evsun");
  EXPECT_EQ(skr["ctrs"]["kills"], 5);
  EXPECT_EQ(skr["ctrs"]["mode"], "evsun");
  int deaths = 0;
  for (const auto& line : eng::loggedLines())
    deaths += line.rfind("EVENT {\"name\":\"death\"", 0) == 0 ? 1 : 0;
  EXPECT_EQ(deaths, 1);
  game_trace::setGameTrace(false);

  run.game().restartGame();
  run.frames(1);
  EXPECT_FALSE(run.game().dead());
  EXPECT_EQ(run.light().r_radius, 64);
  EXPECT_EQ(run.game().lightPos(), vector2(300, -200));
  EXPECT_EQ(run.game().ingame_counters.get("kills"), 0);
  for (const char* k : {"a_electric_field", "t_circle_of_protection", "t_ember_soul", "a_chakra"})
    EXPECT_EQ(run.game().ingame_counters.get(k), 0);
  EXPECT_EQ(run.liveDarkmites(), 0);
  EXPECT_FALSE(run.game().credited());
}

TEST(EvsunEnd, TheBackKeyLeavesALostRunAndKeepsItsRestoreRecord) {
  EvsunRun run;
  run.app().key("back");
  run.frames(2);
  EXPECT_EQ(stagehand().getCurrScene(), screen_maingame_evsun::NAME);  // a live run pauses
  EXPECT_TRUE(run.game().paused());
  run.game().hidePause();
  for (int i = 0; i < 200 && !run.game().running(); ++i) run.frames(1);
  ASSERT_TRUE(run.game().running());
  run.light().setRadius(9);
  run.darkmite(1, 0, 0);
  run.frames(2);
  ASSERT_TRUE(run.game().dead());
  run.letGo();
  run.app().key("back");
  for (int i = 0; i < 60 && stagehand().getCurrScene() != "screen_mainmenu"; ++i) run.frames(1);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
  EXPECT_EQ(USERDATA["sudden_kill_restore"]["from"], "evsun");
}

TEST(EvsunEnd, ClosingTheApplicationCreditsALiveRun) {
  EvsunRun run;
  run.frames(2);
  run.game().onSystemEvent(eng::SystemEvent::Exit);
  EXPECT_TRUE(run.game().credited());
  EXPECT_FALSE(run.game().dead());
  run.game().onSystemEvent(eng::SystemEvent::Suspend);
  EXPECT_TRUE(run.game().paused());
  EXPECT_FALSE(run.game().running());
}

TEST(EvsunEnd, ADamagedRestoreRecordNeverCrashesOrWipes) {
  RunSetup s;
  s.params = {
      {"skr",
       {{"score", "lots"},
        {"time", 65000},
        {"from", "evsun"},
        {"ctrs",
         {{"kills", "12"}, {"light_absorbed", 7}, {"photons_gained_base", 30}, {"unknown", 1}}}}}};
  EvsunRun run(s);
  run.frames(2);
  EXPECT_TRUE(run.game().dead());
  EXPECT_TRUE(run.game().credited());  // credited when its light went out, not again
  EXPECT_EQ(run.game().points, 0);
  EXPECT_EQ(run.game().currentTime, 65000);
  EXPECT_EQ(run.game().ingame_counters.get("light_absorbed"), 7);
  EXPECT_EQ(run.game().ingame_counters.get("kills"), 0);
  EXPECT_EQ(run.game().photonsGained, 30);
  EXPECT_EQ(USERDATA["sudden_kill_restore"]["time"], 65000);
}

TEST(EvsunLifetimes, NothingTouchesACleanedScreen) {
  // Under both of the screen's names.
  for (const char* scene : {screen_maingame_evsun::NAME, "screen_maingame_evsun_vs"}) {
    SCOPED_TRACE(scene);
    RunSetup s;
    s.scene = scene;
    EvsunRun run(s);
    // Pending work of every kind: a ring blast's delay, the darkness closing
    // at the death and the game-over fade.
    run.game().field->light->currentShieldCount = 1;
    run.darkmite(1, 0, 0);
    run.frames(1);
    run.light().setRadius(5);
    run.darkmite(1, 0, 0);
    run.frames(2);
    ASSERT_TRUE(run.game().dead());
    std::weak_ptr<eng::Group> seen = stagehand().currentGroup();
    run.letGo();
    stagehand().changeScene("screen_mainmenu", {{"nodelay", true}});
    for (int i = 0; i < 120; ++i) {
      run.app().gravity(0.1, 0.2, -0.9);
      run.frames(1);
    }
    run.app().system(eng::SystemEvent::Suspend);
    run.frames(1);
    EXPECT_NE(stagehand().getCurrScene(), scene);
    EXPECT_TRUE(seen.expired());
  }
}
