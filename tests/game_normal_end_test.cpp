// The end of a Normal or Virev Erez game: the crediting of a game (once),
// the game-over step with its bests, leaderboards and restore record, the
// game-over panel, the restart, and the opening from a restore record.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/audio.h"
#include "foundation/scenetrace.h"
#include "foundation/servicelog.h"
#include "foundation/utils.h"
#include "game_normal/game_end.h"
#include "game_normal/game_trace.h"
#include "game_normal/popup_gameover.h"
#include "progression/achievements.h"
#include "progression/appstore.h"
#include "progression/fbmanager.h"
#include "progression/fbpopup.h"
#include "progression/gamecenter.h"
#include "progression/missions.h"
#include "progression/popup_missions.h"
#include "tests/game_normal_fixture.h"

namespace {

using game_test::GameRun;
using game_test::RunOptions;
using maingame::MainGame;
using nlohmann::json;
using popup_gameover::PopupGameover;

// Reads the file on disk and not USERDATA, so a check through it proves that a save was made. A
// missing or empty file makes json::parse throw, which fails the test.
json savedRecord(GameRun& run) {
  std::ifstream in(run.app().documentsDir() + "/" + utils_save::FILE_NAME);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

// Missions that no game of these tests moves, so no missions popup lies
// over the game-over panel.
void quietMissions() {
  json mission = {{"id", "use_nova"}, {"lvl", 1}, {"progress", 0}, {"max_progress", 999}};
  USERDATA["missions"]["list"] = json::array({mission, mission, mission});
}

// Every achievement already earned: none grants photons at the crediting.
void allAchievementsEarned() {
  for (const auto& row : achievements::LIST()) {
    USERDATA["achievements"]["list"][row.id] = true;
    USERDATA["achievements"]["shown"][row.id] = true;
  }
}

// The service log of a test, and the posts in it whose message begins so.
std::string openServiceLog(const char* name) {
  // The old file is removed first so that counts start from nothing. Tests that open the same name
  // once per case depend on this; otherwise an earlier case's posts would be counted again.
  const std::string path = testing::TempDir() + "/" + name;
  std::remove(path.c_str());
  EXPECT_TRUE(servicelog::openLog(path));
  return path;
}
// The log holds one JSON object per line. The json is not const, so asking for an absent "service"
// gives null, which matches no service name.
std::vector<json> serviceLines(const std::string& path, const std::string& service) {
  std::ifstream in(path);
  std::vector<json> out;
  for (std::string line; std::getline(in, line);)
    if (json j = json::parse(line); j["service"] == service) out.push_back(j);
  return out;
}
// rfind with position 0 can match only at the start of the message, which makes it a prefix test.
// The defaults in value cover lines that have no call or message.
int postsStarting(const std::string& path, const std::string& start) {
  int n = 0;
  for (const json& j : serviceLines(path, "social"))
    n += j.value("call", "") == "post" && j.value("message", "").rfind(start, 0) == 0 ? 1 : 0;
  return n;
}

// The login is answered some frames later, so frames run until it arrives, 600 at most. A failed
// ASSERT leaves only this helper and the calling test goes on.
void logInToSocial(GameRun& run) {
  fbmanager::login();
  for (int i = 0; i < 600 && !fbmanager::isLoggedIn(); ++i) run.frames(1);
  ASSERT_TRUE(fbmanager::isLoggedIn());
}

// The light goes out on the next frame: a Darkmite right on a small light.
void killTheLight(GameRun& run, bool keepMissions = false) {
  // The one frame below both kills the light and runs the crediting and the game-over step.
  // Whatever a test wants credited, posted or compared with a best must therefore be set before
  // this helper is called. Pass keepMissions when the test has its own mission list, which would
  // be overwritten here.
  if (!keepMissions) quietMissions();
  allAchievementsEarned();
  run.holdLight(14);
  run.tapAt(1, 0, -20);
  run.frames(1);
  ASSERT_TRUE(run.game().dead());
}

// Gives null when no game-over panel is open. The returned pointer shares ownership, so a test
// that holds it keeps the panel alive after the game has dropped it.
std::shared_ptr<PopupGameover> panelOf(GameRun& run) {
  return std::dynamic_pointer_cast<PopupGameover>(run.game().popup_gameover);
}

// Score posts in the order they were made. total_achievements is left out because it is not one of
// the boards for a game's result.
std::vector<std::pair<std::string, double>> scorePosts() {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& c : gamecenter::calls())
    if (c.what == "postScore" && c.category != "total_achievements")
      out.emplace_back(c.category, c.value);
  return out;
}

// A tap that ends on a node's centre, on the content's coordinates.
void tapOn(GameRun& run, const eng::Node& node) {
  // The target is worked out from the node's bounds at the time of the call, and one frame runs
  // afterwards so that the tap has been handled when the helper returns.
  const eng::Box b = node.contentBounds();
  run.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 7);
  run.frames(1);
}

// Frames until the panel has popped in and counted everything.
void finishCounting(GameRun& run) {
  // Waits on the application's clock with no taps, so the panel goes through its four steps by
  // itself. The null check comes first because the next line reads through the pointer.
  run.runUntil(run.app().nowMs() + 3500);
  ASSERT_TRUE(panelOf(run));
  ASSERT_EQ(panelOf(run)->stepsDone(), 4);
}

TEST(GameEnd, ThePhotonBonusIsWorkedOutInWholeNumbers) {
  struct Case {
    long long n;
    int level;
    long long expected;
  };
  // 45 x 1.4 is 62.99999... in doubles: the bonus must still reach 63.
  const std::vector<Case> cases = {{7, 0, 7},    {10, 1, 11},   {15, 3, 21},    {45, 3, 63},
                                   {85, 3, 119}, {325, 3, 455}, {4, 2, 5},      {9, 4, 15},
                                   {13, 5, 26},  {0, 5, 0},     {1999, 3, 2798}};
  for (const Case& c : cases)
    EXPECT_EQ(game_end::photonAmount(c.n, c.level), c.expected)
        << c.n << " photons at level " << c.level;
  // At level 3 the whole-number form is n * 14 / 10 with the rest cut off: 3 gives 42 / 10 = 4,
  // and 1999 gives 27986 / 10 = 2798. ASSERT stops at the first wrong amount instead of listing up
  // to 2000 of them.
  for (long long n = 1; n <= 2000; ++n) ASSERT_EQ(game_end::photonAmount(n, 3), n * 14 / 10) << n;
}

TEST(GameEnd, ADeathCreditsTheGameOnceInEveryTotal) {
  RunOptions o;
  // Level 3 pays 1.4 times the photons, so the 15 gained below come to 15 * 14 / 10 = 21: a base
  // of 15 and a bonus of 6.
  o.upgrades["photoabsorption"] = 3;
  o.misc = {{"realm_overflow", 0}, {"realm_entities", 149}, {"enemies_killed", 1000},
            {"times_died", 4},     {"tap_killed", 10},      {"ender_killed", 2}};
  GameRun run(o);
  game_trace::setGameTrace(true);
  MainGame& g = run.game();
  allAchievementsEarned();
  const double balance = photons_getAmt();
  g.photonsGained = 15;
  g.ingame_counters.assignFrom({{"kills", 450},
                                {"tap_kills", 440},
                                {"ender_kills", 10},
                                {"lvl0_tap_kills", 3},
                                {"fogmite_kills", 2},
                                {"done_something", 1}});
  killTheLight(run);
  // Each ask after the first is told but credits nothing.
  g.recordCounters();
  // Leaving the application asks for the crediting too, which makes three asks with the death and
  // the direct call. The trace below must show a single "credited", and each total must have moved
  // once.
  run.app().system(eng::SystemEvent::Exit);

  EXPECT_EQ(photons_getAmt(), balance + 21);
  EXPECT_EQ(g.ingame_counters.get("photons_gained_base"), 15);
  EXPECT_EQ(g.ingame_counters.get("photons_gained_bonus"), 6);
  EXPECT_EQ(misc_get("enemies_killed"), 1000 + 450);
  // With realm_overflow at 0 beforehand, each corpse takes 200 kills: 450 - 2 * 200 leaves 50,
  // which is carried to the next game.
  EXPECT_EQ(misc_get("realm_overflow"), 50) << "450 kills: two corpses and 50 over";
  EXPECT_EQ(misc_get("realm_entities"), 150) << "149 + 2, capped";
  EXPECT_EQ(misc_get("times_died"), 5);
  EXPECT_EQ(misc_get("tap_killed"), 10 + 440);
  EXPECT_EQ(misc_get("ender_killed"), 2 + 10);
  // This total is not in the misc values the run started with, so it counts up from 0.
  EXPECT_EQ(misc_get("lvl0_tap_killed"), 3);
  EXPECT_EQ(misc_get("fogmite_killed"), 2);
  EXPECT_EQ(misc_get("pacifist"), 0) << "the player touched the field";
  EXPECT_EQ(g.ingame_counters.get("ctime"), g.currentTime);
  EXPECT_EQ(run.logged("\"name\":\"credited\""), 1);
  EXPECT_GE(run.logged("\"name\":\"recordCounters\""), 2);
  // The save at the end of the crediting holds it all.
  const json saved = savedRecord(run);
  EXPECT_EQ(saved["misc"]["times_died"], 5);
  EXPECT_EQ(saved["misc"]["realm_entities"], 150);
}

// A crash can only fall between two saves: the crediting makes one, so the
// file holds the game's photons together with its kills, corpses, flags and
// totals, or none of them.
TEST(GameEnd, TheCreditingReachesTheFileInOneSave) {
  GameRun run;
  MainGame& g = run.game();
  quietMissions();
  allAchievementsEarned();  // so none pays photons of its own
  const double balance = photons_getAmt();
  g.photonsGained = 40;
  // Time and kills sit exactly on their limits, so the flags checked below also show that reaching
  // a limit is enough.
  g.currentTime = game_end::FIVEMOREMINUTES_MS;
  g.ingame_counters.assignFrom({{"kills", game_end::KILLINGSPREE_KILLS}, {"done_something", 1}});
  // While the record trace is on, each save leaves a SAVE line in the log. The counts are compared
  // as differences, because saves and checks from setting up the run are already in them.
  setRecordTrace(true);
  const int saves = GameRun::logged("SAVE");
  const int checks = achievements::checkCount();
  g.recordCounters();
  setRecordTrace(false);
  EXPECT_EQ(GameRun::logged("SAVE") - saves, 1);
  EXPECT_EQ(achievements::checkCount() - checks, 1) << "the flags' achievements, in that save";
  const json saved = savedRecord(run);
  EXPECT_EQ(saved["photons"], balance + 40);
  EXPECT_EQ(saved["misc"]["enemies_killed"], game_end::KILLINGSPREE_KILLS);
  EXPECT_EQ(saved["misc"]["killingspree"], 1);
  EXPECT_EQ(saved["misc"]["fivemoreminutes"], 1);
  EXPECT_EQ(saved["misc"]["times_died"], 1);
}

TEST(GameEnd, AnUntouchedFieldWhoseLightWentOutIsPacifistButNotWhenLeftAlive) {
  {
    // The inner scope ends the first run before the second begins. Both work on the global
    // USERDATA, and the second expects times_died to start from 0.
    GameRun run;
    killTheLight(run);
    EXPECT_EQ(misc_get("pacifist"), 1);
  }
  GameRun run;
  // The exit credits the game while the light still burns. The field is just as untouched as
  // above, so only the missing death keeps the flag at 0.
  run.app().system(eng::SystemEvent::Exit);
  EXPECT_TRUE(run.game().credited());
  EXPECT_EQ(misc_get("pacifist"), 0);
  EXPECT_EQ(misc_get("times_died"), 1) << "leaving alive still counts as a game";
}

// The flag looks at the time of the whole visit: 600000 ms a game gives 1200000 after two, which
// is too little, and 1800000 after three. The reset between games is what lets the next one be
// credited while the visit's time is kept.
TEST(GameEnd, FiveMoreMinutesComesOverThreeGamesOfOneVisit) {
  GameRun run;
  MainGame& g = run.game();
  for (int game = 1; game <= 3; ++game) {
    g.currentTime = 600000;
    g.recordCounters();
    EXPECT_EQ(misc_get("fivemoreminutes"), game == 3 ? 1 : 0) << "after game " << game;
    g.reset();
  }
  EXPECT_EQ(g.ingame_counters.get("total_consecutive_time"), 1800000);
}

TEST(GameEnd, TheGameOverStepPostsTheBoardsAndKeepsARestoreRecord) {
  GameRun run;
  gamecenter::clearCalls();
  MainGame& g = run.game();
  g.points = 5000;
  g.currentTime = 61224;
  g.ingame_counters.set("kills", 3);
  run.holdLight(14);
  run.tapAt(1, 0, -20);
  run.frames(1);
  ASSERT_TRUE(g.inGameOverMode);
  // Read after the frame because that frame moved the clock past 61224. The expected values below
  // must use the time at which the game really ended.
  const double t = g.currentTime;  // the frame itself ran on

  const auto posts = scorePosts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0], std::make_pair(std::string("normal_points"), g.points));
  // The time board takes hundredths of a second, rounded: 61224 ms would be posted as 6122.
  EXPECT_EQ(posts[1], std::make_pair(std::string("normal_time"), std::round(t / 10)));

  const json saved = savedRecord(run);
  const json& skr = saved["sudden_kill_restore"];
  EXPECT_EQ(skr["score"], g.points);
  EXPECT_EQ(skr["time"], utils_save::numberValue(t));
  EXPECT_EQ(skr["from"], "normal");
  EXPECT_EQ(skr["ctrs"]["kills"], g.ingame_counters.get("kills"));
  EXPECT_FALSE(skr["ctrs"].contains("reset"));
  // The counters go through text and back before the comparison, so that both sides have had the
  // same trip that the file's copy had.
  EXPECT_EQ(skr["ctrs"], json::parse(json(g.ingame_counters.toJson()).dump()));
  EXPECT_EQ(saved["hs"]["score"]["normal"], g.points);
  EXPECT_EQ(saved["hs"]["time"]["normal"], utils_save::numberValue(t));
  EXPECT_EQ(saved["hs"]["kills"]["normal"], g.ingame_counters.get("kills"));

  ASSERT_TRUE(panelOf(run));
  EXPECT_TRUE(panelOf(run)->params().newBestTime);
  EXPECT_EQ(panelOf(run)->params().modestr, "Normal");
  EXPECT_EQ(g.deathTime, t);
}

TEST(GameEnd, OnlyANewBestTimeGetsTheBadgeAndOnlyWithPostingOnItIsPosted) {
  struct Case {
    const char* what;
    double bestTime, bestScore;
    bool postToFb, loggedIn;
    bool badge, posted;
  };
  // A best of 1e9 cannot be beaten and a best of 0 always is, so each row picks which of the two
  // is new. The badge follows the time alone; a post needs the new best time, posting turned on
  // and a login.
  const std::vector<Case> cases = {
      {"a new best score alone", 1e9, 0, true, true, false, false},
      {"a new best time, posting on and logged in", 0, 1e9, true, true, true, true},
      {"a new best time, posting off", 0, 1e9, false, true, true, false},
      {"a new best time, logged out", 0, 1e9, true, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    const std::string log = openServiceLog("gameover_newtime.log");
    USERDATA["hs"]["time"]["normal"] = c.bestTime;
    USERDATA["hs"]["score"]["normal"] = c.bestScore;
    // A login turns posting on; the player may have turned it off since.
    if (c.loggedIn) logInToSocial(run);
    // Set after the login, since a login would turn it on again and undo the rows that want it
    // off.
    USERDATA["post_to_fb"] = c.postToFb;
    run.game().points = 100;
    killTheLight(run);
    run.frames(30);
    EXPECT_EQ(bool(panelOf(run)->badge), c.badge);
    EXPECT_EQ(postsStarting(log, "My new longest time"), c.posted ? 1 : 0);
    if (c.posted) {
      EXPECT_EQ(run.logged("FB: >>>>> SUCCESS!"), 1);
    }
    servicelog::closeLog();
    // The score best is saved independently of badge and post: a stored 1e9 stays, a stored 0
    // becomes 100.
    EXPECT_EQ(USERDATA["hs"]["score"]["normal"], c.bestScore > 100 ? c.bestScore : 100);
  }
}

// Only the first mission's id changes between the two rounds. The 5 kills move a "kill" mission
// from 0 to 5, while no mission in the other list is touched by this game, so no popup opens.
TEST(GameEnd, TheMissionsPopupOpensOnlyWhenAMissionMoved) {
  for (bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "a kill mission moved" : "nothing moved");
    GameRun run;
    USERDATA["missions"]["list"] = json::array(
        {{{"id", moved ? "kill" : "use_nova"}, {"lvl", 1}, {"progress", 0}, {"max_progress", 999}},
         {{"id", "use_supernova"}, {"lvl", 1}, {"progress", 0}, {"max_progress", 999}},
         {{"id", "use_nova"}, {"lvl", 1}, {"progress", 0}, {"max_progress", 999}}});
    run.game().ingame_counters.set("kills", 5);
    killTheLight(run, true);
    EXPECT_EQ(bool(run.game().popup_missions), moved);
    if (moved) {
      // Above every layer of the screen.
      EXPECT_EQ(static_cast<std::ptrdiff_t>(run.game().numChildren()) - 1,
                run.game().indexOf(run.game().popup_missions.get()));
      EXPECT_EQ(USERDATA["missions"]["list"][0]["progress"], 5);
    }
  }
}

// The balance passed in already holds the game's photons, so the panel has to work backwards: 500
// - (15 + 6) = 479 is where the count begins. A missing or damaged figure counts as 0, and the
// start is then the balance itself.
TEST(GamePanel, PhotonFiguresCountFromTheBalanceBeforeTheGame) {
  const auto f = popup_gameover::photonFigures(
      500, {{"photons_gained_base", 15}, {"photons_gained_bonus", 6}});
  EXPECT_EQ(f.start, 479);
  EXPECT_EQ(f.gain, 21);
  const auto none = popup_gameover::photonFigures(500, json::object());
  EXPECT_EQ(none.start, 500);
  EXPECT_EQ(none.gain, 0);
  const auto damaged = popup_gameover::photonFigures(500, {{"photons_gained_base", "x"}});
  EXPECT_EQ(damaged.start, 500);
}

TEST(GamePanel, TapsFinishTheStepsInOrderAndTheFiguresEndOnTheGame) {
  GameRun run;
  run.game().points = 12345;
  run.game().photonsGained = 7;
  const double balance = photons_getAmt();
  killTheLight(run);
  auto panel = panelOf(run);
  ASSERT_TRUE(panel);
  ASSERT_TRUE(panel->showing);
  // A tap during the pop-in counts; it shows once the counting starts.
  tapOn(run, *panel->panelImage);
  EXPECT_EQ(panel->stepsDone(), 1);
  // The step is already counted as done, yet the text stays at zero until the pop-in is over.
  // stepsDone and what the player sees may differ during that time.
  EXPECT_EQ(panel->timeText->text(), "00:00:00.00");
  for (int i = 2; i <= 4; ++i) {
    tapOn(run, *panel->panelImage);
    EXPECT_EQ(panel->stepsDone(), i);
  }
  // The taps only marked the steps as done. This wait lets the pop-in end and the texts take their
  // final values.
  run.runUntil(run.app().nowMs() + 800);
  EXPECT_EQ(panel->timeText->text(), utils::getTimeFormattedString(run.game().currentTime));
  EXPECT_EQ(panel->pointsText->text(), "12,345 points scored");
  EXPECT_EQ(panel->photonsText->text(), utils::commafy(balance + 7));
  ASSERT_TRUE(panel->gainText);
  // No upgrade is set in this run, so the gain shown is the plain 7 with no bonus.
  EXPECT_EQ(panel->gainText->text(), "+7");
  EXPECT_EQ(panel->btnRestart->alpha, 1);
  EXPECT_TRUE(panel->btnRestart->isVisible);
  EXPECT_EQ(run.game().gameRecord()["panel_step"], 4);
}

// With nothing gained the text node is not made at all, so code that uses gainText must check it
// for null.
TEST(GamePanel, NoPhotonsMeansNoGainText) {
  GameRun run;
  killTheLight(run);
  finishCounting(run);
  EXPECT_FALSE(panelOf(run)->gainText);
  EXPECT_EQ(panelOf(run)->photonsText->text(), utils::commafy(photons_getAmt()));
}

TEST(GamePanel, ClosingRemovesTheRecordBeforeTheCallbackAndStopsTheDeathSoundAfter) {
  GameRun run;
  killTheLight(run);
  finishCounting(run);
  auto panel = panelOf(run);
  // Confirms that the record is on disk before the close. Without this, "record gone" below would
  // prove nothing.
  ASSERT_TRUE(savedRecord(run).contains("sudden_kill_restore"));
  std::vector<std::string> order;
  int calls = 0;
  // The callback notes the state it finds: the record must be off the disk and the game's pointer
  // to the panel already cleared. A callback may therefore start a new game at once. The local
  // panel pointer keeps the object alive meanwhile.
  panel->close([&] {
    ++calls;
    order.push_back(savedRecord(run).contains("sudden_kill_restore") ? "record kept"
                                                                     : "record gone");
    order.push_back(run.game().popup_gameover ? "panel kept" : "panel gone");
    // Still sounding while the owner's callback runs.
    raudio().playSfx("sfx_youdied", {.channel = Raudio::YOUDIED_CHANNEL});
    // The sound is started inside the callback so that it can be heard playing here and silent
    // after the close. That places the stop after the callback, not before it.
    order.push_back(eng::audio().isPlaying(Raudio::YOUDIED_CHANNEL) ? "sounding" : "silent");
  });
  panel->close([&] { ++calls; });
  // Closing takes some time, and the first callback runs only at its end. The second close was
  // asked for in between, so its callback is dropped and not queued.
  run.runUntil(run.app().nowMs() + 700);
  EXPECT_EQ(calls, 1) << "a second close while closing is ignored";
  EXPECT_EQ(order, (std::vector<std::string>{"record gone", "panel gone", "sounding"}));
  EXPECT_FALSE(eng::audio().isPlaying(Raudio::YOUDIED_CHANNEL));
}

TEST(GamePanel, RestartStartsAFreshGameAndLeavesNoRecord) {
  GameRun run;
  game_trace::setGameTrace(true);
  // Both values are set away from their starting points so that the restart can be seen to treat
  // them differently: the wave goes back to 1, the visit's time goes on growing.
  run.game().ingame_counters.set("wave_number", 3);
  run.game().ingame_counters.set("total_consecutive_time", 9000);
  killTheLight(run);
  finishCounting(run);
  tapOn(run, *panelOf(run)->btnRestart);
  run.runUntil(run.app().nowMs() + 1000);
  MainGame& g = run.game();
  EXPECT_EQ(run.logged("\"name\":\"restart\""), 1);
  EXPECT_FALSE(g.popup_gameover);
  EXPECT_FALSE(g.dead());
  EXPECT_TRUE(g.running());
  EXPECT_EQ(g.ingame_counters.get("wave_number"), 1);
  EXPECT_EQ(run.light().r_radius, 64);
  EXPECT_GT(g.ingame_counters.get("total_consecutive_time"), 9000) << "kept over the restart";
  EXPECT_FALSE(savedRecord(run).contains("sudden_kill_restore"));
  EXPECT_EQ(g.darkness->alpha, 1);
}

TEST(GamePanel, UpgradesAndMainMenuHopThroughTheLoadingScene) {
  for (const char* which : {"Upgrades", "Main Menu"}) {
    SCOPED_TRACE(which);
    GameRun run;
    killTheLight(run);
    finishCounting(run);
    auto panel = panelOf(run);
    // which is a plain character pointer, so one side is made a std::string to compare the text
    // and not the addresses.
    tapOn(run, which == std::string("Upgrades") ? *panel->btnUpgrades : *panel->btnMenu);
    // The loop stops on the first frame in which the game scene is no longer current. The loading
    // scene is only a stop on the way, and running on could miss it.
    for (int i = 0; i < 30 && stagehand().getCurrScene() == "screen_maingame"; ++i) run.frames(1);
    EXPECT_EQ(stagehand().getCurrScene(), "screen_loading");
    EXPECT_FALSE(savedRecord(run).contains("sudden_kill_restore"));
    run.letGo();
  }
}

// The first run rates the app, the second starts with the flag already set. The log path is
// declared outside the scope because the file is read after the first run has ended.
TEST(GamePanel, RatingTheGameLogsTheStoreAndHidesTheButtonForGood) {
  std::string log;
  {
    GameRun run;
    log = openServiceLog("gameover_store.log");
    appstore::reset();
    killTheLight(run);
    finishCounting(run);
    auto panel = panelOf(run);
    ASSERT_TRUE(panel->btnRate->isVisible);
    tapOn(run, *panel->btnRate);
    EXPECT_EQ(appstore::callCount("rate"), 1);
    EXPECT_EQ(appstore::callCount("open"), 1);
    EXPECT_TRUE(isSet(savedRecord(run)["rated_app"]));
    // The log is closed before its lines are read back below.
    servicelog::closeLog();
  }
  const std::vector<json> store = serviceLines(log, "store");
  ASSERT_EQ(store.size(), 2u);
  EXPECT_EQ(store[0], (json{{"service", "store"}, {"call", "rate"}}));
  EXPECT_EQ(store[1]["call"], "open");

  RunOptions later;
  GameRun run(later);
  // The flag here is the text "ok" and not true, and it must still hide the button. It is set
  // before the death because the panel opens in that step.
  USERDATA["rated_app"] = "ok";  // as the file gives it back
  killTheLight(run);
  finishCounting(run);
  EXPECT_FALSE(panelOf(run)->btnRate->isVisible);
}

TEST(GamePanel, AShareAnswerAfterThePanelIsGoneTouchesNothing) {
  GameRun run;
  const std::string log = openServiceLog("gameover_brag.log");
  logInToSocial(run);
  killTheLight(run);
  finishCounting(run);
  // The login may have logged answers of its own, so only the difference from this point is
  // compared.
  const int answersBefore = run.logged("FB: >>>>> SUCCESS!");
  // A weak pointer can tell whether the overlay still exists without keeping it alive itself.
  std::weak_ptr<fbpopup::Overlay> overlay;
  {
    // This pointer owns the panel, so it has to go out of scope with the block. Held any longer,
    // it could keep the panel and its overlay alive and the check after the block would fail.
    auto panel = panelOf(run);
    panel->shareOnFacebook();
    overlay = panel->fbOverlay();
    ASSERT_TRUE(overlay.lock());
    // The scene drops the panel and its overlay before the answer comes.
    panel->r_destroy();
  }
  EXPECT_FALSE(overlay.lock());
  // These frames give the answer time to arrive with the overlay already gone. The post itself
  // went out before that, so it is still found once in the log.
  run.frames(60);
  EXPECT_EQ(postsStarting(log, "I survived for"), 1);
  EXPECT_EQ(run.logged("FB: >>>>> SUCCESS!"), answersBefore + 1) << "the answer came, to no one";
  servicelog::closeLog();
}

TEST(Restart, AfterADeathInAnEnderWaveVirevErezStartsOverAtWaveOne) {
  RunOptions o;
  o.params = {{"mode", "frenzy"}};
  GameRun run(o);
  game_test::SoundLog sounds;
  MainGame& g = run.game();
  g.enderMode = true;
  g.ingame_counters.set("wave_number", 4);
  g.ingame_counters.set("total_consecutive_time", 5000);
  run.placeNear("enemy_ender", std::nullopt, 0, 300);
  killTheLight(run);
  // Read after the death, because the visit's time still moves in the frame that kills the light.
  // The restart must leave exactly this figure.
  const double visit = g.ingame_counters.get("total_consecutive_time");
  // Called directly and not through the panel's button, so the checks cover what restartGame does
  // by itself.
  g.restartGame();
  run.frames(1);
  EXPECT_EQ(g.ingame_counters.get("wave_number"), 1);
  EXPECT_FALSE(g.enderMode);
  EXPECT_TRUE(g.frenzyMode);
  EXPECT_EQ(g.gameRecord()["theme"], "frenzy");
  EXPECT_EQ(sounds.count("playBgm", "bgm_bloodmoon"), 1);
  // The field must lose both the ender placed above and the Darkmite that put the light out.
  // Either one left over would carry the old game into the new one.
  EXPECT_TRUE(g.field->ender.list.empty());
  EXPECT_TRUE(g.field->tap.list.empty());
  EXPECT_EQ(g.ingame_counters.get("total_consecutive_time"), visit);
  EXPECT_GE(visit, 5000);
}

// A run that starts from the record on disk, as the application does.
class ColdStart {
 public:
  // The record has to be on disk and the spawn and trace switches set before startVeyra runs,
  // because start-up reads the file and opens the scene from it. app_ is already built when this
  // body runs, so its documents folder can be used.
  explicit ColdStart(const json& restore) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    json record = firstRunUserData();
    for (const char* card : {"tut_enemies", "tut_pause", "tut_powerups", "tut_ender"})
      record["misc"][card] = 1;
    // A known balance that a second crediting would change.
    record["photons"] = 777;
    // The bests as the death saved them.
    record["hs"]["score"]["normal"] = recordField(restore, "score");
    // The bests equal the restored result, so the reopened screen finds nothing to beat and must
    // show no badge.
    record["hs"]["time"]["normal"] = recordField(restore, "time");
    record["sudden_kill_restore"] = restore;
    eng::writeFileAtomic(app_.documentsDir() + "/" + utils_save::FILE_NAME, record.dump());
    game_trace::setNoSpawns(true);
    game_trace::setGameTrace(true);
    app::startVeyra(app_.engine());
    // Steps until a scene is current and no change is under way, 200 steps at most, so that tests
    // look at a settled screen.
    for (int i = 0; i < 200 && (stagehand().changing() || !Stagehand::hasCurrent()); ++i)
      app_.step();
  }
  // The two trace switches are global and would leak into later tests if left on. app_ is
  // destroyed only after this body, so it still exists while endGame runs.
  ~ColdStart() {
    game_trace::setGameTrace(false);
    game_trace::setNoSpawns(false);
    endGame();
  }
  eng::HeadlessApp& app() { return app_; }
  std::shared_ptr<MainGame> game() {
    // Null when the current scene is not the game, so tests check the result before using it.
    return std::dynamic_pointer_cast<MainGame>(stagehand().currentGroup());
  }

 private:
  eng::HeadlessApp app_;
};

// Reopening shows the old result without counting it again. The balance stays 777 although the
// counters hold 21 photons, and those figures only set where the panel's count begins: 777 - 21 =
// 756.
TEST(Restore, StartUpReopensTheGameOverScreenWithoutCreditingAgain) {
  const json skr = {
      {"ctrs", {{"kills", 450}, {"photons_gained_base", 15}, {"photons_gained_bonus", 6}}},
      {"score", 5000},
      {"time", 61224},
      {"from", "normal"}};
  ColdStart start(skr);
  ASSERT_EQ(stagehand().getCurrScene(), "screen_maingame");
  auto g = start.game();
  ASSERT_TRUE(g);
  start.app().step(3);
  EXPECT_TRUE(g->inGameOverMode);
  EXPECT_EQ(photons_getAmt(), 777) << "nothing credited again";
  EXPECT_EQ(Launch::logged("\"name\":\"credited\""), 0);
  EXPECT_FALSE(g->popup_missions);
  auto panel = std::dynamic_pointer_cast<PopupGameover>(g->popup_gameover);
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->badge) << "the bests were saved at the death";
  EXPECT_EQ(panel->photons().start, 777 - 21);
  EXPECT_TRUE(isSet(recordField(USERDATA, "sudden_kill_restore"))) << "written again";

  // Restart: off the disk before the new game's first running frame.
  start.app().advance(1000);
  // The callback holds its own shared pointer to the game, so the game outlives the close.
  panel->close([g] { g->restartGame(); });
  bool checked = false;
  // Steps one frame at a time so that the disk is checked on the very first frame in which the new
  // game runs. A longer step could hide a record that is removed a little too late.
  while (!checked) {
    start.app().step();
    if (g->running()) {
      std::ifstream in(start.app().documentsDir() + "/" + utils_save::FILE_NAME);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_FALSE(json::parse(text.str()).contains("sudden_kill_restore"));
      EXPECT_EQ(g->ingame_counters.get("wave_number"), 1);
      EXPECT_EQ(g->field->light->r_radius, 64);
      checked = true;
    }
  }
}

// Text, null, an array or a missing field each fall back to 0, and the screen still opens. The
// constructor copies the same score and time into the bests, so start-up meets damaged bests as
// well.
TEST(Restore, ADamagedRecordOpensAFreshGameOverScreen) {
  const std::vector<json> damaged = {
      {{"score", "x"}, {"ctrs", 5}, {"from", "normal"}},
      {{"score", nullptr},
       {"time", json::array({1})},
       {"ctrs", {{"kills", "many"}}},
       {"from", "frenzy"}},
      {{"from", "normal"}},
  };
  for (const json& skr : damaged) {
    SCOPED_TRACE(skr.dump());
    ColdStart start(skr);
    auto g = start.game();
    ASSERT_TRUE(g);
    start.app().step(3);
    // Even with every figure at 0 the game counts as over and the panel is up, so the player goes
    // on from there and not into a running game.
    EXPECT_TRUE(g->dead());
    EXPECT_EQ(g->points, 0);
    EXPECT_EQ(g->currentTime, 0);
    EXPECT_EQ(g->ingame_counters.get("kills"), 0);
    EXPECT_TRUE(g->popup_gameover);
  }
}

// The origin decides whether the game screen is opened at all. An origin that is not recognised
// drops the whole record from USERDATA, though its score is a valid number.
TEST(Restore, AnUnknownOriginOpensTheSplash) {
  ColdStart start({{"from", "elsewhere"}, {"score", 1}});
  EXPECT_NE(stagehand().getCurrScene(), "screen_maingame");
  EXPECT_FALSE(USERDATA.contains("sudden_kill_restore"));
}

}  // namespace
