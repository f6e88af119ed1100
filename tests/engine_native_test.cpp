// Native services: in-game alerts that keep the frames running and take every
// touch while open, web addresses handed to the host, and the recorded calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/native.h"
#include "engine/shapes.h"
#include "engine/text.h"

namespace {

using namespace eng;

// A fixture that answers alerts as a player would: it finds a button by its text and taps there.
// Answers collects the numbers passed to record.
class AlertTest : public ::testing::Test {
 protected:
  // The centre of the text that reads `label` on the alert layer.
  Vec2 labelCentre(const std::string& label) {
    // Stays at -1 when no text matches, which tapLabel takes as "no such button".
    Vec2 at{-1, -1};
    // The return in the callback only skips one node and the walk goes on, so with several equal
    // labels the last one visited wins. The kind is tested before the cast because only Text nodes
    // have text().
    walkTree(app.engine().overlay(), [&](Node& n) {
      if (n.kind() != NodeKind::Text || static_cast<Text&>(n).text() != label) return;
      const Box b = n.contentBounds();
      at = {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
    });
    return at;
  }
  void tapLabel(const std::string& label) {
    const Vec2 p = labelCentre(label);
    // A failed ASSERT leaves this helper only; the test that called it carries on.
    ASSERT_GE(p.x, 0) << "no button " << label;
    app.tap(p.x, p.y);
  }

  // App must stay first: native refers into its engine and is initialised after it.
  HeadlessApp app;
  Native& native = app.engine().native();
  std::vector<int> answers;
  AlertCallback record = [this](int i) { answers.push_back(i); };
};

TEST_F(AlertTest, TappedButtonAnswersWithItsNumberAndTheAlertGoes) {
  native.showAlert("Veyra: Ashen Vigil", "Are you sure you want to exit Veyra: Ashen Vigil?",
                   {"Yes", "No"}, record);
  EXPECT_TRUE(native.alertOpen());
  app.step(3);  // frames go on while it is up
  EXPECT_TRUE(answers.empty());
  // Buttons count from 1 in the order given, so "No" is 2.
  tapLabel("No");
  EXPECT_EQ(answers, (std::vector<int>{2}));
  EXPECT_FALSE(native.alertOpen());
  EXPECT_EQ(app.engine().overlay().numChildren(), 0u);
  // The record outlives the alert: after it has closed, its buttons and answer can still be read.
  ASSERT_EQ(native.alerts().size(), 1u);
  EXPECT_EQ(native.alerts()[0].answer, 2);
  EXPECT_EQ(native.alerts()[0].buttons, (std::vector<std::string>{"Yes", "No"}));
}

TEST_F(AlertTest, OpenAlertTakesEveryTouchFromTheGame) {
  int stageTouches = 0, globalTouches = 0;
  // Large enough to lie under every point tapped below, so a touch that got past the alert would
  // be counted.
  auto field = Rect::make(nullptr, 320, 480, 2000, 2000);
  field->addTouchListener([&](const TouchEvent&) {
    ++stageTouches;
    return true;
  });
  app.engine().input().addGlobalTouchListener([&](const TouchEvent&) {
    ++globalTouches;
    return false;
  });
  native.showAlert("Warning", "Something went wrong.", {"OK"}, record);
  // Anywhere on the visible screen, margins included, and on the panel.
  for (Vec2 p : {Vec2{5, 5}, Vec2{320, 480}, Vec2{-100, 1000}}) app.tap(p.x, p.y);
  EXPECT_EQ(stageTouches, 0);
  EXPECT_EQ(globalTouches, 0);
  EXPECT_TRUE(answers.empty()) << "a tap beside the button answers nothing";
  tapLabel("OK");
  EXPECT_EQ(answers, (std::vector<int>{1}));
  // One tap is two events, began and ended, and the field claims both; hence 2.
  app.tap(5, 5);
  EXPECT_EQ(stageTouches, 2) << "the game has its touches back, began and ended";
}

TEST_F(AlertTest, FingerAlreadyDownWhenTheAlertOpensDoesNotAnswerIt) {
  native.showAlert("Fail", "User is not logged into Google+", {"OK"}, record);
  // This first alert is opened only to learn where the button will be. Answering it closes it and
  // records a 1, which is cleared before the real check.
  const Vec2 ok = labelCentre("OK");
  native.answerAlert(1);
  answers.clear();
  app.touch(TouchPhase::Began, 0, ok.x, ok.y);  // lands on the game: no alert yet
  native.showAlert("Fail", "User is not logged into Google+", {"OK"}, record);
  // The end falls right on the button, but its began went to the game, so the alert must stay open
  // and unanswered.
  app.touch(TouchPhase::Ended, 0, ok.x, ok.y);
  EXPECT_TRUE(answers.empty());
  EXPECT_TRUE(native.alertOpen());
}

TEST_F(AlertTest, AnswerGoesToTheNewestOpenAlert) {
  std::vector<std::string> order;
  native.showAlert("first", "", {"A", "B"},
                   [&](int i) { order.push_back("first " + std::to_string(i)); });
  native.showAlert("second", "", {"C"},
                   [&](int i) { order.push_back("second " + std::to_string(i)); });
  // A number outside the buttons is refused and closes nothing, so the second alert is still there
  // to be dismissed.
  EXPECT_FALSE(native.answerAlert(2)) << "the newest alert has one button";
  EXPECT_FALSE(native.answerAlert(-1));
  // Zero is accepted for any alert as closing it without a button, and the callback still runs
  // with 0. The next answer, 2, then goes to the first alert.
  EXPECT_TRUE(native.answerAlert(0));  // dismissed
  EXPECT_TRUE(native.answerAlert(2));
  EXPECT_FALSE(native.answerAlert(1)) << "none is open";
  EXPECT_EQ(order, (std::vector<std::string>{"second 0", "first 2"}));
}

TEST_F(AlertTest, CallbackMayOpenTheNextAlert) {
  native.showAlert("Stagehand Class - ERROR", "scene failed", {"OK"},
                   [&](int) { native.showAlert("again", "", {"OK"}, record); });
  // The next alert is opened from inside the first one's answer and must not be closed along with
  // it. The outer callback records nothing, so the single 1 in answers belongs to the second
  // alert.
  ASSERT_TRUE(native.answerAlert(1));
  EXPECT_TRUE(native.alertOpen());
  EXPECT_EQ(native.alerts().size(), 2u);
  tapLabel("OK");
  EXPECT_EQ(answers, (std::vector<int>{1}));
}

TEST_F(AlertTest, AlertWithoutButtonsGetsAnOkButton) {
  native.showAlert("Warning",
                   "VeyraXQV had problems communicating with the servers. Please restart the "
                   "application and try again.",
                   {}, record);
  // The record shows the button that was added, not the empty list passed in, and it answers with
  // 1 like any first button.
  EXPECT_EQ(native.alerts()[0].buttons, (std::vector<std::string>{"OK"}));
  // The long message is broken into lines that stay on the panel.
  walkTree(app.engine().overlay(), [](Node& n) {
    if (n.kind() == NodeKind::Text) {
      EXPECT_LE(n.width, 520) << static_cast<Text&>(n).text();
    }
  });
  tapLabel("OK");
  EXPECT_EQ(answers, (std::vector<int>{1}));
}

TEST(NativeCalls, ServicesReachTheHostAndAreRecorded) {
  HeadlessApp app;
  Native& n = app.engine().native();
  n.vibrate();
  n.setIdleTimer(false);
  n.setStatusBarHidden(true);
  n.openURL("https://example.com/store?id=1&x=y");
  const auto& host = app.host().calls();
  ASSERT_EQ(host.size(), 4u);
  EXPECT_EQ(host[0].what, "vibrate");
  EXPECT_EQ(host[1].arg, "off");
  EXPECT_EQ(host[2].arg, "hidden");
  EXPECT_EQ(host[3].arg, "https://example.com/store?id=1&x=y");
  EXPECT_EQ(n.calls().size(), 4u);
  EXPECT_FALSE(n.exitRequested());
  n.requestExit();
  EXPECT_TRUE(n.exitRequested());
  // Step returns the number of frames it ran: 1 of the 5 asked for.
  EXPECT_EQ(app.step(5), 1) << "the run ends at the frame that sees the request";
  EXPECT_TRUE(app.finished());
}

TEST(NativeCalls, AddressesThatAreNoWebPagesNeverReachTheHost) {
  HeadlessApp app;
  Native& n = app.engine().native();
  // Echo is a setting for the whole process, so it is turned back on after the loop for the tests
  // that follow.
  setLogEcho(false);
  // The last one has an accepted scheme but a line break inside, so checking the scheme alone is
  // not enough.
  for (const std::string bad : {"--help", "file:///etc/passwd", "javascript:alert(1)", "",
                                "no-scheme.example.com", "https://a\nb"})
    n.openURL(bad);
  setLogEcho(true);
  // Store addresses pass although they are not http. Six refused and one passed make 7 recorded
  // calls, against 1 at the host.
  n.openURL("market://details?id=com.example.game");
  ASSERT_EQ(app.host().calls().size(), 1u);
  EXPECT_EQ(app.host().calls()[0].arg, "market://details?id=com.example.game");
  EXPECT_EQ(n.calls().size(), 7u) << "every request is recorded, refused or not";
}

}  // namespace
