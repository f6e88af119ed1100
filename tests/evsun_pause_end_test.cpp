// The Vovaz Ozude screen's pause and end of a run, on the real screen: the
// top-right hold, leaving through the pause menu without a credit, the death
// with its bests, restore record and panel, Restart where the light went
// out, the reopening from a restore record and the application's exit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "game_normal/popup_gameover.h"
#include "progression/gamecenter.h"
#include "tests/game_nightfarer_fixture.h"

namespace {

using evsun_test::EvsunRun;
using evsun_test::RunSetup;
using evsun_test::Traced;
using nlohmann::json;
using popup_gameover::PopupGameover;
using screen_maingame_evsun::EvsunGame;

// The head ends with the closing quote of the name, so "credited" does not also count a longer
// name that starts with it. rfind(head, 0) can match at position 0 alone, which makes it a prefix
// test. The count covers the log since it was last cleared, so a test that asks twice reads a
// running total.
int events(const std::string& name) {
  int n = 0;
  const std::string head = "EVENT {\"name\":\"" + name + "\"";
  for (const auto& line : eng::loggedLines()) n += line.rfind(head, 0) == 0 ? 1 : 0;
  return n;
}

// The game's own leaderboard posts (the achievements' total is not one).
std::vector<std::pair<std::string, double>> scorePosts() {
  // The posts stay in the order of the calls, so comparing the collected boards with an expected
  // list also checks which board was posted first.
  std::vector<std::pair<std::string, double>> out;
  for (const auto& c : gamecenter::calls())
    if (c.what == "postScore" && c.category != "total_achievements")
      out.emplace_back(c.category, c.value);
  return out;
}

// Missions that no run of these tests moves, so no missions popup lies over
// the game-over panel.
void quietMissions() {
  json mission = {{"id", "use_nova"}, {"lvl", 1}, {"progress", 0}, {"max_progress", 999}};
  USERDATA["missions"]["list"] = json::array({mission, mission, mission});
}

// The light goes out where it stands: a small light under a Darkmite.
void putOut(EvsunRun& run) {
  // The missions are replaced before the frames in which the run dies, because the crediting at
  // the death is what could move them.
  quietMissions();
  // A radius of 10 with a Darkmite on the light's own centre is enough for the run to end within
  // the two frames below. The ASSERTs in this helper return from the helper alone: a failed one
  // marks the test as failed, but the calling test carries on with its next line.
  run.light().setRadius(10);
  const vector2 at = run.game().lightPos();
  run.darkmite(1, at.x, at.y);
  run.frames(2);
  ASSERT_TRUE(run.game().dead());
  ASSERT_TRUE(run.game().inGameOverMode);
}

// Null when no panel is open, or when the popup is of another type, so callers assert the result
// before they use a button or step of the panel.
std::shared_ptr<PopupGameover> panelOf(EvsunRun& run) {
  return std::dynamic_pointer_cast<PopupGameover>(run.game().popup_gameover);
}

TEST(EvsunPause, OnlyAStillHoldInTheTopRightPausesAfter400Ms) {
  struct Case {
    const char* what;
    double x, y;    // the start, from the right edge and the top
    double moveBy;  // units the finger strays 100 ms in
    double heldMs;
    bool pauses;
  };
  const double r = magicres::right(), t = magicres::top(), b = magicres::bottom();
  // The cases bracket each limit from both sides: 300 and 500 ms around the 400 ms hold, 9 and 11
  // units around the permitted stray, and two starts outside the top-right area that are held long
  // enough but must do nothing.
  const std::vector<Case> cases = {
      {"still past 400 ms", r - 50, t + 100, 0, 500, true},
      {"still for 300 ms", r - 50, t + 100, 0, 300, false},
      {"moved 11 units", r - 50, t + 100, 11, 500, false},
      {"moved 9 units", r - 50, t + 100, 9, 500, true},
      {"lower right", r - 50, b - 100, 0, 500, false},
      {"top left", magicres::left() + 50, t + 100, 0, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EvsunRun run;
    run.frames(2);
    // The clock is read after the two opening frames and just before the touch, so heldMs measures
    // the hold itself.
    const double start = run.app().nowMs();
    run.app().touch(eng::TouchPhase::Began, 3, c.x, c.y);
    bool moved = false, ringSeen = false;
    while (run.app().nowMs() - start < c.heldMs) {
      run.frames(1);
      // The finger strays once, to the left, in the first frame at or past 100 ms. That is well
      // before the hold would complete, so an 11 unit move has time to cancel it, while a 9 unit
      // move leaves it counting from the original touch.
      if (!moved && c.moveBy > 0 && run.app().nowMs() - start >= 100) {
        run.app().touch(eng::TouchPhase::Moved, 3, c.x - c.moveBy, c.y);
        moved = true;
      }
      // The ring has to be sampled in every frame: when the pause comes it is already gone, and
      // the record read after the loop shows 0.
      ringSeen = ringSeen || run.game().gameRecord()["hold_rings"] == 1;
    }
    EXPECT_EQ(run.game().paused(), c.pauses);
    EXPECT_EQ(run.game().ingame_counters.get("times_paused"), c.pauses ? 1 : 0);
    const json rec = run.game().gameRecord();
    EXPECT_EQ(rec["paused"], c.pauses);
    EXPECT_EQ(rec["running"], !c.pauses);
    if (c.pauses) {
      EXPECT_EQ(rec["hold_rings"], 0) << "a spent hold leaves no ring";
      EXPECT_TRUE(ringSeen) << "the ring fills while the finger holds";
    }
    // The lift comes after the pause checks, so the pause is shown to come from the hold and not
    // from letting go. For the cases that did not pause, the frame after it is where a leftover
    // ring would show.
    run.app().touch(eng::TouchPhase::Ended, 3, c.x, c.y);
    run.frames(1);
    if (!c.pauses) {
      EXPECT_EQ(run.game().gameRecord()["hold_rings"], 0) << "a lifted hold leaves no ring";
    }
  }
}

TEST(EvsunPause, TheCountdownResumesPlayAndThePauseCountSurvivesIt) {
  EvsunRun run;
  run.frames(2);
  run.game().showPause();
  run.runFor(1100);
  run.game().hidePause();
  // One second after hidePause() the countdown still runs and play does not; three seconds later
  // play is back. The countdown therefore ends somewhere between 1000 and 4000 ms, and a change to
  // its length has to stay inside that span for this test.
  run.runFor(1000);
  EXPECT_EQ(run.game().gameRecord()["countdown"], true);
  EXPECT_FALSE(run.game().running());
  run.runFor(3000);
  EXPECT_TRUE(run.game().running());
  EXPECT_EQ(run.game().ingame_counters.get("times_paused"), 1);
  EXPECT_GT(run.game().ingame_counters.get("max_pause_time"), 0);
  // A new run counts its pauses afresh.
  putOut(run);
  // Resuming keeps the pause counters, while reset() clears them. The run is put out first, so the
  // reset starts from a finished run, as a restart does.
  run.game().reset();
  run.frames(2);
  EXPECT_EQ(run.game().ingame_counters.get("times_paused"), 0);
  EXPECT_EQ(run.game().ingame_counters.get("max_pause_time"), 0);
}

TEST(EvsunPause, LeavingALiveRunThroughTheMenuCreditsNothing) {
  Traced traced;
  EvsunRun run;
  // The run is given 40 photons and 12 kills so that a crediting by mistake would show: with
  // nothing gained, the photon total would stay equal either way.
  run.game().photonsGained = 40;
  run.game().ingame_counters.set("kills", 12);
  const double photons = photons_getAmt();
  run.game().showPause();
  run.runFor(1100);
  // Leaving takes two steps: askMainMenu() brings up the confirmation, and ev_menu() is its
  // answer. The 600 ms between them let the confirmation appear, and the ASSERT stops the test if
  // it has not.
  run.game().pause->popup->askMainMenu();
  run.runFor(600);
  ASSERT_TRUE(run.game().pause->popup->popup_confirm);
  run.game().pause->popup->ev_menu(popup_pause::ItemEvent{});
  EXPECT_FALSE(run.game().credited());
  run.letGo();
  // The wait is capped at 120 frames, so a scene change that never finishes fails the next line
  // instead of hanging the test.
  for (int i = 0; i < 120 && stagehand().getCurrScene() != "screen_mainmenu"; ++i) run.frames(1);
  EXPECT_EQ(stagehand().getCurrScene(), "screen_mainmenu");
  EXPECT_EQ(events("credited"), 0);
  EXPECT_EQ(misc_get("times_died"), 0);
  EXPECT_EQ(photons_getAmt(), photons);
  EXPECT_FALSE(USERDATA.contains("sudden_kill_restore"));
}

TEST(EvsunEnd, ADeathCreditsOncePostsOnlyTheBeatenBestsAndOpensThePanel) {
  struct Case {
    const char* what;
    double bestScore, bestTime;
    std::vector<std::string> boards;
  };
  const std::vector<Case> cases = {
      {"both beaten", 100, 1000, {"evsun_points", "evsun_time"}},
      {"the score only", 100, 1e9, {"evsun_points"}},
      {"the time only", 1e9, 1000, {"evsun_time"}},
      {"neither", 1e9, 1e9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Traced traced;
    EvsunRun run;
    // The bests are written after the run is created and before the light goes out, since the
    // death compares against them. The calls are cleared here too, so posts made while the screen
    // opened are not counted.
    USERDATA["hs"]["score"]["evsun"] = c.bestScore;
    USERDATA["hs"]["time"]["evsun"] = c.bestTime;
    gamecenter::clearCalls();
    run.game().points = 5000;
    run.game().currentTime = 61224;
    run.game().ingame_counters.set("kills", 3);
    putOut(run);
    // The time is read back after the death because putOut() runs two frames, which may move it on
    // from 61224. The board takes tenths of this value, rounded: 61224 would be posted as 6122.
    const double t = run.game().currentTime;

    std::vector<std::string> boards;
    for (const auto& [board, value] : scorePosts()) {
      boards.push_back(board);
      EXPECT_EQ(value, board == "evsun_points" ? 5000 : std::round(t / 10));
    }
    EXPECT_EQ(boards, c.boards);
    // The stored best is the larger of the two: 5000 replaces 100, but 1e9 stays. The kills remain
    // at the 3 set above, so the Darkmite that put the light out is not counted as one.
    EXPECT_EQ(USERDATA["hs"]["score"]["evsun"], std::max(c.bestScore, 5000.0));
    EXPECT_EQ(USERDATA["hs"]["kills"]["evsun"], 3);

    EXPECT_EQ(events("credited"), 1);
    EXPECT_EQ(misc_get("times_died"), 1);
    const json& skr = USERDATA["sudden_kill_restore"];
    EXPECT_EQ(skr["from"], "evsun");
    EXPECT_EQ(skr["score"], 5000);
    EXPECT_EQ(skr["ctrs"]["kills"], 3);
    ASSERT_TRUE(panelOf(run));
    EXPECT_EQ(run.game().gameRecord()["gameover"], true);
    EXPECT_FALSE(run.game().running());

    // The exit of a lost run credits nothing more.
    run.game().onSystemEvent(eng::SystemEvent::Exit);
    run.frames(1);
    EXPECT_EQ(events("credited"), 1);
    EXPECT_EQ(misc_get("times_died"), 1);
  }
}

TEST(EvsunEnd, RestartFromThePanelStartsAFreshRunWhereTheLightWentOut) {
  Traced traced;
  EvsunRun run;
  // The light is moved off its starting place first; otherwise a restart in the default position
  // would pass the position check below.
  run.moveLight(300, -200);
  run.frames(1);
  run.game().points = 900;
  run.game().ingame_counters.set("kills", 5);
  putOut(run);
  run.runFor(3500);
  auto panel = panelOf(run);
  ASSERT_TRUE(panel);
  // The panel builds up in steps, and the 3500 ms bring it to step 4. Restart is tapped from
  // there, so the test depends on the panel having reached that step.
  ASSERT_EQ(run.game().gameRecord()["panel_step"], 4);
  run.tapOn(*panel->btnRestart);
  run.runFor(1000);

  EvsunGame& g = run.game();
  EXPECT_EQ(events("restart"), 1);
  EXPECT_FALSE(g.popup_gameover);
  EXPECT_FALSE(g.dead());
  EXPECT_TRUE(g.running());
  EXPECT_FALSE(g.credited());
  EXPECT_EQ(g.lightPos(), vector2(300, -200));
  // putOut() shrank the light to 10, so 64 shows that the restart restores its size although it
  // keeps its position.
  EXPECT_EQ(run.light().r_radius, 64);
  EXPECT_EQ(g.ingame_counters.get("kills"), 0);
  EXPECT_EQ(g.points, 0);
  EXPECT_LT(g.currentTime, 1000);
  EXPECT_FALSE(USERDATA.contains("sudden_kill_restore"));

  // The new run is credited at its own death.
  putOut(run);
  // The log is not cleared between the two deaths, so 2 is the total over both runs. A credited
  // flag that survived the restart would leave it at 1.
  EXPECT_EQ(events("credited"), 2);
  EXPECT_EQ(misc_get("times_died"), 2);
  EXPECT_EQ(USERDATA["sudden_kill_restore"]["from"], "evsun");
}

TEST(EvsunEnd, ARestoreOpensTheGameOverStateWithoutCrediting) {
  Traced traced;
  EvsunRun run;
  run.game().points = 700;
  run.game().photonsGained = 9;
  putOut(run);
  // Both values are taken after the death: the record is copied out of the user data before the
  // screen changes, and the photon total already holds the 9 photons gained. An equal total at the
  // end therefore means that they were not paid a second time.
  const json skr = USERDATA["sudden_kill_restore"];
  const double photons = photons_getAmt();
  run.letGo();

  // The next start opens the screen with the record.
  gamecenter::clearCalls();
  // The first death has already logged a crediting and a game over, so without clearing the log
  // the counts below would mix the two screens.
  eng::clearLoggedLines();
  stagehand().changeScene({{"skr", skr}}, screen_maingame_evsun::NAME);
  run.frames(1);
  for (int i = 0; i < 120 && stagehand().changing(); ++i) run.frames(1);
  // The restored screen is a new group, so it is fetched from the stage; run.game() belonged to
  // the screen that was left.
  auto g = std::dynamic_pointer_cast<EvsunGame>(stagehand().currentGroup());
  ASSERT_TRUE(g);
  run.frames(2);
  EXPECT_TRUE(g->dead());
  EXPECT_TRUE(g->credited());
  EXPECT_TRUE(g->popup_gameover);
  EXPECT_EQ(g->points, 700);
  EXPECT_EQ(g->photonsGained, 9);
  EXPECT_EQ(events("credited"), 0);
  EXPECT_EQ(events("gameover"), 1);
  EXPECT_TRUE(scorePosts().empty()) << "the bests were stored at the death";
  EXPECT_EQ(misc_get("times_died"), 1);
  EXPECT_EQ(photons_getAmt(), photons);
  EXPECT_EQ(USERDATA["sudden_kill_restore"]["from"], "evsun");
  EXPECT_FALSE(g->popup_missions) << "no mission moved without a crediting";
}

TEST(EvsunEnd, AnApplicationExitDuringALiveRunCreditsItOnce) {
  Traced traced;
  EvsunRun run;
  run.game().photonsGained = 20;
  const double photons = photons_getAmt();
  run.frames(2);
  run.game().onSystemEvent(eng::SystemEvent::Exit);
  // The second Exit finds the run already credited and must add nothing: the photons rise by 20,
  // not 40, and one death is counted.
  run.game().onSystemEvent(eng::SystemEvent::Exit);
  EXPECT_TRUE(run.game().credited());
  // Credited and dead are separate states: an exit pays out a run whose light is still burning.
  EXPECT_FALSE(run.game().dead());
  EXPECT_EQ(events("credited"), 1);
  EXPECT_EQ(misc_get("times_died"), 1);
  EXPECT_EQ(photons_getAmt(), photons + 20);
  EXPECT_EQ(run.game().ingame_counters.toJson()["photons_gained_base"], 20);
}

}  // namespace
