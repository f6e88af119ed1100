// The game screen as a whole: modes, the frame loop and its running
// condition, growth, tutorial timers, application events, the HUD, the
// restore record, explosions by record, the restart and the teardown.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "foundation/utils.h"
#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame_combat.h"
#include "game_normal/maingame_touch.h"
#include "game_normal/stroke_history.h"
#include "gameplay/field_rules.h"
#include "gameplay/tutpopups.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::json;
using game_test::RunOptions;
using maingame::MainGame;

// Only the params differ from the fixture's defaults; a caller that needs more, such as the Warpod
// card test with its misc value, sets it on the returned options before building the GameRun.
RunOptions withParams(json params) {
  RunOptions o;
  o.params = std::move(params);
  return o;
}

TEST(Screen, ModesAndTheirLook) {
  // The theme is a namespace-level value, so it is set here rather than left to whatever ran
  // earlier. The Virev Erez block changes it and therefore comes last.
  shiftingbg::currentbg = shiftingbg::THEME_NORMAL;  // as the main menu leaves it
  {
    GameRun run(withParams(json::object()));
    EXPECT_EQ(run.game().ingame_counters.mode, "normal");
    EXPECT_FALSE(run.game().frenzyMode);
    EXPECT_EQ(shiftingbg::currentbg, shiftingbg::THEME_NORMAL);
    EXPECT_EQ(raudio().currentPlayingBgm(), raudio().sound("bgm_main"));
  }
  {
    GameRun run(withParams({{"mode", "versus"}}));
    EXPECT_EQ(run.game().ingame_counters.mode, "versus") << "plays Normal under its own key";
    EXPECT_FALSE(run.game().virevErez);
  }
  {
    GameRun run(withParams({{"mode", "frenzy"}}));
    EXPECT_TRUE(run.game().virevErez);
    EXPECT_TRUE(run.game().frenzyMode);
    EXPECT_EQ(shiftingbg::currentbg, shiftingbg::THEME_FRENZY);
    EXPECT_EQ(raudio().currentPlayingBgm(), raudio().sound("bgm_bloodmoon"));
  }
}

// A frame of 2500 ms gives one step of growth, not several, however far it overshoots the period.
TEST(Screen, OneLongRunningFrameAdvancesTheClockAndGrowsTheLightByOne) {
  GameRun run;
  const double t = run.game().currentTime;
  const double r = run.light().r_radius;
  run.frameOf(2500);
  EXPECT_EQ(run.game().currentTime, t + 2500);
  EXPECT_EQ(run.light().r_radius, r + 1);
  // The gain is only queued here. The second frame is too short to grow the light itself, so r +
  // 17 is the 1 from the first frame plus the queued 16.
  run.game().playerGainLife(16);
  run.frameOf(10);
  EXPECT_EQ(run.light().r_radius, r + 17) << "queued life arrives at the next running frame";
}

// At level 5 the period lies above 680 ms and no higher than 713 ms: the first frame stops just
// short of it and one ordinary frame of about 33 ms crosses it.
TEST(Screen, LuminescenceShortensTheGrowthPeriod) {
  RunOptions o;
  o.upgrades["luminescence"] = 5;
  GameRun run(o);
  // Time the timer has already gathered would make the light grow before 680 ms.
  run.game().growthTimer.reset();
  const double r = run.light().r_radius;
  run.frameOf(680);
  EXPECT_EQ(run.light().r_radius, r);
  run.frames(1);  // 713 ms
  EXPECT_EQ(run.light().r_radius, r + 1);
}

// One way to halt play. `stop` is applied to a fresh run and must leave running() false; `what`
// names the case in a failure.
struct StopCase {
  const char* what;
  std::function<void(GameRun&)> stop;
};

// Each case gets its own GameRun, so one stop condition cannot hide another that fails to halt
// play.
TEST(Screen, EachStopConditionHaltsPlayButNotTheRestOfTheFrame) {
  const std::vector<StopCase> cases = {
      {"dead",
       [](GameRun& run) {
         // A light of radius 14 does not survive a Darkmite placed 20 above its centre, so one
         // frame is enough to end the game.
         run.holdLight(14);
         run.tapAt(1, 0, -20);
         run.frames(1);
       }},
      {"paused", [](GameRun& run) { run.game().pauseLayer->isVisible = true; }},
      {"countdown", [](GameRun& run) { run.game().pause->countdown_group = eng::Group::make(); }},
      {"tutorial card", [](GameRun& run) { run.game().tutorial().hasPauseTutorialPopup = true; }},
      {"game-over panel",
       [](GameRun& run) { run.game().popup_gameover = std::make_shared<Popup>(); }},
      {"instructions", [](GameRun& run) { run.game().showingInstructions = true; }},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    auto walker = run.tapAt(1, 0, -300);
    // A creature still being summoned stands still anyway, and its unchanged position would prove
    // nothing about the stop.
    run.runUntil(run.app().nowMs() + 600);  // past its summoning pause
    c.stop(run);
    ASSERT_FALSE(run.game().running());
    const double t = run.game().currentTime;
    const vector2 at(walker->x, walker->y);
    const double growth = run.game().growthTimer.curtime;
    // Set after play has halted, so the text "1,234" can only come from a HUD update made during
    // the stopped frames.
    run.game().points = 1234;
    rveyra_particles::RemainsSpec dust;
    dust.x = 100;
    dust.y = 100;
    run.field().psystem->createBlackDustRemains(dust);
    const double speckY = run.field().psystem->particles.back()->shape->y;
    run.frames(15);  // timed specks rest 300 ms before they move
    EXPECT_EQ(run.game().currentTime, t);
    EXPECT_EQ(vector2(walker->x, walker->y), at);
    EXPECT_EQ(run.game().growthTimer.curtime, growth);
    EXPECT_EQ(run.game().hud.pointsText->text(), "1,234") << "the HUD is rewritten";
    EXPECT_NE(run.field().psystem->particles.back()->shape->y, speckY) << "particles move";
  }
}

// The fixture starts with the cards seen; the next test has to set tut_enemies to 0 to get one.
TEST(Screen, SeenTutorialCardsNeverHaltPlayAndARestartDoesNotRearmThem) {
  GameRun run;
  EXPECT_FALSE(run.game().tickEnemyTutorial) << "the 50 ms step has run";
  EXPECT_TRUE(run.game().running());
  run.game().reset();
  EXPECT_FALSE(run.game().tickEnemyTutorial);
}

TEST(Screen, AnUnseenCardHaltsPlayUntilItCloses) {
  RunOptions o;
  o.misc["tut_enemies"] = 0;
  GameRun run(o);
  ASSERT_TRUE(run.game().tutorial().hasPauseTutorialPopup);
  EXPECT_FALSE(run.game().running());
  const double t = run.game().currentTime;
  run.frames(5);
  EXPECT_EQ(run.game().currentTime, t);
  // The popup is held through a weak pointer, so it has to be locked before use. The following
  // 1000 ms leave it time to close before play is expected to go on.
  run.game().tutorial().tutorial_popup.lock()->pressOkay();
  run.runUntil(run.app().nowMs() + 1000);
  EXPECT_TRUE(run.game().running());
  EXPECT_GT(run.game().currentTime, t);
}

// The card's timer counts game time over both games, while currentTime starts again at the
// restart. The time spent in the first game is therefore subtracted from the threshold to find
// when the card is due in the second.
TEST(Screen, TheWarpodCardOfVirevErezRunsOnGameTimeAcrossARestart) {
  RunOptions o = withParams({{"mode", "frenzy"}});
  o.misc["tut_ender"] = 0;
  GameRun run(o);
  ASSERT_TRUE(run.game().tickEnderTutorial);
  run.frameOf(30000);
  const double firstGame = run.game().enderTutorialTimer->curtime;
  run.game().reset();
  EXPECT_TRUE(run.game().tickEnderTutorial) << "a restart neither re-arms nor restarts it";
  // With firstGame already on the timer, this frame brings it to 100 ms short of the threshold, so
  // the card must still be absent.
  run.frameOf(maingame::ENDER_TUTORIAL_MS - 100 - firstGame);
  EXPECT_FALSE(run.game().tutorial().hasPauseTutorialPopup);
  // Ordinary frames find the moment to within one frame, hence the tolerance of 34 below. The
  // limit of 20000 ends the loop if the card never comes, so the test fails instead of hanging.
  while (!run.game().tutorial().hasPauseTutorialPopup && run.game().currentTime < 20000)
    run.frames(1);
  EXPECT_TRUE(run.game().tutorial().hasPauseTutorialPopup);
  // About 16000 ms into the second game, long before its first Warpod.
  EXPECT_NEAR(run.game().currentTime, maingame::ENDER_TUTORIAL_MS - firstGame, 34);
  EXPECT_EQ(misc_get("tut_ender"), 1);
}

TEST(Screen, ApplicationEvents) {
  GameRun run;
  // The count of recordCounters lines below is taken from the log, so the trace has to be on
  // before the calls are made.
  game_trace::setGameTrace(true);
  run.app().system(eng::SystemEvent::Suspend);
  run.app().system(eng::SystemEvent::Resume);
  run.frames(1);
  EXPECT_TRUE(run.game().paused()) << "a suspend while the light burns pauses";
  EXPECT_FALSE(run.game().credited());
  run.game().recordCounters();
  run.game().recordCounters();
  EXPECT_TRUE(run.game().credited());
  EXPECT_EQ(run.logged("\"name\":\"recordCounters\""), 2) << "every call is told";
}

// Unlike a suspend, which pauses and leaves the game uncredited, an exit credits a game that is
// still being played.
TEST(Screen, ExitingTheApplicationDuringAGameCreditsIt) {
  GameRun run;
  run.app().system(eng::SystemEvent::Exit);
  EXPECT_TRUE(run.game().credited());
}

TEST(Screen, TheHudShowsTimePointsPhotonsAndWave) {
  GameRun run;
  run.game().points = 1234567;
  run.game().addPhotons(15);
  run.frames(1);
  MainGame& g = run.game();
  EXPECT_EQ(g.hud.timeText->text(), utils::getTimeFormattedString(g.currentTime));
  EXPECT_EQ(g.hud.pointsText->text(), "1,234,567");
  EXPECT_EQ(g.hud.photonsText->text(), "15");
  EXPECT_EQ(g.hud.waveText->text(), "Wave 1");
  EXPECT_EQ(g.hud.timeText->x, magicres::left() + 50);
  EXPECT_EQ(g.hud.pointsText->y, magicres::top() + 35);
  EXPECT_EQ(g.hud.photonsText->x, magicres::right() - 20);
  // The number is anchored at its right edge, so its left edge is x minus its width, and the icon
  // has to end before that.
  EXPECT_LT(g.hud.photonIcon->x + g.hud.photonIcon->width * 0.35,
            g.hud.photonsText->x - g.hud.photonsText->width);
  EXPECT_EQ(g.hud.waveText->y, magicres::bottom() - 28);
  EXPECT_EQ(g.hud.timeText->font(), gfonts::fonts().vezus);
  EXPECT_EQ(g.hud.timeText->size(), 18);
}

// The vignette is scaled with the light's radius, so the smallest light is the worst case: if its
// edges reach the screen's edges here, they do so for a larger light too.
TEST(Screen, TheDarknessCoversTheScreenAroundTheSmallestLight) {
  GameRun run;
  run.holdLight(light_rules::OUT_RADIUS);
  run.frames(1);
  ASSERT_NEAR(run.game().darkness->xScale, light_rules::OUT_RADIUS / 4, 1e-9);
  run.game().darknessRect->isVisible = false;  // only the vignette and what frames it
  const eng::Box dark = run.game().darkness->contentBounds();
  EXPECT_LE(dark.xMin, magicres::left());
  EXPECT_LE(dark.yMin, magicres::top());
  EXPECT_GE(dark.xMax, magicres::right());
  EXPECT_GE(dark.yMax, magicres::bottom());
}

TEST(Screen, ARestoreRecordOpensStraightIntoTheGameOverState) {
  // Turned on before the GameRun is built, because the game-over line may be logged while the
  // screen opens.
  game_trace::setGameTrace(true);
  // The values are all non-zero so that a field that is not restored shows up. The 5000 in
  // total_consecutive_time is the exception in the other direction: it must come back as 0.
  const json skr = {
      {"ctrs", {{"kills", 40}, {"photons_gained_base", 12}, {"total_consecutive_time", 5000}}},
      {"score", 4321},
      {"time", 65000},
      {"from", "normal"}};
  GameRun run(withParams({{"mode", "normal"}, {"skr", skr}}));
  run.frames(5);
  MainGame& g = run.game();
  EXPECT_TRUE(g.dead());
  EXPECT_EQ(g.currentTime, 65000) << "no running frame";
  EXPECT_EQ(g.points, 4321);
  EXPECT_EQ(g.photonsGained, 12);
  EXPECT_EQ(g.ingame_counters.get("kills"), 40);
  EXPECT_EQ(g.ingame_counters.get("total_consecutive_time"), 0);
  EXPECT_EQ(run.logged("\"name\":\"gameover\""), 1);
  EXPECT_EQ(run.logged("\"name\":\"recordCounters\""), 0) << "never credited again";
}

// The score is text and the counters are a number instead of an object, and the time is absent.
// Each wrongly typed part falls back to zero, and the screen still opens in the game-over state.
TEST(Screen, ADamagedRestoreRecordStillOpens) {
  GameRun run(withParams({{"mode", "normal"}, {"skr", {{"score", "x"}, {"ctrs", 5}}}}));
  run.frames(2);
  EXPECT_TRUE(run.game().dead());
  EXPECT_EQ(run.game().points, 0);
  EXPECT_EQ(run.game().ingame_counters.get("kills"), 0);
}

TEST(Explosions, AFullScreenTapRecordSparesTheFlareCarriers) {
  GameRun run;
  run.holdLight(64);
  run.tapAt(0, 0, -300);
  run.tapAt(2, 100, -300);
  run.tapAt(3, -100, -300);
  run.placeNear("bullet", std::nullopt, 0, 300);
  // The third argument makes the record cover the full screen, so the zero centre and radius do
  // not limit it: creatures about 300 from the light die all the same.
  run.game().pushDeferredExplosionCalc({0, 0}, 0, true, "tap", false, run.game().generation());
  run.frames(1);
  EXPECT_EQ(run.liveTaps(0), 1);
  EXPECT_EQ(run.liveTaps(2) + run.liveTaps(3) + run.liveTaps(1), 0) << "no splits from a blast";
  EXPECT_EQ(run.game().ingame_counters.get("tap_kills"), 3);
  // The light is held at 64 to fix the radius in this product: 64 * 9 = 576 points for the three
  // kills.
  EXPECT_EQ(run.game().points, 64 * 9);
}

TEST(Explosions, AFrozenTendrilDiesAtTheNextLocalBlastWhereverItIs) {
  GameRun run;
  run.place({{"place", "enemy_slash"}, {"level", 2}, {"x", 0}, {"y", 100}});
  auto tendril = run.field().slash.list.back();
  run.runUntil(run.app().nowMs() + 1000);
  tendril->stopped = true;
  run.holdLight(64);
  // The Tendril was placed at (0, 100), 600 across and 800 up from this centre, so it is 1000 away
  // from a blast of radius 10. Only its stopped flag can account for its death.
  run.game().pushDeferredExplosionCalc({600, 900}, 10, false, "", false, run.game().generation());
  run.frames(1);
  EXPECT_TRUE(tendril->isDead);
  EXPECT_EQ(run.game().ingame_counters.get("slash_kills"), 1);
  EXPECT_EQ(run.game().points, 64 * 576);
}

TEST(Explosions, ABlastGlowsFreezesAndKillsAfterItsDelay) {
  GameRun run;
  auto near = run.tapAt(2, 0, -300);
  run.placeNear("enemy_flick", 1, 100, -300);
  auto specter = run.field().flick.list.back();
  // The light sits at (320, 480), so the Darkmite stands exactly on the blast's centre and the
  // Specter 100 to its right. No radius is given, and the default reach covers both. Freezing and
  // the glow happen inside this call; the kill waits for the delay.
  run.game().callExplosion(maingame::ExplosionCall{320, 180, std::nullopt, "nova", false});
  EXPECT_TRUE(near->stopped);
  EXPECT_TRUE(specter->stopped);
  ASSERT_GT(run.game().effects->numChildren(), 0u);
  const double at = run.app().nowMs();
  // The margins allow for frames of about 33 ms: 40 ms early is still before the delay ends, and
  // 70 ms late leaves two frames for the timer to fire and the queued record to be worked off.
  run.runUntil(at + light_rules::BLAST_DELAY_MS - 40);
  EXPECT_TRUE(play_field::canBeHit(*near));
  run.runUntil(at + light_rules::BLAST_DELAY_MS + 70);
  EXPECT_FALSE(play_field::canBeHit(*near));
  EXPECT_TRUE(specter->isDead);
  // A dead Specter stays in the list while it fades, so isDead and the empty list are separate
  // stages.
  run.runUntil(at + 2000);
  EXPECT_TRUE(run.field().flick.list.empty()) << "faded out and swept";
}

TEST(Explosions, ABlastThatEndsDuringAPauseWaitsForTheNextRunningFrame) {
  GameRun run;
  auto near = run.tapAt(2, 0, -300);
  run.game().callExplosion(maingame::ExplosionCall{320, 180, 100, "nova", false});
  run.game().pauseLayer->isVisible = true;
  run.runUntil(run.app().nowMs() + 1500);
  // The blast's delay runs on during the pause and queues its record, but the queue is only worked
  // off by a running frame.
  EXPECT_EQ(run.game().deferredExplosionCalc.size(), 1u);
  EXPECT_TRUE(play_field::canBeHit(*near));
  run.game().pauseLayer->isVisible = false;
  run.frames(1);
  EXPECT_FALSE(play_field::canBeHit(*near));
}

TEST(Effects, FlashesAndTheShakeOfAFlashingLight) {
  GameRun run;
  run.game().flashScreen();
  run.frames(5);
  const double elapsed = run.game().flashTimer->curtime;
  run.game().flashScreen();
  EXPECT_EQ(run.game().flashTimer->curtime, elapsed) << "a running flash is not restarted";
  run.game().flashTeleport();
  run.frames(5);
  run.game().flashTeleport();
  EXPECT_EQ(run.game().flashTeleportTimer->curtime, 0) << "a teleport flash starts over";

  auto walker = run.tapAt(4, 0, -300);
  // Past its summoning the Darkmite would walk if the light were not flashing, which gives the
  // unchanged position its meaning.
  run.runUntil(run.app().nowMs() + 600);
  run.light().flashing = true;
  const vector2 at(walker->x, walker->y);
  const double aliveTime = walker->aliveTime;
  run.frames(10);
  EXPECT_EQ(vector2(walker->x, walker->y), at) << "nothing moves while the light flashes";
  EXPECT_EQ(walker->aliveTime, aliveTime) << "and no Darkmite ticks";
}

TEST(Restart, ANewGameOnTheSameScreen) {
  GameRun run;
  run.holdLight(14);
  run.tapAt(1, 0, -20);
  run.tapAt(2, 0, -300);
  run.placeNear("bullet", std::nullopt, 200, 0);
  run.placeNear("enemy_ender", std::nullopt, 0, 300);
  run.field().createFog(vector2(100, 100));
  run.game().ingame_counters.set("total_consecutive_time", 7000);
  stroke_history::remember(run.game().gesture_history, "I");
  run.light().flashing = true;
  // A blast whose delay ends after the restart.
  run.game().callExplosion(maingame::ExplosionCall{320, 180, 200, "nova", false});
  run.frames(1);
  ASSERT_TRUE(run.game().dead());
  // The game-over panel's Restart: the panel is gone before the new game.
  const double visit = 7000 + run.game().currentTime;
  // A panel that is still up keeps running() false, as the stop cases show, and would fail the
  // check after the reset.
  run.game().popup_gameover->r_destroy();

  run.game().reset();
  MainGame& g = run.game();
  EXPECT_FALSE(g.dead());
  EXPECT_FALSE(g.credited());
  EXPECT_TRUE(g.running());
  EXPECT_EQ(run.light().r_radius, 64);
  EXPECT_FALSE(run.light().flashing);
  EXPECT_TRUE(g.field->tap.list.empty());
  EXPECT_TRUE(g.field->ender.list.empty());
  EXPECT_TRUE(g.field->bullets.empty());
  EXPECT_TRUE(g.field->fogs.empty());
  EXPECT_TRUE(g.gesture_history.empty());
  EXPECT_EQ(g.points, 0);
  EXPECT_EQ(g.currentTime, 0);
  EXPECT_EQ(g.ingame_counters.get("wave_number"), 1);
  EXPECT_EQ(g.ingame_counters.get("total_consecutive_time"), visit);

  // The old game's blast never reaches the new game's creatures.
  auto newcomer = run.tapAt(2, 0, -300);
  // The newcomer stands on the old blast's centre and the wait outlasts its delay, so nothing but
  // the restart can have spared it.
  run.runUntil(run.app().nowMs() + 1500);
  EXPECT_TRUE(play_field::canBeHit(*newcomer));
  EXPECT_TRUE(g.deferredExplosionCalc.empty());
}

// A record carries the number of the game that queued it, and a restart changes that number. The
// blast here is centred on the survivor, so only the outdated number keeps it alive.
TEST(Restart, ARecordQueuedByAnOldGameIsDropped) {
  GameRun run;
  const int old = run.game().generation();
  run.game().reset();
  auto survivor = run.tapAt(2, 0, -300);
  run.game().pushDeferredExplosionCalc({320, 180}, 100, false, "", false, old);
  run.frames(1);
  EXPECT_TRUE(play_field::canBeHit(*survivor));
}

TEST(Teardown, LeavingTheScreenEndsItsPendingWork) {
  GameRun run;
  run.holdLight(64);
  run.tapAt(1, 0, -70);
  run.tapAt(2, 100, 0);
  run.placeNear("enemy_flick", 2, 30, 0);
  run.tap(100, 100);
  run.frames(1);  // a hit: the ring is pending, the Specter fades, the trail fades
  ASSERT_FALSE(enemy_tap::registered().empty());
  // A weak pointer watches the screen without keeping it alive; a shared one would make the expiry
  // check below fail.
  std::weak_ptr<MainGame> screen =
      std::static_pointer_cast<MainGame>(run.game().shared_from_this());
  // The fixture gives up its own hold on the game first, since that would also keep the screen
  // from being destroyed.
  run.letGo();
  stagehand().changeScene("screen_company");
  run.runUntil(run.app().nowMs() + 2000);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_company");
  EXPECT_TRUE(screen.expired()) << "the screen is gone";
  EXPECT_TRUE(enemy_tap::registered().empty());
  EXPECT_TRUE(enemy_ender::registered().empty());
}

}  // namespace

namespace {

TEST(Screen, TheLargestRadiusAndTheLongestTimeWithoutAPowerUpRaiseTheirFlags) {
  GameRun run;
  run.holdLight(249);
  run.frames(1);
  EXPECT_EQ(run.game().ingame_counters.get("max_radius"), 249);
  EXPECT_EQ(misc_get("solarharvester"), 0);
  // 249 and 250 sit on either side of the flag's limit. The later drop to 100 shows that
  // max_radius keeps the peak instead of following the light.
  run.holdLight(250);
  run.frames(1);
  EXPECT_EQ(misc_get("solarharvester"), 1);
  run.holdLight(100);
  run.frames(1);
  EXPECT_EQ(run.game().ingame_counters.get("max_radius"), 250);
  EXPECT_EQ(misc_get("headstrong"), 0);
  // No power-up has been used since the game began, so the longest time without one equals the
  // whole game time.
  run.frameOf(ingame_counters::HEADSTRONG_MS);
  EXPECT_EQ(misc_get("headstrong"), 1);
  EXPECT_EQ(run.game().ingame_counters.get("longest_time_without_powerup"), run.game().currentTime);
}

TEST(Screen, ALevelFourDarkmiteShootsBulletsThatFlyAtTheLight) {
  GameRun run;
  auto shooter = run.tapAt(4, 0, -400);
  // Almost standing still, the shooter stays far above the light for the whole wait instead of
  // walking into it.
  shooter->move_speed = 0.001;
  run.runUntil(run.app().nowMs() + enemy_tap::SHOT_INTERVAL_MS + 100);
  ASSERT_EQ(run.field().bullets.size(), 1u);
  EXPECT_EQ(shooter->bullets.size(), 3u);
  const vector2 v = run.field().bullets[0].r_vel;
  EXPECT_NEAR(v.magnitude(), field_rules::BULLET_SPEED, 1e-9);
  // y grows downward and the shooter is 400 above the light, so a shot toward the light has a
  // positive y.
  EXPECT_GT(v.y, 0) << "down toward the light";
}

TEST(Screen, VirevErezSpeedsTheWholeFieldUp) {
  // Returns how far a Darkmite walks in one frame of 1000 ms. It starts straight above the light,
  // so the whole walk is in y, and its speed is set to 30 in both modes: 30 * 1 s = 30 in Normal,
  // with any difference coming from the mode.
  auto walked = [](const char* mode) {
    GameRun run(withParams({{"mode", mode}}));
    auto walker = run.tapAt(1, 0, -300);
    walker->move_speed = 30;
    run.runUntil(run.app().nowMs() + 600);
    const double y = walker->y;
    run.frameOf(1000);
    return walker->y - y;
  };
  EXPECT_NEAR(walked("normal"), 30, 1e-6);
  EXPECT_NEAR(walked("frenzy"), 30 * field_rules::FRENZY_SPEEDUP, 1e-6);
}

}  // namespace
