// The game screen's pause: the corner hold zones and their rings, pausing
// and the resume countdown on the virtual clock, the back key's order, the
// application's suspend, leaving through "main menu", the power-up panel's
// slide and the counters and flags a pause raises.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "game_normal/pause_flow.h"
#include "game_normal/popup_options.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::json;
using game_test::RunOptions;

// At 100 ms a frame, the counts in the tests turn straight into held time: frame F5 after a press
// is 500 ms later.
RunOptions tenthFrames() {
  RunOptions o;
  o.dtMs = 100;
  return o;
}

class PauseFlowTest : public ::testing::Test {
 public:
  PauseFlowTest() { restart(); }

  // A fresh game, for each case of a table.
  void restart() {
    // The old game is destroyed before the new one is built. Assigning straight from make_unique
    // would construct the second game while the first still lived.
    run_.reset();
    run_ = std::make_unique<GameRun>(tenthFrames());
    // Set again for each new game, since restart() is the one path that both the constructor and
    // the table loops take.
    game_trace::setGameTrace(true);
  }
  maingame::MainGame& game() { return run_->game(); }
  pause_flow::PauseFlow& flow() { return *game().pause; }
  popup_pause::PausePopup& popup() { return *flow().popup; }
  eng::HeadlessApp& app() { return run_->app(); }
  void frames(int n = 1) { run_->frames(n); }
  // runUntil() takes an absolute time, so the span is added to the application's clock. Frames are
  // 100 ms long, so spans are best given in hundreds.
  void ms(double t) { run_->runUntil(app().nowMs() + t); }

  // Different ids stand for fingers that are down together. A finger keeps its id from Began to
  // Ended or Cancelled.
  void touch(eng::TouchPhase phase, double x, double y, int id = 1) {
    app().touch(phase, id, x, y);
  }
  // A finger put down at (x, y); the next frame applies it (frame F0).
  void press(double x, double y, int id = 1) { touch(eng::TouchPhase::Began, x, y, id); }
  // Taps 10 units in from the bottom left corner, far from the hold zones at the right edge.
  // Finger 9 is used by no other touch in these tests. The frame after each phase lets press and
  // release be seen apart, so a tap costs 200 ms, which the timelines below must count in.
  void backdropTap() {
    touch(eng::TouchPhase::Began, magicres::left() + 10, magicres::bottom() - 10, 9);
    frames(1);
    touch(eng::TouchPhase::Ended, magicres::left() + 10, magicres::bottom() - 10, 9);
    frames(1);
  }
  // Gives back whether the key was consumed; false means it was passed on.
  bool back() { return app().key("back"); }
  // The application leaves the screen and comes back; the game waits paused.
  void suspendAndResume() {
    // No frame runs between the two events, so what a test sees afterwards comes from the events
    // themselves and not from time passing.
    app().system(eng::SystemEvent::Suspend);
    app().system(eng::SystemEvent::Resume);
  }
  // The pause shown and its opening second over.
  void pauseSettled() {
    // Items, backdrop and back key have no effect in the opening second, so tests that act on the
    // popup start from here. A failed ASSERT leaves just this helper; the calling test would go
    // on.
    game().showPause();
    ms(1100);
    ASSERT_FALSE(popup().showing);
  }
  // Reads the save from disk and not USERDATA, so a check through it also proves that the value
  // was written out.
  json saved() {
    std::ifstream in(app().documentsDir() + "/" + utils_save::FILE_NAME);
    return json::parse(in);
  }
  // Matches the start of a logged event up to the quote that closes its name. Without that quote,
  // "showPause" would also match an event whose name merely begins that way.
  static int events(const std::string& name) {
    return GameRun::logged("EVENT {\"name\":\"" + name + "\"");
  }

  // game(), flow(), popup() and app() hand out references into this object. A reference taken
  // before restart() dangles after it, so the table loops fetch theirs anew.
  std::unique_ptr<GameRun> run_;
};

// ---------------------------------------------------------------------------
// Hold zones

struct HoldCase {
  const char* what;
  // dx is negative, counted leftwards, so a case keeps its place in the zone whatever the visible
  // width of the screen.
  double dx, y;          // the start: dx from the visible right edge, y
  int firstRing;         // the frame after F0 on which the ring shows (-1: never)
  int pauseAt, panelAt;  // the frames of the pause and of the panel (-1: never)
};

// With 100 ms frames, a ring at F2 means that 100 ms held show nothing and 200 ms do. A pause at
// F5 means 400 ms are not yet enough and 500 ms are; a panel at F4 puts the same step between 300
// and 400 ms.
TEST_F(PauseFlowTest, HoldZonesRingAndTriggerOnTheFramesTheThresholdsGive) {
  // The rows sit on the borders: y 479 still pauses while 480 belongs to the panel, and a start
  // exactly 150 units from the right edge is already outside.
  const std::vector<HoldCase> cases = {
      {"top right", -100, 200, 2, 5, -1},
      {"just above the middle", -100, 479, 2, 5, -1},
      {"the middle belongs to the power-ups", -100, 480, 2, -1, 4},
      {"bottom right", -100, 900, 2, -1, 4},
      {"on the zones' left edge", -150, 200, -1, -1, -1},
      {"left of the zones", -150, 480, -1, -1, -1},
  };
  for (const HoldCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own game, as a pause or an open panel left by one row would change what
    // the next one sees.
    restart();
    maingame::MainGame& g = game();
    press(magicres::right() + c.dx, c.y);
    frames(1);  // F0
    int ring = -1, paused = -1, panel = -1;
    // Eight frames run past the latest trigger, F5, so a -1 in the table is tested for 800 ms of
    // holding.
    for (int f = 1; f <= 8; ++f) {
      // Sampled before the frame so that the panel is dated by the timer switching on, not by its
      // being on.
      const bool wasPanel = g.hidePauseBtnTimer.enabled;
      frames(1);
      // The "< 0" guards keep the first frame on which something was seen; later frames leave the
      // value alone.
      if (ring < 0 && g.holdRings() > 0) ring = f;
      if (paused < 0 && g.paused()) paused = f;
      if (panel < 0 && !wasPanel && g.hidePauseBtnTimer.enabled) panel = f;
    }
    EXPECT_EQ(ring, c.firstRing);
    EXPECT_EQ(paused, c.pauseAt);
    // The finger stays down after the trigger, so a count of 1 also shows that one long hold does
    // not pause again.
    EXPECT_EQ(g.ingame_counters.get("times_paused"), c.pauseAt >= 0 ? 1 : 0);
    EXPECT_EQ(panel, c.panelAt);
    // The finger was not lifted, so the ring must have gone through the trigger itself.
    EXPECT_EQ(g.holdRings(), 0) << "a spent hold leaves no ring";
  }
}

// The values fit one frame more for each full tenth of the trigger time past the grace, with 10 as
// the ceiling. For a trigger of 300 ms a step is 30 ms.
TEST(HoldZones, TheRingFillsWithTheHeldTime) {
  // 100 ms of grace, then ten frames over the trigger time.
  EXPECT_EQ(pause_flow::ringFrame(100, 300), 0);
  // One millisecond past the grace already shows the first frame, so a ring that is visible is not
  // empty.
  EXPECT_EQ(pause_flow::ringFrame(101, 300), 1);
  // 200 - 100 = 100 ms hold three full steps of 30 ms, which gives the fourth frame.
  EXPECT_EQ(pause_flow::ringFrame(200, 300), 4);
  // 299 ms hold nine full steps, so the last frame is reached just before the trigger time is up.
  EXPECT_EQ(pause_flow::ringFrame(399, 300), 10);
  // 800 ms past the grace would run far beyond the tenth frame; the ceiling keeps the index in
  // range.
  EXPECT_EQ(pause_flow::ringFrame(900, 300), 10);
  // With a 200 ms trigger a step is 20 ms: 100 ms make five steps and so the sixth frame.
  EXPECT_EQ(pause_flow::ringFrame(200, 200), 6);
}

// Three ways to end a hold before its trigger. Each must take the ring away at once and leave no
// pause to come later.
TEST_F(PauseFlowTest, AHoldEndsWhenTheFingerStraysLiftsOrIsCancelled) {
  struct Case {
    const char* what;
    // The action gets the test as an argument, because restart() has replaced the game by the time
    // it is called.
    std::function<void(PauseFlowTest&)> end;
  };
  // 50 units from the edge is well inside the 150-unit zone, and y 200 lies in its pausing half.
  const double x = magicres::right() - 50;
  const std::vector<Case> cases = {
      {"moved 11 units", [x](PauseFlowTest& t) { t.touch(eng::TouchPhase::Moved, x + 11, 200); }},
      {"lifted", [x](PauseFlowTest& t) { t.touch(eng::TouchPhase::Ended, x, 200); }},
      {"cancelled by the system",
       [x](PauseFlowTest& t) { t.touch(eng::TouchPhase::Cancelled, x, 200); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    press(x, 200);
    frames(3);  // F0, then the ring at F2
    ASSERT_EQ(game().holdRings(), 1);
    c.end(*this);
    // F3 to F8: had the hold lived on, it would have paused at F5.
    frames(6);
    EXPECT_EQ(game().holdRings(), 0);
    EXPECT_FALSE(game().paused());
    EXPECT_EQ(game().ingame_counters.get("times_paused"), 0);
  }
}

TEST_F(PauseFlowTest, ACancelledPowerupHoldNeverOpensThePanel) {
  // At y 700 the finger is in the panel's half, where an unbroken hold would open it at F4.
  const double x = magicres::right() - 50;
  press(x, 700);
  frames(3);
  touch(eng::TouchPhase::Cancelled, x, 700);
  // Runs on to F8, past the frame on which the panel was due.
  frames(6);
  EXPECT_FALSE(game().hidePauseBtnTimer.enabled);
  EXPECT_FALSE(game().panelShown());
  EXPECT_TRUE(game().swipeInfo.empty()) << "the finger's record is gone";
}

// One finger in each half of the zones, so that ending the holds has to reach beyond the finger
// that triggered.
TEST_F(PauseFlowTest, APauseFromOneFingerEndsEveryHold) {
  press(magicres::right() - 50, 200, 1);
  press(magicres::right() - 50, 800, 2);
  frames(3);
  // Both fingers have been held for 200 ms, so each has its own ring.
  ASSERT_EQ(game().holdRings(), 2);
  frames(3);  // the top finger pauses at F5, before the lower one's panel
  EXPECT_TRUE(game().paused());
  EXPECT_EQ(game().holdRings(), 0);
  // Records may remain because the fingers are still down, but none may hold a live claim that
  // could trigger after the pause.
  for (const auto& [id, s] : game().swipeInfo) EXPECT_FALSE(s.holdGood) << id;
}

// ---------------------------------------------------------------------------
// Pausing, the countdown, the suspend

TEST_F(PauseFlowTest, TheBackdropResumesAfterTheOpeningSecondAndTheClockWaitsForTheCountdown) {
  // Lets the game clock move first, so that the later comparisons are made with a game in play.
  frames(3);
  game().showPause();
  // The game clock at the moment of the pause. It must read exactly this until the countdown is
  // over, however long the application's clock runs.
  const double stopped = game().currentTime;
  ms(500);
  backdropTap();
  EXPECT_TRUE(game().paused()) << "ignored while the popup opens";
  ms(500);  // +1100 or so
  // Taken before the tap, whose two frames end 200 ms later. The countdown texts below are thus
  // read about 600, 1600 and 2600 ms after this mark.
  const double resumedAt = app().nowMs();
  backdropTap();
  EXPECT_TRUE(flow().hidingPause);
  ms(400);
  EXPECT_FALSE(game().paused());
  EXPECT_TRUE(flow().countingDown());
  EXPECT_EQ(flow().countdownText->text(), "3");
  ms(1000);
  EXPECT_EQ(flow().countdownText->text(), "2");
  ms(1000);
  EXPECT_EQ(flow().countdownText->text(), "1");
  // Uses the mark and not a further span, so the window is exact: the game clock still stands 3300
  // ms after it and moves by 3600 ms.
  run_->runUntil(resumedAt + 3300);
  EXPECT_EQ(game().currentTime, stopped);
  ms(300);
  EXPECT_FALSE(flow().countingDown());
  EXPECT_GT(game().currentTime, stopped);
  EXPECT_EQ(events("showPause"), 1);
  // The tap made during the opening must not have logged a hide of its own.
  EXPECT_EQ(events("hidePause"), 1);
  EXPECT_EQ(events("countdown_end"), 1);
}

TEST_F(PauseFlowTest, ASuspendDuringTheCountdownReopensThePauseAndPlayStaysStopped) {
  // The path to the countdown: settled pause, back key, then 500 ms for the popup to close.
  pauseSettled();
  back();
  ms(500);
  ASSERT_TRUE(flow().countingDown());
  suspendAndResume();
  EXPECT_TRUE(game().paused());
  // The suspend's pause is counted like one the player makes: one from pauseSettled(), one from
  // here.
  EXPECT_EQ(game().ingame_counters.get("times_paused"), 2);
  // Longer than the countdown's three numbers, so its end falls while the popup is open again.
  // That end must not set the game going.
  ms(3500);
  EXPECT_FALSE(flow().countingDown()) << "the countdown ended beneath the popup";
  EXPECT_TRUE(game().paused());
  EXPECT_FALSE(game().running());
  const double t = game().currentTime;
  ms(500);
  // 500 ms of application time pass without moving the game clock, which shows more than the flags
  // do.
  EXPECT_EQ(game().currentTime, t);
}

TEST_F(PauseFlowTest, ASuspendWhilePausedPopsThePopupInAnewAndCountsAgain) {
  pauseSettled();
  suspendAndResume();
  EXPECT_TRUE(popup().showing);
  frames(1);
  // The first showing had lasted over 1100 ms, so a value below 200 proves that the time was
  // started again from zero.
  EXPECT_LT(popup().pause_time, 200);
  // The suspend counts although the game was already paused.
  EXPECT_EQ(game().ingame_counters.get("times_paused"), 2);
}

TEST_F(PauseFlowTest, NeitherSuspendNorBackPausesOnceTheLightIsOut) {
  // With the light out, the back key has another task: it is consumed once, sets handledBack and
  // opens no pause.
  game().lightWentOut();
  frames(1);
  suspendAndResume();
  EXPECT_FALSE(game().paused());
  EXPECT_TRUE(back());
  EXPECT_TRUE(flow().handledBack);
  EXPECT_EQ(game().credited(), true);
  EXPECT_FALSE(back()) << "a second press is ignored and passed on";
  // Both the light's end and the back key pass through here, yet the game may be recorded a single
  // time.
  EXPECT_EQ(events("recordCounters"), 1) << "the light's going out credited it";
}

// ---------------------------------------------------------------------------
// The back key

struct BackCase {
  const char* what;
  // Opens one child of the settled pause popup, given the running test for the same reason as
  // above: its game is new for each case.
  std::function<void(PauseFlowTest&)> open;
  const char* child;  // what is open before the key
};

// One press closes one layer. The child goes, and the pause and its menu stay for the next press.
TEST_F(PauseFlowTest, TheBackKeyClosesTheInnermostPopupFirst) {
  const std::vector<BackCase> cases = {
      {"options", [](PauseFlowTest& t) { t.flow().openOptions(); }, "options"},
      {"question", [](PauseFlowTest& t) { t.popup().askMainMenu(); }, "confirm"},
      {"missions", [](PauseFlowTest& t) { t.flow().openMissions(); }, "missions"},
  };
  for (const BackCase& c : cases) {
    SCOPED_TRACE(c.what);
    restart();
    pauseSettled();
    c.open(*this);
    // Time for the child to open before the key comes; the same span is given to its closing
    // below.
    ms(600);
    ASSERT_EQ(flow().openChild(), c.child);
    EXPECT_TRUE(back());
    ms(600);
    EXPECT_EQ(flow().openChild(), "");
    EXPECT_TRUE(game().paused()) << "still paused, beneath the closed popup";
    // The key that closed the child must not also start the resume.
    EXPECT_FALSE(flow().hidingPause);
    EXPECT_TRUE(popup().panel->isVisible) << "the menu is back";
  }
}

TEST_F(PauseFlowTest, TheBackKeyOnTheOptionsSavesThem) {
  pauseSettled();
  flow().openOptions();
  // The pause popup keeps the child under a more general type, so the cast also checks that the
  // right popup was opened. The local pointer keeps it alive after the popup lets go.
  auto options = std::dynamic_pointer_cast<popup_options::OptionsPopup>(popup().options);
  ASSERT_TRUE(options);
  // Flips whatever is set, or the default true when the key is absent, so the saved value must
  // differ from the one before.
  USERDATA["vibrate"] = !USERDATA.value("vibrate", true);
  const bool chosen = USERDATA["vibrate"].get<bool>();
  back();
  // The test runs no frame after the key, so the save and the release of the popup have to happen
  // within the key's handling.
  EXPECT_EQ(saved()["vibrate"], chosen);
  EXPECT_FALSE(popup().options);
}

TEST_F(PauseFlowTest, TheBackKeyWithNothingOpenResumesThroughTheCountdown) {
  pauseSettled();
  EXPECT_TRUE(back());
  EXPECT_TRUE(flow().hidingPause);
  ms(500);
  EXPECT_FALSE(game().paused());
  EXPECT_TRUE(flow().countingDown());
}

// Walks through one pause with a key press in each passing state: 300 ms into the opening, 200 ms
// into the closing, then during the countdown. Each is consumed so that it reaches nobody else,
// and none changes the state.
TEST_F(PauseFlowTest, TheBackKeyChangesNothingWhileOpeningClosingOrCountingDown) {
  frames(1);
  EXPECT_TRUE(back());  // running: pauses
  ASSERT_TRUE(game().paused());
  ms(300);
  EXPECT_TRUE(back()) << "consumed";
  EXPECT_TRUE(game().paused());
  EXPECT_FALSE(flow().hidingPause) << "opening: nothing";
  // Brings the pause to 1100 ms, past the opening second, so the next press does start the resume.
  ms(800);
  back();
  ASSERT_TRUE(flow().hidingPause);
  ms(200);
  EXPECT_TRUE(back());
  ms(300);
  EXPECT_TRUE(flow().countingDown()) << "closing: nothing, the countdown came";
  EXPECT_TRUE(back());
  EXPECT_FALSE(game().paused()) << "counting down: nothing";
  // Just the first press paused; the three swallowed ones added nothing.
  EXPECT_EQ(game().ingame_counters.get("times_paused"), 1);
  EXPECT_FALSE(app().key("menu")) << "other keys pass on";
}

// ---------------------------------------------------------------------------
// Leaving through "main menu"

TEST_F(PauseFlowTest, MainMenuYesCreditsOnceAndHopsToTheMenu) {
  std::vector<std::pair<std::string, json>> entered;
  // The hook that was there is kept and called from the new one, so whoever set it still hears of
  // the scenes.
  auto before = stagehand().onSceneEnter;
  stagehand().onSceneEnter = [&](const std::string& name, const json& params) {
    entered.emplace_back(name, params);
    if (before) before(name, params);
  };
  frames(5);
  pauseSettled();
  popup().askMainMenu();
  ms(600);
  ASSERT_TRUE(popup().popup_confirm);
  // Calls the handler directly instead of tapping Yes; the question stays open above the pause
  // meanwhile.
  popup().ev_menu(popup_pause::ItemEvent{});
  EXPECT_TRUE(game().credited());
  EXPECT_EQ(events("recordCounters"), 1);
  EXPECT_TRUE(flow().handledBack) << "the leaving screen takes no more keys";
  EXPECT_FALSE(back());
  ms(150);
  run_->letGo();
  ms(1500);
  // Put back before the ASSERT below, which can end the test: the lambda refers to locals that die
  // with it.
  stagehand().onSceneEnter = before;
  ASSERT_GE(entered.size(), 1u);
  // The menu is reached by way of the loading screen, which gets the target scene and its start
  // index as parameters.
  EXPECT_EQ(entered[0].first, "screen_loading");
  EXPECT_EQ(
      entered[0].second,
      (json{{"params", {{"startidx", 1}}}, {"scene", "screen_mainmenu"}, {"effect", "crossfade"}}));
  EXPECT_FALSE(saved().contains("sudden_kill_restore"));
}

// The exit comes 100 ms into the leave, with the game already credited. It must not add a restore
// record to the save.
TEST_F(PauseFlowTest, AnExitDuringTheLeaveDoesNotCreditAgain) {
  frames(5);
  pauseSettled();
  popup().ev_menu(popup_pause::ItemEvent{});
  ASSERT_TRUE(game().credited());
  ms(100);
  app().system(eng::SystemEvent::Exit);
  EXPECT_TRUE(game().credited());
  EXPECT_FALSE(saved().contains("sudden_kill_restore"));
}

// ---------------------------------------------------------------------------
// The power-up panel's slide

TEST_F(PauseFlowTest, ThePanelSlidesOut3000MsOfFramesAfterItCameInAlsoWhilePaused) {
  // The panel's resting place, outside the visible right edge. The test starts and ends by
  // comparing with it.
  const double hidden = magicres::right() + powerups_play::PANEL_OFFSCREEN;
  EXPECT_DOUBLE_EQ(game().powerups.panel->x, hidden);
  game().showPauseBtn();
  ms(500);
  EXPECT_TRUE(game().panelShown());
  game().showPause();
  // 500 + 2300 = 2800 ms since the panel was called in, short of the 3000.
  ms(2300);
  EXPECT_TRUE(game().panelShown());
  // 3200 ms: the timer has run out although the game clock has stood still since the pause, so it
  // is fed by frames and not by game time.
  ms(400);
  EXPECT_FALSE(game().hidePauseBtnTimer.enabled);
  // The slide out takes time of its own, so the position is compared after a further 400 ms.
  ms(400);
  EXPECT_DOUBLE_EQ(game().powerups.panel->x, hidden);
  EXPECT_EQ(events("panel_show"), 1);
  EXPECT_EQ(events("panel_hide"), 1);
}

// The second call comes 100 ms into the slide out. The panel must end up shown with its timer
// running, so that it will still leave later.
TEST_F(PauseFlowTest, SlidingInAgainCancelsTheSlideOut) {
  game().showPauseBtn();
  ms(400);
  game().hidePauseBtn();
  ms(100);
  game().showPauseBtn();
  ms(500);
  EXPECT_TRUE(game().panelShown());
  EXPECT_TRUE(game().hidePauseBtnTimer.enabled);
}

// ---------------------------------------------------------------------------
// Counters and flags

TEST_F(PauseFlowTest, TheTenthPauseSetsRudeinterruptions) {
  for (int i = 1; i <= 10; ++i) {
    game().showPause();
    ms(1100);
    // The default 0.0 covers a save that has no such entry yet. The flag is read while the pause
    // is open, so pausing itself must have saved it.
    EXPECT_EQ(saved()["misc"].value("rudeinterruptions", 0.0), i < 10 ? 0 : 1) << i;
    back();
    // Long enough for the close and the whole countdown, so the next round pauses a running game.
    ms(3600);
  }
  EXPECT_EQ(game().ingame_counters.get("times_paused"), 10);
}

TEST_F(PauseFlowTest, TheFifteenthCountdownTouchSetsExcited) {
  pauseSettled();
  back();
  ms(500);
  ASSERT_TRUE(flow().countingDown());
  for (int i = 1; i <= 15; ++i) {
    touch(eng::TouchPhase::Began, 100, 100 + i * 10, 3);
    touch(eng::TouchPhase::Ended, 100, 100 + i * 10, 3);
    // No frame runs between the touch and the check: the countdown counts a touch when it arrives.
    // A press with its release makes one.
    EXPECT_EQ(misc_get("excited"), i < 15 ? 0 : 1) << i;
  }
  EXPECT_TRUE(game().swipeInfo.empty()) << "the countdown swallowed them";
}

TEST_F(PauseFlowTest, MaxEnemiesWhilePausedKeepsTheLargerCount) {
  // A count from earlier games, between the two that this test produces: 0 and 4.
  misc_set("max_enemies_while_paused", 2);
  game().showPause();
  EXPECT_EQ(misc_get("max_enemies_while_paused"), 2) << "an empty field is fewer";
  ms(1100);
  back();
  ms(3600);
  // Three enemies in a column, at heights -300, -200 and -100. With the ender below they make
  // four, which beats the stored 2.
  for (int i = 0; i < 3; ++i) run_->tapAt(1, -200, -300 + 100 * i);
  run_->placeNear("enemy_ender", std::nullopt, 200, 300);
  game().showPause();
  EXPECT_EQ(saved()["misc"]["max_enemies_while_paused"], 4);
}

TEST_F(PauseFlowTest, TheLongestPauseIsKeptAndThreeMinutesSetCigarettebreak) {
  game().showPause();
  ms(60000);
  back();
  ms(3600);
  // The pause lasts until the popup has closed.
  const double longest = game().ingame_counters.get("max_pause_time");
  // 60000 ms of waiting plus roughly 400 ms for the popup to close; the tolerance covers the frame
  // steps.
  EXPECT_NEAR(longest, 60400, 200);
  game().showPause();
  ms(1000);
  // Checked in mid-pause, so the running pause must not overwrite the longest one while it is
  // shorter.
  EXPECT_EQ(game().ingame_counters.get("max_pause_time"), longest) << "a shorter pause is not";
  // 1000 + 179000 ms make exactly three minutes, and the flag is set with the pause still open.
  ms(179000);
  EXPECT_EQ(misc_get("cigarettebreak"), 1);
}

TEST_F(PauseFlowTest, TheGameRecordTellsThePauseState) {
  game_trace::setGameTrace(true);
  nlohmann::ordered_json r = game().gameRecord();
  EXPECT_EQ(r["paused"], false);
  EXPECT_EQ(r["countdown"], false);
  EXPECT_EQ(r["hold_rings"], 0);
  EXPECT_EQ(r["panel_shown"], false);
  EXPECT_TRUE(r["popup"].is_null());
  pauseSettled();
  flow().openOptions();
  // The record is a snapshot, so it has to be taken again after the pause.
  r = game().gameRecord();
  EXPECT_EQ(r["paused"], true);
  EXPECT_EQ(r["popup"], "options");
}

}  // namespace

// ---------------------------------------------------------------------------
// The flow over another screen, with the Vovaz Ozude screen's differences

class OtherScreen : public pause_flow::Host {
 public:
  // The groups already exist here, made by their member initialisers. The stage belongs to the
  // application and must outlive this object.
  explicit OtherScreen(eng::Group& stage) {
    stage.insert(ui);
    stage.insert(layer);
  }
  // The stage outlives this stack object, so its groups are taken off by hand. The lifetime ends
  // first, while both groups are still in place.
  ~OtherScreen() {
    life.end();
    ui->removeSelf();
    layer->removeSelf();
  }
  bool lightOut() const override { return false; }
  eng::Group& interfaceGroup() override { return *ui; }
  eng::Group& pauseGroup() override { return *layer; }
  ingame_counters::IngameCounters& pauseCounters() override { return counters; }
  popup_pause::ShowOptions pauseLook() const override { return {}; }
  void pauseCreatureSprites() override { log.push_back("sprites off"); }
  void resumeCreatureSprites() override { log.push_back("sprites on"); }
  void pauseLoops() override { log.push_back("loops off"); }
  void resumeLoops() override { log.push_back("loops on"); }
  // A number that would stand out: if the flow recorded enemies despite its options, 99 would turn
  // up in the saved counter.
  std::size_t liveEnemyCount() const override { return 99; }
  void creditGame() override { log.push_back("credit"); }
  void showPowerupPanel() override { log.push_back("panel"); }
  entity::Lifetime& pauseLife() override { return life; }

  std::shared_ptr<eng::Group> ui = eng::Group::make(), layer = eng::Group::make();
  ingame_counters::IngameCounters counters;
  entity::Lifetime life;
  // The host's calls in the order they came, which lets the tests check the order and not just the
  // fact.
  std::vector<std::string> log;
};

// Switches off what the game screen's own flow does in the tests above, and sends the menu start
// index 2 where that one sends 1.
pause_flow::Options vovazOzude() {
  pause_flow::Options o;
  o.powerupZone = false;
  o.pauseClearsAllHolds = false;
  o.recordEnemiesWhilePaused = false;
  o.creditOnMenu = false;
  o.soundsResumeAtCountdownEnd = false;
  o.menuStartIdx = 2;
  return o;
}

TEST_F(PauseFlowTest, TheVovazOzudeHoldHasOneZoneAndLeavesTheOtherFingersHolds) {
  OtherScreen screen(app().engine().stage());
  // Declared after the screen, so it is destroyed first and its reference to the host stays valid
  // to the end.
  pause_flow::PauseFlow other(screen, vovazOzude());
  other.install();
  const double x = magicres::right() - 50;
  pause_flow::Hold top, second, bottom;
  for (pause_flow::Hold* h : {&top, &second, &bottom}) {
    h->holdGood = true;
    // The holds are built by hand instead of by touches, so each start time can be chosen freely.
    h->startTime = app().nowMs();
  }
  top.startTouch = vector2(x, 100);
  second.startTouch = vector2(x, 300);
  bottom.startTouch = vector2(x, 800);
  second.startTime += 200;  // a later finger: its ring is still filling
  const std::vector<pause_flow::Hold*> holds = {&top, &second, &bottom};
  // The top hold passes its threshold on the fifth step, at 500 ms. The second has then been held
  // for 300 ms, enough for a ring but not for a trigger.
  for (int f = 0; f < 5 && !other.paused(); ++f) {
    // Moves the clock without running a frame of the application, so holdZones() is the one thing
    // that acts on the holds.
    app().backend().advanceClock(100);
    other.holdZones(holds);
  }
  ASSERT_TRUE(other.paused());
  EXPECT_FALSE(top.holdGood);
  EXPECT_TRUE(second.holdGood) << "a spent hold leaves the others";
  EXPECT_TRUE(second.fillbar);
  EXPECT_FALSE(bottom.fillbar) << "no power-up zone";
  // liveEnemyCount() answers 99, so 0 shows that it was not recorded.
  EXPECT_EQ(misc_get("max_enemies_while_paused"), 0);
  EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), "panel"), 0);
  // Its ring is still up and no touch will end it, so it is ended here before the screen goes.
  second.endHold();
}

TEST_F(PauseFlowTest, TheVovazOzudeMusicComesBackWithThePopupsCloseAndLeavingDoesNotCredit) {
  OtherScreen screen(app().engine().stage());
  pause_flow::PauseFlow other(screen, vovazOzude());
  other.install();
  std::vector<std::string> music;
  // A static hook that refers to a local vector; it has to be cleared before the test returns.
  Raudio::onRequest = [&](const nlohmann::ordered_json& r) {
    const std::string call = r.value("call", "");
    if (call == "pauseBgm" || call == "resumeBgm") music.push_back(call);
  };
  other.showPause();
  ms(1100);
  other.hidePause();
  ms(600);
  ASSERT_TRUE(other.countingDown());
  // The loops are back as soon as the popup has closed, while the sprites wait for the countdown's
  // end.
  EXPECT_EQ(screen.log, (std::vector<std::string>{"loops off", "sprites off", "loops on"}));
  EXPECT_EQ(music, (std::vector<std::string>{"pauseBgm", "resumeBgm"}));
  ms(3200);
  EXPECT_FALSE(other.countingDown());
  EXPECT_EQ(screen.log.back(), "sprites on");
  EXPECT_EQ(music.size(), 2u) << "the countdown's end brings no music of its own";

  std::vector<json> hops;
  auto before = stagehand().onSceneEnter;
  stagehand().onSceneEnter = [&](const std::string& name, const json& params) {
    // Keeps just the hops to the loading screen, so scenes entered after it do not disturb the
    // count.
    if (name == "screen_loading") hops.push_back(params);
    if (before) before(name, params);
  };
  other.leaveForMenu();
  run_->letGo();
  ms(600);
  stagehand().onSceneEnter = before;
  Raudio::onRequest = nullptr;
  EXPECT_EQ(std::count(screen.log.begin(), screen.log.end(), "credit"), 0);
  ASSERT_EQ(hops.size(), 1u);
  EXPECT_EQ(hops[0]["params"]["startidx"], 2);
}

struct LookCase {
  const char* what;
  const char* mode;
  bool enderWave;
  int glow;  // normal, frenzy, ender
};

TEST_F(PauseFlowTest, ThePopupGlowsByTheGamesMoment) {
  const std::vector<LookCase> cases = {
      {"Normal", "normal", false, 0},
      {"Virev Erez", "frenzy", false, 1},
      {"an ender wave", "frenzy", true, 2},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.what);
    run_.reset();
    RunOptions o = tenthFrames();
    // The mode has to be set before the game is built, so restart(), which uses the plain options,
    // will not do here.
    o.params = {{"mode", c.mode}};
    run_ = std::make_unique<GameRun>(o);
    // Set before showPause(), so that the pause finds it when it picks the look.
    game().enderMode = c.enderWave;
    game().showPause();
    // Tests all three glows, so the one that is lit must also be alone.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(popup().glows[i]->isVisible, i == c.glow) << i;
  }
}
