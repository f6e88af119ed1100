// The icon button and the image button driven by scripted touches, and the
// two meters. Pictures are absent, so every image is a 64 x 64 stand-in
// unless a size is asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/shapes.h"
#include "foundation/ui.h"
#include "foundation/veyra_ui.h"
#include "foundation_ui_fixture.h"

namespace {

using eng::TouchPhase;
using uikit_test::UiTest;

// The fixture writes two sound files with these stems, and sounds() reports stems, so the two
// compare directly.
const std::string kPress = "sfx_click_press";
const std::string kRelease = "sfx_click_release";

// Hands out a fresh copy, so a test may change single fields for itself. The fixed text metrics
// give half the font size per character here: 8 * 10 = 80.
veyra_ui::ButtonOptions labelled() {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/confirm/yes.png";
  o.icon_glow = "imgs/confirm/yes_glow.png";
  o.text = "abcdefgh";  // 80 wide at size 20
  o.fontSize = 20;
  return o;
}

class IconButtonTest : public UiTest {
 protected:
  // Puts the button in the middle of the 640 x 960 stage. The trigger counts into the test object,
  // so calls from several buttons of one test add up.
  std::shared_ptr<veyra_ui::Button> place(const veyra_ui::ButtonOptions& o,
                                          bool withTrigger = true) {
    auto b = veyra_ui::newButton(o);
    b->x = 320;
    b->y = 480;
    stage().insert(b);
    if (withTrigger) b->trigger = [this](veyra_ui::Button&) { ++triggers; };
    return b;
  }
  int triggers = 0;
};

struct Step {
  TouchPhase phase;
  double dx, dy;  // from the button's origin
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  bool withTrigger;
  std::vector<std::string> sounds;
  int triggers;
};

// Entering the area plays the press click and finishing inside plays the release click, so leaving
// and coming back gives press, press, release. Only a finish inside raises the trigger count, and
// a button without a trigger still plays both clicks.
TEST_F(IconButtonTest, TouchSequencesPlayTheClicksAndTrigger) {
  const SequenceCase cases[] = {
      {"tap", {{TouchPhase::Began, 0, 0}, {TouchPhase::Ended, 0, 0}}, true, {kPress, kRelease}, 1},
      {"released outside",
       {{TouchPhase::Began, 0, 0}, {TouchPhase::Moved, 300, 0}, {TouchPhase::Ended, 300, 0}},
       true,
       {kPress},
       0},
      {"out and back in",
       {{TouchPhase::Began, 0, 0},
        {TouchPhase::Moved, 300, 0},
        {TouchPhase::Moved, 5, 0},
        {TouchPhase::Ended, 5, 0}},
       true,
       {kPress, kPress, kRelease},
       1},
      {"moving inside plays nothing more",
       {{TouchPhase::Began, 0, 0}, {TouchPhase::Moved, 10, 5}, {TouchPhase::Ended, 10, 5}},
       true,
       {kPress, kRelease},
       1},
      // A cancel while inside counts as a release.
      {"cancelled inside",
       {{TouchPhase::Began, 0, 0}, {TouchPhase::Cancelled, 0, 0}},
       true,
       {kPress, kRelease},
       1},
      {"cancelled outside",
       {{TouchPhase::Began, 0, 0}, {TouchPhase::Cancelled, 0, 300}},
       true,
       {kPress},
       0},
      {"no trigger",
       {{TouchPhase::Began, 0, 0}, {TouchPhase::Ended, 0, 0}},
       false,
       {kPress, kRelease},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one app and one counter; without this the second case would also see the
    // first one's clicks.
    app_.recorder().clearCalls();
    triggers = 0;
    auto b = place(labelled(), c.withTrigger);
    for (const Step& s : c.steps) {
      const auto rec = touch(s.phase, at(*b, s.dx, s.dy));
      EXPECT_EQ(rec.claimedBy, b->evrect.get());  // every phase is taken
      app_.step(1);
    }
    EXPECT_EQ(sounds(), c.sounds);
    EXPECT_EQ(triggers, c.triggers);
    EXPECT_FALSE(b->held());
    b->removeSelf();
  }
}

// The content is icon + gap + label: 100 - 8 + 80 = 172. The touch area is 70 wider, 242, and
// shifted by 10, so it runs from 10 - 121 = -111 to 10 + 121 = 131. A press is tested against that
// shifted area, a release against a box of the same width centred on the button, -121 to 121.
TEST_F(IconButtonTest, TheTouchAreaIsWiderThanTheCentredInsideBox) {
  auto o = labelled();
  o.icon_scale = 100.0 / 64;  // a 100-wide icon from the 64-wide stand-in
  o.hspace = -8;
  auto b = place(o);
  EXPECT_DOUBLE_EQ(b->contentWidth(), 172);
  EXPECT_DOUBLE_EQ(b->hitWidth(), 242);
  EXPECT_DOUBLE_EQ(b->evrect->x, 10);
  // Icon left edge and label right edge at -86 and +86.
  EXPECT_NEAR(b->icon->contentBounds().xMin, 320 - 86, 1e-9);
  EXPECT_NEAR(b->display_text->contentBounds().xMax, 320 + 86, 1e-9);
  EXPECT_DOUBLE_EQ(b->base_scale, 100.0 / 64);

  // +125 is on the shifted area (up to +131) but outside the centred box
  // (up to +121): the press is taken and the release does not trigger.
  EXPECT_EQ(touch(TouchPhase::Began, at(*b, 125, 0)).claimedBy, b->evrect.get());
  touch(TouchPhase::Ended, at(*b, 125, 0));
  EXPECT_EQ(triggers, 0);
  EXPECT_EQ(sounds(), std::vector<std::string>{kPress});

  touch(TouchPhase::Began, at(*b, 120, 0));
  touch(TouchPhase::Ended, at(*b, 120, 0));
  EXPECT_EQ(triggers, 1);
}

// Without a label the touch area is narrower than the icon, 64 - 10 = 54, and is not shifted. The
// asked height of 120 reaches 60 up and down, while the 64-high icon ends at 32; the release uses
// that height too.
TEST_F(IconButtonTest, AButtonWithoutLabelHasANarrowerCentredArea) {
  veyra_ui::ButtonOptions o;
  o.icon = "imgs/confirm/no.png";
  o.icon_glow = "imgs/confirm/no_glow.png";
  o.hitHeight = 120;
  auto b = place(o);
  EXPECT_DOUBLE_EQ(b->contentWidth(), 64);
  EXPECT_DOUBLE_EQ(b->hitWidth(), 54);
  EXPECT_DOUBLE_EQ(b->hitHeight(), 120);
  EXPECT_DOUBLE_EQ(b->evrect->x, 0);
  EXPECT_EQ(b->display_text, nullptr);
  // The taller area takes a touch 55 below the centre, beyond the icon.
  EXPECT_EQ(touch(TouchPhase::Began, at(*b, 0, 55)).claimedBy, b->evrect.get());
  touch(TouchPhase::Ended, at(*b, 0, 55));
  EXPECT_EQ(triggers, 1);
}

// Both buttons stand at one point, which does not matter as no touch is sent. A tint of 1 in a
// channel leaves the picture's colour as it is.
TEST_F(IconButtonTest, TheGlowIsTintedUnlessAskedNotTo) {
  auto tinted = place(labelled());
  auto o = labelled();
  o.glow_notint = true;
  auto plain = place(o);
  EXPECT_NEAR(tinted->icon_glow->tint.r, 69 / 255.0, 1e-9);
  EXPECT_NEAR(tinted->icon_glow->tint.g, 156 / 255.0, 1e-9);
  EXPECT_NEAR(tinted->icon_glow->tint.b, 223 / 255.0, 1e-9);
  EXPECT_DOUBLE_EQ(plain->icon_glow->tint.r, 1);
  EXPECT_DOUBLE_EQ(plain->icon_glow->tint.b, 1);
  // The glow sits under the icon, the touch area under both.
  EXPECT_EQ(tinted->indexOf(tinted->evrect.get()), 0);
  EXPECT_LT(tinted->indexOf(tinted->icon_glow.get()), tinted->indexOf(tinted->icon.get()));
}

// The pressed scale is the product icon_scale * hover_scale, 0.5 * 1.2 = 0.6. Focus keeps the
// later phases with the button wherever the finger goes, while highlight and scale follow whether
// it is inside.
TEST_F(IconButtonTest, AHeldButtonKeepsTheFocusAndShowsItsHighlight) {
  auto o = labelled();
  o.icon_scale = 0.5;
  o.hover_scale = 1.2;
  auto b = place(o);
  // Something else under the finger's later path must not get the touch.
  auto other = eng::Rect::make(&stage(), 320, 100, 200, 100);
  bool otherTouched = false;
  // The assignment is also the return value: a listener that returns true claims the touch, so
  // this one would take it if asked.
  other->addTouchListener([&](const eng::TouchEvent&) { return otherTouched = true; });

  EXPECT_FALSE(b->hl_glow->isVisible);
  touch(TouchPhase::Began, at(*b));
  EXPECT_EQ(engine().input().focus(0), b->evrect.get());
  EXPECT_TRUE(b->hl_glow->isVisible);
  EXPECT_DOUBLE_EQ(b->icon->xScale, 0.6);
  EXPECT_DOUBLE_EQ(b->icon_glow->xScale, 0.6);

  EXPECT_EQ(touch(TouchPhase::Moved, {320, 100}).claimedBy, b->evrect.get());
  EXPECT_FALSE(b->hl_glow->isVisible);
  EXPECT_DOUBLE_EQ(b->icon->xScale, 0.5);
  EXPECT_EQ(touch(TouchPhase::Ended, {320, 100}).claimedBy, b->evrect.get());
  EXPECT_FALSE(otherTouched);
  EXPECT_EQ(engine().input().focus(0), nullptr);
  EXPECT_EQ(triggers, 0);
}

// The touch starts 300 units to the left, so the button never gets the focus. Sliding onto it and
// lifting there is no press.
TEST_F(IconButtonTest, ATouchThatBeganElsewhereIsNotTaken) {
  auto b = place(labelled());
  touch(TouchPhase::Began, {20, 20});
  const auto rec = touch(TouchPhase::Moved, at(*b));
  EXPECT_EQ(rec.claimedBy, nullptr);
  touch(TouchPhase::Ended, at(*b));
  EXPECT_EQ(triggers, 0);
  EXPECT_TRUE(sounds().empty());
}

// disable() ends hit testing, drops the trigger and halves the alpha. The touch then goes on to
// what lies below, here a rectangle over the whole stage, inserted first so that it is under the
// button.
TEST_F(IconButtonTest, ADisabledButtonLetsTheTouchFallThrough) {
  auto under = eng::Rect::make(&stage(), 320, 480, 640, 960);
  int underTouches = 0;
  under->addTouchListener([&](const eng::TouchEvent&) { return ++underTouches > 0; });
  auto b = place(labelled());
  b->disable();
  EXPECT_FALSE(b->evrect->isHitTestable);
  EXPECT_FALSE(static_cast<bool>(b->trigger));
  EXPECT_DOUBLE_EQ(b->alpha, 0.5);

  EXPECT_EQ(touch(TouchPhase::Began, at(*b)).claimedBy, under.get());
  touch(TouchPhase::Ended, at(*b));
  EXPECT_EQ(underTouches, 2);
  EXPECT_EQ(triggers, 0);
  EXPECT_TRUE(sounds().empty());
}

// Times count from a clock value read before the touch is sent. The fade is complete by 350 ms,
// which falls on a 50 ms frame; at 150 ms the test asks only that it is under way.
TEST_F(IconButtonTest, TheBubbleFadesInWhileHeldAndOutAfter) {
  auto o = labelled();
  o.bubble = veyra_ui::Bubble{"Missions", "Monda-Bold", 20, 0, -80};
  auto b = place(o);
  ASSERT_NE(b->bubble_group, nullptr);
  EXPECT_DOUBLE_EQ(b->bubble_group->alpha, 0);

  const double t0 = app_.nowMs();
  touch(TouchPhase::Began, at(*b));
  runTo(t0, 150);
  EXPECT_GT(b->bubble_group->alpha, 0.2);
  EXPECT_LT(b->bubble_group->alpha, 0.8);
  runTo(t0, 350);
  EXPECT_DOUBLE_EQ(b->bubble_group->alpha, 1);

  const double t1 = app_.nowMs();
  touch(TouchPhase::Ended, at(*b));
  runTo(t1, 350);
  EXPECT_DOUBLE_EQ(b->bubble_group->alpha, 0);
}

// Four characters at size 20 give a text of 40, so half of it is 20. The text sits at the bubble's
// own x and y, the pointer 5 lower: -80 + 5 = -75.
TEST_F(IconButtonTest, TheBubbleFramesItsTextAroundThePointer) {
  auto o = labelled();
  o.bubble = veyra_ui::Bubble{"abcd", "Monda", 20, 30, -80};  // text 40 wide
  auto b = place(o);
  const auto& parts = b->bubble_group->children();
  ASSERT_EQ(parts.size(), 6u);  // pointer, two ends, two fills, text
  EXPECT_EQ(parts.back()->kind(), eng::NodeKind::Text);
  const eng::Node& pointer = *parts[0];
  const eng::Node& left = *parts[1];
  const eng::Node& right = *parts[2];
  EXPECT_DOUBLE_EQ(pointer.x, 30);
  EXPECT_DOUBLE_EQ(pointer.y, -75);
  // Inner edges 10 clear of the text: 30 - 20 - 10 and 30 + 20 + 10.
  EXPECT_DOUBLE_EQ(left.x + left.width / 2, 0);
  // This end is mirrored, but its width is the unscaled, positive one, so x - width / 2 is still
  // the left, inner edge.
  EXPECT_DOUBLE_EQ(right.xScale, -1);
  EXPECT_DOUBLE_EQ(right.x - right.width / 2, 60);
  EXPECT_DOUBLE_EQ(parts.back()->x, 30);
  EXPECT_DOUBLE_EQ(parts.back()->y, -80);
}

// The new trigger replaces the counting one from place() and removes the button during its own
// touch handling. b holds a share, so the object can still be asked whether it was destroyed.
TEST_F(IconButtonTest, ATriggerMayRemoveItsButton) {
  auto b = place(labelled());
  b->trigger = [](veyra_ui::Button& self) { self.removeSelf(); };
  touch(TouchPhase::Began, at(*b));
  touch(TouchPhase::Ended, at(*b));
  EXPECT_TRUE(b->destroyed());
  app_.step(2);
}

// ------------------------------------------------------------ image button

class ImageButtonTest : public UiTest {
 protected:
  // Both pictures are asked for at 77 x 76, so the button reaches 38.5 to each side and 38 up and
  // down. The handler keeps a copy of each event.
  std::shared_ptr<ui::Button> place(bool withHandler = true) {
    ui::ButtonOptions o;
    o.defaultSrc = std::string("imgs/buttons/btn_realm_back.png");
    o.overSrc = std::string("imgs/buttons/btn_realm_back_over.png");
    o.defaultX = 77;
    o.defaultY = 76;
    o.overX = 77;
    o.overY = 76;
    o.id = "btnback";
    if (withHandler) o.onEvent = [this](const ui::ButtonEvent& e) { events.push_back(e); };
    auto b = ui::newButton(o);
    b->x = 320;
    b->y = 480;
    stage().insert(b);
    return b;
  }
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.phase);
    return out;
  }
  std::vector<ui::ButtonEvent> events;
};

// Unlike the icon button, a touch cancelled inside gives no release. In the out and back in case
// the finger returns only with the Ended step, so the point where the touch ends decides, not the
// last move.
TEST_F(ImageButtonTest, ReportsPressAndOnlyAnEndedReleaseInside) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> phases;
  };
  const Case cases[] = {
      {"tap", {{TouchPhase::Began, 0, 0}, {TouchPhase::Ended, 0, 0}}, {"press", "release"}},
      {"released outside",
       {{TouchPhase::Began, 0, 0}, {TouchPhase::Moved, 200, 0}, {TouchPhase::Ended, 200, 0}},
       {"press"}},
      {"out and back in",
       {{TouchPhase::Began, 0, 0}, {TouchPhase::Moved, 200, 0}, {TouchPhase::Ended, 10, 0}},
       {"press", "release"}},
      {"cancelled inside", {{TouchPhase::Began, 0, 0}, {TouchPhase::Cancelled, 0, 0}}, {"press"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    auto b = place();
    for (const Step& s : c.steps) {
      EXPECT_EQ(touch(s.phase, at(*b, s.dx, s.dy)).claimedBy, b.get());
      app_.step(1);
    }
    EXPECT_EQ(phases(), c.phases);
    EXPECT_FALSE(b->isFocus);
    EXPECT_EQ(engine().input().focus(0), nullptr);
    b->removeSelf();
  }
}

// The point is measured from the upper left corner of the bounds: 330 - 281.5 = 48.5 and 470 - 442
// = 28 for the press, 300 - 281.5 = 18.5 and 500 - 442 = 58 for the release.
TEST_F(ImageButtonTest, EventsCarryTheIdAndThePointWithinTheBounds) {
  auto b = place();
  touch(TouchPhase::Began, {330, 470});
  touch(TouchPhase::Ended, {300, 500});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, "btnback");
  EXPECT_EQ(events[0].target, b.get());
  EXPECT_TRUE(events[0].isActive);
  // The bounds run from 281.5 and 442 (77 x 76 centred on 320, 480).
  EXPECT_DOUBLE_EQ(events[0].x, 48.5);
  EXPECT_DOUBLE_EQ(events[0].y, 28);
  EXPECT_DOUBLE_EQ(events[1].x, 18.5);
  EXPECT_DOUBLE_EQ(events[1].y, 58);
}

// One of the two pictures shows at a time, chosen by whether the held finger is inside: 100 is
// past the half width of 38.5, 5 is within it.
TEST_F(ImageButtonTest, ThePressedPictureShowsWhileTheTouchIsInside) {
  auto b = place();
  eng::Node& def = b->defaultLayer();
  eng::Node& over = *b->overLayer();
  EXPECT_TRUE(def.isVisible);
  EXPECT_FALSE(over.isVisible);
  touch(TouchPhase::Began, at(*b));
  EXPECT_TRUE(b->isFocus);
  EXPECT_EQ(engine().input().focus(0), b.get());
  EXPECT_FALSE(def.isVisible);
  EXPECT_TRUE(over.isVisible);
  touch(TouchPhase::Moved, at(*b, 100, 0));
  EXPECT_TRUE(def.isVisible);
  EXPECT_FALSE(over.isVisible);
  touch(TouchPhase::Moved, at(*b, 5, 0));
  EXPECT_TRUE(over.isVisible);
  touch(TouchPhase::Ended, at(*b, 5, 0));
  EXPECT_TRUE(def.isVisible);
  EXPECT_FALSE(over.isVisible);
}

// Inactive differs from a disabled icon button: the touch is still taken, so the rectangle beneath
// gets nothing, but the handler is not called.
TEST_F(ImageButtonTest, AnInactiveButtonTakesTouchesAndReportsNothing) {
  auto under = eng::Rect::make(&stage(), 320, 480, 640, 960);
  bool underTouched = false;
  under->addTouchListener([&](const eng::TouchEvent&) { return underTouched = true; });
  auto b = place();
  b->isActive = false;
  EXPECT_EQ(touch(TouchPhase::Began, at(*b)).claimedBy, b.get());
  EXPECT_EQ(touch(TouchPhase::Ended, at(*b)).claimedBy, b.get());
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(underTouched);
  EXPECT_TRUE(b->defaultLayer().isVisible);
}

// The flag changes between press and lift. The end of the touch must still clear the focus and
// bring back the default picture, or the button would stay in its pressed look.
TEST_F(ImageButtonTest, SwitchedOffWhileHeldItLetsGoWithoutARelease) {
  auto b = place();
  touch(TouchPhase::Began, at(*b));
  b->isActive = false;
  touch(TouchPhase::Ended, at(*b));
  EXPECT_EQ(phases(), std::vector<std::string>{"press"});
  EXPECT_FALSE(b->isFocus);
  EXPECT_TRUE(b->defaultLayer().isVisible);
  EXPECT_FALSE(b->overLayer()->isVisible);
}

TEST_F(ImageButtonTest, WithoutAHandlerTheButtonOnlyChangesItsPicture) {
  auto b = place(/*withHandler=*/false);
  EXPECT_EQ(touch(TouchPhase::Began, at(*b)).claimedBy, b.get());
  EXPECT_TRUE(b->overLayer()->isVisible);
  touch(TouchPhase::Ended, at(*b));
  EXPECT_TRUE(b->defaultLayer().isVisible);
}

// A source is either a path, drawn at the asked size, or a ready node, which the button takes in
// as its child. Neither button goes on the stage; their layers are read straight after building.
TEST_F(ImageButtonTest, PicturesTakeTheAskedSizesOrReadyObjects) {
  auto icon = eng::Rect::make(nullptr, 0, 0, 30, 30);
  ui::ButtonOptions o;
  o.defaultSrc = std::string("imgs/ingame/holder.png");
  o.overSrc = std::string("imgs/ingame/holder_over.png");
  o.defaultX = 75;
  o.defaultY = 76;
  o.overX = 79;
  o.overY = 80;
  auto holder = ui::newButton(o);
  EXPECT_DOUBLE_EQ(holder->defaultLayer().width, 75);
  EXPECT_DOUBLE_EQ(holder->overLayer()->height, 80);
  EXPECT_EQ(holder->r_layers.size(), 2u);

  o.defaultSrc = std::shared_ptr<eng::Node>(icon);
  // The options are reused, so the first button's pressed picture has to be taken out for
  // overLayer() to be null.
  o.overSrc.reset();
  auto ready = ui::newButton(o);
  EXPECT_EQ(&ready->defaultLayer(), icon.get());
  EXPECT_EQ(icon->parent(), ready.get());
  EXPECT_EQ(ready->overLayer(), nullptr);
}

// The pressed picture gets an alpha and scale unlike the default one's, so the badge's values tell
// which picture it follows.
TEST_F(ImageButtonTest, ObjectsAboveThePicturesFollowThePress) {
  auto b = place();
  b->overLayer()->alpha = 0.5;
  b->overLayer()->setScale(1.2);
  auto badge = eng::Rect::make(b.get(), 0, 0, 20, 20);  // the third object
  touch(TouchPhase::Began, at(*b));
  EXPECT_DOUBLE_EQ(badge->alpha, 0.5);
  EXPECT_DOUBLE_EQ(badge->xScale, 1.2);
  touch(TouchPhase::Ended, at(*b));
  EXPECT_DOUBLE_EQ(badge->alpha, 1);
  EXPECT_DOUBLE_EQ(badge->xScale, 1);
}

// The button goes away inside its own release event, while the touch is still being handled; the
// focus must be gone afterwards as well.
TEST_F(ImageButtonTest, AHandlerMayRemoveItsButton) {
  ui::ButtonOptions o;
  o.defaultSrc = std::string("imgs/a.png");
  std::shared_ptr<ui::Button> b;
  o.onEvent = [&](const ui::ButtonEvent& e) {
    if (e.phase == "release") e.target->removeSelf();
  };
  b = ui::newButton(o);
  b->x = 100;
  b->y = 100;
  stage().insert(b);
  touch(TouchPhase::Began, {100, 100});
  touch(TouchPhase::Ended, {100, 100});
  EXPECT_TRUE(b->destroyed());
  EXPECT_EQ(engine().input().focus(0), nullptr);
}

// ------------------------------------------------------------ meters

TEST_F(UiTest, MetersFillFromTheBottomAndGlowWhenFull) {
  auto image = veyra_ui::newImageMeter("imgs/icon_photon.png");
  auto circle = veyra_ui::newCircleMeter();
  struct Case {
    double r, imageRatio, circleRatio;
    bool glow;
  };
  // Above 1 the meters differ: the image meter cuts 2 to 1, the circle meter keeps 2, and both
  // glow. Below 0 both stop at 0.
  const Case cases[] = {{0, 0, 0, false},
                        {0.25, 0.25, 0.25, false},
                        {1, 1, 1, true},
                        {2, 1, 2, true},
                        {-1, 0, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    image->setRatio(c.r);
    circle->setRatio(c.r);
    EXPECT_DOUBLE_EQ(image->ratio(), c.imageRatio);
    EXPECT_DOUBLE_EQ(circle->ratio(), c.circleRatio);
    EXPECT_EQ(image->glowing(), c.glow);
    EXPECT_EQ(circle->glowing(), c.glow);
  }
  // A quarter shows the lowest quarter of the 64-high picture.
  image->setRatio(0.25);
  // The second child is the group with the fill, and the cast holds just as long as that order
  // does. Its clip is in a space centred on the picture, -32 to 32, so the lowest quarter starts
  // at 32 - 0.25 * 64 = 16.
  const auto* fill = static_cast<const eng::Group*>(image->child(1).get());
  ASSERT_TRUE(fill->clip().has_value());
  EXPECT_DOUBLE_EQ(fill->clip()->yMin, 16);
  EXPECT_DOUBLE_EQ(fill->clip()->yMax, 32);
}

}  // namespace
