// The main menu: the carousel's rules, drags and taps through the real
// screen, where every entry leads, the first-run notice before the daily
// check, the MISSIONS badge, the quit question and the achievement checks.
#include <algorithm>

#include "engine/native.h"
#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "frontend/mainmenu_carousel.h"
#include "frontend/screen_mainmenu.h"
#include "progression/achievements.h"
#include "progression/popup_fbstat.h"
#include "progression/popup_gplusstat.h"
#include "progression/prizehandler.h"
#include "tests/frontend_fixture.h"

namespace {

namespace mc = mainmenu_carousel;
using frontend_test::Game;
using frontend_test::GameOptions;
using nlohmann::json;

// The daily prize popups the menu holds.
int prizePopups(screen_mainmenu::Menu& menu) {
  // Looks at the menu's direct children; the cast gives null for a child of another type, so that
  // child adds 0 to the sum and a prize popup adds 1.
  int n = 0;
  for (const auto& child : menu.children())
    n += std::dynamic_pointer_cast<prizehandler::RewardPopup>(child) != nullptr;
  return n;
}

// Slots lie 300 units apart. Index 1 starts at 20 and every further index one slot lower, so index
// 3 gives 20 - 600 = -580, which is past minX(4) = -280: startX does not limit its result. With
// four pages the carousel can rest at 20 or at -280.
TEST(CarouselRules, StartPlacesAndSettlesOnTheSlots) {
  EXPECT_EQ(mc::startX(1), 20);
  EXPECT_EQ(mc::startX(2), -280);
  EXPECT_EQ(mc::startX(3), -580) << "not clamped to the range";
  const double minX = mc::minX(4);
  EXPECT_EQ(minX, -280);
  struct Drag {
    double from, dx, settles;
  };
  // Each row feeds dragX's result and the same finger distance into settleX. A drag of 75 units is
  // enough to change slot: from 20 by -75 the carousel stands at -17.5, still nearest to 20, yet
  // it goes on to -280, while -74 falls back to 20. Drags outward past an end return to that end.
  for (const Drag& d : {Drag{20, -60, 20}, Drag{20, -80, -280}, Drag{20, 80, 20},
                        Drag{-280, -60, -280}, Drag{-280, -80, -280}, Drag{-280, 80, 20},
                        Drag{-280, 60, -280}, Drag{20, -74, 20}, Drag{20, -75, -280}}) {
    SCOPED_TRACE(testing::Message() << "from " << d.from << " by " << d.dx);
    EXPECT_EQ(mc::settleX(mc::dragX(d.from, d.dx, minX), d.dx, minX), d.settles);
  }
  // Halves go up: from 20, a short drag to exactly half a slot settles on 20.
  EXPECT_EQ(mc::settleX(-130, -30, minX), 20);
}

// Within the range the carousel follows at half the finger's distance: 20 - 100 / 2 = -30. Past
// either end it follows at a quarter: 20 + 25 = 45 and -280 - 25 = -305. Settling brings both of
// these back to the end they went past, even though the drag is longer than the 75 units that
// change slot.
TEST(CarouselRules, BeyondTheEndsItStretchesAtAQuarterOfTheFinger) {
  EXPECT_EQ(mc::dragX(20, -100, -280), -30) << "half the finger within the range";
  EXPECT_EQ(mc::dragX(20, 100, -280), 45);
  EXPECT_EQ(mc::dragX(-280, -100, -280), -305);
  EXPECT_EQ(mc::settleX(45, 100, -280), 20);
  EXPECT_EQ(mc::settleX(-305, -100, -280), -280);
}

TEST(CarouselRules, ArrowsAlphasScalesAndWaves) {
  EXPECT_FALSE(mc::leftArrowShown(20));
  EXPECT_TRUE(mc::rightArrowShown(20, -280));
  EXPECT_TRUE(mc::leftArrowShown(-280));
  EXPECT_FALSE(mc::rightArrowShown(-280, -280));
  // At -130, midway between the two slots, neither arrow shows, so both stay hidden while the
  // carousel is well away from a resting place.
  EXPECT_FALSE(mc::leftArrowShown(-130));
  EXPECT_FALSE(mc::rightArrowShown(-130, -280));
  EXPECT_EQ(mc::pageAlpha(20), 1);
  EXPECT_EQ(mc::pageAlpha(620), 1);
  EXPECT_EQ(mc::pageAlpha(-280), 0);
  EXPECT_EQ(mc::pageAlpha(1000), 0);
  // A page at -55 is 75 units left of the first slot, a quarter of the 300-unit step. The fourth
  // root makes the fade steep at its start: a quarter of the way out, alpha is already down to
  // about 0.29.
  EXPECT_NEAR(mc::pageAlpha(-55), 1 - std::pow(0.25, 0.25), 1e-12);
  EXPECT_NEAR(mc::pageScale(640), 0.54, 1e-12);
  // The values at 640 and 1000 differ by 0.36 over 360 units, 0.001 for each unit. Carried on to
  // 1200 that slope would give 1.1, but the scale stops at 1.
  EXPECT_EQ(mc::pageScale(1000), 0.9);
  EXPECT_EQ(mc::pageScale(1200), 1);
  EXPECT_NEAR(mc::waveAlpha(0.25, 0, 4), 1, 1e-12);
  EXPECT_NEAR(mc::waveAlpha(0, 2, 4), 0, 1e-12);
}

class Menu : public ::testing::Test {
 protected:
  // Starts a fresh game on the menu and lets it run a little, so that a test begins with the
  // screen up. The default record says the missions were opened before, which keeps the badge off;
  // the badge test passes an empty object instead.
  void open(json params = json::object(), GameOptions options = {},
            json record = {{"opened_missions_before", true}}) {
    // Assigning the new game straight over the old one would construct the new one first and
    // destroy the old one after it, leaving two alive for a moment.
    game.reset();  // one game at a time: the old one goes before the next starts
    game = std::make_unique<Game>(options);
    game->writeSeasonedRecord(std::move(record));
    game->start(screen_mainmenu::NAME, std::move(params));
    game->settle();
    game->run(100);
  }
  eng::Node& carousel() { return *game->find("mainmenu.carousel"); }
  std::unique_ptr<Game> game;
};

TEST_F(Menu, StartidxTwoOpensOnTheLastThreePagesWithOnlyTheLeftArrow) {
  open({{"startidx", 2}});
  EXPECT_EQ(carousel().x, -280);
  EXPECT_TRUE(game->find("mainmenu.arrow_left")->isVisible);
  EXPECT_FALSE(game->find("mainmenu.arrow_right")->isVisible);
}

// The two drags lie on either side of the 75-unit threshold. The menu is opened again for each, so
// both start from 20. Pages are opened through screen_loading, so no accepted change to it means
// that the release of the finger was not taken as a tap.
TEST_F(Menu, DragsSettleOnASlotAndOpenNothing) {
  struct Case {
    double dx, settles;
  };
  for (const Case& c : {Case{-80, -280}, Case{-60, 20}}) {
    SCOPED_TRACE(c.dx);
    open();
    game->drag(320, 720, c.dx);
    game->run(400);
    EXPECT_EQ(carousel().x, c.settles);
    EXPECT_EQ(game->current(), screen_mainmenu::NAME);
    EXPECT_EQ(Game::count("accepted screen_loading"), 0);
  }
}

// The finger goes 12 units to the right and comes back to where it began. Comparing only the first
// and last positions would make this a tap, so the movement along the way has to count. The total
// distance at the end is 0, which leaves the carousel at 20.
TEST_F(Menu, ATouchThatMovesMoreThanTenUnitsIsNoTap) {
  open();
  game->touch(eng::TouchPhase::Began, 320, 480);
  game->run(25);
  game->touch(eng::TouchPhase::Moved, 332, 480);
  game->run(25);
  game->touch(eng::TouchPhase::Moved, 320, 480);
  game->run(25);
  game->touch(eng::TouchPhase::Ended, 320, 480);
  game->run(400);
  EXPECT_EQ(Game::count("accepted screen_loading"), 0);
  EXPECT_EQ(carousel().x, 20);
}

TEST_F(Menu, AStillTapOnNormalModeHopsOnceToTheGame) {
  open();
  game->tap(20, 480);
  EXPECT_EQ(
      Game::acceptedChanges().back(),
      "screen_loading fade 200 "
      "{\"effect\":\"crossfade\",\"params\":{\"mode\":\"normal\"},\"scene\":\"screen_maingame\"}");
  // The time is noted right after the tap, because the change to the game must be accepted exactly
  // 500 ms later and the expected log line is built from it.
  const double tapped = game->now();
  game->run(2000);
  const auto onward = Game::lines("CHANGE ");
  std::vector<std::string> toGame;
  for (const auto& line : onward)
    if (line.find("accepted screen_maingame ") != std::string::npos) toGame.push_back(line);
  ASSERT_EQ(toGame.size(), 1u);
  EXPECT_EQ(toGame[0], "CHANGE " + std::to_string(static_cast<long long>(tapped + 500)) +
                           " accepted screen_maingame crossfade 200 {\"mode\":\"normal\"}");
  EXPECT_EQ(game->current(), "screen_maingame");
}

// On a screen wider than 1000 units the pages show at scale 1 and the page
// beyond the left slot is in view, faded out: a tap on it opens nothing.
TEST_F(Menu, AFadedPageTakesNoTap) {
  open({{"startidx", 2}}, GameOptions{"Android", "Desktop", 1200, 960});
  auto& menu = game->scene<screen_mainmenu::Menu>();
  EXPECT_EQ(menu.carousel->scale(), 1);
  const auto& first = menu.carousel->pages().front();
  EXPECT_LE(first.group->alpha, mc::SHOWN_ALPHA);
  // With startidx 2 the carousel rests at -280, so the first page lies one slot left of the
  // canvas, where pageAlpha gives 0. A screen 1200 units wide reaches far enough left for this tap
  // to land there. The second tap, at 20, shows that a visible page in the same carousel still
  // answers.
  game->tap(-260, 480);
  game->run(400);
  EXPECT_EQ(Game::count("accepted screen_loading"), 0);
  game->tap(20, 480);  // Virev Erez, in the left slot
  EXPECT_NE(Game::acceptedChanges().back().find("\"mode\":\"frenzy\""), std::string::npos);
}

// An entry either goes through screen_loading, whose parameters name the final scene, or changes
// scene directly with no effect, as highscores and credits do. The test checks both the change
// asked for and the scene reached in the end.
TEST_F(Menu, EveryEntryOpensItsScene) {
  struct Case {
    const char* what;
    json params;
    std::function<void(Game&)> press;
    std::string change;  // the accepted change the press asks for
    std::string lands;   // the scene the player ends on
  };
  auto item = [](const char* key) {
    return [tag = std::string("mainmenu.item_") + key](Game& g) { g.tapNode(*g.find(tag)); };
  };
  auto page = [](double x) { return [x](Game& g) { g.tap(x, 480); }; };
  // The expected text has its keys in alphabetical order, since nlohmann's default json object
  // sorts them. The outer effect is the one into the loading screen; the inner one is passed along
  // for the change after it.
  auto hop = [](const char* outer, const char* scene) {
    return std::string("screen_loading ") + outer + " 200 {\"effect\":\"crossfade\",\"scene\":\"" +
           scene + "\"}";
  };
  const std::vector<Case> cases = {
      {"missions", {}, item("missions"), hop("crossfade", "screen_missions"), "screen_missions"},
      {"graveyard", {}, item("graveyard"), hop("fade", "screen_realm"), "screen_realm"},
      {"upgrades", {}, item("upgrade"), hop("fade", "screen_upgrades"), "screen_upgrades"},
      {"achievements",
       {},
       item("achievements"),
       hop("fade", "screen_achievements"),
       "screen_achievements"},
      {"highscores",
       {},
       item("highscores"),
       "screen_highscores none 200 null",
       "screen_highscores"},
      {"information", {}, item("info"), hop("fade", "screen_help_hub"), "screen_help_hub"},
      {"settings", {}, item("settings"), hop("fade", "screen_options"), "screen_options"},
      {"credits", {}, item("credits"), "screen_credits none 200 null", "screen_credits"},
      {"Virev Erez",
       {},
       page(320),
       "screen_loading fade 200 "
       "{\"effect\":\"crossfade\",\"params\":{\"mode\":\"frenzy\"},\"scene\":\"screen_maingame\"}",
       "screen_maingame"},
      // Right of the right arrow, which lies over the page's left part.
      {"Vovaz Ozude", {}, page(625), hop("fade", "screen_maingame_evsun"), "screen_maingame_evsun"},
      {"Versus", {{"startidx", 2}}, page(620), hop("fade", "screen_versus"), "screen_versus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty brace pair in the table makes a null json value, so it is turned into an empty
    // object here. Versus needs startidx 2: the fourth page is outside the three slots in view at
    // 20, and the shift to -280 brings it into the last of them, at 620.
    open(c.params.is_null() ? json::object() : c.params);
    c.press(*game);
    // This is read before more time runs, because later the last accepted change would be the
    // loading screen's own step to the target. The 2000 ms that follow leave room for that step.
    EXPECT_EQ(Game::acceptedChanges().back(), c.change);
    game->run(2000);
    EXPECT_EQ(game->current(), c.lands);
    EXPECT_FALSE(stagehand().failed());
  }
}

TEST_F(Menu, EntrySetsTheEffectTimeTheMusicAndTheTheme) {
  game = std::make_unique<Game>();
  game->writeSeasonedRecord();
  game->start("screen_credits");
  game->settle();
  // The effect time and the theme are first set to values the menu does not use, so the
  // expectations below can hold only if entering the menu sets them. They are checked straight
  // after changeScene, with no frames run in between.
  stagehand().changeFxTime(2000);
  shiftingbg::currentbg = shiftingbg::THEME_FRENZY;
  stagehand().changeScene(screen_mainmenu::NAME);
  EXPECT_EQ(stagehand().effectTime(), 200);
  EXPECT_EQ(shiftingbg::currentbg, shiftingbg::THEME_NORMAL);
  EXPECT_EQ(Game::sounds("playBgm", "bgm_menu"), 1);
}

TEST_F(Menu, AchievementsAreCheckedOnEntryAndOnSuspend) {
  open();
  // The number of checks made on the way in is left open beyond at least one. The suspend is
  // measured against it and must add exactly one.
  const int entry = achievements::checkCount();
  EXPECT_GE(entry, 1);
  game->app().system(eng::SystemEvent::Suspend);
  EXPECT_EQ(achievements::checkCount(), entry + 1);
}

TEST_F(Menu, TheSocialButtonsOpenTheirPopupsInTheMenu) {
  for (const char* platform : {"Android", "iPhone OS"}) {
    SCOPED_TRACE(platform);
    open(json::object(), GameOptions{platform});
    const bool android = std::string(platform) == "Android";
    // find gives null for a tag that is not in the scene, so this line covers both platforms: the
    // button exists on Android and is absent on the other. The fb button is there on both.
    EXPECT_EQ(game->find("mainmenu.gplus") != nullptr, android);
    auto& menu = game->scene<screen_mainmenu::Menu>();
    const std::size_t before = menu.numChildren();
    game->tapNode(*game->find("mainmenu.fb"));
    EXPECT_EQ(menu.numChildren(), before + 1);
    EXPECT_TRUE(
        std::dynamic_pointer_cast<popup_fbstat::StatusPopup>(menu.child(menu.numChildren() - 1)));
  }
}

TEST_F(Menu, TheGameServicesPopupStandsCentredOverTheWholeScreenAndTakesEveryTouch) {
  // A screen wider than the canvas: the visible screen has margins at the sides.
  struct Spot {
    const char* what;
    std::function<eng::Vec2()> at;  // read once the screen is up
  };
  const Spot spots[] = {
      {"the social button, top right",
       [] {
         return eng::Vec2{magicres::right() - 50, magicres::top() + 50};
       }},
      {"the missions item, bottom left",
       [] {
         return eng::Vec2{screen_mainmenu::iconX(1), screen_mainmenu::iconY()};
       }},
      {"the left margin",
       [] {
         return eng::Vec2{magicres::left() + 5, magicres::CENTER_Y};
       }},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.what);
    // A width of 720 exceeds the canvas, so left() is negative and right() lies beyond the canvas
    // edge. A backdrop sized to the canvas alone would leave strips at the sides where touches
    // could reach the menu.
    open(json::object(), GameOptions{"Android", "Desktop", 720, 960});
    ASSERT_LT(magicres::left(), 0) << "the screen has margins";
    auto& menu = game->scene<screen_mainmenu::Menu>();
    game->tapNode(*game->find("mainmenu.gplus"));
    // The popup is the menu's newest child, hence the last one. Holding a shared pointer to it
    // keeps the object alive after the menu lets go of it, so wasDestroyed can still be asked
    // further down.
    auto popup =
        std::dynamic_pointer_cast<popup_gplusstat::StatusPopup>(menu.child(menu.numChildren() - 1));
    ASSERT_TRUE(popup);
    game->run(600);

    const eng::Box panel = popup->panelImage->contentBounds();
    EXPECT_NEAR((panel.xMin + panel.xMax) / 2, magicres::CENTER_X, 1);
    EXPECT_NEAR((panel.yMin + panel.yMax) / 2, magicres::CENTER_Y, 1);
    const eng::Box login = popup->button->contentBounds();
    EXPECT_GE(login.xMin, magicres::left());
    EXPECT_LE(login.xMax, magicres::right());
    EXPECT_LE(login.yMax, magicres::bottom());
    const eng::Box dim = popup->backdrop->contentBounds();
    EXPECT_LE(dim.xMin, magicres::left() + 1e-6);
    EXPECT_GE(dim.xMax, magicres::right() - 1e-6);
    EXPECT_LE(dim.yMin, magicres::top() + 1e-6);
    EXPECT_GE(dim.yMax, magicres::bottom() - 1e-6);

    // Both counts are taken with the popup open. After the tap one child fewer means that the
    // popup went and nothing took its place, which matters most for the spot over the social
    // button, where a touch passing through would open another popup.
    const std::size_t children = menu.numChildren();
    const std::size_t changes = Game::acceptedChanges().size();
    const eng::Vec2 p = spot.at();
    game->tap(p.x, p.y);
    game->run(600);
    EXPECT_TRUE(popup->wasDestroyed()) << "a touch ending on the backdrop closes it";
    EXPECT_EQ(Game::acceptedChanges().size(), changes) << "nothing underneath was reached";
    EXPECT_EQ(menu.numChildren(), children - 1) << "no other popup opened";
    EXPECT_EQ(game->current(), screen_mainmenu::NAME);
  }
}

// --- the first visit of a record

TEST(MenuFirstVisit, TheNoticeComesFirstAndTheDailyCheckWhenItCloses) {
  struct Case {
    const char* how;
    double x, y;  // where the closing tap lands
  };
  // Both ways of closing are tried, since each has to start the daily check. The Okay tap lands at
  // y = 524, just below the centre, and the other one far down on the backdrop.
  for (const Case& c : {Case{"Okay", 320, 480 + 60 - 16}, Case{"backdrop", 320, 900}}) {
    SCOPED_TRACE(c.how);
    Game game;
    game.start(screen_mainmenu::NAME);  // a first run: the record is new
    game.settle();
    game.run(800);
    auto& menu = game.scene<screen_mainmenu::Menu>();
    ASSERT_TRUE(menu.notice);
    EXPECT_EQ(menu.notice->message->r_texts.front()->text().rfind("We have added", 0), 0u);
    EXPECT_NE(game.savedRecord().find("\"began_ver_1_2\": \"ok\""), std::string::npos)
        << "set and saved before the notice shows";
    // While the notice is open no prize date is recorded and no prize popup exists. Both appear
    // once it closes, so the two popups do not stand on top of each other.
    EXPECT_FALSE(dailyprize_getLastDate());
    EXPECT_EQ(prizePopups(menu), 0);
    game.tap(c.x, c.y);
    game.run(700);
    EXPECT_FALSE(menu.notice);
    EXPECT_EQ(dailyprize_getLastDate(), today());
    EXPECT_EQ(dailyprize_getConsecutiveDays(), 1);
    EXPECT_EQ(prizePopups(menu), 1);
  }
}

TEST(MenuFirstVisit, TheNextVisitThatDayShowsNeither) {
  Game game;
  game.start(screen_mainmenu::NAME);
  game.settle();
  game.run(800);
  game.tap(320, 900);
  game.run(700);
  // The prize must have been granted on the first visit, or finding none on the second would prove
  // nothing. The menu is fetched anew after the change, because entering the scene again builds
  // another one.
  ASSERT_EQ(prizePopups(game.scene<screen_mainmenu::Menu>()), 1);
  stagehand().changeScene(screen_mainmenu::NAME);
  game.settle();
  EXPECT_FALSE(game.scene<screen_mainmenu::Menu>().notice);
  EXPECT_EQ(prizePopups(game.scene<screen_mainmenu::Menu>()), 0);
  EXPECT_EQ(dailyprize_getConsecutiveDays(), 1);
}

// A record that has seen the notice: the check runs as the menu is built.
TEST(MenuFirstVisit, ALaterDayGrantsThePrizeAtOnce) {
  Game game;
  nlohmann::json record = firstRunUserData();
  // The game itself writes "ok" under this key; true serves as well for keeping the notice away.
  record["began_ver_1_2"] = true;
  record["dailyprize"] = {{"consecutive_days", 3},
                          {"lastDate", recordDateJson(prizehandler::previousDay(today()))}};
  game.writeRecord(record);
  game.start(screen_mainmenu::NAME);
  game.settle();
  auto& menu = game.scene<screen_mainmenu::Menu>();
  EXPECT_FALSE(menu.notice);
  EXPECT_EQ(prizePopups(menu), 1);
  EXPECT_EQ(dailyprize_getConsecutiveDays(), 4);
}

TEST_F(Menu, MissionsCarriesItsBadgeUntilFirstPressed) {
  open(json::object(), GameOptions{}, json::object());
  auto& menu = game->scene<screen_mainmenu::Menu>();
  ASSERT_TRUE(menu.var_newLabel);
  // A copy of the label's handle is kept so that its alpha can be read after the press has begun
  // the change of scene.
  auto badge = menu.var_newLabel;
  EXPECT_EQ(badge->parent(), game->find("mainmenu.item_missions"));
  game->tapNode(*game->find("mainmenu.item_missions"));
  // The press is saved before any more time runs, so the badge stays away on the next visit even
  // though its fade is still under way.
  EXPECT_NE(game->savedRecord().find("\"opened_missions_before\": \"ok\""), std::string::npos);
  game->run(250);
  EXPECT_GT(badge->alpha, 0);
  EXPECT_LT(badge->alpha, 1) << "fading out over 500 ms";
  EXPECT_NE(Game::acceptedChanges().back().find("screen_missions"), std::string::npos);
  game->run(2000);
  stagehand().changeScene(screen_mainmenu::NAME);
  game->settle();
  EXPECT_FALSE(game->scene<screen_mainmenu::Menu>().var_newLabel);
}

// --- the quit question

TEST_F(Menu, TheBackKeyAsksWhetherToQuit) {
  open();
  eng::Native& native = game->engine().native();
  EXPECT_TRUE(game->backKey());
  ASSERT_EQ(native.alerts().size(), 1u);
  EXPECT_EQ(native.alerts()[0].title, "Veyra: Ashen Vigil");
  EXPECT_EQ(native.alerts()[0].message, "Are you sure you want to exit Veyra: Ashen Vigil?");
  EXPECT_EQ(native.alerts()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_FALSE(game->backKey()) << "ignored while the question is open";
  native.answerAlert(2);
  EXPECT_FALSE(native.exitRequested());
  EXPECT_TRUE(game->backKey()) << "No lets the key ask again";
  native.answerAlert(1);
  EXPECT_TRUE(native.exitRequested());
  game->run(50);
  EXPECT_TRUE(game->app().finished());
}

TEST_F(Menu, AQuestionDismissedWithoutAButtonLeavesTheKeyIgnored) {
  open();
  EXPECT_TRUE(game->backKey());
  // An answer of 0 stands for no button at all, so neither the Yes nor the No path runs, and it is
  // No that lets the key ask again. The count of 1 afterwards is the first question; no second one
  // was raised.
  game->engine().native().answerAlert(0);
  EXPECT_FALSE(game->backKey());
  EXPECT_EQ(game->engine().native().alerts().size(), 1u);
}

// Here the key is reported as not taken and no alert is raised.
TEST_F(Menu, NoQuestionOffAndroid) {
  open(json::object(), GameOptions{"iPhone OS"});
  EXPECT_FALSE(game->backKey());
  EXPECT_TRUE(game->engine().native().alerts().empty());
}

}  // namespace
