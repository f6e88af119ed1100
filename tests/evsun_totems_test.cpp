// The totems in the Vovaz Ozude game, frame by frame on the headless engine:
// tapped totems and their effects, absorbed totems and their auras, the
// screen's bullets under the kit, the Electric Field contact, and the
// totems' pending work across a restart and when the screen goes.
#include "game_nightfarer/evsun_totems.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio.h"
#include "engine/engine.h"
#include "game_nightfarer/evsun_spawning.h"
#include "gameplay/totem_auras.h"
#include "gameplay/totem_fields.h"
#include "gameplay/totem_kit_glue.h"
#include "tests/game_nightfarer_fixture.h"

using evsun_test::EvsunRun;
using evsun_test::json;
using evsun_test::RunSetup;
using totem::TOTEM_TYPE;

namespace {

totem_kit::TotemKit& kit(EvsunRun& run) {
  return run.game().totems->kit();
}

// place() returns an error text when it refuses a line. It is thrown here so that a mistake in the
// setup ends the test, rather than leaving later checks to look at a field without the totem.
void placeTotem(EvsunRun& run, int kind, double x, double y) {
  if (auto err = run.game().place({{"place", "totem"}, {"type", kind}, {"x", x}, {"y", y}}))
    throw std::runtime_error(*err);
}

// Running frames for at least ms of game time.
void playFor(EvsunRun& run, double ms) {
  run.playUntil(run.game().currentTime + ms);
}

// The id also forms the counter names, "t_" plus the id for a tap and "a_" plus the id for an
// absorption. The lookup is dereferenced without a check, so kind must be one the table knows.
std::string idOf(int kind) {
  return *totem::getTotemIdFromIdx(kind);
}

}  // namespace

TEST(EvsunTotemTaps, EveryKindScoresAndCountsItsTap) {
  for (int kind = 1; kind <= totem::KIND_COUNT; ++kind) {
    SCOPED_TRACE(idOf(kind));
    // Each kind gets a fresh run, so points and counters start from zero and one kind's effect
    // cannot reach the next.
    EvsunRun run;
    placeTotem(run, kind, 250, 0);
    run.tapWorld(250, 0);
    run.frames(1);
    EXPECT_EQ(run.game().points, 10000);
    EXPECT_EQ(run.game().ingame_counters.get("t_totems"), 1);
    EXPECT_EQ(run.game().ingame_counters.get("t_" + idOf(kind)), 1);
    EXPECT_EQ(run.game().ingame_counters.get("a_totems"), 0);
    // A second tap finds it popping: nothing more.
    run.tapWorld(250, 0);
    run.frames(1);
    EXPECT_EQ(run.game().ingame_counters.get("t_totems"), 1);
  }
}

TEST(EvsunTotemTaps, AChakraStandsATurretInTheFrameOfItsTap) {
  EvsunRun run;
  placeTotem(run, TOTEM_TYPE::CHAKRA, 250, 0);
  run.tapWorld(250, 0);
  run.frames(1);
  ASSERT_EQ(kit(run).powerup_turrets.size(), 1u);
  EXPECT_NEAR(kit(run).powerup_turrets[0]->x, 250, 1e-6);
  EXPECT_EQ(kit(run).powerup_turrets[0]->shotsLeft, 5);
}

TEST(EvsunTotemTaps, AVortexSwellsThenOpensItsHoleAndTheTotemGoes) {
  EvsunRun run;
  placeTotem(run, TOTEM_TYPE::VORTEX, 250, 0);
  run.tapWorld(250, 0);
  run.frames(1);
  EXPECT_TRUE(kit(run).powerup_vortices.empty()) << "the totem swells first";
  // The hole is missing in the frame of the tap and there 200 ms later. After another 500 ms the
  // totem has left the list, while the hole it opened is still in the record as the single field.
  playFor(run, 200);
  ASSERT_EQ(kit(run).powerup_vortices.size(), 1u);
  EXPECT_NEAR(kit(run).powerup_vortices[0]->center().x, 250, 1e-6);
  playFor(run, 500);
  EXPECT_TRUE(kit(run).powerup_totems.empty()) << "shrunk away and swept";
  // The record is written to text and parsed again, so the checks read it as a consumer of the
  // dumped record would.
  const json game = json::parse(run.game().gameRecord().dump());
  ASSERT_EQ(game["fields"].size(), 1u);
  EXPECT_EQ(game["fields"][0]["kind"], "vortex");
}

TEST(EvsunTotemTaps, AnElectricFieldChainKillsDarkmitesAndTheScreensBullets) {
  RunSetup s;
  s.noDamage = true;
  EvsunRun run(s);
  placeTotem(run, TOTEM_TYPE::ELECTRIC_FIELD, 0, 300);
  auto e = run.darkmite(1, 120, 300);
  e->move_speed = 1;
  run.bullet(0, 200);  // flying at the light, out of the tap's reach
  // The tap lands on the totem, with the Darkmite 120 units to the side and the bullet 100 units
  // nearer the light. Both are left for the field's chain, which needs the 700 ms below to grow
  // and strike.
  run.tapWorld(0, 300);
  run.frames(1);
  playFor(run, 700);
  EXPECT_TRUE(e->isDead);
  EXPECT_TRUE(run.game().field->bullets.empty()) << "the chain's bullet is swept from the screen";
  // 10000 for the tap, floor((2²)^0.8) for the chain.
  EXPECT_EQ(run.game().points, 10003);
  // The Darkmite and the bullet both count, which is the 2 in the chain's formula: 2² is 4, 4^0.8
  // is about 3.03, and the floor gives the 3 points on top of the tap's 10000.
  EXPECT_EQ(run.game().ingame_counters.get("tap_kills"), 2);
}

TEST(EvsunTotemAuras, AbsorbingATotemTriggersItsAuraAndCountsIt) {
  for (int kind : {TOTEM_TYPE::CIRCLE_OF_PROTECTION, TOTEM_TYPE::VORTEX, TOTEM_TYPE::RASPCORE}) {
    SCOPED_TRACE(idOf(kind));
    EvsunRun run;
    placeTotem(run, kind, 40, 0);
    // At 40 units the totem already touches the light, so one frame absorbs it, scores the same
    // 10000 as a tap, starts the aura and drops the totem from the record. It counts under "a_"
    // and leaves "t_totems" at 0.
    run.frames(1);
    EXPECT_EQ(run.game().points, 10000);
    EXPECT_EQ(run.game().ingame_counters.get("a_totems"), 1);
    EXPECT_EQ(run.game().ingame_counters.get("a_" + idOf(kind)), 1);
    EXPECT_EQ(run.game().ingame_counters.get("t_totems"), 0);
    const json game = json::parse(run.game().gameRecord().dump());
    EXPECT_TRUE(game["auras"].contains(idOf(kind))) << game["auras"];
    EXPECT_TRUE(game["totems"].empty());
  }
}

TEST(EvsunTotemAuras, TheContactPassAbsorbsWithin0Point9RPlusTheTotemRadius) {
  EvsunRun run;
  placeTotem(run, TOTEM_TYPE::DAYBREAK, 77, 0);
  placeTotem(run, TOTEM_TYPE::DAYBREAK, 0, 78);
  // The pass is called directly with a radius of 64, so no frame moves or sweeps anything in
  // between. 0.9 * 64 is 57.6, and with the totem's own radius the reach falls between 77 and 78:
  // the first totem is absorbed, the second is not. Both stay in the list, as the pass marks them
  // without removing them.
  EXPECT_EQ(screen_maingame_evsun::absorbTotems(run.game(), 64), 1);
  const auto& held = kit(run).powerup_totems;
  ASSERT_EQ(held.size(), 2u);
  EXPECT_TRUE(held[0]->isAbsorbed);
  EXPECT_FALSE(held[1]->isAbsorbed);
}

TEST(EvsunTotemAuras, UnderTheElectricFieldDarkmitesFarOutDieForTenOneFlashAPass) {
  EvsunRun run;
  run.game().shoutout("aura", {{"aura", TOTEM_TYPE::ELECTRIC_FIELD}});
  ASSERT_TRUE(run.light().invulnerable);
  // Two Darkmites stand 215 units out on opposite sides and one stands at 240. The first two die
  // for 10 points each, which makes the 20 below, and the third is out of reach. Nearly zero speed
  // keeps them at these distances.
  for (double y : {215.0, -215.0}) run.darkmite(1, 0, y)->move_speed = 1;
  auto far = run.darkmite(1, 240, 0);
  far->move_speed = 1;
  run.frames(1);
  EXPECT_EQ(run.game().points, 20);
  EXPECT_EQ(run.game().ingame_counters.get("kills"), 0) << "protected kills are not registered";
  EXPECT_FALSE(far->isDead);
  EXPECT_TRUE(kit(run).flashTimer.has_value());
}

TEST(EvsunTotemLifetimes, ARestartDuringASwellQueuesNothingIntoTheNewRun) {
  EvsunRun run;
  placeTotem(run, TOTEM_TYPE::VORTEX, 250, 0);
  placeTotem(run, TOTEM_TYPE::ELECTRIC_FIELD, 250, 40);
  // The tap lies midway between the two totems, 20 units from each, so it sets off both at once.
  run.tapWorld(250, 20);
  // Two frames are enough for the taps to count but not for the effects to come out, so the reset
  // hits work that is still waiting. The 2000 ms afterwards are far longer than the swell, so
  // anything left in a queue would have shown itself.
  run.frames(2);
  EXPECT_EQ(run.game().ingame_counters.get("t_totems"), 2);
  run.game().reset();
  playFor(run, 2000);
  EXPECT_TRUE(kit(run).powerup_vortices.empty());
  EXPECT_TRUE(kit(run).totemEffectQueue.empty());
  EXPECT_TRUE(kit(run).deferredExplosionCalc.empty());
  EXPECT_TRUE(kit(run).powerup_totems.empty());
  // Two tapped totems had scored before the reset, so 0 also shows that no late blast paid into
  // the new run.
  EXPECT_EQ(run.game().points, 0);
}

TEST(EvsunTotemLifetimes, LeavingTheScreenSilencesAndHaltsTheLoopsWithBlastsPending) {
  EvsunRun run;
  run.game().shoutout("aura", {{"aura", TOTEM_TYPE::EMBER_SOUL}});
  placeTotem(run, TOTEM_TYPE::ELECTRIC_FIELD, 250, 0);
  run.tapWorld(250, 0);
  run.frames(12);  // the ring has grown; its chain waits
  eng::Audio& audio = eng::audio();
  EXPECT_GT(audio.getVolume(6), 0) << "the Ember Soul loop sounds with its aura";
  // The loops on channels 6 to 9 are all active here, even those without an aura. This is the
  // state that the checks after the scene change must find undone.
  for (int ch = 6; ch <= 9; ++ch) EXPECT_TRUE(audio.channel(ch).active) << ch;
  run.letGo();
  stagehand().changeScene("screen_mainmenu", {{"nodelay", true}});
  for (int i = 0; i < 90; ++i) run.frames(1);
  // Without this check, a scene change that failed would have the silence tested on a screen that
  // is still up.
  ASSERT_NE(stagehand().getCurrScene(), screen_maingame_evsun::NAME);
  for (int ch = 6; ch <= 9; ++ch) {
    EXPECT_EQ(audio.getVolume(ch), 0) << ch;
    EXPECT_FALSE(audio.channel(ch).active) << ch;
  }
}

TEST(EvsunTotemChecks, ScriptLinesAreCheckedBeforeTheyReachTheScreen) {
  using screen_maingame_evsun::checkAuraLine;
  using screen_maingame_evsun::checkPlaceLine;
  // Both checks return an error when they refuse a line, so EXPECT_FALSE means accepted. Type 7
  // passes and 8 does not, a missing y is refused, and so is a key the line does not know, such as
  // level; t is accepted.
  EXPECT_FALSE(checkPlaceLine({{"t", 0}, {"place", "totem"}, {"type", 7}, {"x", 1}, {"y", 2}}));
  EXPECT_TRUE(checkPlaceLine({{"place", "totem"}, {"type", 8}, {"x", 1}, {"y", 2}}));
  EXPECT_TRUE(checkPlaceLine({{"place", "totem"}, {"type", 2}, {"x", 1}}));
  EXPECT_TRUE(checkPlaceLine({{"place", "totem"}, {"type", 2}, {"x", 1}, {"y", 2}, {"level", 1}}));
  EXPECT_FALSE(checkAuraLine({{"t", 5}, {"aura", 3}}));
  // The aura has to be a number from 1 up: 0 is refused, and so is the name of a kind.
  EXPECT_TRUE(checkAuraLine({{"aura", 0}}));
  EXPECT_TRUE(checkAuraLine({{"aura", "vortex"}}));
  EvsunRun run;
  // place() makes its own check of the position and refuses before it adds anything, hence the
  // empty list below.
  EXPECT_TRUE(run.game().place({{"place", "totem"}, {"type", 2}, {"x", 1e6}, {"y", 0}}))
      << "outside the world";
  EXPECT_TRUE(kit(run).powerup_totems.empty());
}

TEST(EvsunTotemAuras, ADarkmiteTheVortexHoldsDiesUnsplitToATap) {
  EvsunRun run;
  run.game().shoutout("aura", {{"aura", TOTEM_TYPE::VORTEX}});
  auto e = run.darkmite(3, 200, 0);
  e->move_speed = 1;
  run.frames(1);
  // The aura holds a Darkmite through stuckDir. With a light radius of 64 the catch reaches 264,
  // so one at 200 is held. The ASSERT comes before the tap because a free level-3 Darkmite would
  // split.
  ASSERT_TRUE(e->stuckDir.has_value()) << "caught within r + 200";
  run.tapWorld(200, 0);
  run.frames(1);
  EXPECT_EQ(run.liveDarkmites(), 0) << "no split children";
}

TEST(EvsunTotemFields, TheSpawnersPutNoDarkmiteInsideACircleOfProtection) {
  EvsunRun run;
  totem_kit::spawnCircleOfProtection(kit(run), 400, 0);
  // The asked position is 100 units from the circle's centre, inside it. The spawner still adds
  // the Darkmite but moves it out to exactly the field's radius. The new one is the last in the
  // list, which is where it is read from.
  ASSERT_TRUE(screen_maingame_evsun::addDarkmite(run.game(), {300, 0}, 10, "test", 1));
  const auto& e = *run.game().field->tap.list.back();
  EXPECT_NEAR(e.getPosition().subtract(vector2(400, 0)).magnitude(),
              totem_kit::CIRCLE_OF_PROTECTION_FIELD_R, 1e-6);
}

TEST(EvsunTotemLifetimes, ASuspendPausesTheTotemLoops) {
  EvsunRun run;
  run.frames(1);
  eng::Audio& audio = eng::audio();
  // The loop is known to be playing before the suspend, so the paused state afterwards is the
  // suspend's doing.
  ASSERT_TRUE(audio.isPlaying(6));
  run.app().system(eng::SystemEvent::Suspend);
  run.frames(1);
  for (int ch = 6; ch <= 9; ++ch) EXPECT_TRUE(audio.isPaused(ch)) << ch;
}
