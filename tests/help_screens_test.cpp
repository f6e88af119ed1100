// The help section as a player meets it: the hub's two choices and its way
// back, the controls pager's arrows, numbers, drags and back key, and the
// almanac's timeline of opening and closing a page, with the choices made at
// the wrong moment that the screen must absorb.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/tween.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "gameplay/enemy_tap.h"
#include "help/almanac_page.h"
#include "help/page_kit.h"
#include "help/screen_almanac.h"
#include "help/screen_controls.h"
#include "tests/frontend_fixture.h"

namespace {

using frontend_test::Game;

// The hub, controls and almanac tests all tap this one point, so the back buttons of the three
// screens must share it.
constexpr double kBackX = 57, kBackY = 54;

// ---------------------------------------------------------------------------
// Hub

TEST(HelpHub, AChoiceOpensItsScreenOnlyWhenLetGoInsideItsArea) {
  // Label completes the highlight's node name, x and y are the point touched, and target is both
  // the screen asked for and the one that must be current in the end.
  struct Case {
    const char* label;
    double x, y;
    std::string target;
  };
  for (const Case& c : {Case{"Almanac", 150, 470, "screen_almanac"},
                        Case{"Controls", 490, 480, "screen_controls"}}) {
    SCOPED_TRACE(c.label);
    Game game;
    game.writeSeasonedRecord();
    game.start("screen_help_hub");
    game.settle();
    auto* hl = game.find(std::string("hub.highlight.") + c.label);
    ASSERT_TRUE(hl);
    // Down on the choice, out of its area and let go there: nothing opens.
    game.touch(eng::TouchPhase::Began, c.x, c.y);
    // Read with no time run since the touch, so the highlight must come on at once and not fade
    // in.
    EXPECT_EQ(hl->alpha, 1);
    game.run(25);
    // The offset of 400 takes the finger to y 870 for Almanac and 880 for Controls, outside both
    // areas, while the touch itself goes on.
    game.touch(eng::TouchPhase::Moved, c.x, c.y + 400);
    EXPECT_EQ(hl->alpha, 0) << "the highlight shows only while the finger is inside";
    game.run(25);
    game.touch(eng::TouchPhase::Ended, c.x, c.y + 400);
    // Gives a wrongly accepted change time to arrive before the current screen is read.
    game.run(500);
    EXPECT_EQ(game.current(), "screen_help_hub");
    // A tap inside opens the choice's screen with a fade.
    game.tap(c.x, c.y);
    // An accepted change reads as scene, effect, duration and parameters, with null when there are
    // none. The request is checked right after the tap, the arrival only after the run that
    // follows.
    EXPECT_EQ(Game::acceptedChanges().back(), c.target + " fade 200 null");
    game.run(600);
    EXPECT_EQ(game.current(), c.target);
  }
}

TEST(HelpHub, BackButtonGoesStraightToTheMenuAndTheBackKeyIsNotTaken) {
  Game game;
  game.writeSeasonedRecord();
  // Tracing must be on before the key press, or there would be no KEY line to read below.
  setKeyTrace(true);
  game.start("screen_help_hub");
  game.settle();
  EXPECT_FALSE(game.backKey()) << "the hub handles no back key, and does not quit";
  game.run(300);
  EXPECT_EQ(game.current(), "screen_help_hub");
  // Stops the test here if no line was written, since calling back() on an empty list is
  // undefined.
  ASSERT_FALSE(Game::lines("KEY ").empty());
  // The first four characters are the "KEY " prefix; what remains is plain JSON.
  const auto key = nlohmann::json::parse(Game::lines("KEY ").back().substr(4));
  EXPECT_EQ(key["key"], "back");
  EXPECT_EQ(key["phase"], "down");
  EXPECT_EQ(key["handled"], false);
  game.tap(kBackX, kBackY);
  EXPECT_EQ(Game::acceptedChanges().back(), "screen_mainmenu fade 200 null");
  setKeyTrace(false);
}

// ---------------------------------------------------------------------------
// Controls

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    game.writeSeasonedRecord();
    game.start("screen_controls");
    game.settle();
  }
  screen_controls::Controls& controls() { return game.scene<screen_controls::Controls>(); }
  // Runs only 50 after the tap, while the number test allows 550 for a page to reach its place.
  // The tests can therefore check the page number without waiting for a whole slide.
  void arrow(bool right) {
    game.tapNode(*game.find(right ? "controls.btnright" : "controls.btnleft"));
    game.run(50);
  }
  Game game;
};

TEST_F(ControlsTest, ArrowsWalkThePagesWithinTheirEndsAndOneMarkerFollows) {
  arrow(false);
  EXPECT_EQ(controls().current_page, 1) << "no page before the first";
  EXPECT_EQ(controls().slider->currentPage(), 1);
  // From page 1, six presses reach page 7 and the seventh is already one too many, so the end is
  // tested here and again by the extra press below.
  for (int i = 0; i < 7; ++i) arrow(true);
  EXPECT_EQ(controls().current_page, 7);
  // Comparing the whole list with a single entry also catches a marker left selected on a page
  // already passed.
  EXPECT_EQ(controls().selectedMarkers(), std::vector<int>{7});
  arrow(true);
  EXPECT_EQ(controls().current_page, 7) << "no page after the last";
  arrow(false);
  EXPECT_EQ(controls().current_page, 6);
  EXPECT_EQ(controls().selectedMarkers(), std::vector<int>{6});
}

TEST_F(ControlsTest, NumbersJumpToTheirPageAndTheSelectedOneDoesNothing) {
  game.tapNode(*game.find("controls.marker.5"));
  EXPECT_EQ(controls().current_page, 5);
  EXPECT_EQ(controls().selectedMarkers(), std::vector<int>{5});
  game.run(550);
  // Page numbers start at 1 but pages() is indexed from 0, so page 5 is entry 4. The number
  // changes at the tap; the position is checked only once the slide has had time to end.
  EXPECT_EQ(controls().slider->pages()[4]->x, slideview2::PLACE_CURRENT);
  game.tapNode(*game.find("controls.marker.5"));
  EXPECT_EQ(controls().current_page, 5);
  // Counted before any time runs, because a tween started by the tap could otherwise finish unseen
  // and leave the page in the same place.
  EXPECT_EQ(eng::tweens().countFor(controls().slider->pages()[4].get()), 0u)
      << "the selected number starts no jump";
}

TEST_F(ControlsTest, ADragOfFortyUnitsSnapsBackAndOneOfFortyOneTurns) {
  // A negative distance drags leftwards, towards the next page. The limit is strict: 40 stays on
  // page 1, and 41 from that same page gives page 2.
  game.drag(400, 400, -40);
  game.run(50);
  EXPECT_EQ(controls().current_page, 1);
  EXPECT_EQ(controls().selectedMarkers(), std::vector<int>{1});
  game.drag(400, 400, -41);
  game.run(50);
  EXPECT_EQ(controls().current_page, 2);
  EXPECT_EQ(controls().selectedMarkers(), std::vector<int>{2});
}

TEST_F(ControlsTest, TheBackKeyLeavesForTheMenuOnceAndTheButtonForTheHub) {
  EXPECT_TRUE(game.backKey());
  // No time passes between the two presses, so the second comes while the change asked for by the
  // first is still pending.
  EXPECT_FALSE(game.backKey()) << "a second press is left unhandled";
  EXPECT_EQ(
      Game::acceptedChanges().back(),
      "screen_loading crossfade 200 {\"effect\":\"crossfade\",\"scene\":\"screen_mainmenu\"}");
  // The first game is already leaving the controls, so the button needs a game of its own.
  // acceptedChanges() belongs to the class and not to one game, which is why its last entry is
  // read straight after the tap.
  Game other;
  other.writeSeasonedRecord();
  other.start("screen_controls");
  other.settle();
  other.tap(kBackX, kBackY);
  EXPECT_EQ(Game::acceptedChanges().back(), "screen_help_hub fade 200 null");
}

// ---------------------------------------------------------------------------
// Almanac

class AlmanacTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded page modules are kept outside the Game and can outlast it, so each test clears them
    // before its screen starts.
    almanac_page::unloadAll();
    game.writeSeasonedRecord();
    game.start("screen_almanac");
    game.settle();
  }
  // Runs before the fixture's members are destroyed, so the modules are unloaded while the game
  // still exists.
  void TearDown() override { almanac_page::unloadAll(); }
  screen_almanac::Almanac& almanac() { return game.scene<screen_almanac::Almanac>(); }
  void tapTile(const std::string& id) { game.tapNode(*game.find("almanac.tile." + id)); }
  void back() { game.tap(kBackX, kBackY); }
  Game game;
};

TEST_F(AlmanacTest, APageSlidesInFadesInIsTickedAndIsDestroyedOnceWhenTheCloseEnds) {
  tapTile("enemies");
  ASSERT_TRUE(almanac().current_page);
  EXPECT_TRUE(almanac().loading);
  EXPECT_EQ(almanac().current_page->alpha, 0) << "the Shadow page is hidden while it slides";
  game.run(625);
  EXPECT_FALSE(almanac().loading);
  EXPECT_EQ(almanac().current_page->alpha, 1);
  // With a page open the sliding layer rests 640 to the left.
  EXPECT_EQ(almanac().slidingLayer->x, -640);
  EXPECT_GT(almanac().ticks["enemies"], 20);
  back();
  EXPECT_TRUE(almanac().closing);
  // Saved directly after the back tap, so a single tick during the close would show as a
  // difference.
  const int ticks = almanac().ticks["enemies"];
  game.run(575);
  EXPECT_EQ(almanac().destroyed["enemies"], 0) << "the slide back is still running";
  EXPECT_EQ(almanac().ticks["enemies"], ticks) << "a closing page gets no tick";
  // Brings the close to 625 in total. The page is still there at 575, so its destruction must fall
  // between the two.
  game.run(50);
  EXPECT_EQ(almanac().destroyed["enemies"], 1);
  EXPECT_FALSE(almanac().current_page);
  EXPECT_FALSE(almanac().closing);
  EXPECT_EQ(almanac().alive(), 0);
  EXPECT_TRUE(enemy_tap::registered().empty()) << "the page's Darkmites went with it";
  // The same button has two meanings: with a page open it closes the page, and with none it leaves
  // for the hub.
  back();
  EXPECT_EQ(Game::acceptedChanges().back(), "screen_help_hub fade 200 null");
}

TEST_F(AlmanacTest, TwoChoicesWithinTheSlideOpenOnePage) {
  tapTile("special");
  game.run(100);
  tapTile("enemies");
  game.run(100);
  EXPECT_EQ(almanac().made["special"], 1);
  EXPECT_EQ(almanac().made["enemies"], 0);
  EXPECT_EQ(almanac().alive(), 1);
  EXPECT_EQ(almanac().current_id, "special");
  EXPECT_EQ(almanac().current_page->alpha, 1) << "the Special page slides in visible";
}

TEST_F(AlmanacTest, AChoiceDuringACloseIsIgnoredAndTheClosingPageIsDestroyed) {
  tapTile("enemies");
  game.run(700);
  back();
  // The close was still running at 575 in the timeline test, so 450 is well inside it. The choice
  // is then tried both by a direct call and by a tap.
  game.run(450);
  // The rows are sliding back into view: their choices must wait for the end.
  EXPECT_FALSE(almanac().loadPage("special"));
  tapTile("powerups");
  // Makes 850 since the back tap, past the end of the close, so a choice that had been queued
  // instead of ignored would have opened by now.
  game.run(400);
  EXPECT_EQ(almanac().made["special"] + almanac().made["powerups"], 0);
  EXPECT_EQ(almanac().destroyed["enemies"], 1);
  EXPECT_EQ(almanac().alive(), 0);
  EXPECT_FALSE(almanac().current_page);
  // Once closed, a choice opens its page again.
  tapTile("powerups");
  EXPECT_EQ(almanac().made["powerups"], 1);
}

TEST_F(AlmanacTest, ABackDuringTheSlideClosesThePageWithItsTweensPending) {
  tapTile("enemies");
  game.run(50);
  // Shared pointers to the page and its button keep both alive after the screen lets go of them,
  // so their state can still be read once the close is over.
  auto page = std::dynamic_pointer_cast<page_kit::KitPage>(almanac().current_page);
  ASSERT_TRUE(page);
  std::shared_ptr<eng::Node> okay = page->okay_btn;
  ASSERT_TRUE(okay);
  // Without a tween pending here, the count of zero after the close would prove nothing.
  ASSERT_GT(eng::tweens().countFor(okay.get()), 0u) << "its Okay is still fading in";
  back();
  game.run(650);
  EXPECT_TRUE(page->destroyed());
  EXPECT_FALSE(page->life().alive()) << "every tween and delay of the page is cancelled";
  EXPECT_EQ(eng::tweens().countFor(okay.get()), 0u);
  EXPECT_EQ(page->alpha, 0) << "a page closed during its slide never fades in";
  // Leaves time for any leftover callback to fire on the destroyed page and be noted as a failure.
  game.run(1000);
  EXPECT_FALSE(stagehand().failed());
}

TEST_F(AlmanacTest, ReopeningACategoryBuildsAFreshPageFromTheModuleAlreadyLoaded) {
  for (const char* id : {"versus"}) {
    SCOPED_TRACE(id);
    tapTile(id);
    ASSERT_TRUE(almanac().current_page);
    auto* panel = game.find("almanac.versus.panel");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible) << "the page opens on its five tiles";
    game.run(700);
    back();
    game.run(700);
    EXPECT_EQ(almanac().destroyed[id], 1);
  }
  // Destroying a page does not unload its module; only the page object is built anew.
  EXPECT_TRUE(almanac_page::isLoaded("versus"));
  tapTile("versus");
  game.run(700);
  // Two pages made less the one destroyed above leaves the one alive.
  EXPECT_EQ(almanac().made["versus"], 2);
  EXPECT_EQ(almanac().alive(), 1);
  EXPECT_FALSE(game.backKey()) << "the almanac handles no back key";
}

TEST(AlmanacLayout, TilesStayInsideANarrowScreenAndTheirCentresStillTakeATap) {
  struct Case {
    const char* label;
    int pixelW, pixelH;
    double tileX, titleX;
  };
  // A phone's 640-wide screen moves the tiles right, titles with them; a
  // screen with margins keeps the tiles where they belong.
  for (const Case& c :
       {Case{"phone", 640, 1136, 4 + 57.5, 161.5}, Case{"wide", 1280, 960, 20, 120}}) {
    SCOPED_TRACE(c.label);
    almanac_page::unloadAll();
    frontend_test::GameOptions o;
    o.pixelW = c.pixelW;
    o.pixelH = c.pixelH;
    Game game(o);
    game.writeSeasonedRecord();
    game.start("screen_almanac");
    game.settle();
    for (const auto& cat : screen_almanac::CATEGORIES) {
      SCOPED_TRACE(cat.id);
      auto* tile = game.find(std::string("almanac.tile.") + cat.id);
      auto* title = game.find(std::string("almanac.title.") + cat.id);
      ASSERT_TRUE(tile && title);
      EXPECT_DOUBLE_EQ(tile->x, c.tileX);
      EXPECT_DOUBLE_EQ(title->x, c.titleX);
      // These two checks state the rule behind the expected numbers: the tile's left edge stays at
      // least 4 inside the screen, and the title keeps its minimum gap from the tile's right edge.
      EXPECT_GE(tile->x - screen_almanac::TILE_W / 2, magicres::left() + 4);
      EXPECT_GE(title->x - (tile->x + screen_almanac::TILE_W / 2), screen_almanac::TITLE_MIN_GAP);
    }
    // A tap where the tile stands on the canvas, at its left, still opens it.
    const double y = H / 2 - screen_almanac::ROW_FIRST_ABOVE_CENTRE + screen_almanac::ROW_PITCH * 2;
    // Two pitches below the first row is the third row, powerups. On the phone x 20 lies 41.5 left
    // of the tile's centre; on the wide screen it is the centre itself.
    game.tap(20, y);
    auto& almanac = game.scene<screen_almanac::Almanac>();
    EXPECT_EQ(almanac.current_id, "powerups");
    game.run(700);
    almanac_page::unloadAll();
  }
}

TEST(HelpFlow, FromTheMenusInformationThroughAPageAndBackToTheMenu) {
  almanac_page::unloadAll();
  Game game;
  game.writeSeasonedRecord();
  game.start("screen_mainmenu");
  game.settle();
  game.tapNode(*game.find("mainmenu.item_info"));
  game.run(1500);
  // Asserted because the next tap is a bare coordinate, which would hit something else on another
  // screen.
  ASSERT_EQ(game.current(), "screen_help_hub");
  game.tap(150, 470);
  game.run(600);
  ASSERT_EQ(game.current(), "screen_almanac");
  game.tapNode(*game.find("almanac.tile.special"));
  game.run(700);
  auto& almanac = game.scene<screen_almanac::Almanac>();
  EXPECT_EQ(almanac.current_id, "special");
  // One button walks the whole way back: the first tap closes the page and stays on the almanac,
  // the second reaches the hub and the third the menu. Each run of 800 outlasts the close of a
  // page.
  for (const char* then : {"screen_almanac", "screen_help_hub", "screen_mainmenu"}) {
    game.tap(kBackX, kBackY);
    game.run(800);
    EXPECT_EQ(game.current(), then);
  }
  EXPECT_FALSE(stagehand().failed());
  almanac_page::unloadAll();
}

TEST(KeyTrace, LineCarriesTheClockTheKeyItsPhaseAndWhetherItWasTaken) {
  // The clock loses its fraction, 1500.4 becoming 1500, and the keys keep a fixed order because
  // the whole line is compared as text.
  EXPECT_EQ(keyTraceLine(1500.4, "back", "down", true),
            "KEY {\"clock\":1500,\"key\":\"back\",\"phase\":\"down\",\"handled\":true}");
}

}  // namespace
