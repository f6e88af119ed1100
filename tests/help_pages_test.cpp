// The almanac's demo pages: the kit's formulas (a Darkmite path's length and
// walk, the teleport flash), and the Shadow and Special Creatures pages as a
// player plays them, each open on the almanac screen with the pages' own
// timed spawners held back unless a test wants them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "game_normal/game_trace.h"
#include "gameplay/attack_looks.h"
#include "gameplay/enemy_ender.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/light_siphons.h"
#include "help/almanac_page.h"
#include "help/almanac_pages/enemies.h"
#include "help/almanac_pages/powerups.h"
#include "help/almanac_pages/rare_creatures.h"
#include "help/almanac_pages/versus_powerups.h"
#include "help/help_trace.h"
#include "help/page_kit.h"
#include "help/screen_almanac.h"
#include "tests/frontend_fixture.h"

namespace {

using frontend_test::Game;
using nlohmann::json;

// ---------------------------------------------------------------------------
// The kit's formulas

TEST(PageKit, PathLengthReadsNineteenPointsAndTheWalkGoesAtThirtyUnitsASecond) {
  // The expected length is compared within 1e-9, so a case has to give the exact sum over the
  // sampled points, not the true length of the curve.
  struct Case {
    std::vector<vector2> points;
    double length;
  };
  // The samples run from t = 0.05 to 0.95, so the ends of a path are not counted. With doubled end
  // points a cubic eases as 3t² - 2t³: 0.99275 at t = 0.95 less 0.00725 at t = 0.05 leaves 0.9855,
  // and 300 times that is 295.65 units. The third case has no extent at all and must give 0.
  const Case cases[] = {
      // A straight line: the points at t = 0.05 and 0.95 lie 90 apart.
      {{{0, 0}, {100, 0}}, 90},
      {{{0, 0}, {0, 0}, {0, 300}, {0, 300}},
       300 * (0.95 * 0.95 * (3 - 2 * 0.95) - 0.05 * 0.05 * (3 - 2 * 0.05))},
      {{{5, 5}, {5, 5}}, 0},
  };
  for (const Case& c : cases) {
    const page_kit::Path p = page_kit::pathThrough(c.points);
    EXPECT_NEAR(p.length, c.length, 1e-9);
    // At 30 units a second the 90-unit case takes 3000 ms and the 295.65-unit case 9855 ms. A path
    // of length 0 takes 0 ms.
    EXPECT_NEAR(page_kit::walkMs(p.length), 1000 * c.length / 30, 1e-6);
  }
}

TEST(PageKit, TheTeleportFlashRisesWhiteThenBlackAndNeverLeavesZeroToOne) {
  struct Case {
    double r, white, black;
  };
  // White follows 0.3 sin(pi r / 0.66) and black the same wave begun 0.33 later, each held at 0
  // outside its half wave. At r = 0.5 both show: 0.3 sin(pi 0.5 / 0.66) = 0.2070 and 0.3 sin(pi
  // 0.17 / 0.66) = 0.2171. At r = 0.66 white has just ended while black stands at its peak of 0.3.
  for (const Case& c : {Case{0.25, 0.2785, 0}, Case{0.5, 0.2070, 0.2171}, Case{0.7, 0, 0.2946},
                        Case{0, 0, 0}, Case{0.66, 0, 0.3 * std::sin(M_PI * 0.33 / 0.66)}}) {
    SCOPED_TRACE(c.r);
    const page_kit::Flash f = page_kit::teleportFlash(c.r);
    // The table's values are rounded to four decimals, so the tolerance is half of the last digit.
    EXPECT_NEAR(f.white, c.white, 5e-5);
    EXPECT_NEAR(f.black, c.black, 5e-5);
  }
  // Past 0.99 the black flash's sine turns negative: it stays at 0.
  for (double r : {0.995, 1.0}) {
    const page_kit::Flash f = page_kit::teleportFlash(r);
    EXPECT_EQ(f.black, 0) << r;
    EXPECT_EQ(f.white, 0) << r;
  }
}

TEST(PageKit, PlaceLinesTakeATagStringAndRefuseAnythingElseThere) {
  // A result that tests true is a refusal, so the line with the string tag passes by giving a
  // false one, and the number tag in the next line is turned down.
  EXPECT_FALSE(game_trace::checkPlaceLine(
      json{{"t", 0}, {"place", "enemy_tap"}, {"x", 1}, {"y", 2}, {"tag", "a"}}));
  EXPECT_TRUE(game_trace::checkPlaceLine(
      json{{"t", 0}, {"place", "enemy_tap"}, {"x", 1}, {"y", 2}, {"tag", 3}}));
}

// ---------------------------------------------------------------------------
// Pages open on the almanac

class PageTest : public ::testing::Test {
 protected:
  // The pages and the no-spawns switch are reached through free functions and outlive a single
  // test, so both are set before the almanac starts: the old pages go first, and the switch is
  // already in place when the new page loads. The closing 700 ms let the page finish opening
  // before a test touches it.
  void open(const std::string& id, bool spawns = false, Game* g = nullptr) {
    Game& gm = g ? *g : game;
    almanac_page::unloadAll();
    game_trace::setNoSpawns(!spawns);
    gm.writeSeasonedRecord();
    gm.start("screen_almanac");
    gm.settle();
    almanac = &gm.scene<screen_almanac::Almanac>();
    almanac->loadPage(id);
    gm.run(700);
  }
  // This runs before the fixture's members are destroyed, so the pages are unloaded while their
  // game still exists. The switch goes back to false so that no later test inherits it.
  void TearDown() override {
    game_trace::setNoSpawns(false);
    almanac_page::unloadAll();
  }
  template <typename P>
  P& page() {
    // The reference handed out is kept alive by the almanac's current_page, not by this local
    // pointer, so it must not be used once the almanac lets go of the page. A page of another type
    // throws, which gtest reports as a failure of the test.
    auto p = std::dynamic_pointer_cast<P>(almanac->current_page);
    if (!p) throw std::runtime_error("no such page open");
    return *p;
  }
  // Builds a placement in the form of a script's line. Keys beyond these, such as "baby", have to
  // be written out by the test that needs them.
  static json place(const char* kind, double x, double y, int level = 1) {
    return {{"t", 0}, {"place", kind}, {"x", x}, {"y", y}, {"level", level}};
  }
  Game game;
  screen_almanac::Almanac* almanac = nullptr;
};

using almanac_pages::enemies::ShadowPage;
using almanac_pages::special::SpecialPage;

class ShadowTest : public PageTest {
 protected:
  // Passing no text puts the instruction overlay away, so that the tests' touches are meant for
  // the field, and the 400 ms give that change time to play out.
  void SetUp() override {
    open("enemies");
    shadow().showInstruction(std::nullopt);
    game.run(400);
  }
  ShadowPage& shadow() { return page<ShadowPage>(); }
  // This is the field's live list, not a copy: sweeping a dead Darkmite or adding children changes
  // what an index means. A test that needs one Darkmite across frames should hold its shared
  // pointer.
  std::vector<std::shared_ptr<enemy_tap::Darkmite>>& darkmites() {
    return shadow().field->tap.list;
  }
};

TEST_F(ShadowTest, OneTapInTheDarkmiteModeKillsEveryDarkmiteWithinSixtyFourUnitsWithOneSound) {
  // No frames are run between placing and tapping, so the Darkmites have not walked and stand
  // exactly 0, 64 and 65 units from the tap. The reach includes 64 itself.
  for (double dx : {0.0, 64.0, 65.0}) shadow().place(place("enemy_tap", 200 + dx, 750));
  shadow().setMode(almanac_pages::enemies::TAP, darkmites()[0].get());
  // The sound counter runs on across everything played so far, so the test compares the
  // difference; two kills must add just one.
  const int before = Game::sounds("playSfx", "sfx_e_tap2");
  game.tap(200, 750);
  EXPECT_TRUE(darkmites()[0]->isDead);
  EXPECT_TRUE(darkmites()[1]->isDead) << "exactly 64 units away dies";
  EXPECT_FALSE(darkmites()[2]->isDead);
  EXPECT_EQ(Game::sounds("playSfx", "sfx_e_tap2") - before, 1);
}

TEST_F(ShadowTest, ASplitLeavesChildrenOfTheLevelBelowEachOnAPathOfItsOwn) {
  struct Case {
    int level;
    std::size_t children;
    double reach;  // from the parent to each child's start
  };
  // A level-2 Darkmite leaves a single child on its own spot, while levels 3 and 4 leave as many
  // children as their level, each starting 50 units from the parent.
  for (const Case& c : {Case{3, 3, 50}, Case{2, 1, 0}, Case{4, 4, 50}}) {
    SCOPED_TRACE(c.level);
    // Back to the overview with an empty list, so that index 0 is the parent placed next. Each
    // Darkmite is destroyed before the list drops its pointer.
    shadow().setMode();
    for (auto& e : darkmites()) e->r_destroy();
    darkmites().clear();
    shadow().place(place("enemy_tap", 320, 760, c.level));
    shadow().setMode(almanac_pages::enemies::TAP, darkmites()[0].get());
    game.tap(320, 760);
    // The killed parent is still in the list at this point, hence the extra one, and the children
    // come after it from index 1.
    ASSERT_EQ(darkmites().size(), 1 + c.children);
    for (std::size_t i = 1; i < darkmites().size(); ++i) {
      const auto& child = darkmites()[i];
      EXPECT_EQ(child->lvl, c.level - 1);
      // This has to be a hard assertion, since the next line dereferences startPos.
      ASSERT_TRUE(child->curve && child->startPos && child->timer);
      EXPECT_NEAR(child->startPos->subtract(vector2(320, 760)).magnitude(), c.reach, 1e-6);
    }
    game.run(1000);
  }
}

TEST_F(ShadowTest, TouchingADarkmiteInTheOverviewSelectsItsModeAndRetiresTheOthers) {
  shadow().place(place("enemy_tap", 200, 760, 2));
  shadow().place(place("enemy_flick", 500, 250, 3));
  game.tap(200, 760);
  ASSERT_TRUE(shadow().mode);
  EXPECT_EQ(shadow().mode->kind, almanac_pages::enemies::TAP);
  EXPECT_EQ(shadow().mode->lvl, 2);
  EXPECT_FALSE(darkmites()[0]->isDead) << "a selecting touch does not kill";
  auto& specters = shadow().field->flick.list;
  ASSERT_EQ(specters.size(), 1u);
  EXPECT_TRUE(specters[0]->stopped);
  // The timer counts down from RETIRE_MS, so up to 50 ms of it may be gone already. A creature
  // with no timer reads as 0 here and fails.
  EXPECT_GT(specters[0]->deleteTimer.value_or(0), page_kit::RETIRE_MS - 50);
  game.run(700);
  EXPECT_TRUE(specters.empty()) << "a retired creature is swept after 600 ms";
  // The Darkmite that was touched is of the chosen mode's kind and level, so it is left on the
  // field while the Specter goes.
  EXPECT_EQ(darkmites().size(), 1u);
}

TEST_F(ShadowTest, RetiringAgainStartsTheSixHundredMsAfresh) {
  shadow().place(place("enemy_tap", 200, 760, 1));
  shadow().destroyAll();
  // 400 of the 600 ms are enough for the shrinking to show, so the second call has a visible
  // change to undo.
  game.run(400);
  ASSERT_LT(darkmites()[0]->dgroup->xScale, 1);
  shadow().destroyAll();
  EXPECT_EQ(darkmites()[0]->deleteTimer.value_or(0), page_kit::RETIRE_MS);
  // One frame into the new countdown the scale is still 1, so the shrinking does not begin at
  // once. The 650 ms that follow bring the total to 675, past the 600 the sweep waits for.
  game.run(25);
  EXPECT_EQ(darkmites()[0]->dgroup->xScale, 1) << "full size again for its new 600 ms";
  game.run(650);
  EXPECT_TRUE(darkmites().empty());
}

TEST_F(ShadowTest, AStrokeCutsTheFirstTendrilItCrossesOnlyOncePerMove) {
  // Both Tendrils start from the same point and get 4000 ms to grow, so the long move below, from
  // y 340 to 660, passes both. Only the limit of one cut for each move can spare the second.
  shadow().place(place("enemy_slash", 0, 480, 1));
  shadow().place(place("enemy_slash", 0, 480, 1));
  game.run(4000);
  auto& tendrils = shadow().field->slash.list;
  ASSERT_EQ(tendrils.size(), 2u);
  shadow().setMode(almanac_pages::enemies::SLASH, tendrils[0].get());
  // Far enough to cut, then one long move across both.
  game.touch(eng::TouchPhase::Began, 60, 300, 3);
  game.run(25);
  game.touch(eng::TouchPhase::Moved, 60, 340, 3);
  game.run(25);
  game.touch(eng::TouchPhase::Moved, 60, 660, 3);
  EXPECT_TRUE(tendrils[0]->isDead);
  EXPECT_FALSE(tendrils[1]->isDead) << "one cut per move event";
  game.touch(eng::TouchPhase::Ended, 60, 660, 3);
}

TEST_F(ShadowTest, TheSpawnerKeepsEachKindBelowItsCapInTheOverviewAndItsModeKindOnly) {
  game_trace::setNoSpawns(false);
  auto& f = *shadow().field;
  std::size_t most[3] = {0, 0, 0};
  // 800 frames of 25 ms make 20 seconds of spawning. The sizes are read after each frame, so a
  // list that went over its cap for a moment would still show in the maximum.
  for (int i = 0; i < 800; ++i) {
    game.run(25);
    most[0] = std::max(most[0], f.tap.list.size());
    most[1] = std::max(most[1], f.flick.list.size());
    most[2] = std::max(most[2], f.slash.list.size());
  }
  EXPECT_EQ(most[0], 10u) << "the Darkmites fill up to their cap and no further";
  // For Specters and Tendrils only the upper bound is checked, as the 20 seconds need not fill
  // them to the cap.
  EXPECT_LE(most[1], 6u);
  EXPECT_LE(most[2], 3u);
  // In the Specter mode only Specters of the mode's level come.
  shadow().destroyAll();
  // destroyAll only starts the retiring, so the Specters are still listed and the first one can
  // lend the mode its level. The 4000 ms that follow are long enough for the old creatures to be
  // swept and for new ones to come.
  shadow().setMode(almanac_pages::enemies::FLICK, f.flick.list.front().get());
  game.run(4000);
  EXPECT_TRUE(f.tap.list.empty());
  EXPECT_TRUE(f.slash.list.empty());
  ASSERT_GT(f.flick.list.size(), 1u);
  for (const auto& e : f.flick.list) EXPECT_EQ(e->lvl, shadow().mode->lvl);
}

TEST_F(ShadowTest, TheOverlaysOkayActsOnlyOnceItShowsAndTheQuestionMarkFliesToItsCorner) {
  shadow().showInstruction(std::string(almanac_pages::enemies::INSTRUCTION));
  auto okay = shadow().okay_btn;
  ASSERT_TRUE(okay);
  game.tapNode(*okay);
  EXPECT_TRUE(shadow().blackbg) << "an Okay still fading in does nothing";
  // The first tap came with no time run since the overlay was shown; 350 ms later the same button
  // takes the tap.
  game.run(350);
  game.tapNode(*okay);
  EXPECT_FALSE(shadow().blackbg);
  EXPECT_FALSE(shadow().instruction);
  auto qmark = shadow().qmark_btn;
  ASSERT_TRUE(qmark);
  EXPECT_FALSE(qmark->evrect->isHitTestable) << "not while it flies";
  game.run(900);
  // The flight ends 50 units in from the right and bottom edges, and the button becomes
  // hit-testable once it is there.
  EXPECT_DOUBLE_EQ(qmark->x, magicres::right() - 50);
  EXPECT_DOUBLE_EQ(qmark->y, magicres::bottom() - 50);
  EXPECT_TRUE(qmark->evrect->isHitTestable);
  game.tapNode(*qmark);
  EXPECT_TRUE(shadow().blackbg) << "the question mark opens the overlay again";
}

TEST_F(ShadowTest, ASpecterLetGoFastIsFlungAndOneLetGoSlowlyIsDropped) {
  struct Case {
    double dy, ms;
    bool flung;
  };
  // The speed of the finger decides: 60 units in 25 ms is 2.4 units a ms and flings, 5 units in
  // 100 ms is 0.05 and drops. Letting go ends the hold in both cases.
  for (const Case& c : {Case{60, 25, true}, Case{5, 100, false}}) {
    SCOPED_TRACE(c.flung);
    shadow().place(place("enemy_flick", 320, 760, 2));
    auto specter = shadow().field->flick.list.back();
    shadow().setMode(almanac_pages::enemies::FLICK, specter.get());
    game.touch(eng::TouchPhase::Began, 320, 760, 4);
    EXPECT_TRUE(specter->held);
    game.run(c.ms);
    game.touch(eng::TouchPhase::Moved, 320, 760 - c.dy, 4);
    game.touch(eng::TouchPhase::Ended, 320, 760 - c.dy, 4);
    EXPECT_FALSE(specter->held);
    EXPECT_EQ(specter->isFlicked, c.flung);
    // Clears up for the next case: the Specter starts to retire, the page returns to the overview,
    // and 700 ms outlast the 600 ms until the sweep.
    shadow().destroyAll();
    shadow().setMode();
    game.run(700);
  }
}

// ---------------------------------------------------------------------------
// Special Creatures

class SpecialTest : public PageTest {
 protected:
  void SetUp() override { open("special"); }
  SpecialPage& special() { return page<SpecialPage>(); }
};

TEST_F(SpecialTest, TheSpiralSpawnerCarriesNoRemainderOverItsFourHundredMs) {
  struct Case {
    double dt;
    std::size_t made;
  };
  // At 25 ms the interval is reached after 16 ticks, at 33 ms only after 13 ticks or 429 ms, since
  // 12 make 396. The loop thus holds 15 and 14 intervals, and the count made is one less each
  // time: 14 and 13. If the surplus 29 ms were carried over, the 33 ms run would reach 15
  // intervals too.
  for (const Case& c : {Case{25, 14}, Case{33, 13}, Case{400, 14}}) {
    SCOPED_TRACE(c.dt);
    const std::size_t before = special().field->tap.list.size();
    special().createSpiralFogSpawner({320, 960});
    // The page is ticked directly, so that each step is exactly the case's length, whatever the
    // frame length of the game.
    for (double t = 0; t < 6000; t += c.dt) special().tick(c.dt);
    EXPECT_FALSE(special().spiral_fog_spawner);
    // Only the growth of the list is compared, so Darkmites that were there before do not matter.
    EXPECT_EQ(special().field->tap.list.size() - before, c.made);
    special().destroyAll();
    game.run(700);
  }
}

TEST_F(SpecialTest, TappingTheFogmiteSelectorEntersItsModeLeavesNoFogAndEndsTheWarpods) {
  ASSERT_EQ(special().field->ender.list.size(), 1u) << "the Warpod selector";
  game.tap(70, 530);
  EXPECT_EQ(special().mode.value_or(""), "fogmite");
  EXPECT_TRUE(special().field->ender.list.empty());
  // The Warpods are held in a registry besides the field's own list, and leaving the overview has
  // to empty both.
  EXPECT_TRUE(enemy_ender::registered().empty());
  game.run(100);
  EXPECT_TRUE(special().field->fogs.empty()) << "the selector leaves no fog";
}

TEST_F(SpecialTest, ACircleCostsAWarpodALifeAndTheDestroyTakesEveryWarpodAlong) {
  special().setMode(std::string("ender"));
  special().place(place("enemy_ender", 320, 760));
  auto warpod = special().field->ender.list.back();
  special().calcEnderEncircle(320, 760, 100);
  EXPECT_EQ(warpod->lives, 4);
  // Three are the adult and its two babies, so the selector Warpod of the overview has already
  // gone when the mode was entered.
  EXPECT_EQ(special().field->ender.list.size(), 3u) << "two babies";
  ASSERT_TRUE(special().flashTeleportTimer);
  // 250 ms bring the flash to r = 0.5, so the whole flash lasts 500 ms, and the page must show the
  // kit's formula at that point.
  special().tick(250);
  EXPECT_NEAR(special().flash.white, page_kit::teleportFlash(0.5).white, 1e-9);
  special().flashTeleport();
  EXPECT_EQ(special().flashTeleportTimer->curtime, 0) << "a second teleport restarts the flash";
  special().calcEnderEncircle(320, 760, 39);
  EXPECT_EQ(warpod->lives, 4) << "a circle below radius 40 encloses nothing";
  EXPECT_FALSE(enemy_ender::registered().empty());
  // This tap closes the page. After 700 ms the almanac has counted one destroy for it, and neither
  // the Warpods nor the Darkmites are registered any more.
  game.tap(57, 54);
  game.run(700);
  EXPECT_EQ(almanac->destroyed["special"], 1);
  EXPECT_TRUE(enemy_ender::registered().empty());
  EXPECT_TRUE(enemy_tap::registered().empty());
}

TEST_F(SpecialTest, WhileOnlyABabyIsLeftNoNewWarpodComes) {
  game_trace::setNoSpawns(false);
  special().setMode(std::string("ender"));
  special().place({{"t", 0}, {"place", "enemy_ender"}, {"x", 200}, {"y", 700}, {"baby", true}});
  // The spawner is running here, yet a whole second passes without an adult, because the baby
  // still counts as the Warpod on the field.
  game.run(1000);
  ASSERT_EQ(special().field->ender.list.size(), 1u);
  EXPECT_TRUE(special().field->ender.list[0]->isBaby);
  // One circle is enough for a baby. The 500 ms after it cover both its fading and the arrival of
  // the adult, which starts with full lives.
  special().calcEnderEncircle(200, 700, 100);
  game.run(500);
  ASSERT_EQ(special().field->ender.list.size(), 1u) << "the baby faded; an adult came";
  EXPECT_FALSE(special().field->ender.list[0]->isBaby);
  EXPECT_EQ(special().field->ender.list[0]->lives, enemy_ender::ADULT_LIVES);
}

TEST(SpecialDesktop, ATapCountsAsACircleOfRadiusOneHundredTwenty) {
  struct Case {
    double dx;
    int lives;
  };
  // The tap reaches a Warpod 85 units away but not one at 95, although the circle's radius is 120:
  // having its centre inside the circle is not enough for a Warpod to be caught.
  for (const Case& c : {Case{85, 4}, Case{95, 5}}) {
    SCOPED_TRACE(c.dx);
    almanac_page::unloadAll();
    game_trace::setNoSpawns(true);
    // The platform is set when the game is built, so each case builds its own and repeats the
    // steps of the fixture's open, cleaning up at the end while this game is still alive.
    Game game({.platform = "Win"});
    game.writeSeasonedRecord();
    game.start("screen_almanac");
    game.settle();
    auto& almanac = game.scene<screen_almanac::Almanac>();
    almanac.loadPage("special");
    game.run(700);
    auto& page = dynamic_cast<SpecialPage&>(*almanac.current_page);
    page.setMode(std::string("ender"));
    page.place({{"t", 0}, {"place", "enemy_ender"}, {"x", 320}, {"y", 760}});
    auto warpod = page.field->ender.list.back();
    // Clear of the info box and the Okay button, level with the Warpod.
    game.tap(320 + c.dx, 760);
    EXPECT_EQ(warpod->lives, c.lives);
    game_trace::setNoSpawns(false);
    almanac_page::unloadAll();
  }
}

// ---------------------------------------------------------------------------
// Normal Powerups

using almanac_pages::powerups::PowerupsPage;

class PowerupsTest : public PageTest {
 protected:
  void SetUp() override { open("powerups"); }
  PowerupsPage& pw() { return page<PowerupsPage>(); }
  play_field::PlayField& field() { return *pw().field; }
  // Runs frames until the clock has passed `t`, then one more frame.
  void runPast(double t) {
    while (game.now() <= t) game.run(25);
  }
};

// The orb stands at (320, 750), and the creatures placed at first each lie 150 units from it. What
// spares some of them is therefore their level or the finger, not their distance.
TEST_F(PowerupsTest, ALightBombFreezesWhatIsNearAndKillsTheDarkmitesAtTheFirstTickAfterItsDelay) {
  pw().setMode(std::string("nova"));
  pw().place(place("nova", 320, 750));
  pw().place(place("enemy_tap", 470, 750, 2));
  pw().place(place("enemy_tap", 170, 750, 0));
  pw().place(place("enemy_flick", 320, 900, 2));
  game.run(50);
  auto held = field().flick.list[0];
  // Finger 2 takes hold of the Specter before the tap and keeps it until the end, so it counts as
  // held at the freeze as well as at the kill.
  game.touch(eng::TouchPhase::Began, 320, 900, 2);
  ASSERT_TRUE(held->held);
  const int explosions = Game::sounds("playSfx", "sfx_explosion");
  // The blast's delay counts from the tap, so the time is taken just before it.
  const double t0 = game.now();
  game.tap(320, 750);
  EXPECT_EQ(Game::sounds("playSfx", "sfx_explosion") - explosions, 1);
  // The list keeps the order of placing, and these copies of the pointers keep the Darkmites
  // readable after the sweep has taken them off the field.
  auto level2 = field().tap.list[0], carrier = field().tap.list[1];
  EXPECT_TRUE(level2->stopped) << "frozen at the tap";
  EXPECT_FALSE(carrier->stopped) << "a carrier is never caught";
  EXPECT_FALSE(held->stopped) << "nor a Specter held by a finger";
  ASSERT_EQ(pw().pending.size(), 1u);
  // Creatures that come into the radius after the tap.
  pw().place(place("enemy_tap", 420, 650, 1));
  pw().place(place("enemy_flick", 320, 600, 1));
  auto lateDarkmite = field().tap.list[2];
  auto lateSpecter = field().flick.list[1];
  game.run(50);
  EXPECT_TRUE(pw().powerup_novas.empty()) << "the tapped orb goes at the next tick";
  while (game.now() + 25 <= t0 + powerup_looks::BLAST_DELAY_MS) game.run(25);
  // The loop above stops on the last frame that is not later than the delay, so this checks the
  // latest moment at which nothing may have died.
  EXPECT_FALSE(level2->deathStarted()) << "nothing dies before the delay";
  runPast(t0 + powerup_looks::BLAST_DELAY_MS);
  // runPast ends on the first frame beyond the delay; one more frame gives the page the tick on
  // which the kill falls.
  game.run(25);
  EXPECT_TRUE(level2->deathStarted());
  EXPECT_TRUE(lateDarkmite->deathStarted()) << "a Darkmite inside at the kill dies";
  EXPECT_FALSE(carrier->deathStarted());
  EXPECT_FALSE(held->isDead);
  EXPECT_FALSE(lateSpecter->isDead) << "only frozen Specters die";
  EXPECT_TRUE(pw().pending.empty());
  game.run(500);
  // The carrier is the one left. A tapped level-2 Darkmite would have split into a child, but a
  // blasted one does not.
  EXPECT_EQ(field().tap.list.size(), 1u) << "blasted Darkmites leave no children";
  game.touch(eng::TouchPhase::Ended, 320, 900, 2);
}

TEST_F(PowerupsTest, TheDarkmiteFlareKillsEveryDarkmiteAboveLevelZeroEvenOnesThatCameLater) {
  pw().setMode(std::string("wipeout_tap"));
  // The flare is carried by a level-0 Darkmite: tapping it sets the flare off.
  pw().place(place("enemy_tap", 320, 750, 0));
  game.run(50);
  const int flares = Game::sounds("playSfx", "sfx_wipeout_tap");
  const double t0 = game.now();
  game.tap(320, 750);
  EXPECT_EQ(Game::sounds("playSfx", "sfx_wipeout_tap") - flares, 1);
  game.run(1000);
  pw().place(place("enemy_tap", 100, 200, 3));
  pw().place(place("enemy_tap", 540, 200, 0));
  // The two placed last stand at the end of the list, the level-3 Darkmite just before the
  // carrier. Counting from the end stays right whether or not the tapped carrier is still listed.
  auto late = field().tap.list[field().tap.list.size() - 2];
  auto lateCarrier = field().tap.list.back();
  while (game.now() + 25 <= t0 + powerup_looks::FLARE_MS) game.run(25);
  EXPECT_FALSE(late->deathStarted());
  runPast(t0 + powerup_looks::FLARE_MS);
  game.run(25);
  EXPECT_TRUE(late->deathStarted()) << "the flare's kill takes the whole screen";
  EXPECT_FALSE(lateCarrier->deathStarted()) << "level-0 Darkmites survive";
}

TEST_F(PowerupsTest, OneStrokeCutsEveryTendrilItCrossesAndSelectsNothing) {
  pw().setMode(std::string("wipeout_slash"));
  // The same three strokes of the finger cut one Tendril on the Shadow page; here one move takes
  // all that it crosses, with a slice sound for each.
  for (int i = 0; i < 3; ++i) pw().place(place("enemy_slash", 0, 480, 1));
  game.run(4000);
  auto& tendrils = field().slash.list;
  ASSERT_EQ(tendrils.size(), 3u);
  const int slices = Game::sounds("playSfx", "sfx_slice");
  game.touch(eng::TouchPhase::Began, 60, 300, 3);
  game.run(25);
  game.touch(eng::TouchPhase::Moved, 60, 340, 3);
  game.run(25);
  game.touch(eng::TouchPhase::Moved, 60, 660, 3);
  for (auto& t : tendrils) EXPECT_TRUE(t->isDead);
  EXPECT_EQ(Game::sounds("playSfx", "sfx_slice") - slices, 3);
  EXPECT_EQ(pw().powerupMode, "wipeout_slash");
  // powerupMode holds the chosen powerup and mode a chosen creature, so a cut must leave the first
  // as it was and the second empty.
  EXPECT_FALSE(pw().mode) << "a cut never selects";
  game.touch(eng::TouchPhase::Ended, 60, 660, 3);
}

TEST_F(PowerupsTest, TheChosenPowerupComesBackALittleOverTwoSecondsAfterTheLastOneWent) {
  // The wait for a new orb is measured from the last one, so these idle 2500 ms use it up before
  // the powerup is chosen.
  game.run(2500);
  game_trace::setNoSpawns(false);
  pw().setMode(std::string("nova"));
  game.run(25);
  ASSERT_EQ(pw().powerup_novas.size(), 1u) << "chosen long after the last, it comes at once";
  auto orb = pw().powerup_novas[0];
  pw().setMode(std::string("nova"));
  // Tap it where it is.
  game.tap(orb->orb->x, orb->orb->y);
  game.run(25);
  const double gone = game.now();
  EXPECT_TRUE(pw().powerup_novas.empty() || pw().powerup_novas[0] != orb);
  // Nothing may show up to 1950 ms after the orb went, and one must be there 100 ms later, which
  // puts the return between 1950 and 2050 ms.
  while (game.now() < gone + 1950) {
    game.run(25);
    EXPECT_TRUE(pw().powerup_novas.empty()) << game.now() - gone;
  }
  game.run(100);
  EXPECT_EQ(pw().powerup_novas.size(), 1u);
  // Okay: the orbs go at once, the creatures within 600 ms, nothing comes back.
  pw().destroyAll();
  pw().setMode();
  EXPECT_TRUE(pw().powerup_novas.empty());
  game.run(650);
  EXPECT_TRUE(field().tap.list.empty() && field().flick.list.empty() && field().slash.list.empty());
  // Spawning is still allowed, and 3000 ms is longer than an orb's wait, so it is the missing mode
  // that keeps the field empty.
  game.run(3000);
  EXPECT_TRUE(pw().powerup_novas.empty() && field().tap.list.empty());
}

TEST_F(PowerupsTest, TheOrbsAndFlaresFollowTheirTilesAndAClosedPageRunsNothingMore) {
  game.tapNode(*game.find("almanac.powerups.tile.wipeout_tap"));
  EXPECT_EQ(pw().powerupMode, "wipeout_tap");
  EXPECT_FALSE(game.find("almanac.powerups.panel")->isVisible);
  pw().place(place("enemy_tap", 320, 750, 0));
  pw().place(place("supernova", 320, 300));
  game.tap(320, 750);
  game.tap(320, 300);
  EXPECT_EQ(pw().pending.size(), 2u) << "the flare and the Electroblast are on their way";
  auto& almanacScreen = *almanac;
  almanacScreen.closePage();
  // The page stays current while it closes. This pointer keeps the object alive, so that its state
  // can be read after the almanac has finished with it.
  auto closing = almanacScreen.current_page;
  game.run(700);
  EXPECT_TRUE(closing->destroyed());
  EXPECT_FALSE(std::dynamic_pointer_cast<page_kit::KitPage>(closing)->life().alive())
      << "every delay and tween of the page is cancelled";
  // Time enough for a leftover delay to fire on the closed page, which the stagehand would then
  // report as failed.
  game.run(3000);
  EXPECT_FALSE(stagehand().failed());
}

// ---------------------------------------------------------------------------
// Versus Mode Powerups

using almanac_pages::versus::VersusPage;

class VersusTest : public PageTest {
 protected:
  void SetUp() override { open("versus"); }
  VersusPage& vs() { return page<VersusPage>(); }
  play_field::PlayField& field() { return *vs().field; }
  void choose(const std::string& id) { game.tapNode(*game.find("almanac.versus.tile." + id)); }
  // Okay, once it has faded in.
  void okay() {
    game.run(350);
    ASSERT_TRUE(vs().okay_btn);
    game.tapNode(*vs().okay_btn);
  }
  // A straight stroke drawn at one moment, centred at (x, y): 120 units
  // long, a point every 20.
  void stroke(double x, double y, double dx, double dy, int id = 4) {
    const int n = 6;
    for (int i = 0; i <= n; ++i) {
      // k runs from -0.5 to 0.5 in seven points, so a rightward stroke centred at x = 320 goes
      // 260, 280 and so on to 380. The direction given should be of length 1 for the stroke to be
      // 120 units long.
      const double k = static_cast<double>(i) / n - 0.5;
      game.touch(i == 0 ? eng::TouchPhase::Began : eng::TouchPhase::Moved, x + 120 * dx * k,
                 y + 120 * dy * k, id);
    }
    game.touch(eng::TouchPhase::Ended, x + 60 * dx, y + 60 * dy, id);
  }
  std::size_t ringsShown() {
    std::size_t n = 0;
    for (const auto& c : vs().under->children())
      if (auto* img = dynamic_cast<eng::Image*>(c.get());
          img && img->path() == attack_looks::RING_IMAGE)
        ++n;
    return n;
  }
  void placeDarkmites(int n) {
    // Fifteen to a row, 30 units apart, with rows 40 apart: seventeen fill y 650 from x 100 to 520
    // and put two more at y 690.
    for (int i = 0; i < n; ++i)
      vs().place(place("enemy_tap", 100 + 30 * (i % 15), 650 + 40 * (i / 15)));
  }
};

TEST_F(VersusTest, EachTileStartsItsAttackAndOkayUndoesThemAllWithNoOrbEver) {
  struct Case {
    const char* id;
    std::function<bool(VersusPage&)> running;
  };
  // Each check is read 400 ms after the tile was tapped. The flash timer must therefore have been
  // started again by the choice, or it would not be below 500.
  const Case cases[] = {
      {"begin_frenzy", [](VersusPage& p) { return p.frenzyMode && p.frenzyImage->alpha == 1; }},
      {"backfire", [](VersusPage& p) { return p.backfire.group->alpha == 1; }},
      {"send_fog", [](VersusPage& p) { return p.field->fogs.size() == 70; }},
      {"light_siphon", [](VersusPage& p) { return p.hasLightAbsorbers(); }},
      {"teleport_flash", [](VersusPage& p) { return p.teleportTimer.curtime < 500; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    choose(c.id);
    EXPECT_EQ(vs().powerupMode, c.id);
    EXPECT_FALSE(game.find("almanac.versus.panel")->isVisible);
    ASSERT_TRUE(vs().info_box);
    game.run(400);
    EXPECT_TRUE(c.running(vs()));
    okay();
    EXPECT_TRUE(field().fogs.empty()) << "the clouds go at once";
    EXPECT_FALSE(vs().hasLightAbsorbers());
    EXPECT_FALSE(vs().frenzyMode);
    // The clouds, the absorbers and the frenzy's flag go at once, but the two pictures only fade
    // out, so their alpha is read 400 ms later.
    game.run(400);
    EXPECT_EQ(vs().frenzyImage->alpha, 0);
    EXPECT_EQ(vs().backfire.group->alpha, 0);
    EXPECT_FALSE(vs().powerupMode);
    EXPECT_TRUE(game.find("almanac.versus.panel")->isVisible);
    const nlohmann::ordered_json record = vs().traceRecord();
    EXPECT_TRUE(record["orbs"].empty() && record["explosions"].empty());
  }
  // A script's orb has no place here either: one line, and nothing changes.
  const int refusals = Game::count("has no nova");
  EXPECT_FALSE(vs().place(place("nova", 320, 480)));
  EXPECT_EQ(Game::count("has no nova") - refusals, 1);
  EXPECT_TRUE(vs().powerup_novas.empty() && vs().powerup_supernovas.empty());
}

TEST_F(VersusTest, TheFrenzyRunsTheArenaAtOneAndAHalfTimesAndRaisesTheCaps) {
  game_trace::setNoSpawns(false);
  choose("begin_frenzy");
  // A Darkmite made by hand with a long way to go, so its timer can be followed. Its summoning
  // sickness is cancelled to leave the frenzy's factor alone in the sum: 100 ms of frames must
  // advance it by 150.
  auto walker = vs().createTapEnemy({0, 300}, {640, 700}, 1);
  walker->cancelSummoningSickness();
  const double before = walker->timer->curtime;
  game.run(100);
  EXPECT_NEAR(walker->timer->curtime - before, 1.5 * 100, 1e-9);
  // Just under the frenzy's caps, beyond the usual ones: one or two more of
  // each kind come, and no more.
  placeDarkmites(17);
  // With the walker there are at least 18 Darkmites, besides 7 Specters and 4 Tendrils, against
  // caps of 20, 8 and 5.
  for (int i = 0; i < 7; ++i) vs().place(place("enemy_flick", 120 + 60 * i, 400));
  for (int i = 0; i < 4; ++i) vs().place(place("enemy_slash", 0, 300 + 100 * i));
  game.run(3000);
  EXPECT_EQ(field().tap.list.size(), 20u);
  EXPECT_EQ(field().flick.list.size(), 8u);
  EXPECT_EQ(field().slash.list.size(), 5u);
  for (int i = 0; i < 100; ++i) {
    game.run(25);
    EXPECT_LE(field().tap.list.size(), 20u);
    EXPECT_LE(field().flick.list.size(), 8u);
    EXPECT_LE(field().slash.list.size(), 5u);
  }
  // After Okay the creatures shrink away at the normal pace.
  okay();
  ASSERT_FALSE(field().tap.list.empty());
  auto retiring = field().tap.list.front();
  const double left = *retiring->deleteTimer;
  game.run(25);
  // A frame takes off exactly 25 ms, where a frenzy still running would take 37.5.
  EXPECT_EQ(*retiring->deleteTimer, left - 25);
}

TEST_F(VersusTest, AFogWaveMakesSeventyCloudsInOneTickThatRestTenDegreesPastTheirTargets) {
  // A fixed seed makes the clouds' random values the same on each run.
  eng::rng().seed(5);
  choose("send_fog");
  EXPECT_TRUE(field().fogs.empty());
  game.run(25);
  ASSERT_EQ(field().fogs.size(), 70u) << "the next tick makes the whole wave";
  const vector2 c(magicres::CENTER_X, magicres::CENTER_Y);
  game.run(50 * 70 + 2100);
  for (const play_field::Fog& f : field().fogs) {
    EXPECT_FALSE(f.doUpdate);
    const vector2 rest = vector2(f.image->x, f.image->y).subtract(c);
    const vector2 target = f.target.subtract(c);
    // The cloud rests as far from the centre as its target, only turned by 10 degrees. A target
    // 100 units out thus has its cloud 100 units out as well, about 17 units to the side.
    EXPECT_NEAR(rest.magnitude(), target.magnitude(), 1e-6);
    EXPECT_NEAR(rest.normalized().subtract(target.normalized().rotate(10)).magnitude(), 0, 1e-9);
  }
  const nlohmann::ordered_json clouds = vs().traceRecord()["fogs"];
  ASSERT_EQ(clouds.size(), 70u);
  EXPECT_EQ(clouds[0]["target"][0], help_trace::number(field().fogs[0].target.x));
  // The next wave waits for the last cloud of this one.
  double longest = 0;
  for (const play_field::Fog& f : field().fogs) longest = std::max(longest, f.timer.maxtime);
  // Goes back over the long run above to the moment the wave was made, since the clouds' lifetimes
  // count from there.
  const double made = game.now() - (50 * 70 + 2100);
  while (game.now() < made + longest - 50) {
    game.run(25);
    ASSERT_LE(field().fogs.size(), 70u) << "no new wave before the last cloud expired";
  }
  game.run(100);
  EXPECT_EQ(field().fogs.size(), 70u) << "a fresh wave";
}

TEST_F(VersusTest, TheAbsorbersBreakUnderASecondStrokeInAnotherDirectionCloseByAndSoonEnough) {
  struct Case {
    const char* label;
    double dx;     // the second stroke's centre, right of the first corner
    double delay;  // after the arming stroke
    bool tap;      // a tap, which reads as a rightward stroke, after a downward arming
    bool broken;
  };
  // Both limits are inclusive: 110 units and 1500 ms still break the absorber, while one unit or
  // one 25 ms frame more does not.
  const Case cases[] = {
      {"110 units, at once", 110, 0, false, true},         {"111 units", 111, 0, false, false},
      {"exactly 1500 ms on", 0, 1500, false, true},        {"1525 ms on", 0, 1525, false, false},
      {"a tap after a downward stroke", 0, 0, true, true},
  };
  const vector2 corner = light_siphons::absorberPlaces()[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    choose("light_siphon");
    game.run(25);
    ASSERT_TRUE(vs().hasLightAbsorbers());
    // Anywhere: it arms all four.
    if (c.tap)
      stroke(320, 480, 0, 1);
    else
      stroke(320, 480, 1, 0);
    const double armedAt = game.now();
    for (const auto& a : vs().env_lightAbsorbers) {
      // A stroke along +x reads as SwipeR and one along +y as SwipeD, because y grows downward on
      // the screen.
      EXPECT_EQ(a->prevG, c.tap ? "SwipeD" : "SwipeR");
      EXPECT_EQ(a->prevTime, armedAt);
    }
    game.run(c.delay);
    if (c.tap)
      game.tap(corner.x, corner.y);
    else
      stroke(corner.x + c.dx, corner.y, 0, 1);
    // An empty slot means a broken absorber, and its picture in absorberLooks must go from the
    // same index.
    EXPECT_EQ(!vs().env_lightAbsorbers[0], c.broken);
    EXPECT_EQ(!vs().absorberLooks[0], c.broken);
    // Holds for the stroke that was too far off, not for the late one, whose arming has run out by
    // then. A miss in another direction neither uses up the arming nor replaces it.
    if (!c.broken && c.delay < 1500) {
      EXPECT_EQ(vs().env_lightAbsorbers[0]->prevG, "SwipeR") << "the arming stays";
      // ... and still serves a third stroke.
      stroke(corner.x, corner.y, 0, 1);
      EXPECT_FALSE(vs().env_lightAbsorbers[0]);
    }
    okay();
    for (const auto& a : vs().env_lightAbsorbers) EXPECT_FALSE(a) << "Okay clears them";
    for (const auto& look : vs().absorberLooks) EXPECT_FALSE(look);
  }
}

TEST_F(VersusTest, ACircleNeitherArmsNorBreaksAnAbsorber) {
  choose("light_siphon");
  game.run(25);
  const vector2 corner = light_siphons::absorberPlaces()[0];
  auto circle = [&](int id) {
    game.touch(eng::TouchPhase::Began, corner.x + 80, corner.y, id);
    // Eighteen steps of 20 degrees on a radius of 80 bring the finger back to where it began, so
    // the stroke reads as a closed circle.
    for (int deg = 20; deg <= 360; deg += 20)
      game.touch(eng::TouchPhase::Moved, corner.x + 80 * std::cos(deg * M_PI / 180),
                 corner.y + 80 * std::sin(deg * M_PI / 180), id);
    game.touch(eng::TouchPhase::Ended, corner.x + 80, corner.y, id);
  };
  circle(4);
  for (const auto& a : vs().env_lightAbsorbers) EXPECT_FALSE(a->prevG) << "a circle arms nothing";
  stroke(320, 480, 0, 1);
  circle(5);
  EXPECT_TRUE(vs().env_lightAbsorbers[0]) << "nor breaks an armed one";
  EXPECT_EQ(vs().env_lightAbsorbers[0]->prevG, "SwipeD");
}

TEST_F(VersusTest, BreakingTheFourthAbsorberBringsFourNewOnesOnTheNextTickTurnedOutward) {
  choose("light_siphon");
  game.run(25);
  const auto places = light_siphons::absorberPlaces();
  stroke(320, 480, 1, 0);
  // The rightward stroke armed all four at once, so a single downward stroke at each corner is
  // enough, and breaking one does not disarm the others.
  for (const vector2& p : places) stroke(p.x, p.y, 0, 1);
  EXPECT_FALSE(vs().hasLightAbsorbers());
  EXPECT_TRUE(std::all_of(vs().absorberLooks.begin(), vs().absorberLooks.end(),
                          [](const auto& l) { return !l; }));
  game.run(25);
  ASSERT_TRUE(vs().hasLightAbsorbers());
  const vector2 c(magicres::CENTER_X, magicres::CENTER_Y);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(vs().env_lightAbsorbers[i] && vs().absorberLooks[i]);
    EXPECT_FALSE(vs().env_lightAbsorbers[i]->prevG) << "a fresh one is not armed";
    const auto& look = vs().absorberLooks[i];
    EXPECT_EQ(look->x, places[i].x);
    // The angle is that of the line from the screen's centre to the corner, less 90 degrees, so
    // each of the four gets a turn of its own.
    EXPECT_NEAR(look->rotation, enemy_slash::angleDeg(places[i].subtract(c)) - 90, 1e-9);
    EXPECT_LT(look->alpha, 1) << "it fades in";
  }
  EXPECT_TRUE(field().tap.list.empty() && field().flick.list.empty()) << "no creature comes";
}

TEST_F(VersusTest, EveryFiveSecondsTheFlashTakesTheCreaturesWithAtMostTenRings) {
  struct Case {
    int darkmites;
    std::size_t rings;
  };
  // Each free creature gets one ring: 3 Darkmites and the free Specter make 4, while 13 and the
  // Specter make 14 and are held to 10. In the first case there is only the held Specter, which
  // gets none.
  for (const Case& c : {Case{0, 0}, Case{3, 4}, Case{13, 10}}) {
    SCOPED_TRACE(c.darkmites);
    placeDarkmites(c.darkmites);
    // A Specter held by a finger stays.
    vs().place(place("enemy_flick", 320, 300));
    auto held = field().flick.list.back();
    game.touch(eng::TouchPhase::Began, 320, 300, 2);
    ASSERT_TRUE(held->held);
    if (c.darkmites > 0) vs().place(place("enemy_flick", 500, 300));
    choose("teleport_flash");
    const double chosen = game.now();
    while (game.now() + 25 < chosen + 5000) game.run(25);
    // The loop above stops on the last frame before 5000 ms have passed, and the 50 ms further on
    // carry the clock over that mark.
    EXPECT_EQ(ringsShown(), 0u);
    for (const auto& e : field().tap.list) EXPECT_FALSE(e->stopped) << "not before 5000 ms";
    game.run(50);
    EXPECT_EQ(ringsShown(), c.rings);
    for (const auto& e : field().tap.list) EXPECT_TRUE(e->stopped);
    EXPECT_FALSE(held->stopped);
    game.run(700);
    EXPECT_EQ(ringsShown(), 0u);
    EXPECT_TRUE(field().tap.list.empty()) << "they shrank away and were swept";
    // The finger is lifted before the next case puts the same id down again, and the 700 ms after
    // Okay let the Specter it held be swept.
    game.touch(eng::TouchPhase::Ended, 320, 300, 2);
    okay();
    game.run(700);
  }
}

TEST_F(VersusTest, AClosedPageRunsNothingMoreAndLeavesNoCloudOrAbsorber) {
  choose("send_fog");
  game.run(25);
  ASSERT_EQ(field().fogs.size(), 70u);
  auto closing = almanac->current_page;
  auto* page = dynamic_cast<VersusPage*>(closing.get());
  // These are plain pointers: the page lives on through closing, but the layer belongs to the
  // field, which goes with the page, so it may be used only before the page closes.
  eng::Group* fogLayer = page->field->fogLayer.get();
  ASSERT_GT(fogLayer->numChildren(), 0u);
  almanac->closePage();
  game.run(700);
  EXPECT_TRUE(closing->destroyed());
  EXPECT_FALSE(page->life().alive()) << "every delay and tween of the page is cancelled";
  EXPECT_FALSE(page->field) << "the field went with the page";
  EXPECT_FALSE(page->hasLightAbsorbers());
  game.run(3000);
  EXPECT_FALSE(stagehand().failed());
}

}  // namespace
