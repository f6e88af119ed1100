// The photon offers popup in a scene of its own: showing, hiding and the
// back key; a touch on a row that turns into a drag of the list; the rail's
// knob; and the two free daily shares, each paid once a calendar day, only
// for a made post, whoever else's answer arrives first.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "progression/fbmanager.h"
#include "progression/popup_inapp.h"
#include "progression/socialbridge.h"
#include "progression/socialsettings.h"
#include "progression/twittermgr.h"
#include "progression_social_fixture.h"

namespace {

using eng::TouchPhase;
using nlohmann::json;

// The popup sits in a scene registered just for these tests, on an engine whose clock moves when a
// test steps it. The scene collects the purchase shoutouts, so a payment can be checked twice, by
// the photons and by what was announced.
class InappTest : public ::testing::Test {
 protected:
  // The order matters: magicres is loaded from the screen before CENTER_X and CENTER_Y are read,
  // and the scene has to be current before the popup can be put into its group.
  InappTest() : app_(social_test::frames()) {
    social_test::freshRun(firstRunUserData());
    magicres::load(app_.engine().screen());
    W = 640;
    H = 960;
    social_ = social_test::freshSocial(100);

    scenes_ = std::make_unique<Stagehand>();
    app_.engine().stage().insert(stagehand().stagehandView());
    stagehand().registerScene("inapp_host", [this](const json&) {
      auto scene = Scene::make();
      scene->addShoutout("onSuccessfulPurchase", [this](const json& a) { shoutouts.push_back(a); });
      return scene;
    });
    stagehand().changeScene("inapp_host");
    app_.advance(100);
    popup = popup_inapp::create();
    stagehand().currentGroup()->insert(popup);
    popup->x = magicres::CENTER_X;
    popup->y = magicres::CENTER_Y;
  }
  // twittermgr and fbmanager keep state outside the fixture that would reach the next test. The
  // popup is let go before the stagehand whose scene holds it, and magicres is unloaded last.
  ~InappTest() override {
    twittermgr::closePopup();
    twittermgr::reset();
    fbmanager::reset();
    popup.reset();
    scenes_.reset();
    magicres::unload();
  }

  void showSettled() {
    popup->show();
    app_.advance(800);
  }
  void settle() { app_.advance(2000); }
  // Runs until the frame at `ms` after `from` has run.
  void runTo(double from, double ms) {
    while (app_.nowMs() - 50 < from + ms - 1e-6) app_.step(1);
  }
  eng::Vec2 centreOf(const eng::Node& node) {
    const eng::Box b = node.contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  }
  void tap(const eng::Node& node) {
    const eng::Vec2 p = centreOf(node);
    app_.touch(TouchPhase::Began, 1, p.x, p.y);
    app_.touch(TouchPhase::Ended, 1, p.x, p.y);
  }
  // Starts the offer and has the local page report a made post; the frames after it let the
  // payment happen. The page is there as soon as runOffer returns.
  void tweetAndPost() {
    popup->runOffer("free_tweet");
    ASSERT_NE(twittermgr::localPage(), nullptr);
    twittermgr::localPage()->post();
    app_.advance(400);
  }
  // Sets the fixed date of 16 January 2026, so a second call moves nothing; a third day has to be
  // set directly.
  void nextDay() { app_.backend().setDateNow({2026, 1, 16, 12, 0, 0}); }

  eng::HeadlessApp app_;
  std::shared_ptr<socialbridge::LocalSocial> social_;
  std::unique_ptr<Stagehand> scenes_;
  std::shared_ptr<popup_inapp::InappPopup> popup;
  std::vector<json> shoutouts;
};

TEST_F(InappTest, ShowsAndHidesOnceWithTheBackKey) {
  int hidden = 0;
  popup->onHide = [&] { ++hidden; };
  EXPECT_FALSE(popup->handleBack()) << "a hidden popup leaves the key";
  EXPECT_FALSE(popup->isVisible);

  // The start times are taken just before the calls, since runTo measures from them. Showing grows
  // the frame from 0.01 to 1.1 at 350 ms and brings it to REST_SCALE by 750 ms; hiding passes 1.1
  // again at 500 ms and is over by 900 ms.
  const double t0 = app_.nowMs();
  popup->show();
  EXPECT_TRUE(popup->isVisible);
  EXPECT_DOUBLE_EQ(popup->frame->xScale, 0.01);
  runTo(t0, 350);
  EXPECT_NEAR(popup->frame->xScale, 1.1, 1e-9);
  EXPECT_DOUBLE_EQ(popup->listLayer->alpha, 0) << "the list waits until 400 ms";
  runTo(t0, 750);
  EXPECT_DOUBLE_EQ(popup->frame->xScale, popup_inapp::REST_SCALE);
  EXPECT_DOUBLE_EQ(popup->listLayer->alpha, 1);

  const double t1 = app_.nowMs();
  EXPECT_TRUE(popup->handleBack());
  EXPECT_TRUE(popup->hiding);
  // A second hide while hiding does nothing: onHide is counted once at the end. The back key is
  // still taken, so it does not pass on to anything else.
  popup->hide();
  EXPECT_TRUE(popup->handleBack()) << "still visible while it hides";
  runTo(t1, 500);
  EXPECT_DOUBLE_EQ(popup->listLayer->alpha, 0);
  EXPECT_NEAR(popup->frame->xScale, 1.1, 1e-9);
  EXPECT_TRUE(popup->isVisible);
  runTo(t1, 900);
  EXPECT_FALSE(popup->isVisible);
  EXPECT_FALSE(popup->hiding);
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(popup->handleBack());
  EXPECT_EQ(popup->parent(), stagehand().currentGroup().get()) << "it stays, ready to show";
}

TEST_F(InappTest, BackdropAndExitButtonHide) {
  showSettled();
  app_.touch(TouchPhase::Began, 1, 320, 20);
  app_.touch(TouchPhase::Ended, 1, 320, 20);
  EXPECT_TRUE(popup->hiding);
  app_.advance(1000);
  showSettled();
  tap(*popup->btnExit->icon);
  EXPECT_TRUE(popup->hiding);
}

TEST_F(InappTest, RowTouchThatMovesTooFarScrollsInstead) {
  // Movement of 5 still counts as a tap on the row, 6 hands the touch to the list.
  const struct {
    double move;
    bool offer;
  } cases[] = {{6, false}, {5, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.move);
    twittermgr::closePopup();
    popup->list->scrollToPosition(0);
    showSettled();
    const auto row = popup->row("free_tweet");
    const eng::Vec2 p = centreOf(*row->image);
    app_.touch(TouchPhase::Began, 1, p.x, p.y);
    EXPECT_TRUE(row->highlight->isVisible);
    app_.touch(TouchPhase::Moved, 1, p.x, p.y - c.move);
    EXPECT_EQ(row->highlight->isVisible, c.offer);
    EXPECT_EQ(popup->list->dragging(), !c.offer);
    if (!c.offer) {
      // From the hand-over on, the drag moves the list.
      app_.touch(TouchPhase::Moved, 1, p.x, p.y - c.move - 40);
      // The list moves by 40 alone, counted from the hand-over, not by the 46 of the whole drag.
      // The division turns screen distance into the list's units, because the popup is drawn at
      // REST_SCALE.
      EXPECT_NEAR(popup->list->getContentPosition(), -40 / popup_inapp::REST_SCALE, 1e-6);
      app_.touch(TouchPhase::Ended, 1, p.x, p.y - c.move - 40);
    } else {
      app_.touch(TouchPhase::Ended, 1, p.x, p.y - c.move);
      EXPECT_DOUBLE_EQ(popup->list->getContentPosition(), 0);
    }
    EXPECT_EQ(twittermgr::popupOpen(), c.offer);
    EXPECT_FALSE(row->highlight->isVisible);
  }
}

TEST_F(InappTest, KnobAndListFollowEachOther) {
  showSettled();
  const double top = popup->rail->y - popup->rail->height / 2;
  const double height = popup->rail->height;
  // The knob follows on a tick, so a tick of 0 is run to place it. At -156 it is halfway down; at
  // -600 it would pass the end and is held.
  popup->list->scrollToPosition(-156);
  popup->tick(0);
  EXPECT_DOUBLE_EQ(popup->knob->y, top + height / 2);
  popup->list->scrollToPosition(-600);
  popup->tick(0);
  EXPECT_DOUBLE_EQ(popup->knob->y, top + height) << "the knob stops at the rail's end";

  popup->list->scrollToPosition(0);
  popup->tick(0);
  const eng::Vec2 k = centreOf(*popup->knob);
  app_.touch(TouchPhase::Began, 1, k.x, k.y);
  // 2000 is far past the rail in both directions, so both ends of the clamp are reached. Here the
  // list follows within the touch, without a tick.
  app_.touch(TouchPhase::Moved, 1, k.x, k.y + 2000);
  EXPECT_DOUBLE_EQ(popup->list->getContentPosition(), popup_inapp::KNOB_SCROLL_RANGE);
  app_.touch(TouchPhase::Moved, 1, k.x, k.y - 2000);
  EXPECT_DOUBLE_EQ(popup->list->getContentPosition(), 0);
  app_.touch(TouchPhase::Ended, 1, k.x, k.y);
}

TEST_F(InappTest, GlowPulsesAgainstTheExitGlow) {
  showSettled();
  // At 750 the frame's glow is full while the exit's is out; at 1500 the frame's has faded again,
  // so the two take turns.
  popup->tick(750);
  EXPECT_NEAR(popup->frameGlow->alpha, 1, 1e-9);
  EXPECT_NEAR(popup->btnExit->icon_glow->alpha, 0, 1e-9);
  popup->tick(1500);
  EXPECT_NEAR(popup->frameGlow->alpha, 0, 1e-9);
}

TEST_F(InappTest, MicroblogSharePaysOnceADay) {
  const double start = photons_getAmt();
  tweetAndPost();
  tweetAndPost();
  EXPECT_DOUBLE_EQ(photons_getAmt(), start + 50);
  EXPECT_EQ(shoutouts, (std::vector<json>{{{"id", "free_tweet"}}}));
  nextDay();
  tweetAndPost();
  EXPECT_DOUBLE_EQ(photons_getAmt(), start + 100);
  EXPECT_EQ(shoutouts.size(), 2u);

  nextDay();
  // 17 January is a day with no share paid yet, so the missing payment can come only from closing
  // the page.
  app_.backend().setDateNow({2026, 1, 17, 12, 0, 0});
  popup->runOffer("free_tweet");
  app_.advance(600);
  tap(*twittermgr::closeButton()->icon);
  app_.advance(400);
  EXPECT_DOUBLE_EQ(photons_getAmt(), start + 100) << "a closed page pays nothing";
}

// Each service has its own paid date: 50 and 50 on one day make 100, and a second share on the
// same service adds nothing.
TEST_F(InappTest, EachServiceIsCountedOnItsOwn) {
  const double start = photons_getAmt();
  tweetAndPost();
  popup->runOffer("free_fb");
  settle();
  EXPECT_DOUBLE_EQ(photons_getAmt(), start + 100);
  EXPECT_EQ(shoutouts, (std::vector<json>{{{"id", "free_tweet"}}, {{"id", "free_fb"}}}));
  popup->runOffer("free_fb");
  settle();
  EXPECT_DOUBLE_EQ(photons_getAmt(), start + 100);
}

TEST_F(InappTest, FailedSocialShareShowsTheErrorAndPaysNothing) {
  social_->faults.feedError = true;
  const double start = photons_getAmt();
  popup->runOffer("free_fb");
  const auto overlay = popup->postingOverlay();
  ASSERT_TRUE(overlay);
  settle();
  EXPECT_DOUBLE_EQ(photons_getAmt(), start);
  EXPECT_TRUE(shoutouts.empty());
  EXPECT_EQ(overlay->shownTexts(),
            (std::vector<std::string>{fbpopup::POSTING_TEXT, fbpopup::ERROR_TEXT}));
  EXPECT_EQ(eng::loggedLines().end(),
            std::find(eng::loggedLines().begin(), eng::loggedLines().end(), "FB: >>>>> SUCCESS!"));
  EXPECT_NE(eng::loggedLines().end(), std::find(eng::loggedLines().begin(),
                                                eng::loggedLines().end(), "FB: >>>>> FAILURE T_T"));
}

TEST_F(InappTest, SocialShareWithItsOverlayClosedStillPays) {
  const double start = photons_getAmt();
  showSettled();
  popup->runOffer("free_fb");
  const auto overlay = popup->postingOverlay();
  // One frame runs and then the overlay is closed, before the answer is in. The payment hangs on
  // the answer, not on the overlay, which shows no result text once closed.
  app_.step(1);
  tap(*overlay->btnExit->icon);
  EXPECT_TRUE(overlay->cleaned);
  settle();
  EXPECT_DOUBLE_EQ(photons_getAmt(), start + 50);
  EXPECT_EQ(overlay->shownTexts(), (std::vector<std::string>{fbpopup::POSTING_TEXT}));
}

TEST_F(InappTest, AnotherPostsAnswerNeverPaysTheDailyShare) {
  fbmanager::login();
  settle();
  ASSERT_TRUE(fbmanager::isLoggedIn());
  const double start = photons_getAmt();
  std::vector<json> achievement;
  fbmanager::postAchievement([&](const json& r) { achievement.push_back(r); },
                             {{"achievement_id", "pacifist"}, {"achievement_text", "Pacifist"}});
  // The fault is set after the achievement's post was asked for, so that one succeeds and the
  // share fails. If the share took the first answer to arrive for its own, it would pay here.
  social_->faults.feedError = true;
  popup->runOffer("free_fb");
  const auto overlay = popup->postingOverlay();
  settle();
  EXPECT_EQ(achievement, (std::vector<json>{{{"success", true}}}));
  EXPECT_DOUBLE_EQ(photons_getAmt(), start);
  EXPECT_EQ(overlay->shownTexts().back(), fbpopup::ERROR_TEXT);
}

TEST_F(InappTest, OffersAndTheGraveyardFrame) {
  ASSERT_EQ(popup->rows.size(), 2u);
  EXPECT_EQ(popup->rows[0]->txt->text(), "Share to Facebook");
  EXPECT_EQ(popup->rows[1]->txt->text(), "Share to Twitter");
  for (const auto& row : popup->rows) {
    EXPECT_EQ(row->subtxt->text(), "Receive 50 Photons once a day");
    EXPECT_EQ(row->price->text(), "FREE!");
  }
  EXPECT_EQ(popup->rows[1]->y - popup->rows[0]->y, 90);
  EXPECT_EQ(popup->frameGlow->path(), "imgs/inapp/bg_glow.png");
  // Needs no place on the stage: the glow image is chosen at creation.
  auto realm = popup_inapp::create({.realm = true});
  EXPECT_EQ(realm->frameGlow->path(), "imgs/inapp/bg_glow_realm.png");
  EXPECT_EQ(popup->currentSelected, popup_inapp::TAB_PHOTONS);
}

}  // namespace
