// The confirm dialog and the popup contract on the virtual clock (50 ms
// frames): which callback runs for each option set and action, and when; the
// pop-in and pop-out timings; and the faults of a second press while closing
// and of a second destroy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/shapes.h"
#include "foundation/popup_confirm.h"
#include "foundation_ui_fixture.h"

namespace {

using eng::TouchPhase;
using uikit_test::UiTest;

// Fixture that turns a dialog's callbacks into strings such as "yes@0" and "destroy@500", so one
// vector comparison covers what ran, in which order and when. The usual order is open, startClock,
// the action, runTo, then the comparison.
class DialogTest : public UiTest {
 protected:
  // A dialog at the canvas centre, shown and settled, with its callbacks
  // writing what ran and when (ms after `t0`, the moment of the action).
  std::shared_ptr<popup_confirm::Dialog> open(popup_confirm::Options o, bool settle = true) {
    if (!o.w) o.w = 560;
    if (!o.h) o.h = 300;
    if (!o.text) o.text = "Do you want to trade 120 photons to complete this mission?";
    auto d = popup_confirm::create(o);
    d->x = 320;
    d->y = 480;
    stage().insert(d);
    d->yesFunc = [this] { note("yes"); };
    d->noFunc = [this] { note("no"); };
    d->destroyFunc = [this] { note("destroy"); };
    d->show();
    // The pop-in takes 350 + 350 = 700 ms, after which the panel rests at scale 1 and a tap meets
    // it at its final size.
    if (settle) runTo(app_.nowMs(), 700);
    return d;
  }
  void note(const std::string& what) {
    journal.push_back(what + "@" +
                      std::to_string(static_cast<int>(std::lround(app_.nowMs() - t0))));
  }
  void startClock() { t0 = app_.nowMs(); }

  // Presses and releases with no runTo in between, so a callback run by the release is stamped 0.
  void tapButton(const veyra_ui::Button& b) {
    touch(TouchPhase::Began, at(b));
    touch(TouchPhase::Ended, at(b));
  }
  // With the default size and centre the panel spans y from 330 to 630, so a touch at y 40 falls
  // on the backdrop above it.
  void tapBackdrop() {
    touch(TouchPhase::Began, {320, 40});
    touch(TouchPhase::Ended, {320, 40});
  }

  std::vector<std::string> journal;
  double t0 = 0;
};

enum class Action { Yes, No, Backdrop, Back };

struct OutcomeCase {
  const char* name;
  popup_confirm::Options options;
  Action action;
  std::vector<std::string> journal;  // within 1000 ms of the action
};

// Takes a plain function pointer, to which the generic lambdas below convert because they capture
// nothing; one with a capture would not compile.
popup_confirm::Options with(void (*set)(popup_confirm::Options&)) {
  popup_confirm::Options o;
  set(o);
  return o;
}

// Crosses the option sets with the actions. The back key closes without yes or no, while the
// backdrop counts as no unless yesUponExit turns it into yes. With doesnt_close, Yes leaves the
// dialog open and both backdrop and back key do nothing, yet No still closes it.
TEST_F(DialogTest, OutcomesByOptionsAndAction) {
  const auto plain = popup_confirm::Options{};
  const auto singular = with([](auto& o) { o.singular = true; });
  const auto onExit = with([](auto& o) { o.yesOnExit = true; });
  const auto uponExit = with([](auto& o) { o.yesUponExit = true; });
  const auto stays = with([](auto& o) { o.doesnt_close = true; });
  // destroy@500 is the length of the pop-out, 150 ms of swelling plus 350 ms of shrinking. With
  // yesOnExit both stamps are 500, and the list order then shows that yes runs before destroy.
  const OutcomeCase cases[] = {
      {"default yes", plain, Action::Yes, {"yes@0", "destroy@500"}},
      {"default no", plain, Action::No, {"no@0", "destroy@500"}},
      {"default backdrop", plain, Action::Backdrop, {"no@0", "destroy@500"}},
      {"default back", plain, Action::Back, {"destroy@500"}},
      {"singular yes", singular, Action::Yes, {"yes@0", "destroy@500"}},
      {"singular backdrop", singular, Action::Backdrop, {"no@0", "destroy@500"}},
      {"singular back", singular, Action::Back, {"destroy@500"}},
      {"yesOnExit yes", onExit, Action::Yes, {"yes@500", "destroy@500"}},
      {"yesOnExit no", onExit, Action::No, {"no@0", "destroy@500"}},
      // The backdrop does not wait for the close, even with yesOnExit.
      {"yesOnExit backdrop", onExit, Action::Backdrop, {"no@0", "destroy@500"}},
      {"yesOnExit back", onExit, Action::Back, {"destroy@500"}},
      {"yesUponExit yes", uponExit, Action::Yes, {"yes@0", "destroy@500"}},
      {"yesUponExit no", uponExit, Action::No, {"no@0", "destroy@500"}},
      {"yesUponExit backdrop", uponExit, Action::Backdrop, {"yes@0", "destroy@500"}},
      {"yesUponExit back", uponExit, Action::Back, {"destroy@500"}},
      {"doesnt_close yes", stays, Action::Yes, {"yes@0"}},
      {"doesnt_close no", stays, Action::No, {"no@0", "destroy@500"}},
      {"doesnt_close backdrop", stays, Action::Backdrop, {}},
      {"doesnt_close back", stays, Action::Back, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    auto d = open(c.options);
    startClock();
    switch (c.action) {
      case Action::Yes:
        tapButton(*d->btnYes);
        break;
      case Action::No:
        ASSERT_NE(d->btnNo, nullptr);
        tapButton(*d->btnNo);
        break;
      case Action::Backdrop:
        tapBackdrop();
        break;
      case Action::Back:
        // True is expected even for doesnt_close, where the dialog stays: the key counts as
        // handled either way.
        EXPECT_TRUE(d->handleBack());
        break;
    }
    runTo(t0, 1000);
    EXPECT_EQ(journal, c.journal);
    // Derived from the expected journal alone: "yes@0" as the last entry means the dialog must
    // still be on the stage. The empty check comes first because back() on an empty vector is
    // undefined.
    const bool destroyed = !c.journal.empty() && c.journal.back() == "destroy@500";
    EXPECT_EQ(d->destroyed(), destroyed);
    EXPECT_EQ(d->parent() == nullptr, destroyed);
    d->removeSelf();
  }
}

// The first Yes starts the close, and the expected journal is that of a single press: later taps
// and the back key add no entry and do not move destroy away from 500 ms.
TEST_F(DialogTest, ASecondPressWhileClosingRunsNothing) {
  struct Case {
    const char* name;
    popup_confirm::Options options;
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {"default", {}, {"yes@0", "destroy@500"}},
      {"yesOnExit", with([](auto& o) { o.yesOnExit = true; }), {"yes@500", "destroy@500"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    auto d = open(c.options);
    startClock();
    tapButton(*d->btnYes);
    // The panel swells to 1.1 first, so the buttons are still under the
    // finger: Yes again, No, the backdrop and the back key.
    runTo(t0, 100);
    tapButton(*d->btnYes);
    tapButton(*d->btnNo);
    tapBackdrop();
    d->handleBack();
    runTo(t0, 300);
    // At 300 ms the panel is 150 ms into its shrinking, at scale 1.1 - 1.09 * (150 / 350)^2, about
    // 0.90, so the button still has nearly its full size.
    tapButton(*d->btnYes);
    runTo(t0, 1000);
    EXPECT_EQ(journal, c.journal);
  }
}

// The back key closes the dialog between press and release. A button that looked at the closing
// state on the press alone would still add a "no" entry here.
TEST_F(DialogTest, AReleaseThatBeganBeforeTheCloseDoesNotRunItsCallback) {
  auto d = open({});
  startClock();
  touch(TouchPhase::Began, at(*d->btnNo));  // held while the back key closes it
  d->handleBack();
  touch(TouchPhase::Ended, at(*d->btnNo));
  runTo(t0, 1000);
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy@500"}));
}

// Covers both ways to the end: close, which runs the pop-out first, and r_destroy, which ends the
// dialog at once. destroyFunc runs once per dialog whichever is repeated.
TEST_F(DialogTest, CloseAndDestroyRunOnce) {
  auto d = open({});
  startClock();
  d->close();
  runTo(t0, 200);
  // A close that restarted the pop-out here would put destroy at 700 instead of 500.
  d->close();
  runTo(t0, 1200);
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy@500"}));
  d->r_destroy();
  EXPECT_EQ(journal.size(), 1u);

  journal.clear();
  auto e = open({});
  startClock();
  e->r_destroy();
  e->r_destroy();
  e->close();
  runTo(t0, 1000);
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy@0"}));
}

TEST_F(DialogTest, PopInAndPopOutTimeline) {
  popup_confirm::Options o;
  o.darkalpha = 0.6;
  auto d = open(o, /*settle=*/false);
  const double shown = app_.nowMs();
  struct Point {
    double ms, scale, dim;
  };
  // Sampled after the frame at each time: 0.01 -> 1.1 outQuad over 350 ms,
  // then -> 1 inQuad over 350 ms; the backdrop 0 -> 0.6 over 350 ms.
  auto outQuad = [](double t) { return t * (2 - t); };
  // At 150 ms t is 150 / 350 = 0.4286, outQuad gives 0.6735 and the scale is 0.01 + 1.09 * 0.6735
  // = 0.744. At 550 ms the second step is 200 ms old: 1.1 - 0.1 * 0.3265 = 1.067.
  const Point in[] = {{0, 0.01, 0},
                      {150, 0.01 + 1.09 * outQuad(150.0 / 350), 0.6 * 150 / 350},
                      {350, 1.1, 0.6},
                      {550, 1.1 - 0.1 * std::pow(200.0 / 350, 2), 0.6},
                      {700, 1.0, 0.6}};
  for (const Point& p : in) {
    SCOPED_TRACE(p.ms);
    runTo(shown, p.ms);
    EXPECT_NEAR(d->panel->xScale, p.scale, 1e-9);
    EXPECT_NEAR(d->panel->yScale, p.scale, 1e-9);
    EXPECT_NEAR(d->backdrop->alpha, p.dim, 1e-9);
  }

  runTo(shown, 1000);
  const double closed = app_.nowMs();
  d->close();
  // 1 -> 1.1 outQuad over 150 ms, then -> 0.01 inQuad over 350 ms.
  const Point out[] = {{0, 1.0, 0.6},
                       {150, 1.1, 0.6 * (1 - 150.0 / 350)},
                       {350, 1.1 - 1.09 * std::pow(200.0 / 350, 2), 0},
                       {500, 0.01, 0}};
  // The backdrop is gone at 350 ms while the panel, 200 ms into its shrinking, still stands at 1.1
  // - 1.09 * 0.3265 = 0.744 and needs 150 ms more.
  for (const Point& p : out) {
    SCOPED_TRACE(p.ms);
    runTo(closed, p.ms);
    EXPECT_NEAR(d->panel->xScale, p.scale, 1e-9);
    EXPECT_NEAR(d->backdrop->alpha, p.dim, 1e-9);
  }
  EXPECT_TRUE(d->destroyed());
}

// At 100 ms the pop-in has the panel at about 0.54. Closing drops what is left of it and puts
// panel and backdrop at their resting values first, so the pop-out keeps its 500 ms.
TEST_F(DialogTest, ACloseDuringThePopInStartsFromTheSteadyState) {
  auto d = open({}, /*settle=*/false);
  const double shown = app_.nowMs();
  runTo(shown, 100);
  const double closed = app_.nowMs();
  d->close();
  runTo(closed, 0);
  EXPECT_NEAR(d->panel->xScale, 1.0, 1e-9);
  EXPECT_NEAR(d->backdrop->alpha, 0.3, 1e-9);
  runTo(closed, 150);
  EXPECT_NEAR(d->panel->xScale, 1.1, 1e-9);
  runTo(closed, 500);
  EXPECT_TRUE(d->destroyed());
}

// popTimes is changed before show, which starts the steps. Growing takes 250 ms instead of 350 and
// settling keeps its 350, so the panel reaches its rest scale of 0.89 at 250 + 350 = 600 ms.
TEST_F(DialogTest, OtherPopupsCanChangeTheStepTimesAndRestScale) {
  auto d = popup_confirm::create();
  d->popTimes.growMs = 250;
  d->popTimes.rest = 0.89;
  stage().insert(d);
  const double shown = app_.nowMs();
  d->show();
  runTo(shown, 250);
  EXPECT_NEAR(d->panel->xScale, 1.1, 1e-9);
  runTo(shown, 600);
  EXPECT_NEAR(d->panel->xScale, 0.89, 1e-9);
}

TEST_F(DialogTest, LayoutFollowsTheOffsets) {
  popup_confirm::Options o;
  o.text = "abc";
  o.text_yOff = 18;
  o.btn_yOff = -18;
  o.btn_yes_xOff = -46;
  o.btn_no_xOff = -28;
  o.bg_yoff = 12;
  o.w = 799;
  o.h = 291;
  auto d = open(o);
  // Offsets are added to fixed places relative to the dialog's centre: Yes at x -125, No at 135,
  // both at y 60. With -46 and -18 Yes lands on (-171, 42).
  EXPECT_DOUBLE_EQ(d->btnYes->x, -125 - 46);
  EXPECT_DOUBLE_EQ(d->btnYes->y, 60 - 18);
  EXPECT_DOUBLE_EQ(d->btnNo->x, 135 - 28);
  EXPECT_DOUBLE_EQ(d->btnNo->y, 60 - 18);
  EXPECT_DOUBLE_EQ(d->panelImage->y, 12);
  EXPECT_DOUBLE_EQ(d->panelImage->width, 799);
  EXPECT_DOUBLE_EQ(d->panelImage->height, 291);
  // The message block is centred on (0, -60 + 18).
  const eng::Box m = d->message->contentBounds();
  EXPECT_NEAR((m.xMin + m.xMax) / 2, 320, 1e-9);
  EXPECT_NEAR((m.yMin + m.yMax) / 2, 480 - 42, 1e-9);
  EXPECT_DOUBLE_EQ(d->message->r_texts.front()->color.g, 1);

  auto s = open(with([](auto& o) {
    o.singular = true;
    o.btn_yes_xOff = 7;
  }));
  EXPECT_EQ(s->btnNo, nullptr);
  EXPECT_DOUBLE_EQ(s->btnYes->x, 7);
}

// The margin is 140, so a width of 327 leaves 187 for the text. "aaaa bbbbb" is ten characters and
// just fits; "cc" would go over and moves down.
TEST_F(DialogTest, TheMessageWrapsToThePanelWidthLessTheMargin) {
  popup_confirm::Options o;
  o.w = 187 + 140;  // 10 characters of size 28
  o.text = "aaaa bbbbb cc";
  auto d = open(o);
  ASSERT_EQ(d->message->r_texts.size(), 2u);
  EXPECT_EQ(d->message->r_texts[0]->text(), "aaaa bbbbb");
  EXPECT_EQ(d->message->r_texts[1]->text(), "cc");
  // Lines 28 high pulled together by the -14 default spacing.
  EXPECT_DOUBLE_EQ(d->message->r_texts[1]->y - d->message->r_texts[0]->y, 14);
}

// create() without options and create with an empty Options differ: the first puts NOTEXT in the
// message, the second leaves it empty.
TEST_F(DialogTest, DefaultsWithoutOptions) {
  auto d = popup_confirm::create();
  stage().insert(d);
  // The panel is the 64-wide stand-in here, so the word overflows its
  // (negative) width on a line of its own after an empty one.
  ASSERT_FALSE(d->message->r_texts.empty());
  EXPECT_EQ(d->message->r_texts.back()->text(), "NOTEXT");
  ASSERT_NE(d->btnNo, nullptr);
  EXPECT_EQ(d->btnYes->display_text->text(), "Yes");
  EXPECT_EQ(d->btnNo->display_text->text(), "No");
  EXPECT_EQ(d->btnNo->icon->path(), "imgs/confirm/no.png");
  EXPECT_EQ(d->btnYes->icon_glow->path(), "imgs/confirm/yes_glow.png");
  EXPECT_EQ(d->panelImage->path(), "imgs/confirm/confirm_bg.png");
  EXPECT_DOUBLE_EQ(d->btnYes->display_text->size(), 28);
  // Given options, a missing text is simply empty.
  auto e = popup_confirm::create(popup_confirm::Options{});
  EXPECT_EQ(e->message->r_texts[0]->text(), "");
}

TEST_F(DialogTest, TheButtonFontSizeIsForYesOnly) {
  popup_confirm::Options o;
  o.btnFontSize = 30;
  auto d = open(o);
  EXPECT_DOUBLE_EQ(d->btnYes->display_text->size(), 30);
  EXPECT_DOUBLE_EQ(d->btnNo->display_text->size(), 28);
  EXPECT_GT(d->btnYes->display_text->height, d->btnNo->display_text->height);
}

TEST_F(DialogTest, DisableButtonActsOnYesOnly) {
  auto d = open({});
  d->disableButton("no");
  d->disableButton("maybe");
  EXPECT_DOUBLE_EQ(d->btnNo->alpha, 1);
  EXPECT_TRUE(d->btnNo->evrect->isHitTestable);
  EXPECT_TRUE(static_cast<bool>(d->btnNo->trigger));
  EXPECT_DOUBLE_EQ(d->btnYes->alpha, 1);

  d->disableButton("yes");
  EXPECT_DOUBLE_EQ(d->btnYes->alpha, 0.5);
  EXPECT_FALSE(d->btnYes->evrect->isHitTestable);
  startClock();
  tapButton(*d->btnYes);  // lands on the panel, which does nothing
  runTo(t0, 600);
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(d->closing);
}

TEST_F(DialogTest, ThePanelTakesTouchesAndDoesNothing) {
  auto under = eng::Rect::make(&stage(), 320, 480, 640, 960);
  under->toBack();
  bool underTouched = false;
  under->addTouchListener([&](const eng::TouchEvent&) { return underTouched = true; });
  auto d = open({});
  startClock();
  touch(TouchPhase::Began, {320, 600});  // on the panel, away from the buttons
  touch(TouchPhase::Ended, {320, 600});
  runTo(t0, 600);
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(underTouched);
}

TEST_F(DialogTest, GlowsPulseWithTheTicks) {
  auto d = open({});
  struct Case {
    double dt, alpha;
  };
  // The steps add up to 750, 2250, 3000 and 6000 ms. The last one is a full 3000 ms cycle, so
  // alpha comes back to the 0.5 it had before.
  const Case steps[] = {{750, 1}, {1500, 0}, {750, 0.5}, {3000, 0.5}};
  for (const auto& s : steps) {
    d->tick(s.dt);
    EXPECT_NEAR(d->btnYes->icon_glow->alpha, s.alpha, 1e-9);
    EXPECT_NEAR(d->btnNo->icon_glow->alpha, s.alpha, 1e-9);
  }
}

// The extra button sits on the stage and not in the dialog, which merely drives its alpha: 0 at
// the first frame of show, 1 after 350 ms, and back to 0 within 350 ms of close.
TEST_F(DialogTest, TheOwnersExtraButtonFadesWithTheDialog) {
  auto extra = eng::Rect::make(&stage(), 100, 100, 50, 50);
  popup_confirm::Options o;
  auto d = popup_confirm::create(o);
  d->extra_btn = extra;
  stage().insert(d);
  const double shown = app_.nowMs();
  d->show();
  runTo(shown, 0);
  EXPECT_DOUBLE_EQ(extra->alpha, 0);
  runTo(shown, 350);
  EXPECT_DOUBLE_EQ(extra->alpha, 1);
  const double closed = app_.nowMs();
  d->close();
  runTo(closed, 350);
  EXPECT_DOUBLE_EQ(extra->alpha, 0);
  EXPECT_FALSE(extra->destroyed());
}

}  // namespace
