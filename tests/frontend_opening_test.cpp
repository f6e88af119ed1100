// The opening of the game and the credits: the splash's timeline on its own
// clock, the title's music and its one way on, and the credits' two ways
// back and its maker button.
#include "engine/image.h"
#include "foundation/raudio.h"
#include "frontend/screen_company.h"
#include "frontend/screen_credits.h"
#include "frontend/screen_title.h"
#include "tests/frontend_fixture.h"

namespace {

using eng::TouchPhase;
using frontend_test::Game;
using frontend_test::GameOptions;

// The spark that flies into the maker's logo.
eng::Node* splashSpark() {
  eng::Node* spark = nullptr;
  eng::walkTree(*stagehand().currentGroup(), [&](eng::Node& n) {
    if (n.kind() == eng::NodeKind::Image &&
        static_cast<eng::Image&>(n).path() == screen_company::SPARK_IMAGE)
      spark = &n;
  });
  return spark;
}

TEST(Splash, MusicAt3200AndTheFadeToTheIntroAt5500) {
  Game game;
  game.start();
  game.run(3150);
  const auto scenes = Game::lines("SCENE ");
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(scenes.front(), "SCENE screen_company null");
  // The spark waits at the canvas origin for 3000 ms, then flies to the centre.
  eng::Node* spark = splashSpark();
  ASSERT_NE(spark, nullptr);
  EXPECT_GT(spark->x, 0);
  EXPECT_LT(spark->x, 320);
  EXPECT_EQ(Game::sounds("playBgm", "bgm_intro"), 0);
  game.run(250);
  EXPECT_EQ(spark->x, 320);
  EXPECT_EQ(spark->y, 480);
  game.run(2750);
  EXPECT_EQ(Game::sounds("playBgm", "bgm_intro"), 1);
  EXPECT_EQ(Game::soundAt("playBgm", "bgm_intro"), 3200);
  // Asked every frame from 5500 ms until the fade is over; taken once.
  const auto changes = Game::acceptedChanges();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1], "screen_intro1 fade 200 null");
  EXPECT_EQ(Game::lines("CHANGE 5500 accepted screen_intro1").size(), 1u);
  EXPECT_GT(Game::count("dropped screen_intro1 fade"), 10);
  EXPECT_EQ(game.current(), "screen_intro1");
}

TEST(Splash, SparkWaits3000msAtTheOrigin) {
  Game game;
  game.start();
  game.run(2975);
  eng::Node* spark = splashSpark();
  ASSERT_NE(spark, nullptr);
  EXPECT_EQ(spark->x, 0);
  EXPECT_EQ(spark->y, 0);
}

// The skip of the intro stand-in leads to the title, which starts the intro
// music again from its beginning on the next music channel.
TEST(Title, EnteringRestartsTheIntroMusicEvenAfterSkip) {
  Game game;
  game.start();
  game.run(6200);
  ASSERT_EQ(game.current(), "screen_intro1");
  const int introChannel = raudio().currentPlayingBgmChannel();
  game.tapNode(*game.find("intro.skip"));
  game.run(25);
  EXPECT_EQ(Game::acceptedChanges().back(), "screen_title fade 200 null");
  const double entered = game.now();
  game.run(400);
  EXPECT_GE(Game::soundAt("stopBgm"), entered - 50);
  EXPECT_EQ(Game::sounds("playBgm", "bgm_intro"), 2);
  EXPECT_NE(raudio().currentPlayingBgmChannel(), introChannel);
  EXPECT_EQ(raudio().currentPlayingBgm(), raudio().sound("bgm_intro"));
}

TEST(Title, OnlyATouchThatEndsOnTheBackgroundLeadsOn) {
  Game game;
  game.writeSeasonedRecord();
  game.start("screen_title");
  game.settle();
  game.run(500);
  EXPECT_EQ(Game::soundAt("playBgm", "bgm_intro") - Game::soundAt("stopBgm"), 300);
  const std::size_t before = Game::acceptedChanges().size();
  game.touch(TouchPhase::Began, 320, 500);
  game.run(100);
  game.touch(TouchPhase::Moved, 200, 700);
  game.run(100);
  EXPECT_EQ(Game::acceptedChanges().size(), before) << "began and moved do nothing";
  game.touch(TouchPhase::Cancelled, 200, 700);
  game.run(100);
  EXPECT_EQ(Game::acceptedChanges().size(), before) << "nor does a cancel";
  // An end on the background counts wherever on it the touch began.
  game.touch(TouchPhase::Began, 600, 100, 7);
  game.run(100);
  game.touch(TouchPhase::Ended, 100, 900, 7);
  EXPECT_EQ(Game::acceptedChanges().back(), "screen_mainmenu crossfade 200 null");
}

// Left within the 300 ms before the music comes back, the title must not
// put its music over the menu's.
TEST(Title, AQuickTapLeavesTheMenuItsOwnMusic) {
  Game game;
  game.writeSeasonedRecord();
  game.start("screen_title");
  game.run(100);
  game.tap(320, 480);
  game.run(1000);
  EXPECT_EQ(game.current(), "screen_mainmenu");
  EXPECT_EQ(Game::sounds("playBgm", "bgm_intro"), 0);
  EXPECT_EQ(raudio().currentPlayingBgm(), raudio().sound("bgm_menu"));
}

TEST(Title, TextPulsesWithTheEngineClock) {
  struct Case {
    double ms, alpha;
  };
  for (const Case& c : {Case{0, 0.5}, Case{750, 1}, Case{1500, 0.5}, Case{2250, 0}, Case{3750, 1}})
    EXPECT_NEAR(screen_title::pulseAlpha(c.ms), c.alpha, 1e-9) << c.ms;
}

class Credits : public ::testing::Test {
 protected:
  void open(const std::string& platform) {
    game.reset();  // one game at a time: the old one goes before the next starts
    game = std::make_unique<Game>(GameOptions{platform});
    game->writeSeasonedRecord();
    game->openServiceLog();
    game->start("screen_credits");
    game->settle();
    game->run(100);
  }
  std::unique_ptr<Game> game;
};

TEST_F(Credits, TheBackButtonGoesStraightToTheMenu) {
  open("Android");
  game->tap(57, 54);
  EXPECT_EQ(Game::acceptedChanges().back(), "screen_mainmenu none 200 null");
  EXPECT_EQ(Game::count("screen_loading"), 0);
  EXPECT_EQ(Game::sounds("playSfx", "sfx_click_press"), 1);
  EXPECT_EQ(Game::sounds("playSfx", "sfx_click_release"), 1);
  game->run(200);
  EXPECT_EQ(game->current(), "screen_mainmenu");
}

TEST_F(Credits, TheBackKeyGoesThroughTheHopOnce) {
  open("Android");
  EXPECT_TRUE(game->backKey());
  EXPECT_EQ(
      Game::acceptedChanges().back(),
      "screen_loading crossfade 200 {\"effect\":\"crossfade\",\"scene\":\"screen_mainmenu\"}");
  EXPECT_FALSE(game->backKey()) << "a second press is not taken";
  game->run(1500);
  EXPECT_EQ(game->current(), "screen_mainmenu");
  EXPECT_EQ(Game::lines("SCENE screen_mainmenu").size(), 1u);
}

TEST_F(Credits, TheMakerButtonOpensThePlatformsStore) {
  struct Case {
    const char* platform;
    const char* url;
    bool backKey;
  };
  for (const Case& c : {Case{"Android", screen_credits::MAKER_PAGE_ANDROID, true},
                        Case{"iPhone OS", screen_credits::MAKER_PAGE_IOS, false}}) {
    SCOPED_TRACE(c.platform);
    open(c.platform);
    game->tap(320 + screen_credits::MAKER_DX, 480 + screen_credits::MAKER_DY);
    std::vector<nlohmann::json> calls;
    for (const auto& call : game->serviceCalls())
      if (call["service"] == "web") calls.push_back(call);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], nlohmann::json({{"service", "web"}, {"call", "open"}, {"url", c.url}}));
    EXPECT_EQ(game->current(), "screen_credits") << "the screen stays";
    EXPECT_EQ(game->backKey(), c.backKey) << "only Android listens for the back key";
    game.reset();
  }
}

}  // namespace
