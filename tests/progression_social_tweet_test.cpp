// Posting to the micro-blog: the encoding of the message, which addresses
// count as the service's completion page, the page and its overlay, and the
// callback that runs once for a made post and never for a closed page.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"
#include "foundation/userdata.h"
#include "progression/sharesheet.h"
#include "progression/socialsettings.h"
#include "progression/twittermgr.h"
#include "progression/webpopup.h"

namespace {

using eng::TouchPhase;

// The encoding goes byte by byte, with lowercase hex: "é" is two bytes in UTF-8 and becomes
// %c3%a9. A space becomes %20, not a plus sign.
TEST(MicroblogAddressTest, EncodingKeepsOnlyLettersDigitsAndUnderscore) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"#", "%23"},    {":", "%3a"}, {" ", "%20"},     {"_", "_"},
      {"é", "%c3%a9"}, {"/", "%2f"}, {"aZ09", "aZ09"}, {"&text=x", "%26text%3dx"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(twittermgr::urlEncode(c.text), c.encoded) << c.text;
}

TEST(MicroblogAddressTest, CompletionIsTheServicesOwnPage) {
  socialsettings::resetSettings();
  const struct {
    const char* url;
    bool complete;
  } cases[] = {
      {"https://twitter.com/intent/tweet/complete", true},
      {"https://twitter.com/intent/tweet/complete?latest_status_id=1", true},
      {"HTTPS://Twitter.COM/intent/tweet/complete", true},
      {"https://twitter.com/intent/tweet/complete/", true},
      {"https://twitter.com/intent/tweet?text=intent/tweet/complete", false},
      {"https://elsewhere.example/intent/tweet/complete", false},
      {"https://elsewhere.example/?next=https://twitter.com/intent/tweet/complete", false},
      {"https://twitter.com.elsewhere.example/intent/tweet/complete", false},
      {"https://twitter.com@elsewhere.example/intent/tweet/complete", false},
      {"https://twitter.com/intent/tweet/completely", false},
      {"http://twitter.com/intent/tweet/complete", false},
      {"https://twitter.com/x/intent/tweet/complete", false},
      {"intent/tweet/complete", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(twittermgr::isCompletionAddress(c.url), c.complete) << c.url;
}

// A bare & would start another parameter and a bare # a fragment, and both would cut the message
// short. Neither may appear in the address, and decoding must give back the exact message,
// including its own % and ? signs.
TEST(MicroblogAddressTest, MessageTravelsOnlyInTheTextValue) {
  socialsettings::resetSettings();
  const std::string message = "50% off & more? #VeyraXQV https://x.example/?a=1&b=2";
  const std::string url = twittermgr::intentAddress(message);
  EXPECT_EQ(url.rfind("https://twitter.com/intent/tweet?text=", 0), 0u) << url;
  EXPECT_EQ(url.find('&'), std::string::npos);
  EXPECT_EQ(url.find('#'), std::string::npos);
  EXPECT_EQ(webpopup::queryValue(url, "text"), message);
}

// A web popup that only remembers what it was asked.
class FakeWeb : public webpopup::WebPopup {
 public:
  // Loads nothing. The test plays the browser by calling shouldLoad with the addresses a page
  // would go to.
  void open(const webpopup::Rect& r, const std::string& u, webpopup::ShouldLoad s) override {
    rect = r;
    url = u;
    shouldLoad = std::move(s);
    open_ = true;
    ++opens;
  }
  // shouldLoad is kept after the close, so a test can send a late address to a page that is
  // already gone. Each call is counted, even if the page was not open.
  void close() override {
    open_ = false;
    ++closes;
  }
  bool isOpen() const override { return open_; }

  webpopup::Rect rect;
  std::string url;
  webpopup::ShouldLoad shouldLoad;
  int opens = 0, closes = 0;

 private:
  bool open_ = false;
};

// Takes the environment and platform as parameters, because they decide whether a post goes to the
// web page, the system's sheet or just the console. The screen size is fixed at 640 by 960, which
// the expected positions rely on, and the destructor closes an open page before it resets the
// manager and unloads magicres.
class TweetTest : public ::testing::Test {
 protected:
  explicit TweetTest(const std::string& environment = "device",
                     const std::string& platform = "Android")
      : app_(options(environment, platform)) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    magicres::load(app_.engine().screen());
    W = 640;
    H = 960;
    socialsettings::resetSettings();
    twittermgr::reset();
  }
  ~TweetTest() override {
    twittermgr::closePopup();
    twittermgr::reset();
    magicres::unload();
  }
  // Static because it runs in the initialiser of app_, before the fixture's members exist.
  static eng::HeadlessOptions options(const std::string& environment, const std::string& platform) {
    eng::HeadlessOptions o;
    o.dtMs = 50;
    o.device.platformName = platform;
    o.device.environment = environment;
    return o;
  }
  // Must be called before tweetit(), which opens whatever popup is set at that time. A test that
  // skips it gets the built-in local page.
  std::shared_ptr<FakeWeb> fake() {
    auto web = std::make_shared<FakeWeb>();
    twittermgr::setWebPopup(web);
    return web;
  }
  void tap(const eng::Node& node) {
    const eng::Vec2 p = node.localToContent({0, 0});
    app_.touch(TouchPhase::Began, 1, p.x, p.y);
    app_.touch(TouchPhase::Ended, 1, p.x, p.y);
  }

  eng::HeadlessApp app_;
};

TEST_F(TweetTest, OpensTheIntentPageOverADimLayer) {
  auto web = fake();
  twittermgr::tweetit("Héllo #1");
  // Seven one-byte characters and the two bytes of "é" make 9.
  EXPECT_EQ(eng::loggedLines().back(), "[TWEET]: (9) Héllo #1") << "the length is in bytes";
  EXPECT_EQ(web->url, "https://twitter.com/intent/tweet?text=H%c3%a9llo%20%231");
  // The page leaves a sixth of the screen free on each side and fills two thirds: 640 / 6 is about
  // 106.67 and 960 / 6 is 160, with a size of about 426.67 by 640.
  EXPECT_DOUBLE_EQ(web->rect.x, 640.0 / 6);
  EXPECT_DOUBLE_EQ(web->rect.y, 160);
  EXPECT_DOUBLE_EQ(web->rect.width, 2 * 640.0 / 3);
  EXPECT_DOUBLE_EQ(web->rect.height, 640);

  auto overlay = twittermgr::overlay();
  ASSERT_TRUE(overlay);
  // The overlay starts invisible and has faded in by 550 ms.
  EXPECT_EQ(overlay->alpha, 0);
  app_.advance(550);
  EXPECT_DOUBLE_EQ(overlay->alpha, 1);
  // "Close" sits just above the page, centred.
  const eng::Box icon = twittermgr::closeButton()->icon->contentBounds();
  // The page's top edge is at 160, so the icon ends 10 units above it; 320 is half the screen's
  // width.
  EXPECT_NEAR(icon.yMax, 160 - 10, 1e-6);
  EXPECT_NEAR(twittermgr::closeButton()->localToContent({0, 0}).x, 320, 1e-6);
}

TEST_F(TweetTest, DefaultMessageWithoutOne) {
  auto web = fake();
  twittermgr::tweetit();
  // Read back from the address, which shows that the default message was what went to the page.
  EXPECT_EQ(webpopup::queryValue(web->url, "text"), twittermgr::getDefaultMessage());
  EXPECT_EQ(twittermgr::getDefaultMessage(),
            "Play Veyra: Ashen Vigil now! " + socialsettings::settings().storeLinkAndroid);
  EXPECT_EQ(twittermgr::getDailyShareMessage(),
            "Try Veyra: Ashen Vigil on Google Play now! #VeyraXQV " +
                socialsettings::settings().storeLinkAndroid);
}

TEST_F(TweetTest, CompletionRunsTheCallbackOnceAndClosesTheNextMillisecond) {
  auto web = fake();
  int made = 0;
  twittermgr::tweetit("hi", [&] { ++made; });
  ASSERT_TRUE(web->shouldLoad);
  // True lets the page go on loading, false stops it. The sign-in step must pass, or a player who
  // is not signed in could never post.
  EXPECT_TRUE(web->shouldLoad("https://twitter.com/intent/tweet/sign_in"));
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(web->shouldLoad("https://twitter.com/intent/tweet/complete"));
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(web->isOpen()) << "the page closes a moment later, not inside its own load";
  // The same completion address can come again before the delayed close. It is still refused, but
  // the callback must not run twice.
  EXPECT_FALSE(web->shouldLoad("https://twitter.com/intent/tweet/complete"));
  EXPECT_EQ(made, 1);
  app_.step(2);
  EXPECT_FALSE(web->isOpen());
  EXPECT_FALSE(twittermgr::popupOpen());
}

TEST_F(TweetTest, AnAddressThatOnlyMentionsCompletionDoesNotCount) {
  auto web = fake();
  int made = 0;
  twittermgr::tweetit("hi", [&] { ++made; });
  // The completion address is only a value in another site's query, so the page may load and stays
  // open.
  EXPECT_TRUE(web->shouldLoad("https://elsewhere.example/?u=twitter.com/intent/tweet/complete"));
  app_.step(2);
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(web->isOpen());
}

TEST_F(TweetTest, CloseNeverRunsTheCallback) {
  auto web = fake();
  int made = 0;
  twittermgr::tweetit("hi", [&] { ++made; });
  // Held by the test so that its parent can still be checked after the fade has taken it off the
  // stage.
  auto overlay = twittermgr::overlay();
  // Lets the fade-in finish before the button is tapped.
  app_.advance(550);
  tap(*twittermgr::closeButton());
  EXPECT_FALSE(web->isOpen());
  // An address that arrives after the close is refused and does not count as a post, even though
  // it is the completion page.
  EXPECT_FALSE(web->shouldLoad("https://twitter.com/intent/tweet/complete"));
  app_.advance(350);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(overlay->parent(), nullptr) << "the overlay fades out and goes";
}

TEST_F(TweetTest, ANewPostReplacesTheOpenPageAndForgetsItsCallback) {
  auto web = fake();
  int first = 0, second = 0;
  twittermgr::tweetit("one", [&] { ++first; });
  // A copy, because the fake overwrites shouldLoad when the second page opens.
  const webpopup::ShouldLoad firstPage = web->shouldLoad;
  twittermgr::tweetit("two", [&] { ++second; });
  EXPECT_EQ(web->closes, 1);
  web->shouldLoad("https://twitter.com/intent/tweet/complete");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  // The first page's delayed close must not take the second page down.
  firstPage("https://twitter.com/intent/tweet/complete");
  EXPECT_EQ(second, 1);
}

TEST_F(TweetTest, LocalPageShowsTheMessageAndPostCompletes) {
  int made = 0;
  // No fake is set here, so the manager opens its own local page.
  twittermgr::tweetit("Try it: #VeyraXQV", [&] { ++made; });
  webpopup::LocalPage* page = twittermgr::localPage();
  ASSERT_TRUE(page && page->isOpen());
  bool shown = false;
  // The kind is checked before the cast, since the panel's tree also holds nodes that are not
  // text.
  eng::walkTree(*page->panel(), [&](eng::Node& n) {
    if (n.kind() == eng::NodeKind::Text && static_cast<eng::Text&>(n).text() == "Try it: #VeyraXQV")
      shown = true;
  });
  EXPECT_TRUE(shown) << "the decoded message is on the page";
  app_.advance(550);
  // The post button leads to the same completion as the web page does, so the callback runs at
  // once and the page closes a moment later.
  tap(*page->postButton());
  EXPECT_EQ(made, 1);
  app_.step(2);
  EXPECT_FALSE(page->isOpen());
  // The page object outlives its close, and going to the completion address once more must neither
  // succeed nor count again.
  EXPECT_FALSE(page->navigate("https://twitter.com/intent/tweet/complete"));
  EXPECT_EQ(made, 1);
}

// Differs from the base fixture only in the environment, which alone must be enough to stop the
// page from opening.
class SimulatorTweetTest : public TweetTest {
 protected:
  SimulatorTweetTest() : TweetTest("simulator") {}
};

TEST_F(SimulatorTweetTest, OnlyWritesTheConsoleLine) {
  auto web = fake();
  twittermgr::tweetit("hi", [] {});
  EXPECT_EQ(eng::loggedLines().back(), "[TWEET]: (2) hi");
  EXPECT_EQ(web->opens, 0);
  EXPECT_FALSE(twittermgr::overlay());
}

// Opens a service log of its own in the temporary folder. A file left by an earlier run is removed
// first, so the counts start at zero.
class IosTweetTest : public TweetTest {
 protected:
  IosTweetTest() : TweetTest("device", "iPhone OS") {
    log_ = testing::TempDir() + "/ios_tweet_services.log";
    std::remove(log_.c_str());
    servicelog::openLog(log_);
  }
  ~IosTweetTest() override { servicelog::closeLog(); }
  std::vector<nlohmann::json> sheetCalls() const {
    std::vector<nlohmann::json> out;
    // A log that cannot be read counts as empty, so the list is empty and not an error.
    std::istringstream in(eng::readFile(log_).value_or(""));
    for (std::string line; std::getline(in, line);)
      if (auto j = nlohmann::json::parse(line, nullptr, false); j["service"] == "sharesheet")
        out.push_back(j);
    return out;
  }
  std::string log_;
};

// iOS posts through the system's sheet, never the web intent: any answer but
// "cancelled" is a post made, and a cancelled sheet never runs the callback.
TEST_F(IosTweetTest, TheSheetPostsOrCancelsAndOnlyAPostRunsTheCallback) {
  struct Case {
    const char* what;
    // A std::function, because the answers capture the fixture and the tap helper, which a plain
    // function pointer could not do.
    std::function<void(sharesheet::LocalSheet&)> answer;
    const char* result;
    // How often the callback must run: 1 for a post, 0 for a cancel. result is the answer expected
    // in the service log, and line is the last console line.
    int made;
    const char* line;
  };
  auto tapNode = [this](const eng::Node& n) { tap(n); };
  const std::vector<Case> cases = {
      {"Post", [&](sharesheet::LocalSheet& s) { tapNode(*s.dialog()->btnYes); }, "done", 1,
       "[TWEET] THANK YOU FOR YOUR TWEET"},
      {"Cancel", [&](sharesheet::LocalSheet& s) { tapNode(*s.dialog()->btnNo); }, "cancelled", 0,
       "[TWEET] USER CANCELLED"},
      {"a touch beside the sheet", [&](sharesheet::LocalSheet&) { app_.tap(5, 5); }, "cancelled", 0,
       "[TWEET] USER CANCELLED"},
  };
  // Set only to prove that it stays unused: its count of opens is still 0 after all the cases.
  auto web = fake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log grows from case to case, so each one looks only at the entries added after this
    // count.
    const std::size_t before = sheetCalls().size();
    int made = 0;
    twittermgr::tweetit("Try it: #VeyraXQV", [&] { ++made; });
    sharesheet::LocalSheet* sheet = twittermgr::localSheet();
    ASSERT_TRUE(sheet && sheet->isOpen());
    EXPECT_FALSE(twittermgr::overlay()) << "no web page, no overlay";
    // The sheet gets 800 ms before the answer and another 800 after it, so that it has settled
    // before the touch and has closed before the checks.
    app_.advance(800);
    c.answer(*sheet);
    app_.advance(800);
    EXPECT_EQ(made, c.made);
    EXPECT_FALSE(sheet->isOpen());
    EXPECT_EQ(eng::loggedLines().back(), c.line);
    const auto all = sheetCalls();
    // Exactly two new entries, the opening and then the answer. A cancelled sheet is logged too,
    // though its callback never runs.
    ASSERT_EQ(all.size(), before + 2);
    const std::vector<nlohmann::json> calls(all.begin() + static_cast<std::ptrdiff_t>(before),
                                            all.end());
    EXPECT_EQ(calls[0]["call"], "open");
    EXPECT_EQ(calls[0]["target"], "twitter");
    EXPECT_EQ(calls[0]["text"], "Try it: #VeyraXQV");
    EXPECT_EQ(calls[1]["call"], "answer");
    EXPECT_EQ(calls[1]["result"], c.result);
  }
  EXPECT_EQ(web->opens, 0);
  // The store's name in the message depends on the platform. It starts at index 30 here, while
  // "Google Play" in the Android text starts at 26, so the wording before it differs as well.
  EXPECT_EQ(twittermgr::getDailyShareMessage().find("iTunes AppStore"), 30u);
}

}  // namespace
