// What a kill on the Vovaz Ozude screen counts and earns, frame by frame on
// the headless engine: the lifetime kill flags, the best tap of every run,
// the strokes a finger draws, and the split a vortex hole prevents.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/files.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "game_nightfarer/evsun_totems.h"
#include "game_normal/stroke_history.h"
#include "gameplay/totem_fields.h"
#include "tests/game_nightfarer_fixture.h"

using evsun_test::EvsunRun;
using evsun_test::json;
using evsun_test::RunSetup;

namespace {

// Darkmites that stand where they are placed, at (x, y) and on a small ring
// around it, all within one tap's reach.
void standingDarkmites(EvsunRun& run, int n, double x, double y) {
  for (int i = 0; i < n; ++i) {
    const double a = i * 0.7, d = (i % 5) * 9;
    run.darkmite(1, x + d * std::cos(a), y + d * std::sin(a))->move_speed = 0.001;
  }
}

json savedMisc(EvsunRun& run) {
  const auto text = eng::readFile(run.app().documentsDir() + "/" + utils_save::FILE_NAME);
  return json::parse(text.value_or("{}")).value("misc", json::object());
}

// A stroke drawn on the screen through the engine, two steps of 22 units
// for each of the recogniser's direction codes (0 right, 2 down, 4 left,
// 6 up, odd codes between).
void drawStroke(EvsunRun& run, int id, const std::string& codes) {
  constexpr double h = 0.70710678;
  static const std::array<std::array<double, 2>, 8> dir = {
      {{1, 0}, {h, h}, {0, 1}, {-h, h}, {-1, 0}, {-h, -h}, {0, -1}, {h, -h}}};
  double x = 320, y = 480;
  run.app().touch(eng::TouchPhase::Began, id, x, y);
  for (char c : codes)
    for (int step = 0; step < 2; ++step) {
      x += 22 * dir[c - '0'][0];
      y += 22 * dir[c - '0'][1];
      run.app().touch(eng::TouchPhase::Moved, id, x, y);
    }
  run.app().touch(eng::TouchPhase::Ended, id, x, y);
  run.frames(1);
}

}  // namespace

TEST(EvsunKills, TheHundredthLifetimeKillRaisesNovshadowslayerInPlay) {
  RunSetup s;
  s.misc = {{"enemies_killed", 98}};
  EvsunRun run(s);
  standingDarkmites(run, 1, 200, 0);
  standingDarkmites(run, 1, -200, 0);
  run.tapWorld(200, 0);
  run.frames(1);
  EXPECT_NE(misc_get("novshadowslayer"), 1) << "the 99th kill";
  run.tapWorld(-200, 0);
  run.frames(1);
  EXPECT_EQ(misc_get("novshadowslayer"), 1);
  EXPECT_EQ(savedMisc(run).value("novshadowslayer", 0), 1) << "saved at once";
}

TEST(EvsunKills, ConnoiseurWantsTenThousandOfEachKindOverAllGames) {
  struct Case {
    const char* what;
    json misc;
    bool raised;
  };
  const std::vector<Case> cases = {
      {"the tap kill completes the three",
       {{"tap_killed", 9999}, {"flick_killed", 10000}, {"slash_killed", 10000}},
       true},
      {"Specters short of the mark",
       {{"tap_killed", 9999}, {"flick_killed", 9999}, {"slash_killed", 10000}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup s;
    s.misc = c.misc;
    EvsunRun run(s);
    standingDarkmites(run, 1, 200, 0);
    run.tapWorld(200, 0);
    run.frames(1);
    EXPECT_EQ(run.game().ingame_counters.get("tap_kills"), 1);
    EXPECT_EQ(misc_get("connoiseur") == 1, c.raised);
  }
}

TEST(EvsunKills, ATapThatKillsManyWritesTheBestTapOfEveryRun) {
  struct Case {
    const char* what;
    double savedBest;
    int darkmites;
    bool bullet;
    double best;
  };
  const std::vector<Case> cases = {
      {"110 at once, enough for The Destroyer", 7, 110, false, 110},
      {"a better best of an earlier run stays", 121, 4, true, 121},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunSetup s;
    s.misc = {{"evsun_max_kills_tap", c.savedBest}};
    EvsunRun run(s);
    standingDarkmites(run, c.darkmites, 200, 0);
    if (c.bullet) run.bullet(200, 0);
    run.tapWorld(200, 0);
    run.frames(1);
    EXPECT_EQ(run.game().ingame_counters.get("max_kills_in_a_tap"), c.darkmites)
        << "Darkmites only";
    EXPECT_EQ(misc_get("evsun_max_kills_tap"), c.best);
    EXPECT_EQ(savedMisc(run).value("evsun_max_kills_tap", 0.0), c.best) << "saved at once";
  }
}

TEST(EvsunStrokes, ADrawnStrokeIsRecognisedAndRemembered) {
  EvsunRun run;
  drawStroke(run, 5, "0");
  EXPECT_EQ(run.game().gesture_history, std::vector<std::string>{"SwipeR"});
  drawStroke(run, 5, "2");
  EXPECT_EQ(run.game().gesture_history, (std::vector<std::string>{"SwipeR", "SwipeD"}));
}

TEST(EvsunStrokes, TheTenStrokesOfThirtyLivesCanBeDrawnHere) {
  EvsunRun run;
  drawStroke(run, 3, "4");  // a stray stroke first: the window shifts past it
  for (const char* codes : {"6", "6", "2", "2", "4", "0", "4", "0", "27012345", "53"})
    drawStroke(run, 3, codes);
  EXPECT_EQ(run.game().gesture_history, stroke_history::THIRTY_LIVES);
  EXPECT_EQ(misc_get("thirtylives"), 1);
}

TEST(EvsunKills, ATappedDarkmiteInAVortexHoleDiesUnsplit) {
  for (bool hole : {false, true}) {
    SCOPED_TRACE(hole ? "in a hole" : "in the open");
    EvsunRun run;
    if (hole) totem_kit::generateVortex(run.game().totems->kit(), 200, 0);
    auto e = run.darkmite(3, 200, 10);
    e->move_speed = 1;
    run.frames(1);
    ASSERT_EQ(e->inVortex, hole);
    ASSERT_FALSE(e->stuckDir.has_value()) << "no vortex aura on the light";
    run.tapWorld(200, 10);
    run.frames(1);
    EXPECT_TRUE(e->isDead);
    EXPECT_EQ(run.liveDarkmites() > 0, !hole) << "a level-3 Darkmite splits in the open";
  }
}
