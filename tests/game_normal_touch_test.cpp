// Touches on the play field: taps, swipe cuts, flings, circles, the stroke
// history, and how each kill is counted and scored.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game_normal/light_rules.h"
#include "game_normal/maingame_touch.h"
#include "game_normal/stroke_history.h"
#include "tests/game_normal_fixture.h"

namespace {

using eng::TouchPhase;
using game_test::GameRun;
using game_test::json;
using game_test::RunOptions;
using game_test::SoundLog;

// Puts creatures on the field, sends touches or calls the game's handlers, and reads points,
// counters, lives and sounds. Background taps and swipes take effect at the next frame, so those
// tests run one before checking; grabs, releases and drawn circles act at once. Holding the light
// at a known value makes each score an exact multiple of it. The Swipe and Fling fixtures leave
// one creature ready for the finger, and the last two tests feed the stroke history and the kill
// counters directly.
TEST(Tap, ALevelFourDarkmiteSplitsIntoFourAtTheNextFrame) {
  GameRun run;
  SoundLog sounds;
  run.holdLight(64);
  run.tapAt(4, 0, -200);
  // The Darkmite's offset counts from the light at (320, 480), so 0, -200 puts it at (320, 280),
  // right under this tap.
  run.tap(320, 280);
  EXPECT_EQ(run.liveTaps(4), 1) << "a background touch waits for the next frame";
  run.frames(1);
  EXPECT_EQ(run.liveTaps(4), 0);
  // The four children are new arrivals and add nothing to the kill count, which stays at 1.
  EXPECT_EQ(run.liveTaps(3), 4);
  EXPECT_EQ(run.game().ingame_counters.get("kills"), 1);
  EXPECT_EQ(run.game().ingame_counters.get("lvl4_tap_kills"), 1);
  EXPECT_EQ(run.game().ingame_counters.get("max_kills_in_a_tap"), 1);
  EXPECT_EQ(run.game().points, 64);
  EXPECT_EQ(sounds.count("playSfx", "sfx_e_tap2"), 1);
}

TEST(Tap, DarkmitesAndABulletScoreTogether) {
  GameRun run;
  SoundLog sounds;
  run.holdLight(64);
  for (int dx : {-30, 0, 30}) run.tapAt(1, dx, -250);
  run.placeNear("bullet", std::nullopt, 0, -210);
  // This one stands at y 130, 100 units from the tap at y 230. The bullet, 40 units away, is still
  // within reach.
  run.tapAt(1, 0, -350);  // out of reach
  run.tap(320, 230);
  run.frames(1);
  // The score grows with the square of the kills in one tap: three Darkmites and a bullet make 4 x
  // 4 = 16 times the light, or 1024 points.
  EXPECT_EQ(run.game().points, 64 * 16);
  EXPECT_EQ(run.game().ingame_counters.get("max_kills_in_a_tap"), 3) << "Darkmites only";
  EXPECT_EQ(run.game().ingame_counters.get("tap_kills"), 4);
  EXPECT_EQ(run.liveTaps(1), 1);
  EXPECT_EQ(sounds.count("playSfx", "sfx_e_tap2"), 1);
}

TEST(Tap, ABulletAloneScoresOnceAndMakesNoTapSound) {
  GameRun run;
  SoundLog sounds;
  run.holdLight(50);
  run.placeNear("bullet", std::nullopt, 0, -250);
  run.tap(320, 230);
  run.frames(1);
  EXPECT_EQ(run.game().points, 50);
  EXPECT_EQ(run.game().ingame_counters.get("tap_kills"), 1);
  EXPECT_EQ(run.game().ingame_counters.get("kills"), 1);
  // A bullet counts as a kill and as a tap kill, but not towards the best tap, which goes by
  // Darkmites as the tap sound does.
  EXPECT_EQ(run.game().ingame_counters.get("max_kills_in_a_tap"), 0);
  EXPECT_EQ(sounds.count("playSfx", "sfx_e_tap2"), 0);
}

TEST(Tap, AFogmiteCountsOnceInKillsAndLeavesFog) {
  GameRun run;
  run.place({{"place", "enemy_tap"}, {"level", 1}, {"fog", true}, {"x", 320}, {"y", 200}});
  run.tap(320, 200);
  run.frames(1);
  const auto& c = run.game().ingame_counters;
  EXPECT_EQ(c.get("tap_kills"), 1);
  EXPECT_EQ(c.get("fogmite_kills"), 1);
  // One death raises both the tap and the fogmite counter, yet the overall total must go up by
  // one, not two.
  EXPECT_EQ(c.get("kills"), 1);
  EXPECT_EQ(run.field().fogs.size(), 1u);
}

TEST(Tap, MotesNearATapRushToTheLight) {
  GameRun run;
  run.placeNear("glowbullet", std::nullopt, 0, -300);
  run.placeNear("glowbullet", std::nullopt, 200, 0);
  // The first mote is at (320, 180), 10 units from the tap. The second, at (520, 480), is about
  // 352 units away and keeps its normal pace.
  run.tap(320, 190);
  run.frames(1);
  EXPECT_EQ(run.field().glowbullets[0].move_multiplier, light_rules::MOTE_RUSH);
  EXPECT_EQ(run.field().glowbullets[1].move_multiplier, 1);
}

TEST(Tap, OnTheDesktopATapAlsoCircles) {
  RunOptions o;
  o.platform = "Win";
  GameRun run(o);
  run.placeNear("enemy_ender", std::nullopt, 0, -300);
  auto warpod = run.field().ender.list.front();
  // The position is copied before the tap, because a Warpod that loses a life teleports.
  const vector2 at = warpod->position();
  run.tap(at.x, at.y);
  run.frames(1);
  EXPECT_EQ(warpod->lives, 4);
}

// A Tendril grown from the left edge for three seconds, and a finger that
// crosses it vertically.
class Swipe : public ::testing::Test {
 protected:
  void SetUp() override {
    run.place({{"place", "enemy_slash"}, {"level", 1}, {"x", 0}, {"y", 480}});
    tendril = run.field().slash.list.back();
    run.runUntil(run.app().nowMs() + 3000);
    // The light is set after the growth, so the score starts from exactly 64 whatever three
    // seconds of play did to it.
    run.holdLight(64);
  }
  // With x fixed at 60 the path is vertical, and its length is the sum of the changes in y.
  void touch(TouchPhase p, double y) { run.app().touch(p, 5, 60, y); }
  GameRun run;
  std::shared_ptr<enemy_slash::SlashEnemy> tendril;
};

TEST_F(Swipe, APathOfExactlyThirtyUnitsCutsNothing) {
  touch(TouchPhase::Began, 465);
  touch(TouchPhase::Moved, 495);
  // Proves that the length rule alone spares the Tendril: 465 to 495 is 30 units, and the path has
  // to be longer than that.
  ASSERT_TRUE(tendril->checkClosestSeg({60, 465}, {60, 495})) << "the move does cross it";
  run.frames(1);
  EXPECT_FALSE(tendril->isDead);
  EXPECT_EQ(run.game().points, 0);
}

TEST_F(Swipe, TheMoveThatPassesThirtyUnitsCuts) {
  SoundLog sounds;
  touch(TouchPhase::Began, 460);
  touch(TouchPhase::Moved, 462);
  touch(TouchPhase::Moved, 520);
  // Asked before the frame runs, while the Tendril is still as the finger met it. The first move
  // covers 2 units and the second 58, so the second passes the limit and its segment makes the
  // cut.
  const auto i = tendril->checkClosestSeg({60, 462}, {60, 520});
  ASSERT_TRUE(i);
  run.frames(1);
  EXPECT_TRUE(tendril->isDead);
  // The score depends on where the cut falls: the value found above goes through cutFactor, and
  // the fraction of a point is dropped.
  EXPECT_EQ(run.game().points, std::floor(64 * light_rules::cutFactor(*i, 25)));
  EXPECT_EQ(run.game().ingame_counters.get("slash_kills"), 1);
  EXPECT_EQ(sounds.count("playSfx", "sfx_slice"), 1);
  EXPECT_TRUE(run.game().flashTimer);
}

TEST_F(Swipe, AFrozenTendrilCannotBeCut) {
  tendril->stopped = true;
  // A path of 100 units is long enough to cut, which leaves the stopped flag as the reason nothing
  // happens.
  touch(TouchPhase::Began, 430);
  touch(TouchPhase::Moved, 530);
  run.frames(1);
  EXPECT_FALSE(tendril->isDead);
}

// A Specter far above the light, grabbed where it stands.
class Fling : public ::testing::Test {
 protected:
  void SetUp() override {
    run.holdLight(64);
    run.place({{"place", "enemy_flick"}, {"level", 2}, {"x", 320}, {"y", 60}});
    specter = run.field().flick.list.back();
    at = specter->position();
    run.app().touch(TouchPhase::Began, 7, at.x, at.y);
  }
  GameRun run;
  std::shared_ptr<enemy_flick::FlickEnemy> specter;
  vector2 at;
};

TEST_F(Fling, AFastReleaseFarFromTheLightScoresOnce) {
  // Held without a frame having run: a touch on a Specter grabs it at once.
  ASSERT_TRUE(specter->held);
  run.frames(1);
  run.app().touch(TouchPhase::Moved, 7, at.x + 100, at.y);
  // Released at (420, 60), about 432 units from the light, and scored without waiting for a frame.
  run.app().touch(TouchPhase::Ended, 7, at.x + 100, at.y);
  EXPECT_TRUE(specter->isFlicked);
  EXPECT_EQ(run.game().points, 64) << "released more than 319 units away";
  EXPECT_EQ(run.game().ingame_counters.get("flick_kills"), 1);
}

TEST_F(Fling, ASlowReleaseDropsTheSpecterWhereItIs) {
  for (int i = 1; i <= 5; ++i) {
    run.frames(1);
    // Two units per frame, 10 in all, is too slow for a fling, but the Specter still follows the
    // finger.
    run.app().touch(TouchPhase::Moved, 7, at.x + 2 * i, at.y);
  }
  run.frames(1);
  run.app().touch(TouchPhase::Ended, 7, at.x + 10, at.y);
  EXPECT_FALSE(specter->isFlicked);
  EXPECT_FALSE(specter->held);
  EXPECT_EQ(run.game().points, 0);
  EXPECT_EQ(specter->position().x, at.x + 10);
}

TEST_F(Fling, AReleaseWithoutAMoveFlingsNothing) {
  run.app().touch(TouchPhase::Ended, 7, at.x, at.y);
  EXPECT_FALSE(specter->isFlicked);
  EXPECT_EQ(run.game().ingame_counters.get("flick_kills"), 0);
  // The touch is counted as an action even though it flings nothing.
  EXPECT_EQ(run.game().ingame_counters.get("done_something"), 1);
}

TEST(Circle, AWarpodLosesALifePerCircleAndScoresOnlyWhenItDies) {
  GameRun run;
  SoundLog sounds;
  run.holdLight(64);
  run.placeNear("enemy_ender", std::nullopt, 0, -300);
  auto warpod = run.field().ender.list.front();
  vector2 p = warpod->position();
  run.game().calcEnderEncircle(p.x, p.y, 39);
  EXPECT_EQ(warpod->lives, 5) << "a circle below radius 40 never counts";
  for (int k = 1; k <= 4; ++k) {
    // Read again for each circle, since the Warpod has moved elsewhere after losing a life.
    p = warpod->position();
    run.game().calcEnderEncircle(p.x, p.y, 50);
    EXPECT_EQ(warpod->lives, 5 - k);
  }
  // One Warpod and four circles with two babies each make 9.
  EXPECT_EQ(run.field().ender.list.size(), 9u) << "each teleport calls in two babies";
  EXPECT_EQ(run.game().points, 0);
  p = warpod->position();
  run.game().calcEnderEncircle(p.x, p.y, 50);
  EXPECT_TRUE(warpod->isDead);
  EXPECT_EQ(run.game().points, 64 * 5000);
  EXPECT_EQ(run.game().ingame_counters.get("ender_kills"), 1);
  // One sound for each circle that took a life; the one of radius 39 was silent.
  EXPECT_EQ(sounds.count("playSfx", "sfx_e_ender"), 5);
}

TEST(Circle, BabiesMadeByACircleAreNotCaughtByIt) {
  GameRun run;
  run.placeNear("enemy_ender", std::nullopt, 0, -300);
  const vector2 p = run.field().ender.list.front()->position();
  // A radius of 2000 exceeds the field's diagonal of about 1154, so the babies appear inside the
  // circle and survive because they came after it was judged.
  run.game().calcEnderEncircle(p.x, p.y, 2000);
  ASSERT_EQ(run.field().ender.list.size(), 3u);
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(run.field().ender.list[i]->isBaby);
    EXPECT_FALSE(run.field().ender.list[i]->isDead);
  }
  // A second circle finishes a baby for the smaller score.
  const vector2 b = run.field().ender.list[1]->position();
  run.holdLight(64);
  run.game().calcEnderEncircle(b.x, b.y, 45);
  EXPECT_TRUE(run.field().ender.list[1]->isDead);
  EXPECT_EQ(run.game().points, 64 * 1000);
}

TEST(Circle, AStrokeDrawnOnTheFieldIsRecognisedOnce) {
  GameRun run;
  run.placeNear("enemy_ender", std::nullopt, 0, -300);
  auto warpod = run.field().ender.list.front();
  const vector2 c = warpod->position();
  // Steps of 5 degrees from 0 to 72 give 73 points, the last closing the circle where it began.
  for (int i = 0; i <= 72; ++i) {
    const double t = i * 5 * std::numbers::pi / 180;
    run.app().touch(i == 0 ? TouchPhase::Began : TouchPhase::Moved, 9, c.x + 100 * std::cos(t),
                    c.y + 100 * std::sin(t));
  }
  run.app().touch(TouchPhase::Ended, 9, c.x + 100, c.y);
  EXPECT_EQ(warpod->lives, 4);
  EXPECT_EQ(run.game().gesture_history, std::vector<std::string>{"O"});
  EXPECT_EQ(run.logged("[GESTURE] O"), 1);
}

TEST(Strokes, TheTenthMatchingStrokeSetsThirtyLives) {
  GameRun run;
  stroke_history::remember(run.game().gesture_history, "O");
  // Stops one short of the full list. The stray stroke already fills one place, so the tenth match
  // has to push it out before the ten can agree.
  for (std::size_t i = 0; i + 1 < stroke_history::THIRTY_LIVES.size(); ++i)
    stroke_history::remember(run.game().gesture_history, stroke_history::THIRTY_LIVES[i]);
  EXPECT_EQ(misc_get("thirtylives"), 0) << "nine of ten after a stray stroke";
  stroke_history::remember(run.game().gesture_history, stroke_history::THIRTY_LIVES.back());
  EXPECT_EQ(misc_get("thirtylives"), 1);
  stroke_history::remember(run.game().gesture_history, "I");
  EXPECT_EQ(run.game().gesture_history.size(), 10u);
  EXPECT_EQ(run.game().gesture_history.front(), "I") << "the window shifted";
}

TEST(KillFlags, ASweepOfKillsRaisesTheSavedFlagsAtTheirThresholds) {
  RunOptions o;
  o.misc = {{"enemies_killed", 98}, {"lvl0_tap_killed", 298}};
  GameRun run(o);
  run.game().registerKill("tap", 0);
  EXPECT_EQ(misc_get("novshadowslayer"), 0);
  EXPECT_EQ(misc_get("wardenswrath"), 0);
  // The saved 98 kills become 99 and then 100; neither flag may rise before the second kill.
  run.game().registerKill("flick", 0);
  EXPECT_EQ(misc_get("novshadowslayer"), 1);
  EXPECT_EQ(misc_get("wardenswrath"), 1);
  for (int i = 0; i < 30; ++i) {
    run.game().registerKill("tap", 4);
    run.game().registerKill("flick", 4);
  }
  // With 30 taps, 30 flings and 29 cuts the flag stays down, so plenty of two kinds does not make
  // up for a shortage of the third.
  for (int i = 0; i < 29; ++i) run.game().registerKill("slash", 4);
  EXPECT_EQ(misc_get("deathbringer"), 0);
  run.game().registerKill("slash", 4);
  EXPECT_EQ(misc_get("deathbringer"), 1);
}

}  // namespace
