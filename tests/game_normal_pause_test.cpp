// The pause popup: its opening second, its items and backdrop, the main-menu
// question, hiding, and which back keys it takes itself.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "game_normal/popup_pause.h"

namespace {

using popup_pause::PausePopup;

// The opening second is 20 such frames, and a tap, with its two steps, takes 100 ms.
constexpr double kFrameMs = 50;

eng::HeadlessOptions frames() {
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  return o;
}

class PauseTest : public ::testing::Test {
 protected:
  // The screen's measures and the sound are set up before the popup is created. Its handlers just
  // note their calls, so a test can check which came, in what order, and that no other did.
  PauseTest() : app_(frames()) {
    eng::setLogEcho(false);
    magicres::load(app_.engine().screen());
    sound_ = std::make_unique<Raudio>();
    popup_ = popup_pause::create();
    app_.engine().stage().insert(popup_);
    popup_->x = 320;
    popup_->y = 480;
    popup_->ev_play = [this](const popup_pause::ItemEvent& e) {
      // The phase is noted too, which shows that the resume comes from the release and not from
      // the press.
      calls_.push_back("play:" + e.phase);
    };
    popup_->ev_missions = [this](const popup_pause::ItemEvent&) { calls_.push_back("missions"); };
    popup_->ev_options = [this](const popup_pause::ItemEvent&) { calls_.push_back("options"); };
    popup_->ev_menu = [this](const popup_pause::ItemEvent&) { calls_.push_back("menu"); };
  }
  // The popup goes first, while the sound, the measures and the call list its handlers write to
  // are still there.
  ~PauseTest() override {
    popup_->removeSelf();
    popup_.reset();
    sound_.reset();
    magicres::unload();
  }

  void run(double ms) { app_.advance(ms); }
  // Shows the popup and lets its opening second pass.
  void showSettled(popup_pause::ShowOptions o = {}) {
    popup_->show(o);
    run(1100);
  }
  // Turns the item's own origin into content coordinates, so a tap follows the panel wherever it
  // stands and however far it is scaled.
  eng::Vec2 centreOf(const std::string& item) {
    return popup_->item(item)->area->localToContent({0, 0});
  }
  // A step after each phase makes press and release arrive on separate frames.
  void tap(eng::Vec2 p, int id = 1) {
    app_.touch(eng::TouchPhase::Began, id, p.x, p.y);
    app_.step();
    app_.touch(eng::TouchPhase::Ended, id, p.x, p.y);
    app_.step();
  }
  // The names of the sounds played since the recorder was last cleared, without folder or
  // extension, so the tests do not depend on the file format.
  std::vector<std::string> sounds() {
    std::vector<std::string> out;
    for (const auto& call : app_.recorder().callsOf("play"))
      out.push_back(std::filesystem::path(call.file).stem().string());
    return out;
  }

  // Declared first, so it is built before the other members and destroyed after them; the popup
  // lives on its stage.
  eng::HeadlessApp app_;
  std::unique_ptr<Raudio> sound_;
  std::shared_ptr<PausePopup> popup_;
  std::vector<std::string> calls_;
};

TEST_F(PauseTest, TheRingHoldsNineTentaclesFortyDegreesApart) {
  ASSERT_EQ(popup_->tentacles.size(), 9u);
  double previous = 0;
  for (std::size_t i = 0; i < popup_->tentacles.size(); ++i) {
    const auto& t = popup_->tentacles[i];
    EXPECT_NEAR(std::hypot(t->x, t->y), 360, 1e-6);
    // The absolute value allows for mirrored tentacles, whose scale is negative.
    EXPECT_NEAR(std::abs(t->xScale), 1.4, 1e-9);
    const double angle = std::atan2(t->y, t->x) * 180 / M_PI;
    EXPECT_NEAR(t->rotation, angle - 90, 1e-6) << "lies along its radius";
    if (i > 0) {
      // atan2 jumps from 180 to -180. A step from 170 to -150 differs by -320, which the remainder
      // brings back to 40.
      EXPECT_NEAR(std::remainder(angle - previous, 360), 40, 1e-6);
    }
    previous = angle;
  }
}

TEST_F(PauseTest, TheBackdropResumesOnlyAfterTheOpeningSecond) {
  popup_->show({});
  EXPECT_TRUE(popup_->showing);
  run(500);
  // The tap ends 600 ms after show(); the run that follows leads past the opening second.
  tap({20, 20});
  EXPECT_TRUE(calls_.empty());
  run(600);
  EXPECT_FALSE(popup_->showing);
  EXPECT_NEAR(popup_->panel->xScale, 1, 1e-9);
  EXPECT_NEAR(popup_->backdrop->alpha, popup_pause::BACKDROP_ALPHA, 1e-9);
  // The same tap as before now works, so it was the time and not the place that stopped the first
  // one.
  tap({20, 20});
  EXPECT_EQ(calls_, std::vector<std::string>{"play:release"});
}

TEST_F(PauseTest, ItemsActOnAReleaseInsideOnly) {
  showSettled();
  // Drops the sounds played so far, so that the list below holds just the clicks of the three
  // taps.
  app_.recorder().clearCalls();
  tap(centreOf("resume"));
  tap(centreOf("missions"));
  tap(centreOf("options"));
  EXPECT_EQ(calls_, (std::vector<std::string>{"play:release", "missions", "options"}));
  EXPECT_EQ(sounds(), (std::vector<std::string>{"sfx_click_press", "sfx_click_release",
                                                "sfx_click_press", "sfx_click_release",
                                                "sfx_click_press", "sfx_click_release"}));

  // Dragged off before the release, or cancelled by the system: no action,
  // and the highlight goes.
  calls_.clear();
  const eng::Vec2 p = centreOf("options");
  app_.touch(eng::TouchPhase::Began, 2, p.x, p.y);
  app_.step();
  // The area doubles as the highlight: it is visible while the finger is down inside the item.
  EXPECT_TRUE(popup_->item("options")->area->isVisible);
  app_.touch(eng::TouchPhase::Moved, 2, p.x, p.y + 200);
  app_.step();
  EXPECT_FALSE(popup_->item("options")->area->isVisible);
  app_.touch(eng::TouchPhase::Ended, 2, p.x, p.y + 200);
  app_.step();
  app_.touch(eng::TouchPhase::Began, 3, p.x, p.y);
  app_.step();
  app_.touch(eng::TouchPhase::Cancelled, 3, p.x, p.y);
  app_.step();
  EXPECT_TRUE(calls_.empty());
  EXPECT_FALSE(popup_->item("options")->area->isVisible);
  // A cancelled touch gets no release, so the cancel itself must give up the finger's focus, or
  // the item would hold on to it.
  EXPECT_EQ(app_.engine().input().focus(3), nullptr);
}

TEST_F(PauseTest, ItemsIgnoreTouchesWhileOpening) {
  popup_->show({});
  run(900);  // the panel is at full size, but the popup is still showing itself
  tap(centreOf("options"));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(PauseTest, MainMenuAsksFirstAndYesLeaves) {
  showSettled();
  tap(centreOf("main menu"));
  ASSERT_TRUE(popup_->popup_confirm);
  EXPECT_FALSE(popup_->panel->isVisible) << "no item shows through the question";
  // rfind from position 0 succeeds only at the very start, so this asks whether the text begins
  // with the words.
  EXPECT_EQ(popup_->popup_confirm->message->r_texts.front()->text().rfind("Are you sure", 0), 0u);
  EXPECT_TRUE(calls_.empty());

  // A second question replaces the first.
  auto first = popup_->popup_confirm;
  popup_->askMainMenu();
  EXPECT_TRUE(first->wasDestroyed());
  ASSERT_TRUE(popup_->popup_confirm);
  EXPECT_NE(popup_->popup_confirm, first);

  run(800);
  tap(popup_->popup_confirm->btnYes->localToContent({0, 0}));
  // Yes is the sole call noted: neither asking nor replacing the question called a handler.
  EXPECT_EQ(calls_, std::vector<std::string>{"menu"});
  run(600);
  EXPECT_FALSE(popup_->popup_confirm) << "the closed question forgets itself";
  EXPECT_TRUE(popup_->panel->isVisible);
}

TEST_F(PauseTest, HidePlayHidesResumeAndStopsTheBackdrop) {
  showSettled({.hide_play = true});
  EXPECT_FALSE(popup_->item("resume")->text->isVisible);
  EXPECT_TRUE(popup_->prevent_back_evs);
  // The hidden item still has its place in the layout, but a tap there must do nothing.
  tap(centreOf("resume"));
  tap({20, 20});
  EXPECT_TRUE(calls_.empty());

  popup_->hide();
  run(500);
  // The same popup is shown again with other options. Resume must return, so show() sets both
  // items anew and keeps nothing from the last time.
  showSettled({.hide_menu = true});
  EXPECT_TRUE(popup_->item("resume")->text->isVisible);
  EXPECT_FALSE(popup_->item("main menu")->text->isVisible);
  tap(centreOf("resume"));
  EXPECT_EQ(calls_, std::vector<std::string>{"play:release"});
}

TEST_F(PauseTest, TheGlowFollowsTheMode) {
  struct Case {
    popup_pause::ShowOptions o;
    int glow;
  };
  // The last case sets both flags: inside the popup, frenzy wins over ender.
  for (const Case& c : {Case{{}, 0}, Case{{.frenzyMode = true}, 1}, Case{{.enderMode = true}, 2},
                        Case{{.frenzyMode = true, .enderMode = true}, 1}}) {
    showSettled(c.o);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(popup_->glows[i]->isVisible, i == c.glow) << c.glow;
    popup_->hide();
    run(500);
  }
}

TEST_F(PauseTest, HideRunsItsCallbackOnceWhenThePanelHasShrunk) {
  showSettled();
  int done = 0;
  popup_->hide([&] { ++done; });
  // Adds 10, so a second callback that ran by mistake would show in the count as 10 or 11.
  popup_->hide([&] { done += 10; });  // ignored while hiding
  EXPECT_TRUE(popup_->hiding);
  run(300);
  EXPECT_EQ(done, 0);
  run(200);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(popup_->hiding);
  // The panel stops at a hundredth of its size and not at zero.
  EXPECT_NEAR(popup_->panel->xScale, 0.01, 1e-9);
}

// True means the popup has dealt with the key itself; false leaves it to the screen. The order
// matters, as each check starts from the state the last one left.
TEST_F(PauseTest, BackKeyRowsThePopupTakes) {
  popup_->show({});
  EXPECT_TRUE(popup_->handleBack()) << "opening: taken, nothing happens";
  run(1100);
  EXPECT_FALSE(popup_->handleBack()) << "nothing open: the screen resumes";
  popup_->askMainMenu();
  run(800);
  EXPECT_TRUE(popup_->handleBack());
  run(600);
  EXPECT_FALSE(popup_->popup_confirm);
  EXPECT_TRUE(calls_.empty()) << "the question closes as No";
  popup_->hide();
  EXPECT_TRUE(popup_->handleBack()) << "closing: taken, nothing happens";
}

TEST_F(PauseTest, TickPulsesTheGlowAndCountsThePause) {
  showSettled();
  const double before = popup_->pause_time;
  popup_->tick(750);
  EXPECT_NEAR(popup_->pause_time, before + 750, 1e-9);
  // A sine with a period of 3000 ms, shifted to run between 0 and 1. At a counter of 750 it is
  // full, at 2250 it is dark.
  EXPECT_NEAR(popup_->glows[0]->alpha,
              0.5 + 0.5 * std::sin(2 * M_PI * std::fmod(popup_->tcounter, 3000) / 3000), 1e-9);
}

TEST_F(PauseTest, ResumeCanBeDisabled) {
  showSettled();
  popup_->setEnabled("resume", false);
  EXPECT_NEAR(popup_->item("resume")->text->alpha, 0.5, 1e-9);
  tap(centreOf("resume"));
  EXPECT_TRUE(calls_.empty());
  // Enabling it again must restore the action as well, so the lock is not a one-way change.
  popup_->setEnabled("resume", true);
  tap(centreOf("resume"));
  EXPECT_EQ(calls_, std::vector<std::string>{"play:release"});
}

TEST_F(PauseTest, ShowIsIgnoredOnceDestroyed) {
  popup_->r_destroy();
  // A late show() must not start the opening on a destroyed popup.
  popup_->show({});
  EXPECT_FALSE(popup_->showing);
}

}  // namespace
