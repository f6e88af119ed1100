// The game end to end as a player meets it: from the splash through the
// title into the menu and on into a mode and back, and back from a screen
// that is not built yet.
#include "engine/text.h"
#include "foundation/standin_scene.h"
#include "frontend/screen_mainmenu.h"
#include "progression/prizehandler.h"
#include "tests/frontend_fixture.h"

namespace {

using frontend_test::Game;

TEST(Flow, FromTheSplashThroughTheTitleIntoAGameAndBack) {
  Game game;
  game.start();
  game.run(6200);
  ASSERT_EQ(game.current(), "screen_intro1");
  game.tapNode(*game.find("intro.skip"));
  game.run(600);
  ASSERT_EQ(game.current(), "screen_title");
  game.tap(320, 600);
  game.run(600);
  ASSERT_EQ(game.current(), "screen_mainmenu");
  EXPECT_EQ(stagehand().effectTime(), 200);
  EXPECT_EQ(Game::sounds("playBgm", "bgm_menu"), 1);
  // A new record: the notice first; its Okay, the first day's prize and its
  // Collect, then Normal Mode.
  auto& menu = game.scene<screen_mainmenu::Menu>();
  ASSERT_TRUE(menu.notice);
  game.tap(320, 480 + 60 - 16);
  game.run(1000);
  std::shared_ptr<prizehandler::RewardPopup> prize;
  for (const auto& child : menu.children())
    if (auto p = std::dynamic_pointer_cast<prizehandler::RewardPopup>(child)) prize = p;
  ASSERT_TRUE(prize);
  game.tapNode(*prize->btnCollect);
  game.run(700);
  game.tap(20, 480);
  game.run(1500);
  ASSERT_EQ(game.current(), "screen_maingame");
  EXPECT_EQ(Game::lines("SCENE screen_maingame {\"mode\":\"normal\"}").size(), 1u);
  // Back to the menu as the game's own way out does.
  stagehand().changeScene({{"startidx", 1}}, "screen_mainmenu");
  game.run(300);
  EXPECT_EQ(game.current(), "screen_mainmenu");
  EXPECT_FALSE(game.scene<screen_mainmenu::Menu>().notice) << "once per record";
  EXPECT_FALSE(stagehand().failed());
}

TEST(Flow, AScreenNotBuiltYetSaysSoAndLeadsBack) {
  struct Case {
    const char* how;
    std::function<void(Game&)> leave;
    std::string change;
  };
  const Case cases[] = {
      {"back button", [](Game& g) { g.tap(57, 54); }, "screen_mainmenu none 200 null"},
      {"back key",
       [](Game& g) {
         EXPECT_TRUE(g.backKey());
         EXPECT_FALSE(g.backKey()) << "the key is taken once";
       },
       "screen_loading crossfade 200 {\"effect\":\"crossfade\",\"scene\":\"screen_mainmenu\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Game game;
    game.writeSeasonedRecord();
    // Every screen of the game is built now: the test brings a stand-in of
    // its own, as a scene still to come would get one.
    game.start("screen_credits");
    game.settle();
    stagehand().registerModule("screen_still_to_come",
                               [] { return makeStandInModule("screen_still_to_come"); });
    stagehand().changeScene("screen_still_to_come");
    game.settle();
    auto* name = dynamic_cast<eng::Text*>(game.find("standin.name"));
    auto* note = dynamic_cast<eng::Text*>(game.find("standin.note"));
    ASSERT_TRUE(name && note);
    EXPECT_EQ(name->text(), "screen_still_to_come");
    EXPECT_EQ(note->text(), "not built");
    c.leave(game);
    EXPECT_EQ(Game::acceptedChanges().back(), c.change);
    game.run(1500);
    EXPECT_EQ(game.current(), "screen_mainmenu");
  }
}

}  // namespace
