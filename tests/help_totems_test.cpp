// The almanac's Totems page as a player meets it: the overview circle, the
// light that comes with the first Okay and follows the tilt, selection by tap
// and by absorbing, the page's own rules (the shrink ring, the drift, the
// floor and cap, the split cap, the hit) and its end, which leaves nothing
// running behind it.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio.h"
#include "engine/engine.h"
#include "foundation/magicres.h"
#include "game_normal/game_trace.h"
#include "gameplay/tilt_steering.h"
#include "gameplay/totem_auras.h"
#include "gameplay/totem_fields.h"
#include "help/almanac_page.h"
#include "help/almanac_pages/totems.h"
#include "help/screen_almanac.h"
#include "tests/frontend_fixture.h"

namespace {

using almanac_pages::totems::TotemsPage;
using frontend_test::Game;
using nlohmann::json;
namespace tp = almanac_pages::totems;

// Checks the Totems page at two levels. The first tests give its plain rules numbers and compare
// the answers; the TotemsTest ones run a whole game, open the page in the almanac and read the
// state of its light, totems and Darkmites. Those tests start on the page's instruction with no
// light, so pastInstruction() has to come before any use of light() or putLight(). Input goes in
// as taps, tilts and script lines, and game.run() lets the page act on it before the results are
// read.
TEST(TotemsRules, TheOverviewCircleStandsKindOneAboveTheCentreTheRestClockwise) {
  const vector2 c(magicres::CENTER_X, magicres::CENTER_Y);
  EXPECT_NEAR(tp::overviewPoint(1).x, c.x, 1e-9);
  EXPECT_NEAR(tp::overviewPoint(1).y, c.y - 250, 1e-9);
  // Kind 2 is one seventh of a turn clockwise: right of the centre, above it.
  const double a = 2 * M_PI / 7;
  // The angle is about 51.4 degrees, so kind 2 stands about 195.5 right of the centre and 155.9
  // above it. Y grows downwards, which is why the cosine part is subtracted.
  EXPECT_NEAR(tp::overviewPoint(2).x, c.x + 250 * std::sin(a), 1e-9);
  EXPECT_NEAR(tp::overviewPoint(2).y, c.y - 250 * std::cos(a), 1e-9);
  for (int k = 1; k <= 7; ++k)
    EXPECT_NEAR(tp::overviewPoint(k).subtract(c).magnitude(), 250, 1e-9) << k;
}

TEST(TotemsRules, TheDriftTakesTwoASecondDownToSixtyFourAndUpUnderRaspcore) {
  // One call is one second's step: 67 loses 2, 65 would come to 63 and is held at the floor of 64,
  // and the second argument turns the step into a gain, 100 to 102.
  EXPECT_EQ(tp::driftRadius(67, false), 65);
  EXPECT_EQ(tp::driftRadius(65, false), 64);
  EXPECT_EQ(tp::driftRadius(64, false), 64);
  EXPECT_EQ(tp::driftRadius(100, true), 102);
}

TEST(TotemsRules, TheSpawnerPlacesOppositeTheSteering) {
  EXPECT_EQ(tp::spawnArc({0, 0}), std::make_pair(1, 360));
  // Steering to the right gives an arc 90 degrees wide around 180. A zero steering has no opposite
  // side, so the whole circle from 1 to 360 is open.
  EXPECT_EQ(tp::spawnArc({0.3, 0}), std::make_pair(135, 225));
}

TEST(TotemsRules, TiltSteersAlongMinusYMinusXAtTwentyFiveHundredUnitsASecond) {
  const vector2 d = tilt_steering::fromTilt({.xGravity = 0.1, .yGravity = -0.2, .zGravity = -1});
  EXPECT_DOUBLE_EQ(d.x, 0.2);
  EXPECT_DOUBLE_EQ(d.y, -0.1);
  // The last argument is in milliseconds: 0.2 x 2500 x 0.1 s adds 50 to x, and -0.1 x 2500 x 0.1 s
  // takes 25 from y.
  const vector2 at = tilt_steering::step({100, 100}, d, 100);
  EXPECT_DOUBLE_EQ(at.x, 150);
  EXPECT_DOUBLE_EQ(at.y, 75);
}

class TotemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    almanac_page::unloadAll();
    // The switch lives outside the game object, so TearDown has to turn it back or later tests in
    // the same process would run without spawns.
    game_trace::setNoSpawns(true);
    game.writeSeasonedRecord({{"audio_sfx_level", 1}});
    game.start("screen_almanac");
    game.settle();
    almanac = &game.scene<screen_almanac::Almanac>();
    almanac->loadPage("totems");
    game.run(700);
  }
  void TearDown() override {
    game_trace::setNoSpawns(false);
    almanac_page::unloadAll();
  }
  // The page is looked up at each call, because current_page changes when a page opens or closes.
  // A missing page throws, as a gtest ASSERT cannot be used in a function that returns a value.
  TotemsPage& page() {
    auto p = std::dynamic_pointer_cast<TotemsPage>(almanac->current_page);
    if (!p) throw std::runtime_error("the Totems page is not open");
    return *p;
  }
  // Past the instruction: the light stands at the centre.
  void pastInstruction() {
    // The tap lands on the instruction's Okay, with time before and after for the page to settle.
    // A failed ASSERT leaves just this helper; the test that called it goes on.
    game.run(400);
    game.tap(W / 2, H / 2 + 50);
    game.run(400);
    ASSERT_TRUE(page().hasPlayer());
  }
  glow::Light& light() { return *page().light(); }
  void putLight(double x, double y) {
    ASSERT_TRUE(page().scriptLine("set_light", {{"t", 0}, {"set_light", {x, y}}}));
  }
  // The axes cross over in the steering: a positive y here moves the light left, a positive x
  // moves it up.
  void tilt(double x, double y) {
    game.engine().input().deliverAccel({.xGravity = x, .yGravity = y, .zGravity = -1});
  }
  static json placeLine(const char* kind, double x, double y, int level = 1) {
    return {{"t", 0}, {"place", kind}, {"x", x}, {"y", y}, {"level", level}};
  }
  std::vector<std::shared_ptr<enemy_tap::Darkmite>>& darkmites() { return page().field->tap.list; }
  Game game;
  screen_almanac::Almanac* almanac = nullptr;
};

TEST_F(TotemsTest, ThePageOpensOnItsInstructionWithoutALightAndTiltDoesNothingYet) {
  EXPECT_TRUE(page().instruction);
  EXPECT_FALSE(page().hasPlayer());
  ASSERT_EQ(page().kit->powerup_totems.size(), 7u);
  for (int k = 1; k <= 7; ++k) {
    // The list is in kind order, so kind k sits at index k - 1.
    const auto& t = page().kit->powerup_totems[k - 1];
    EXPECT_EQ(t->type, k);
    EXPECT_NEAR(t->x, tp::overviewPoint(k).x, 1e-9);
  }
  tilt(0.2, 0.2);
  EXPECT_EQ(page().accelDir.x, 0);
  pastInstruction();
  EXPECT_EQ(light().x, W / 2);
  EXPECT_EQ(light().y, H / 2);
  EXPECT_EQ(light().r_radius, 64);
  // Held tilted, the light runs to the edge and stays with its centre on it.
  tilt(0, 0.3);
  // One delivery is enough, as the page keeps the last steering. At 0.3 x 2500 = 750 units a
  // second the light would travel 1500 units in this time, so it is the edge that stops it.
  game.run(2000);
  EXPECT_DOUBLE_EQ(light().x, magicres::left());
  EXPECT_EQ(light().y, H / 2);
}

TEST_F(TotemsTest, TheLightAbsorbsATotemWithinPointNineRPlusTwentyAndEntersItsDemo) {
  pastInstruction();
  // Out of the circle's way: the overview's own totems stand 250 from the centre.
  putLight(320, 480);
  // The seven overview totems go first, so that the list holds just the two placed below and its
  // size can be checked.
  page().kit->removeFieldObjects();
  ASSERT_TRUE(page().place({{"t", 0}, {"place", "totem"}, {"type", 4}, {"x", 400}, {"y", 480}}));
  // With a radius of 64 the reach is 0.9 x 64 + 20 = 77.6, and 480 - 402.5 = 77.5 falls just
  // inside it.
  ASSERT_TRUE(page().place({{"t", 0}, {"place", "totem"}, {"type", 2}, {"x", 320}, {"y", 402.5}}));
  game.run(50);
  const auto& totems = page().kit->powerup_totems;
  // 77.5 away is absorbed (the reach is 77.6); 80 is not.
  ASSERT_TRUE(page().mode);
  EXPECT_EQ(page().mode->type, 2);
  EXPECT_EQ(page().mode->way, tp::ABSORB);
  EXPECT_TRUE(light().hasCircleOfProtection);
  ASSERT_EQ(totems.size(), 1u) << "the absorbed totem is swept";
  EXPECT_EQ(totems[0]->type, 4);
  EXPECT_FALSE(totems[0]->isAbsorbed);
  EXPECT_TRUE(totems[0]->exploding) << "entering the demo bursts the other totems";
}

TEST_F(TotemsTest, TotemsNearTheLightShrinkInsideTheRingOfOneHundredNinety) {
  pastInstruction();
  page().kit->removeFieldObjects();
  putLight(100, 480);
  // At 100 from the light this totem is inside the ring but beyond the absorbing reach of 77.6, so
  // it shrinks and stays. The next one, at 200, is outside the ring and keeps its full scale.
  page().place({{"t", 0}, {"place", "totem"}, {"type", 3}, {"x", 200}, {"y", 480}});
  page().place({{"t", 0}, {"place", "totem"}, {"type", 5}, {"x", 100}, {"y", 680}});
  game.run(50);
  const auto& totems = page().kit->powerup_totems;
  ASSERT_EQ(totems.size(), 2u);
  // The squares of 190 and 100 give f = 26100 / 36100, about 0.723, and a scale of 1 - 0.223 /
  // 0.5, about 0.554.
  const double f = (36100.0 - 10000) / 36100;
  EXPECT_NEAR(totems[0]->dgroup->xScale, 1 - (f - 0.5) / 0.5, 1e-9);
  EXPECT_NEAR(totems[0]->dgroup->xScale, 0.55, 0.01);
  EXPECT_EQ(totems[1]->dgroup->xScale, 1);
}

TEST_F(TotemsTest, ATappedTotemStartsItsDemoTheOthersBurstAndAFreshOneComesWhenClear) {
  pastInstruction();
  // The fixture turned spawning off; this test needs it on to see Darkmites arrive during the
  // demo.
  game_trace::setNoSpawns(false);
  const vector2 at = tp::overviewPoint(4);
  game.tap(at.x, at.y);
  ASSERT_TRUE(page().mode && page().mode->type);
  EXPECT_EQ(*page().mode->type, 4);
  EXPECT_EQ(page().mode->way, tp::TAP);
  game.run(600);
  EXPECT_TRUE(page().kit->powerup_totems.empty()) << "every overview totem has burst";
  EXPECT_EQ(page().kit->powerup_vortices.size(), 1u);
  EXPECT_FALSE(page().clearToCreateATotem()) << "the vortex field still stands";
  EXPECT_FALSE(darkmites().empty()) << "Darkmites stream in during a demo";
  // Taking the field away makes the page clear again, and within the next frames it puts in a new
  // totem of the demo's own kind.
  page().kit->removeFieldObjects();
  game.run(50);
  ASSERT_EQ(page().kit->powerup_totems.size(), 1u);
  EXPECT_EQ(page().kit->powerup_totems[0]->type, 4);
}

TEST_F(TotemsTest, TheDemosOkayEndsEveryAuraAndRebuildsTheCircleOnce) {
  pastInstruction();
  // The aura is started by hand and belongs to another kind than the demo set on the next line, so
  // Okay must end auras that its own demo did not start.
  totem_auras::auras(light()).triggerTotemAura(totem::TOTEM_TYPE::VORTEX);
  page().setMode(6, tp::ABSORB);
  page().setPlayerRadius(100);
  putLight(100, 100);
  game.run(400);
  ASSERT_TRUE(page().okay_btn);
  // Holding the button here lets the second tap aim at the same node even if the page has let go
  // of it after the first.
  const auto okay = page().okay_btn;
  game.tapNode(*okay);
  game.tapNode(*okay);
  game.run(100);
  // The overview is a mode that is set but has no type; a demo is one that has both.
  EXPECT_TRUE(page().mode && !page().mode->type);
  EXPECT_FALSE(light().hasVortex);
  EXPECT_EQ(light().r_radius, 64);
  EXPECT_EQ(light().x, W / 2);
  EXPECT_EQ(light().y, H / 2);
  EXPECT_EQ(page().kit->powerup_totems.size(), 7u) << "one circle, however many presses";
}

TEST_F(TotemsTest, ATapOnALevelFourDarkmiteAtFortyEightMakesOnlyTwoChildren) {
  pastInstruction();
  putLight(100, 100);
  page().place(placeLine("enemy_tap", 500, 800, 4));
  for (int i = 0; i < 47; ++i) page().place(placeLine("enemy_tap", 40 + 10 * i % 560, 300, 1));
  ASSERT_EQ(darkmites().size(), 48u);
  game.tap(500, 800);
  EXPECT_TRUE(darkmites()[0]->isDead);
  // The tapped parent is dead but still counts in the list, so 48 leaves room for two children,
  // which take the indexes 48 and 49.
  EXPECT_EQ(darkmites().size(), 50u) << "splits stop at 50";
  // The children stand where their parent did; the same tap leaves them.
  EXPECT_FALSE(darkmites()[48]->isDead);
  EXPECT_FALSE(darkmites()[49]->isDead);
}

TEST_F(TotemsTest, AHitAtTheCapFallsToSixtyFourAndMotesGrowTheLightFromTheFloor) {
  pastInstruction();
  page().setPlayerRadius(500);
  EXPECT_EQ(light().r_radius, 128) << "held to 128";
  // The Darkmite is placed 100 from the light's centre, inside its radius of 128, so the hit comes
  // within the next frames.
  page().place(placeLine("enemy_tap", W / 2 + 100, H / 2, 1));
  game.run(50);
  EXPECT_EQ(light().r_radius, 64);
  EXPECT_TRUE(darkmites()[0]->isDead);
  // Three motes at the light in one frame: 67, then the drift takes it back.
  game.run(1000);
  // Each mote is worth one unit of radius, so three lift the floor of 64 to 67.
  for (int i = 0; i < 3; ++i) page().place(placeLine("glowbullet", W / 2 + 10, H / 2));
  game.run(25);
  EXPECT_EQ(light().r_radius, 67);
  game.run(1000);
  EXPECT_EQ(light().r_radius, 65);
  game.run(1000);
  EXPECT_EQ(light().r_radius, 64);
}

TEST_F(TotemsTest, TheCircleFieldLoopPlaysByDistanceAndEveryLoopStopsWhenThePageCloses) {
  pastInstruction();
  totem_kit::spawnCircleOfProtection(*page().kit, W / 2 + 175, H / 2);
  game.run(25);
  EXPECT_NEAR(page().kit->loopVolume[3], 0.35, 1e-9);
  // Leave with effects still pending: a tapped totem mid-swell, a field.
  const vector2 at = tp::overviewPoint(1);
  game.tap(at.x, at.y);
  // Holding the page here keeps the object alive after the almanac drops it, so its state can
  // still be read once it is closed.
  auto kept = std::dynamic_pointer_cast<TotemsPage>(almanac->current_page);
  almanac->closePage();
  game.run(1500);
  ASSERT_TRUE(kept->destroyed());
  for (int ch = 6; ch <= 9; ++ch) EXPECT_FALSE(game.engine().audio().isPlaying(ch)) << ch;
  EXPECT_TRUE(enemy_tap::registered().empty());
  EXPECT_TRUE(kept->kit->cleaned());
  // Nothing listens any more: a tilt leaves the old page's steering alone.
  tilt(0.3, 0.3);
  EXPECT_EQ(kept->accelDir.x, 0);
  EXPECT_EQ(kept->accelDir.y, 0);
  game.run(100);
}

TEST_F(TotemsTest, LinesThePageCannotApplyChangeNothing) {
  EXPECT_FALSE(page().scriptLine("set_light", {{"t", 0}, {"set_light", {1, 2}}})) << "no light yet";
  // Kinds run from 1 to 7, so 9 is refused and nothing joins the circle.
  EXPECT_FALSE(page().place({{"t", 0}, {"place", "totem"}, {"type", 9}, {"x", 1}, {"y", 2}}));
  EXPECT_FALSE(page().place(placeLine("enemy_flick", 100, 100)));
  EXPECT_EQ(page().kit->powerup_totems.size(), 7u);
  pastInstruction();
  // A point outside the screen is accepted but held to the edges: x goes to the left one and y to
  // the bottom one.
  putLight(-500, 5000);
  EXPECT_EQ(light().x, magicres::left());
  EXPECT_EQ(light().y, magicres::bottom());
}

}  // namespace
