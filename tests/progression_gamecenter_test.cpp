// The game services: the start's sign-in on both platforms, reports that
// are dropped or sent, the single login listener, the login popup, the
// identifiers per platform, and the desktop's local service with its file
// and its boards' view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/files.h"
#include "engine/text.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"
#include "foundation/stagehand.h"
#include "progression/gamecenter.h"
#include "progression/popup_gplusstat.h"
#include "tests/named_pipe.h"
#include "tests/progression_services_fixture.h"

namespace {

using gamecenter::ScriptedService;
using services_test::ServicesTest;

// The same fixture under the other platform name, where the start makes no login call and
// identifiers get a prefix.
class IosServices : public ServicesTest {
 protected:
  IosServices() : ServicesTest("iPhone OS") {}
};

// The texts shown anywhere under `node`.
std::vector<std::string> textsUnder(eng::Node& node) {
  std::vector<std::string> out;
  eng::walkTree(node, [&](eng::Node& n) {
    if (n.kind() == eng::NodeKind::Text && !n.destroyed())
      out.push_back(static_cast<eng::Text&>(n).text());
  });
  return out;
}

// The whole text has to match; one that merely contains the words does not count.
bool shows(eng::Node& node, const std::string& text) {
  const auto texts = textsUnder(node);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST_F(ServicesTest, TheStartsSignInOnAndroidFollowsTheInitAndTheSilentLogin) {
  // The first two flags script the answers, the rest is what must follow. A failed init means the
  // silent login is never asked, so silentOk makes no difference in the last two rows. The
  // listener is called here just for the login that succeeded.
  struct Case {
    bool initOk, silentOk;
    bool initted, loggedIn;
    int listenerCalls;
  };
  const Case cases[] = {{true, true, true, true, 1},
                        {true, false, true, false, 0},
                        {false, true, false, false, 0},
                        {false, false, false, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "init " << c.initOk << ", silent " << c.silentOk);
    freshEngine();
    int listened = 0, settled = 0;
    // Registered before the services start, so the silent login's answer cannot be missed.
    gamecenter::addListener(gamecenter::makeListener([&] { ++listened; }));
    ScriptedService& s = startServices({c.initOk, c.silentOk, true});
    gamecenter::whenSignInSettled([&] { ++settled; });
    // Asked at the application's start; nothing answered inside the call.
    ASSERT_EQ(reached("initialize").size(), 1u);
    EXPECT_FALSE(gamecenter::inittedGC());
    EXPECT_EQ(settled, 0);
    // Init's answer makes the manager ask for the silent login, and that answer is delivered here
    // too, so nothing is pending afterwards.
    gamecenter::deliverAnswers();
    EXPECT_EQ(gamecenter::inittedGC(), c.initted);
    EXPECT_EQ(gamecenter::loggedIntoGC(), c.loggedIn);
    EXPECT_EQ(listened, c.listenerCalls);
    // Settled means finished, not succeeded: the callback runs once in all four rows, so whoever
    // waits for it is released after a failure as well.
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(reached("login").size(), c.initOk ? 1u : 0u);
    if (c.initOk) {
      EXPECT_FALSE(reached("login")[0].flag) << "the start's login is silent";
    }
    EXPECT_EQ(s.pendingAnswers(), 0u);
  }
}

// One answer decides both flags here. The silent login is scripted to succeed in both rounds, and
// yet the flags follow the init, because no login call is made.
TEST_F(IosServices, GameCenterSetsBothFlagsFromThePlayer) {
  for (bool authenticated : {true, false}) {
    freshEngine();
    startServices({authenticated, true, true});
    gamecenter::deliverAnswers();
    EXPECT_EQ(gamecenter::inittedGC(), authenticated);
    EXPECT_EQ(gamecenter::loggedIntoGC(), authenticated);
    EXPECT_TRUE(reached("login").empty());
  }
}

TEST_F(ServicesTest, ReportsAreDroppedLoggedOutAndAnsweredLaterLoggedIn) {
  // The init succeeds and the silent login fails, so the reports below are dropped for being
  // logged out, not for a service that never started.
  startServices({true, false, true});
  gamecenter::deliverAnswers();
  ASSERT_FALSE(gamecenter::loggedIntoGC());
  eng::clearLoggedLines();
  gamecenter::postScore("total_achievements", 12);
  gamecenter::unlockAchievement("headstrong");
  gamecenter::showLeaderboards();
  // Three calls give two lines: the boards are refused without a message.
  EXPECT_EQ(eng::loggedLines(),
            (std::vector<std::string>{"HIGH SCORE NOT REPORTED!", "ACHIEVEMENT NOT REPORTED!"}));
  EXPECT_TRUE(reached("postScore").empty());
  EXPECT_TRUE(reached("unlockAchievement").empty());
  EXPECT_TRUE(reached("showLeaderboards").empty());

  freshEngine();
  signIn();
  ASSERT_TRUE(gamecenter::loggedIntoGC());
  eng::clearLoggedLines();
  // An achievement without an id is dropped even when logged in, with the same line as when logged
  // out.
  gamecenter::unlockAchievement();
  EXPECT_EQ(eng::loggedLines(), std::vector<std::string>{"ACHIEVEMENT NOT REPORTED!"});
  EXPECT_TRUE(reached("unlockAchievement").empty());

  eng::clearLoggedLines();
  gamecenter::postScore("normal_points", 4200);
  gamecenter::unlockAchievement("pacifist");
  EXPECT_TRUE(eng::loggedLines().empty()) << "no answer inside the call";
  ASSERT_EQ(reached("postScore").size(), 1u);
  EXPECT_EQ(reached("postScore")[0].id, "normal_points");
  EXPECT_EQ(reached("postScore")[0].value, 4200);
  ASSERT_EQ(reached("unlockAchievement").size(), 1u);
  EXPECT_EQ(reached("unlockAchievement")[0].id, "pacifist");
  EXPECT_FALSE(reached("unlockAchievement")[0].flag) << "the service's own banner stays off";
  // The success lines are written when the answers arrive, in the order of the calls.
  gamecenter::deliverAnswers();
  EXPECT_EQ(eng::loggedLines(),
            (std::vector<std::string>{"HIGH SCORE REPORTED!", "ACHIEVEMENT REPORTED!"}));

  // A category with no board is not reported.
  eng::clearLoggedLines();
  gamecenter::postScore("no_such_board", 1);
  // The count of calls stays at 1, that of normal_points, so the unknown board was refused before
  // the service was reached.
  EXPECT_EQ(logged("HIGH SCORE NOT REPORTED!"), 1);
  EXPECT_EQ(reached("postScore").size(), 1u);
}

TEST_F(ServicesTest, IdentifiersFollowThePlatform) {
  signIn();
  gamecenter::postScore("frenzy_time", 30000);
  gamecenter::unlockAchievement("destroyer");
  // at() throws when the call never arrived, where [0] on an empty vector would be undefined.
  EXPECT_EQ(reached("postScore").at(0).id, "frenzy_time");
  EXPECT_EQ(reached("unlockAchievement").at(0).id, "destroyer");
}

TEST_F(IosServices, IdentifiersTakeTheConfiguredPrefix) {
  signIn();
  gamecenter::postScore("frenzy_time", 30000);
  gamecenter::unlockAchievement("destroyer");
  gamecenter::showLeaderboards();
  // Boards and achievements get different prefixes, leaderboard_ and a. after the same start, and
  // the name the game uses is kept as the ending.
  EXPECT_EQ(reached("postScore").at(0).id, "com.veyra.ashenvigil.leaderboard_frenzy_time");
  EXPECT_EQ(reached("unlockAchievement").at(0).id, "com.veyra.ashenvigil.a.destroyer");
  EXPECT_EQ(reached("showLeaderboards").at(0).id, "today");
}

TEST_F(ServicesTest, NoGoogleNeverStartsAndDropsEveryReport) {
  service_ = std::make_shared<ScriptedService>();
  gamecenter::setBridge(service_);
  int settled = 0;
  // With true the manager is told to do without the service. The callback given next runs inside
  // whenSignInSettled itself, since no sign-in will ever come to release it.
  gamecenter::initialize(true);
  gamecenter::whenSignInSettled([&] { ++settled; });
  EXPECT_EQ(settled, 1) << "nothing to wait for";
  app().step(3);
  gamecenter::deliverAnswers();
  gamecenter::postScore("normal_points", 5);
  gamecenter::unlockAchievement("headstrong");
  EXPECT_FALSE(gamecenter::inittedGC());
  // False means the login was not asked for; a started service gives true even if the login later
  // fails.
  EXPECT_FALSE(gamecenter::googlePlayDoLogin());
  EXPECT_TRUE(service_->calls().empty());
}

// Adding a listener replaces the one before, so la hears nothing. lb counts the login as 1 and the
// logout as 2, and once cleared misses the next login.
TEST_F(ServicesTest, OneListenerAtATime) {
  int a = 0, b = 0;
  const auto la = gamecenter::makeListener([&] { ++a; });
  const auto lb = gamecenter::makeListener([&] { ++b; });
  gamecenter::addListener(la);
  gamecenter::addListener(lb);
  signIn();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  // Clearing compares the listener given with the current one, so an owner that goes late cannot
  // silence its successor.
  gamecenter::clearListener(la);
  gamecenter::googlePlayDoLogout();
  EXPECT_EQ(b, 2) << "clearing another listener leaves the current one";
  gamecenter::clearListener(lb);
  gamecenter::googlePlayDoLogin();
  gamecenter::deliverAnswers();
  EXPECT_EQ(b, 2);
}

TEST_F(ServicesTest, LoginsByHandShowTheirAlertsAndTellTheListener) {
  // The silent login fails first, which leaves the service started but logged out, the state in
  // which a login by hand makes sense.
  ScriptedService& s = signIn({true, false, false});
  int told = 0;
  gamecenter::addListener(gamecenter::makeListener([&] { ++told; }));
  EXPECT_TRUE(gamecenter::googlePlayDoLogin());
  ASSERT_EQ(reached("login").size(), 2u);
  EXPECT_TRUE(reached("login")[1].flag);
  gamecenter::deliverAnswers();
  // A reference to the engine's own list, so the second alert is seen below without asking again.
  const auto& alerts = app().engine().native().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Fail");
  EXPECT_EQ(alerts[0].message, "User is not logged into Google+");
  EXPECT_EQ(alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_FALSE(gamecenter::loggedIntoGC());
  EXPECT_TRUE(gamecenter::inittedGC());
  EXPECT_EQ(told, 0);

  s.script.userLoginOk = true;
  gamecenter::googlePlayDoLogin();
  gamecenter::deliverAnswers();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].title, "Success!");
  EXPECT_EQ(alerts[1].message, "User has logged into Google+");
  EXPECT_TRUE(gamecenter::loggedIntoGC());
  EXPECT_EQ(told, 1);

  // Logging out clears the flag at once and tells the listener; a second
  // logout does nothing.
  gamecenter::googlePlayDoLogout();
  EXPECT_FALSE(gamecenter::loggedIntoGC());
  EXPECT_EQ(told, 2);
  gamecenter::googlePlayDoLogout();
  EXPECT_EQ(told, 2);
  // One call for two logouts: the second stops before the service because the flag is already
  // down.
  EXPECT_EQ(reached("logout").size(), 1u);
}

// --- the login popup

class LoginPopup : public ServicesTest {
 protected:
  std::shared_ptr<popup_gplusstat::StatusPopup> openPopup() {
    auto popup = popup_gplusstat::create();
    app().engine().stage().insert(popup);
    // Where its owner puts it.
    popup->x = magicres::CENTER_X;
    popup->y = magicres::CENTER_Y;
    popup->open();
    return popup;
  }
  // The button's own origin is turned into content coordinates, and the touch begins and ends
  // there under one id, which makes it a tap.
  void press(veyra_ui::Button& button) {
    const eng::Vec2 p = button.localToContent({0, 0});
    app().touch(eng::TouchPhase::Began, 1, p.x, p.y);
    app().touch(eng::TouchPhase::Ended, 1, p.x, p.y);
  }
};

TEST_F(LoginPopup, ShowsNotLoggedInWhileTheSilentLoginRunsThenLoggedIn) {
  startServices();
  gamecenter::bridge().deliverAll();  // the init's answer; the login waits
  ASSERT_TRUE(gamecenter::inittedGC());
  auto popup = openPopup();
  EXPECT_TRUE(shows(*popup, "You are not logged in"));
  EXPECT_TRUE(shows(*popup, "Log in"));
  // The open popup has to change its texts and width by itself when the login's answer arrives.
  gamecenter::deliverAnswers();
  EXPECT_TRUE(shows(*popup, "Logged in"));
  EXPECT_TRUE(shows(*popup, "Log out"));
  EXPECT_FALSE(shows(*popup, "Log in"));
  // The panel is as wide as the message and 200 more.
  EXPECT_DOUBLE_EQ(popup->panelImage->width, popup->message->width + 200);
}

TEST_F(LoginPopup, LogOutShowsAtOnceBeforeTheServiceAnswers) {
  signIn();
  auto popup = openPopup();
  app().advance(600);
  press(*popup->button);
  // No answer is delivered after the press, so the text can come from nothing but the flag that
  // the logout clears at once.
  EXPECT_TRUE(shows(*popup, "You are not logged in"));
  EXPECT_EQ(reached("logout").size(), 1u);
}

TEST_F(LoginPopup, LogInWhileTheServiceIsDownWarns) {
  // With the init failed, the press must end in a warning and make no login call at all.
  signIn({false, false, true});
  auto popup = openPopup();
  app().advance(600);
  press(*popup->button);
  const auto& alerts = app().engine().native().alerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Warning");
  EXPECT_EQ(alerts[0].message,
            "VeyraXQV had problems communicating with the servers. Please restart the "
            "application and try again.");
  EXPECT_TRUE(reached("login").empty());
}

TEST_F(LoginPopup, AnAnswerAfterThePopupWentChangesNothing) {
  startServices();
  gamecenter::bridge().deliverAll();
  auto popup = openPopup();
  // The weak pointer shows that neither the stage nor a login listener keeps a closed popup alive.
  // The login's answer is still pending then and arrives with no popup to change.
  std::weak_ptr<popup_gplusstat::StatusPopup> weak = popup;
  popup->close();
  popup->close();  // ignored while closing
  app().advance(600);
  EXPECT_TRUE(popup->wasDestroyed());
  popup.reset();
  EXPECT_TRUE(weak.expired());
  gamecenter::deliverAnswers();
  EXPECT_TRUE(gamecenter::loggedIntoGC());
}

TEST_F(LoginPopup, ATouchEndingOnTheBackdropClosesItButNotOneOnThePanel) {
  signIn();
  auto popup = openPopup();
  app().advance(600);
  const eng::Vec2 panel = popup->panel->localToContent({0, 0});
  app().touch(eng::TouchPhase::Began, 1, panel.x + 150, panel.y - 60);
  app().touch(eng::TouchPhase::Ended, 1, panel.x + 150, panel.y - 60);
  // Time for a close to finish: without it the next check would pass for a popup that had begun
  // closing.
  app().advance(600);
  EXPECT_FALSE(popup->wasDestroyed());
  app().touch(eng::TouchPhase::Began, 1, 20, 20);
  app().touch(eng::TouchPhase::Ended, 1, 20, 20);
  app().advance(600);
  EXPECT_TRUE(popup->wasDestroyed());
}

// --- the desktop's local service

class LocalServiceTest : public ServicesTest {
 protected:
  // The argument true starts the local service's account logged in. initialize merely prepares;
  // the service is started by the first frame the test steps.
  LocalServiceTest() {
    servicelog::resetServices(true);
    gamecenter::initialize();
  }
  std::string file() const { return documentsDir() + "/" + gamecenter::LOCAL_FILE_NAME; }
};

TEST_F(LocalServiceTest, AnswersOnLaterFramesAndKeepsBestScoresInItsOwnFile) {
  app().step();  // the application starts: init, answered; the silent login asked
  EXPECT_TRUE(gamecenter::inittedGC());
  EXPECT_FALSE(gamecenter::loggedIntoGC());
  app().step();
  ASSERT_TRUE(gamecenter::loggedIntoGC());

  gamecenter::postScore("normal_points", 500);
  // The lower score is reported like the others, three reports in all, but 500 stays as the best.
  gamecenter::postScore("normal_points", 300);
  gamecenter::postScore("normal_time", 1234);
  gamecenter::unlockAchievement("pacifist");
  EXPECT_EQ(logged("HIGH SCORE REPORTED!"), 0);
  app().step();
  EXPECT_EQ(logged("HIGH SCORE REPORTED!"), 3);
  EXPECT_EQ(logged("ACHIEVEMENT REPORTED!"), 1);

  const auto stored = nlohmann::json::parse(eng::readFile(file()).value_or("null"));
  EXPECT_EQ(stored["scores"]["normal_points"], 500);
  EXPECT_EQ(stored["scores"]["normal_time"], 1234);
  EXPECT_EQ(stored["achievements"], nlohmann::json::array({"pacifist"}));
  EXPECT_FALSE(std::filesystem::exists(documentsDir() + "/userdata.txt"));

  // A service of a later run reads what this one kept.
  gamecenter::LocalService later;
  EXPECT_EQ(later.bestScore("normal_points"), 500);
  EXPECT_TRUE(later.hasAchievement("pacifist"));
}

TEST_F(LocalServiceTest, AStartLoggedOutFailsOnlyTheSilentLogin) {
  // Undoes the initialize of the fixture's constructor, so that the account state set next is the
  // one the start meets.
  gamecenter::reset();
  servicelog::resetServices(false);
  gamecenter::initialize();
  app().step(3);
  EXPECT_TRUE(gamecenter::inittedGC());
  EXPECT_FALSE(gamecenter::loggedIntoGC());
  EXPECT_TRUE(gamecenter::googlePlayDoLogin());
  app().step(2);
  EXPECT_TRUE(gamecenter::loggedIntoGC());
  EXPECT_TRUE(servicelog::loggedIn(gamecenter::kService));
}

TEST_F(LocalServiceTest, EachDamagedFileIsKeptAsideBesideTheEarlierOnes) {
  // Not JSON, not an object, nested deeper than any record.
  const std::string damages[] = {
      "{ not json", "[1, 2]",
      "{\"scores\": " + std::string(100, '[') + std::string(100, ']') + "}"};
  const std::string asides[] = {file() + ".bad", file() + ".bad.2", file() + ".bad.3"};
  for (const std::string& damage : damages) {
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the service reads it. The path is free again each round, because the damaged file was moved
    // aside.
    std::ofstream(file()) << damage;
    gamecenter::LocalService service;
    EXPECT_EQ(service.bestScore("normal_points"), 0) << damage;
  }
  // The names run .bad, .bad.2, .bad.3, and each file holds its damage unchanged: a new one never
  // overwrites an older.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(eng::readFile(asides[i]), damages[i]) << asides[i];
  EXPECT_EQ(logged("[GAMESERVICES] " + file() + " could not be read; kept as " + asides[2]), 1);
}

// A logged-in game reads the file at its start and after each report.
TEST_F(LocalServiceTest, APipeInTheFilesPlaceIsNeverWaitedOn) {
  // Opening a named pipe for reading normally blocks until a writer comes, and none does here.
  // readerCame tells whether the service tried; the report must succeed without the file.
  NamedPipe pipe(file());
  ASSERT_TRUE(pipe.made());
  app().step(2);
  ASSERT_TRUE(gamecenter::loggedIntoGC());
  gamecenter::postScore("normal_points", 500);
  app().step(2);
  EXPECT_FALSE(pipe.readerCame()) << "the pipe was opened, and would have held the game";
  EXPECT_EQ(logged("HIGH SCORE REPORTED!"), 1);
}

TEST_F(LocalServiceTest, TheBoardsOpenLaterAndCloseByATapOrTheBackKey) {
  app().step(3);
  ASSERT_TRUE(gamecenter::loggedIntoGC());
  gamecenter::postScore("frenzy_points", 98765);
  app().step();
  gamecenter::showLeaderboards();
  EXPECT_FALSE(gamecenter::bridge().viewOpen());
  app().step();
  ASSERT_TRUE(gamecenter::bridge().viewOpen());
  eng::Group& overlay = app().engine().overlay();
  EXPECT_TRUE(shows(overlay, "Leaderboards"));
  EXPECT_TRUE(shows(overlay, "Virev Erez points"));
  EXPECT_TRUE(shows(overlay, "98,765"));
  EXPECT_TRUE(app().key("back"));
  EXPECT_FALSE(gamecenter::bridge().viewOpen());
  EXPECT_FALSE(app().key("back")) << "a closed view takes no key";

  gamecenter::showLeaderboards();
  app().step();
  ASSERT_TRUE(gamecenter::bridge().viewOpen());
  app().tap(320, 480);
  EXPECT_FALSE(gamecenter::bridge().viewOpen());
}

TEST_F(LocalServiceTest, BoardsAskedForByAScreenThatIsGoneStayShut) {
  app().step(3);
  Stagehand scenes;
  scenes.registerScene("a", [](const nlohmann::json&) { return eng::Group::make(); });
  scenes.registerScene("b", [](const nlohmann::json&) { return eng::Group::make(); });
  scenes.changeScene("a");
  app().advance(100);
  // No frame runs between the asking and the change of scene, so the request is still waiting when
  // its screen goes, and must be dropped.
  gamecenter::showLeaderboards();
  scenes.changeScene("b");
  app().advance(100);
  EXPECT_FALSE(gamecenter::bridge().viewOpen());
}

TEST_F(LocalServiceTest, EveryCallThatReachesTheServiceIsLogged) {
  const std::string log = documentsDir() + "/services.log";
  ASSERT_TRUE(servicelog::openLog(log));
  app().step(3);
  gamecenter::postScore("total_achievements", 12);
  gamecenter::unlockAchievement("applooting");
  gamecenter::unlockAchievement();  // dropped: reaches nothing
  gamecenter::googlePlayDoLogout();
  gamecenter::postScore("normal_points", 1);  // dropped
  // Closed before reading, so that the lines are all in the file. The two dropped calls leave
  // none, which gives five lines for seven calls.
  servicelog::closeLog();
  EXPECT_EQ(eng::readFile(log).value_or(""),
            "{\"service\":\"gameservices\",\"call\":\"initialize\"}\n"
            "{\"service\":\"gameservices\",\"call\":\"login\",\"silent\":true}\n"
            "{\"service\":\"gameservices\",\"call\":\"postScore\",\"board\":\"total_achievements\","
            "\"value\":12}\n"
            "{\"service\":\"gameservices\",\"call\":\"unlockAchievement\",\"id\":\"applooting\"}\n"
            "{\"service\":\"gameservices\",\"call\":\"logout\"}\n");
}

}  // namespace
