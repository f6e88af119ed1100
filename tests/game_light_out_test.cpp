// The checks' light_out line: on a game screen the light goes out in the next
// running frame through the screen's own death, as a fatal hit would put it
// out; a screen without a light says so and carries on.
#include <gtest/gtest.h>

#include "app/game_checks.h"
#include "tests/frontend_fixture.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using nlohmann::json;

TEST(LightOut, TheNextRunningFrameEndsTheGameOnceAndCreditsIt) {
  GameRun run;
  run.frames(5);
  const double died = misc_get("times_died");
  app::deliverTestEvent("light_out", {{"t", 0}, {"light_out", true}});
  EXPECT_FALSE(run.game().dead()) << "not before the next running frame";
  run.frames(1);
  EXPECT_TRUE(run.game().dead());
  EXPECT_TRUE(run.game().credited());
  EXPECT_EQ(misc_get("times_died"), died + 1);
  run.frames(30);
  EXPECT_EQ(misc_get("times_died"), died + 1) << "once";
}

TEST(LightOut, WaitsForPlayAndIsRefusedWhenMalformed) {
  GameRun run;
  run.frames(2);
  run.game().showPause();
  app::deliverTestEvent("light_out", {{"t", 0}, {"light_out", true}});
  run.frames(10);
  EXPECT_FALSE(run.game().dead()) << "a paused game is not a running frame";
  for (const json& bad :
       {json{{"light_out", false}}, json{{"light_out", 1}}, json{{"light_out", true}, {"x", 3}}})
    EXPECT_TRUE(app::checkTestEvent("light_out", bad)) << bad.dump();
  EXPECT_FALSE(app::checkTestEvent("light_out", {{"t", 5}, {"light_out", true}}));
}

TEST(LightOut, AScreenWithoutALightLogsItAndGoesOn) {
  frontend_test::Game game;
  game.start("screen_credits");
  game.settle();
  app::deliverTestEvent("light_out", {{"t", 0}, {"light_out", true}});
  game.run(100);
  EXPECT_EQ(frontend_test::Game::count("takes no \"light_out\""), 1);
  EXPECT_EQ(game.current(), "screen_credits");
}

}  // namespace
