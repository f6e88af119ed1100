// The light in combat: what a hit leaves, the shields, the level-0 feeders,
// same-frame contacts, the ring explosion around a hit light, and the death.
#include <gtest/gtest.h>

#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame_combat.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::json;
using game_test::RunOptions;

TEST(LightRules, HitsGrowthAndRounding) {
  using namespace light_rules;
  // With no resistance a hit takes half the radius, and each level takes a twentieth off that
  // loss. Level 1 loses 0.95 * 32 = 30.4, and level 5 loses 0.75 * 32 = 24, which leaves 40.
  EXPECT_EQ(hitRadius(64, 0), 32);
  EXPECT_EQ(hitRadius(64, 5), 40);
  EXPECT_DOUBLE_EQ(hitRadius(64, 1), 64 - 0.95 * 32);
  // These two sit on either side of the limit for survival. 15 leaves a whole 8 and lives on; 14
  // leaves 7, which puts the light out in the hit test below.
  EXPECT_EQ(hitRadius(15, 0), 8);
  EXPECT_EQ(hitRadius(14, 0), 7);
  EXPECT_EQ(damageFactor(9), damageFactor(5)) << "a damaged record's level is clamped";
  EXPECT_EQ(growthPeriodMs(0), 1000);
  EXPECT_EQ(growthPeriodMs(5), 700);
  EXPECT_EQ(roundHalfUp(41.5), 42);
  EXPECT_EQ(roundHalfUp(41.49), 41);
}

struct HitCase {
  double radius;
  int darkresistance;
  double left;  // the radius after the hit
  bool alive;
};

class ADarkmiteHits : public ::testing::TestWithParam<HitCase> {};

TEST_P(ADarkmiteHits, TheLight) {
  const HitCase c = GetParam();
  RunOptions o;
  o.upgrades["darkresistance"] = c.darkresistance;
  GameRun run(o);
  game_trace::setGameTrace(true);
  run.holdLight(c.radius);
  // Placed 10 beyond the edge of the light, so contact comes on the next frame whatever radius the
  // case has.
  run.tapAt(1, 0, -(c.radius + 10));
  run.frames(1);
  // A fatal hit does not shrink the light first: in the row that starts at 14 the radius is still
  // 14 afterwards.
  EXPECT_EQ(run.light().r_radius, c.left);
  EXPECT_EQ(run.game().dead(), !c.alive);
  EXPECT_EQ(run.logged("\"name\":\"gameover\""), c.alive ? 0 : 1);
  // Only the row in which the light goes out runs the checks that follow.
  if (c.alive) return;
  // The death moment and the game-over step run in that same frame, once.
  EXPECT_EQ(run.logged("\"name\":\"death\""), 1);
  EXPECT_EQ(run.logged("\"name\":\"recordCounters\""), 1);
  EXPECT_TRUE(run.game().credited());
  EXPECT_EQ(run.field().tap.list.size(), 1u) << "the Darkmite that put the light out stays";
  run.frames(30);
  EXPECT_EQ(run.logged("\"name\":\"gameover\""), 1);
  // The game clock stands still from the death on, so the two are still equal after the 30 further
  // frames.
  EXPECT_EQ(run.game().deathTime, run.game().currentTime);
  // A later exit of the application credits nothing more.
  run.app().system(eng::SystemEvent::Exit);
  EXPECT_EQ(run.logged("\"name\":\"recordCounters\""), 1);
}

INSTANTIATE_TEST_SUITE_P(Radii, ADarkmiteHits,
                         ::testing::Values(HitCase{64, 0, 32, true}, HitCase{64, 5, 40, true},
                                           HitCase{15, 0, 8, true}, HitCase{14, 0, 14, false}),
                         [](const auto& info) {
                           const HitCase& c = info.param;
                           // Test names may hold only letters, digits and underscores, so the
                           // radius is cut to an integer. This gives names such as
                           // r15_resistance0, which must stay unique within the suite.
                           return "r" + std::to_string(static_cast<int>(c.radius)) + "_resistance" +
                                  std::to_string(c.darkresistance);
                         });

TEST(Contact, TheRingFreezesNearbyCreaturesAndKillsThemAfterItsDelay) {
  GameRun run;
  run.holdLight(64);
  run.tapAt(1, 0, -70);
  // The 100, 0 is an offset from the light. The tap further down aims at the same spot in screen
  // coordinates, 420, 480.
  auto near = run.tapAt(2, 100, 0);
  run.placeNear("enemy_ender", std::nullopt, -100, 0);
  auto warpod = run.field().ender.list.back();
  run.frames(1);
  // Read after the frame of the hit, as the 850 ms of the ring's delay are counted from there.
  const double hitAt = run.app().nowMs();
  ASSERT_EQ(run.light().r_radius, 32);
  EXPECT_TRUE(near->stopped);
  EXPECT_FALSE(warpod->stopped);
  // Read after the hit, so the difference of one at the end belongs to the blast alone.
  const double killsBefore = run.game().ingame_counters.get("kills");
  // Frozen, it cannot be tapped.
  run.tap(420, 480);
  run.frames(1);
  EXPECT_TRUE(play_field::canBeHit(*near));
  EXPECT_EQ(run.game().ingame_counters.get("kills"), killsBefore);
  // The frame before the 850 ms have passed leaves it; the first after kills it.
  while (run.app().nowMs() + run.app().backend().dtMs() < hitAt + light_rules::RING_DELAY_MS)
    run.frames(1);
  EXPECT_TRUE(play_field::canBeHit(*near));
  run.runUntil(hitAt + light_rules::RING_DELAY_MS + 2 * run.app().backend().dtMs());
  EXPECT_FALSE(play_field::canBeHit(*near));
  EXPECT_EQ(run.game().ingame_counters.get("kills"), killsBefore + 1);
  EXPECT_EQ(run.liveTaps(1), 0) << "a blast kills without splitting";
  EXPECT_FALSE(warpod->stopped);
  EXPECT_FALSE(warpod->stunTimer) << "the ring of a hit light stuns no Warpod";
}

TEST(Contact, AFatalHitStartsNoRing) {
  GameRun run;
  run.holdLight(14);
  run.tapAt(1, 0, -20);
  auto bystander = run.tapAt(2, 60, 0);
  run.frames(1);
  ASSERT_TRUE(run.game().dead());
  EXPECT_FALSE(bystander->stopped);
  // The 14 would leave 7, so the light goes out, and neither the shake nor the freeze that come
  // with a ring may begin.
  EXPECT_FALSE(run.game().vibrateTimer);
  run.runUntil(run.app().nowMs() + 1200);
  EXPECT_TRUE(run.game().deferredExplosionCalc.empty());
}

TEST(Contact, OnlyTheFirstDarkmiteInContactCountsInAFrame) {
  GameRun run;
  run.holdLight(64);
  auto first = run.tapAt(1, 0, -70);
  auto second = run.tapAt(1, 0, 70);
  run.frames(1);
  // Both touch the light in the same frame, but only one hit is taken: 64 becomes 32, and a second
  // would have made it 16.
  EXPECT_EQ(run.light().r_radius, 32);
  EXPECT_FALSE(play_field::canBeHit(*first));
  EXPECT_TRUE(play_field::canBeHit(*second));
  EXPECT_TRUE(second->stopped) << "the ring froze it; it no longer comes closer";
}

TEST(Contact, ADarkmiteAndASpecterBothHitInOneFrame) {
  GameRun run;
  run.holdLight(64);
  run.tapAt(1, 0, -70);
  run.placeNear("enemy_flick", 2, 40, 0);
  run.frames(1);
  // Darkmites and Specters are counted separately within the frame, so both hits land: 64 to 32 to
  // 16.
  EXPECT_EQ(run.light().r_radius, 16);
}

TEST(Contact, AShieldTakesTheHitAndTheRingStillFires) {
  GameRun run(game_test::withShields(1));
  run.holdLight(64);
  run.tapAt(3, 0, -70);
  auto near = run.tapAt(2, 100, 0);
  run.frames(1);
  EXPECT_EQ(run.light().r_radius, 64);
  EXPECT_EQ(run.light().currentShieldCount, 0);
  // The shield saves the radius, yet the ring still goes out and freezes the bystander.
  EXPECT_TRUE(near->stopped);
  run.holdLight(64);
  run.tapAt(1, 0, 70);
  run.frames(1);
  EXPECT_EQ(run.light().r_radius, 32) << "the next hit costs radius";
}

TEST(Contact, LevelZeroCreaturesFeedTheLight) {
  GameRun run(game_test::withShields(2));
  run.holdLight(64);
  run.tapAt(0, 0, -70);
  run.frames(1);
  // A feeder adds 16 to the 64, and both shields are left because contact with it is no hit.
  EXPECT_EQ(run.light().r_radius, 80);
  EXPECT_EQ(run.light().currentShieldCount, 2);
  EXPECT_EQ(run.game().photonsGained, 8);
  EXPECT_FALSE(run.game().vibrateTimer) << "a feeder sets off no ring";
}

TEST(Contact, ALevelZeroTendrilFeedsTheLightTwice) {
  GameRun run;
  run.holdLight(64);
  run.placeNear("enemy_slash", 0, -150, 0);
  auto tendril = run.field().slash.list.back();
  double before = 64;
  // Runs until the Tendril reaches the light. The limit of 20000 ms ends the loop if it never
  // does, and the ASSERT then fails.
  while (!tendril->isDead && run.app().nowMs() < 20000) {
    // The light's own growth over time is held off in each frame. Otherwise it could mix with the
    // 16 being measured.
    run.game().growthTimer.reset();
    before = run.light().r_radius;
    run.frames(1);
  }
  ASSERT_TRUE(tendril->isDead);
  // The value in before dates from just ahead of the frame in which the Tendril died. That frame
  // adds 16 and the next one another 16, so the total is 32.
  EXPECT_EQ(run.light().r_radius, before + 16);
  run.game().growthTimer.reset();
  run.frames(1);
  EXPECT_EQ(run.light().r_radius, before + 32);
}

TEST(Contact, AHeldSpecterDraggedInHurtsAndCounts) {
  GameRun run;
  run.holdLight(64);
  run.placeNear("enemy_flick", 2, 200, 0);
  auto specter = run.field().flick.list.back();
  const vector2 at = specter->position();
  run.app().touch(eng::TouchPhase::Began, 3, at.x, at.y);
  ASSERT_TRUE(specter->held);
  // The same touch id makes this the finger that already holds the Specter. It drags it to within
  // 20 of the light's centre, well inside the radius of 64.
  run.app().touch(eng::TouchPhase::Moved, 3, 340, 480);
  run.frames(1);
  EXPECT_FALSE(specter->held);
  EXPECT_EQ(run.light().r_radius, 32);
  EXPECT_EQ(run.game().ingame_counters.get("flick_dragged"), 1);
}

TEST(Contact, EveryMoteArrivingInAFrameIsAbsorbed) {
  GameRun run;
  // The fraction shows that the radius is not rounded: 40.6 grows by 1 per mote to 43.6, and only
  // the score is made whole.
  run.holdLight(40.6);
  for (int i = 0; i < 3; ++i) run.placeNear("glowbullet", std::nullopt, 10.0 * i, 0);
  run.frames(1);
  EXPECT_DOUBLE_EQ(run.light().r_radius, 43.6);
  EXPECT_EQ(run.game().photonsGained, 3);
  // 41.6, 42.6 and 43.6, each sum rounded half up: 42, 85, 129.
  EXPECT_EQ(run.game().points, 129);
  EXPECT_TRUE(run.field().glowbullets.empty()) << "swept in the same frame";
}

TEST(Contact, BulletsHitAndAShieldStopsThem) {
  GameRun run(game_test::withShields(1));
  run.holdLight(64);
  run.placeNear("bullet", std::nullopt, 0, -30);
  run.frames(1);
  EXPECT_EQ(run.light().currentShieldCount, 0);
  // A bullet stopped by a shield is used up and removed in the same frame, so it cannot hit again.
  EXPECT_TRUE(run.field().bullets.empty());
  run.holdLight(64);
  run.placeNear("bullet", std::nullopt, 0, 30);
  run.frames(1);
  EXPECT_EQ(run.light().r_radius, 32);
}

TEST(Contact, AWarpodCostsAShieldOrRadiusAndTeleports) {
  GameRun run(game_test::withShields(1));
  run.holdLight(64);
  run.placeNear("enemy_ender", std::nullopt, 0, -40);
  // Fetched before the frame, while it is the only one in the list; the babies join afterwards.
  auto warpod = run.field().ender.list.front();
  run.frames(1);
  EXPECT_EQ(run.light().currentShieldCount, 0);
  EXPECT_EQ(warpod->lives, 4);
  EXPECT_EQ(run.field().ender.list.size(), 3u) << "a teleport calls in two babies";
  // It must land farther away than the light's radius, or it would touch the light again straight
  // away.
  EXPECT_GT(warpod->position().subtract(run.field().lightPosition()).magnitude(), 64);
  EXPECT_EQ(run.game().points, 0) << "a contact scores nothing";
}

// A script's creature of speed 0 stands where it was put, every kind that
// takes a speed; a Tendril needs one to grow at all.
TEST(PlacedSpeed, ZeroStandsStillAndTendrilsNeedOne) {
  GameRun run;
  run.place({{"place", "enemy_tap"}, {"level", 1}, {"x", 100}, {"y", 100}, {"speed", 0}});
  run.place({{"place", "enemy_flick"}, {"level", 1}, {"x", 540}, {"y", 100}, {"speed", 0}});
  run.place({{"place", "glowbullet"}, {"x", 100}, {"y", 860}, {"speed", 0}});
  auto& f = run.field();
  const auto tap = f.tap.list.back();
  const auto specter = f.flick.list.back();
  // Ninety frames give even a slow drift time to show in the positions.
  run.frames(90);
  EXPECT_DOUBLE_EQ(tap->x, 100);
  EXPECT_DOUBLE_EQ(tap->y, 100);
  EXPECT_DOUBLE_EQ(specter->position().x, 540);
  EXPECT_DOUBLE_EQ(f.glowbullets.back().position().y, 860);
  // A true result is a refusal. A Tendril is refused at speed 0, and a Darkmite, which may stand
  // still at 0, is refused at a negative speed.
  EXPECT_TRUE(run.game().place({{"place", "enemy_slash"}, {"x", 10}, {"y", 10}, {"speed", 0}}));
  EXPECT_TRUE(run.game().place({{"place", "enemy_tap"}, {"x", 10}, {"y", 10}, {"speed", -1}}));
}

TEST(PlacedSpeed, AScreenWithoutAMeterRefusesToSetOne) {
  GameRun run;
  // Clears earlier lines so the count of one belongs to this call.
  eng::clearLoggedLines();
  stagehand().doShoutout("set", {{"t", 0}, {"set", {{"meter_level", 400}, {"points", 9}}}});
  EXPECT_EQ(GameRun::logged("screen_maingame: set refused: this screen has no attack meter"), 1);
  // The refusal covers the whole set: the 9 points that came along with the meter level are not
  // applied either.
  EXPECT_EQ(run.game().points, 0);
}

}  // namespace
