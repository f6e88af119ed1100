// The loading hop taken exactly once even when the change into it is still
// running at 500 ms, and the record its callers hand it. (Its 500 ms and its
// parameters are held by the start-up tests.)
#include <sstream>

#include "frontend/screen_loading.h"
#include "tests/frontend_fixture.h"

namespace {

using frontend_test::Game;
using nlohmann::json;

// A raised effect time leaves the change into the hop running at 500 ms: the
// hop asks again every frame until the scene manager takes it, once.
TEST(LoadingHopRetry, AsksAgainUntilTheChangeIntoItHasEnded) {
  Game game;
  game.writeSeasonedRecord();
  game.start("screen_credits");
  game.settle();
  stagehand().changeFxTime(2000);
  const double asked = game.now();
  screen_loading::changeThroughHop("screen_title", "crossfade", "fade");
  game.run(9000);  // 4000 ms into the hop, then 4000 ms on
  int dropped = 0, taken = 0;
  double takenAt = 0;
  for (const auto& line : Game::lines("CHANGE ")) {
    if (line.find(" screen_title ") == std::string::npos) continue;
    std::istringstream in(line.substr(7));
    double ms = 0;
    std::string verdict;
    in >> ms >> verdict;
    if (verdict == "dropped") ++dropped;
    if (verdict == "accepted") {
      ++taken;
      takenAt = ms;
    }
  }
  EXPECT_GT(dropped, 0);
  EXPECT_EQ(taken, 1);
  // The fade into the hop takes 2 x 2000 ms.
  EXPECT_GE(takenAt, asked + 4000);
  EXPECT_LE(takenAt, asked + 4000 + 2 * frontend_test::kFrameMs);
  EXPECT_EQ(game.current(), "screen_title");
}

TEST(LoadingHopParams, NoParamsKeyForATargetWithout) {
  EXPECT_EQ(screen_loading::hopParams("screen_versus", "crossfade"),
            json({{"scene", "screen_versus"}, {"effect", "crossfade"}}));
  EXPECT_EQ(screen_loading::hopParams("screen_maingame", "crossfade", {{"mode", "normal"}}),
            json({{"scene", "screen_maingame"},
                  {"effect", "crossfade"},
                  {"params", {{"mode", "normal"}}}}));
}

}  // namespace
