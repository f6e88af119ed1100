// The social network's two pieces of screen: the login popup, which follows
// the manager's status half a second after each change, and the posting
// overlay with its result, its fade and its "Exit popup".
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"
#include "foundation/userdata.h"
#include "progression/fbmanager.h"
#include "progression/fbpopup.h"
#include "progression/popup_fbstat.h"
#include "progression/socialbridge.h"
#include "progression/socialsettings.h"
#include "progression_social_fixture.h"

namespace {

using eng::TouchPhase;

class SocialScreenTest : public ::testing::Test {
 protected:
  SocialScreenTest() : app_(social_test::frames()) {
    social_test::freshRun();
    magicres::load(app_.engine().screen());
    // Slow answers, so each step of the login can be seen on the popup.
    social_ = social_test::freshSocial(1000);
  }
  ~SocialScreenTest() override {
    fbmanager::reset();
    magicres::unload();
  }

  // Runs until `ms` after `from`.
  void runTo(double from, double ms) { app_.advance(from + ms - app_.nowMs()); }
  // Touches the node at its own origin, converted to content coordinates, so it works for nodes
  // nested in moved groups. Both phases carry touch id 1 and no time passes between them.
  void tap(const eng::Node& node) {
    const eng::Vec2 p = node.localToContent({0, 0});
    app_.touch(TouchPhase::Began, 1, p.x, p.y);
    app_.touch(TouchPhase::Ended, 1, p.x, p.y);
  }
  // The node must be on the stage before a tap can be aimed at it. The typed pointer comes back so
  // that creation and placing fit on one line.
  template <class T>
  std::shared_ptr<T> centred(std::shared_ptr<T> node) {
    app_.engine().stage().insert(node);
    node->x = magicres::CENTER_X;
    node->y = magicres::CENTER_Y;
    return node;
  }

  eng::HeadlessApp app_;
  std::shared_ptr<socialbridge::LocalSocial> social_;
};

// An enabled button has full alpha and a trigger, a disabled one has DISABLED_ALPHA and none. The
// ASSERT leaves only this helper when the button is missing; the calling test goes on.
void expectShows(const popup_fbstat::StatusPopup& popup, const std::string& message,
                 const std::string& button, bool enabled) {
  EXPECT_EQ(popup.message->text(), message);
  ASSERT_TRUE(popup.button && popup.button->display_text);
  EXPECT_EQ(popup.button->display_text->text(), button);
  EXPECT_EQ(popup.button->alpha, enabled ? 1 : popup_fbstat::DISABLED_ALPHA);
  EXPECT_EQ(static_cast<bool>(popup.button->trigger), enabled);
  EXPECT_DOUBLE_EQ(popup.panelImage->width, popup.message->width + 200);
}

TEST_F(SocialScreenTest, LoginPopupFollowsTheStatusHalfASecondLate) {
  auto popup = centred(popup_fbstat::create());
  popup->open();
  expectShows(*popup, "You are not logged in", "Log in", true);
  app_.advance(600);

  const double t0 = app_.nowMs();
  tap(*popup->button);
  EXPECT_EQ(fbmanager::status(), fbmanager::LOGGING_IN);
  runTo(t0, 450);
  expectShows(*popup, "You are not logged in", "Log in", true);
  // 450 and 550 ms bracket the 500 ms delay, one 50 ms frame to each side. The manager's status
  // changed at the tap, so only the popup lags.
  runTo(t0, 550);
  expectShows(*popup, "Logging in...", "Log in", false);
  // The session opens at 1 s, the profile answers at 2 s.
  runTo(t0, 2600);
  // The profile's answer at 2000 ms plus the 500 ms delay gives 2500, so 2600 is past the refresh.
  expectShows(*popup, "Logged in as Ana", "Log out", true);

  const double t1 = app_.nowMs();
  tap(*popup->button);
  // Logging out waits for its own answer: 1000 ms for the event and 500 for the refresh make 1500,
  // bracketed by 1450 and 1550.
  runTo(t1, 1450);
  expectShows(*popup, "Logged in as Ana", "Log out", true);
  runTo(t1, 1550);
  expectShows(*popup, "You are not logged in", "Log in", true);
}

TEST_F(SocialScreenTest, ClosedLoginPopupStopsFollowing) {
  auto popup = centred(popup_fbstat::create());
  popup->open();
  app_.advance(600);
  int destroyed = 0;
  popup->destroyFunc = [&] { ++destroyed; };
  // The login changes the status just before the close, so a refresh would be due when the popup
  // goes.
  fbmanager::login();
  popup->close();
  // The second close must change nothing: destroyFunc is expected to have run once.
  popup->close();
  EXPECT_EQ(fbmanager::statusListenerToken(), 0u);
  // Long enough for the login's two answers, at 1000 and 2000 ms, and the refresh after each.
  app_.advance(3000);
  EXPECT_EQ(popup->message->text(), "You are not logged in") << "no refresh after the close";
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(popup->parent(), nullptr);
}

TEST_F(SocialScreenTest, NewerLoginPopupKeepsTheListenerWhenAnOlderOneGoes) {
  auto older = centred(popup_fbstat::create());
  auto newer = centred(popup_fbstat::create());
  // The manager holds one listener, and the newer popup has already taken the place. The older
  // popup's teardown must leave it alone, or the login below would not reach the newer one.
  older->r_destroy();
  fbmanager::login();
  app_.advance(600);
  EXPECT_EQ(newer->message->text(), "Logging in...");
}

TEST_F(SocialScreenTest, OverlayShowsTheResultThenFadesAway) {
  auto host = centred(eng::Group::make());
  const struct {
    bool success;
    const char* text;
  } cases[] = {{true, fbpopup::DONE_TEXT}, {false, fbpopup::ERROR_TEXT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto overlay = fbpopup::create(host.get());
    ASSERT_EQ(overlay->parent(), host.get());
    EXPECT_DOUBLE_EQ(overlay->dim->alpha, fbpopup::DIM_ALPHA);
    // The button is placed relative to the centred host, so half the screen size is the distance
    // to an edge.
    EXPECT_DOUBLE_EQ(overlay->btnExit->x, magicres::width() / 2 - 160);
    EXPECT_DOUBLE_EQ(overlay->btnExit->y, magicres::height() / 2 - 70);
    const double t0 = app_.nowMs();
    overlay->showResult(c.success);
    // The text is centred on the overlay's origin, within the screen.
    const eng::Box text = overlay->message->contentBounds();
    EXPECT_NEAR((text.xMin + text.xMax) / 2, magicres::CENTER_X, 1);
    EXPECT_NEAR((text.yMin + text.yMax) / 2, magicres::CENTER_Y, 25);
    EXPECT_GE(text.xMin, magicres::left());
    EXPECT_LE(text.xMax, magicres::right());
    // The overlay is still opaque at 950 ms and gone by 1550, so the fade runs between these two
    // marks.
    runTo(t0, 950);
    EXPECT_DOUBLE_EQ(overlay->alpha, 1);
    EXPECT_FALSE(overlay->cleaned);
    runTo(t0, 1550);
    EXPECT_TRUE(overlay->cleaned);
    EXPECT_EQ(overlay->parent(), nullptr);
    EXPECT_EQ(overlay->shownTexts(), (std::vector<std::string>{fbpopup::POSTING_TEXT, c.text}));
  }
}

TEST_F(SocialScreenTest, ExitPopupClosesTheOverlayAndItsResultIsIgnored) {
  auto host = centred(eng::Group::make());
  auto overlay = fbpopup::create(host.get());
  app_.step(1);
  tap(*overlay->btnExit);
  EXPECT_TRUE(overlay->cleaned);
  EXPECT_EQ(overlay->parent(), nullptr);
  // A post's answer can arrive after the player has left. The overlay is already cleaned, so the
  // result text must not be added to the texts shown.
  overlay->showResult(true);
  EXPECT_EQ(overlay->shownTexts(), (std::vector<std::string>{fbpopup::POSTING_TEXT}));
}

}  // namespace
