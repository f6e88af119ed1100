// The social-network manager over the headless stand-in of the network: the
// login that a post starts, the one pending post, answers routed to the post
// that asked, failures of every kind, the reachability watch, the post texts,
// and what reaches the service log and the console.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/servicelog.h"
#include "foundation/userdata.h"
#include "progression/fbmanager.h"
#include "progression/socialbridge.h"
#include "progression/socialsettings.h"
#include "progression_social_fixture.h"

namespace {

using nlohmann::json;

class SocialTest : public ::testing::Test {
 protected:
  SocialTest() : app_(social_test::frames()) {
    social_test::freshRun();
    socialsettings::settings().storeLinkAndroid = "https://store.example/veyra";
    social_ = social_test::freshSocial(100);
  }
  ~SocialTest() override {
    fbmanager::reset();
    servicelog::closeLog();
    socialsettings::resetSettings();
  }

  // A callback that keeps what it was given.
  fbmanager::Callback recorder(std::vector<json>& into) {
    // The callback holds a reference, so the vector must stay alive for as long as an answer can
    // still arrive. An empty vector means the callback has not run, which differs from a result
    // with success false.
    return [&into](const json& result) { into.push_back(result); };
  }
  // The default second covers the longest chain here: login, profile and post at 100 ms each take
  // about 300 ms.
  void settle(double ms = 1000) { app_.advance(ms); }
  // A failed ASSERT ends this helper but not the test that called it.
  void logIn() {
    fbmanager::login();
    settle();
    ASSERT_TRUE(fbmanager::isLoggedIn());
  }
  std::string logPath() const { return app_.documentsDir() + "/services.log"; }
  // The service log's lines of one service.
  std::vector<json> logLines(const std::string& service) const {
    // The log holds one JSON object on each line. A line that does not parse throws and fails the
    // test, and a file that cannot be opened gives an empty list.
    std::ifstream in(logPath());
    std::vector<json> out;
    for (std::string line; std::getline(in, line);) {
      json entry = json::parse(line);
      if (entry["service"] == service) out.push_back(std::move(entry));
    }
    return out;
  }
  // Matches a part of a line, so callers can leave out whatever stands before or after the text.
  static bool consoleHas(const std::string& text) {
    for (const auto& line : eng::loggedLines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  eng::HeadlessApp app_;
  std::shared_ptr<socialbridge::LocalSocial> social_;
};

// The id becomes the picture's file name, headstrong.png, and the text goes into the message.
const json kHeadstrong = {{"achievement_id", "headstrong"}, {"achievement_text", "Headstrong"}};

TEST_F(SocialTest, AchievementPostWhileLoggedOutLogsInThenPostsOnce) {
  // Opened before the post so that the login, the first call expected below, is written to it.
  ASSERT_TRUE(servicelog::openLog(logPath()));
  // Starts as false so that the check further down proves the login changed it.
  USERDATA["post_to_fb"] = false;
  std::vector<json> results;
  fbmanager::postAchievement(recorder(results), kHeadstrong);
  EXPECT_EQ(fbmanager::status(), fbmanager::LOGGING_IN);
  EXPECT_TRUE(results.empty()) << "the answer comes later, never inside the call";
  settle();

  ASSERT_EQ(social_->posts().size(), 1u);
  const json& post = social_->posts()[0];
  EXPECT_EQ(post["name"], "Ana played Veyra: Ashen Vigil!");
  EXPECT_EQ(post["message"],
            "I have just unlocked the Headstrong achievement in Veyra: Ashen Vigil! Try to "
            "unlock it too! #VeyraXQV https://store.example/veyra");
  EXPECT_EQ(post["picture"], socialsettings::settings().achievementPictureBase + "headstrong.png");
  EXPECT_EQ(post["caption"], socialsettings::settings().makerAddress);
  EXPECT_EQ(post["link"], socialsettings::settings().makerAddress);
  EXPECT_EQ(post["description"], "");
  // One entry in the list also proves that the callback ran only once.
  EXPECT_EQ(results, (std::vector<json>{{{"success", true}}}));
  EXPECT_TRUE(isSet(USERDATA["post_to_fb"])) << "the login phase turns posting on";
  EXPECT_EQ(fbmanager::status(), "Logged in as Ana");
  EXPECT_EQ(fbmanager::getFBStat(), (json{{"loggedIn", true}, {"name", "Ana"}}));

  // Whole objects are compared, so an extra or missing field fails as well. The order of the
  // entries matters: the profile is requested after the login, and the post goes out only once the
  // name is known. The order of keys inside an entry does not matter.
  const std::vector<json> expected = {
      {{"service", "social"}, {"call", "login"}},
      {{"service", "social"}, {"call", "request"}, {"path", "me"}},
      {{"service", "social"},
       {"call", "post"},
       {"path", "me/feed"},
       {"name", post["name"]},
       {"message", post["message"]},
       {"picture", post["picture"]}},
  };
  EXPECT_EQ(logLines("social"), expected);
  // The one reachability event after the login is the only one watched.
  EXPECT_EQ(logLines("reachability"),
            (std::vector<json>{
                {{"service", "reachability"}, {"call", "watch"}, {"host", "www.facebook.com"}},
                {{"service", "reachability"}, {"call", "stop"}}}));
}

// There is one place for a post that waits for the login. The second post takes it over, and the
// first one's callback is dropped without being told of a failure.
TEST_F(SocialTest, TwoPostsBeforeTheLoginSendOnlyTheSecond) {
  std::vector<json> first, second;
  fbmanager::postAchievement(recorder(first), kHeadstrong);
  // The time is in milliseconds: 61500 is 1 minute, 1 second and 500 ms, shown as 00:01:01.50 with
  // hundredths at the end.
  fbmanager::postBragShare(recorder(second), {{"time", 61500}, {"modestr", "Normal"}});
  settle();
  ASSERT_EQ(social_->posts().size(), 1u);
  EXPECT_EQ(social_->posts()[0]["message"],
            "I survived for 00:01:01.50 in Normal Mode! Can you survive longer than I did? "
            "#VeyraXQV https://store.example/veyra");
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, (std::vector<json>{{{"success", true}}}));
}

TEST_F(SocialTest, StatFollowsTheProfileNotTheSessionEvent) {
  fbmanager::login();
  // The session opens first; the profile is asked for only then.
  while (!social_->sessionOpen()) app_.step(1);
  EXPECT_EQ(fbmanager::getFBStat(), json::object());
  EXPECT_FALSE(fbmanager::isLoggedIn());
  EXPECT_EQ(fbmanager::status(), fbmanager::LOGGING_IN);
  settle();
  EXPECT_TRUE(fbmanager::isLoggedIn());
  fbmanager::logout();
  // logout() only asks. Until the event arrives the manager still counts as logged in, so code
  // that follows the call must not rely on the state being cleared.
  EXPECT_TRUE(fbmanager::isLoggedIn()) << "the logout event clears the state, later";
  settle();
  EXPECT_FALSE(fbmanager::isLoggedIn());
  EXPECT_EQ(fbmanager::status(), fbmanager::LOGGED_OUT);
  EXPECT_EQ(fbmanager::getFBStat(), json::object());
}

TEST_F(SocialTest, RequestErrorWithNothingPendingReportsAndLogsOut) {
  social_->faults.profileError = true;
  std::vector<std::string> statuses;
  // The listener is added before the login, so it hears the whole sequence. The comparison below
  // is exact, repeats included: the login status is reported twice, and the error comes before the
  // logged-out status that replaces it.
  fbmanager::addStatusListener([&](const std::string& s) { statuses.push_back(s); });
  fbmanager::login();
  settle();
  EXPECT_FALSE(fbmanager::isLoggedIn());
  EXPECT_FALSE(social_->sessionOpen()) << "the session is logged out";
  EXPECT_EQ(statuses, (std::vector<std::string>{fbmanager::LOGGING_IN, fbmanager::LOGGING_IN,
                                                fbmanager::ERROR, fbmanager::LOGGED_OUT}));
  EXPECT_TRUE(social_->posts().empty());
}

// Answers that cannot be trusted never count as a success.
struct FailureCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they reach the
  // faults through the parameter.
  void (*inject)(socialbridge::LocalSocial::Faults&);
  bool loggedInFirst;  // the fault hits the post's answer, not the profile's
  // The status once all answers are in. It shows whether the failure also ended the session.
  const char* statusAfter;
};

TEST_F(SocialTest, FailedAnswersFailTheirPost) {
  // garbledAnswers appears twice because its effect depends on the moment: before the login it
  // spoils the profile, and after it the feed's answer. A feed error logs the player out, while an
  // unreadable feed answer fails the post and keeps the session.
  const FailureCase cases[] = {
      {"profile error", [](auto& f) { f.profileError = true; }, false, fbmanager::LOGGED_OUT},
      {"profile without a name", [](auto& f) { f.profileNoName = true; }, false,
       fbmanager::LOGGED_OUT},
      {"profile that is not JSON", [](auto& f) { f.garbledAnswers = true; }, false,
       fbmanager::LOGGED_OUT},
      {"feed error", [](auto& f) { f.feedError = true; }, true, fbmanager::LOGGED_OUT},
      {"feed answer that is not JSON", [](auto& f) { f.garbledAnswers = true; }, true,
       "Logged in as Ana"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    social_ = social_test::freshSocial(0);
    // The login has to finish before the fault is set, or the fault would hit the profile instead
    // of the post.
    if (c.loggedInFirst) logIn();
    c.inject(social_->faults);
    std::vector<json> results;
    fbmanager::postDailyShare(recorder(results));
    settle();
    EXPECT_EQ(results, (std::vector<json>{{{"success", false}}}));
    EXPECT_EQ(fbmanager::status(), c.statusAfter);
  }
}

TEST_F(SocialTest, EachAnswerCompletesThePostThatAskedForIt) {
  logIn();
  std::vector<json> achievement, share;
  social_->faults.feedError = true;
  fbmanager::postAchievement(recorder(achievement), kHeadstrong);
  social_->faults.feedError = false;
  fbmanager::postDailyShare(recorder(share));
  EXPECT_EQ(fbmanager::postsInFlight(), 2u);
  settle();
  EXPECT_EQ(achievement, (std::vector<json>{{{"success", false}}}));
  EXPECT_EQ(share, (std::vector<json>{{{"success", true}}}));
  EXPECT_EQ(fbmanager::postsInFlight(), 0u);
}

TEST_F(SocialTest, PostWithoutCallbackWhileLoggedInUsesItsOwnArguments) {
  logIn();
  // 3723450 ms is 1 hour (3600000), 2 minutes (120000) and 3.45 seconds, hence 01:02:03.45. The
  // message takes the mode's name from modestr; the mode value does not appear in it. A null
  // callback is allowed, and the post is still sent.
  fbmanager::postNewTime(nullptr,
                         {{"mode", "frenzy"}, {"time", 3723450}, {"modestr", "Virev Erez"}});
  settle();
  ASSERT_EQ(social_->posts().size(), 1u);
  EXPECT_EQ(social_->posts()[0]["message"],
            "My new longest time for the Virev Erez Mode is now 01:02:03.45! Can you survive "
            "longer than I did? #VeyraXQV https://store.example/veyra");
  EXPECT_EQ(social_->posts()[0]["picture"], socialsettings::settings().iconPicture);
}

TEST_F(SocialTest, PostTextsByKindFlag) {
  // The parameters include the player's first name, so the profile must be in before they are
  // generated.
  logIn();
  const struct {
    json args;
    const char* message;
  } cases[] = {
      {{{"dailyshare", true}}, "Play Veyra: Ashen Vigil now! https://store.example/veyra"},
      {{{"brag", "ok"}, {"time", 0}, {"modestr", "Vovaz Ozude"}},
       "I survived for 00:00:00.00 in Vovaz Ozude Mode! Can you survive longer than I did? "
       "#VeyraXQV https://store.example/veyra"},
      // The first flag set wins, in the order daily share, brag, achievement, new time.
      {{{"new_time", true}, {"achievement", true}, {"achievement_text", "Pacifist"}},
       "I have just unlocked the Pacifist achievement in Veyra: Ashen Vigil! Try to unlock it "
       "too! #VeyraXQV https://store.example/veyra"},
      {json::object(), "Play Veyra: Ashen Vigil now! https://store.example/veyra"},
  };
  // generatePostParams() is called directly, so the texts are checked without sending a post.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const json params = fbmanager::generatePostParams(c.args);
    EXPECT_EQ(params["message"], c.message);
    EXPECT_EQ(params["name"], "Ana played Veyra: Ashen Vigil!");
  }
}

TEST_F(SocialTest, LoginThatDoesNotOpenKeepsStatusAndPendingPost) {
  // Reachability decides only the status here: a cancelled login stays at logging in when the
  // network can be reached and turns to the error status when it cannot. In both cases the post
  // keeps waiting and its callback stays silent.
  const struct {
    bool reachable;
    const char* status;
  } cases[] = {{true, fbmanager::LOGGING_IN}, {false, fbmanager::ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reachable ? "reachable" : "unreachable");
    // freshSocial() also resets the manager, which drops the post left waiting by the previous
    // case.
    social_ = social_test::freshSocial(0);
    social_->options().reachable = c.reachable;
    social_->faults.loginPhase = "loginCancelled";
    std::vector<json> results;
    fbmanager::postDailyShare(recorder(results));
    settle();
    EXPECT_EQ(fbmanager::status(), c.status);
    EXPECT_TRUE(fbmanager::hasPendingPost());
    EXPECT_TRUE(results.empty());
    // The cancelled phase reaches only the console.
    EXPECT_TRUE(consoleHas("FB: session phase loginCancelled"));
  }
}

TEST_F(SocialTest, ConsoleNamesRequestsButNeverTheProfile) {
  std::vector<json> results;
  fbmanager::postDailyShare(recorder(results));
  settle();
  // Proves that the profile was fetched and the post made; without that, the search for the name
  // below would pass on an empty console.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(consoleHas("[RDEBUG] >> FB: Not logged in. Logging in"));
  EXPECT_TRUE(consoleHas("[RDEBUG] >> FB: Posting daily share"));
  for (const auto& line : eng::loggedLines()) {
    EXPECT_EQ(line.find("Ana"), std::string::npos) << line;
    EXPECT_EQ(line.find("first_name"), std::string::npos) << line;
  }
}

TEST_F(SocialTest, StatusListenerIsOneAndReplaceable) {
  std::vector<std::string> a, b;
  // A second listener replaces the first instead of joining it. The tokens differ, so an owner can
  // tell whether the listener in place is still its own.
  const auto tokenA = fbmanager::addStatusListener([&](const std::string& s) { a.push_back(s); });
  const auto tokenB = fbmanager::addStatusListener([&](const std::string& s) { b.push_back(s); });
  EXPECT_NE(tokenA, tokenB);
  EXPECT_EQ(fbmanager::statusListenerToken(), tokenB);
  fbmanager::setStatus("x");
  fbmanager::refreshListeners();
  EXPECT_TRUE(a.empty());
  // One entry comes from setStatus() and one from refreshListeners(), which sends the current
  // status again without a change.
  EXPECT_EQ(b, (std::vector<std::string>{"x", "x"}));
  fbmanager::removeStatusListener();
  // Setting a status with no listener in place must work, and the removed one must not hear of it.
  // Token 0 stands for no listener.
  fbmanager::setStatus();
  EXPECT_EQ(b.size(), 2u);
  EXPECT_EQ(fbmanager::statusListenerToken(), 0u);
}

}  // namespace
