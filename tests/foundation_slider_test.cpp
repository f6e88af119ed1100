// The page slider driven by drags on its touch area: page changes at the
// drag threshold, the places after turns, snaps and jumps, and what the twin
// does differently.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/shapes.h"
#include "foundation/slideView.h"
#include "foundation/slideview2.h"
#include "foundation_ui_fixture.h"

namespace {

using eng::TouchPhase;
using uikit_test::UiTest;

// Builds sliders on the stage and plays touches on them. The callback set in make() appends each
// page it is told of to told, so tests check both the places and the announcements.
class SliderTest : public UiTest {
 protected:
  std::shared_ptr<slideview2::Slider> make(int pages, std::optional<int> currImage = std::nullopt,
                                           bool twin = false,
                                           std::optional<std::string> background = std::nullopt) {
    slideview2::Options o;
    for (int i = 0; i < pages; ++i) {
      auto page = std::make_shared<eng::Group>();
      eng::Rect::make(page.get(), 320, 300, 400, 200);
      o.imageSet.push_back(page);
    }
    o.currImage = currImage;
    o.slideBackground = background;
    o.callback = [this](const slideview2::PageEvent& e) {
      EXPECT_EQ(e.phase, "changed_page");
      told.push_back(e.page);
    };
    auto s = twin ? slideView::create(o) : slideview2::create(o);
    stage().insert(s);
    return s;
  }
  static std::vector<double> places(const slideview2::Slider& s) {
    std::vector<double> xs;
    for (const auto& p : s.pages()) xs.push_back(p->x);
    return xs;
  }
  // A drag by dx at height y, in steps of at most 20 units, one frame apart.
  void dragBy(double dx, double y = 300, TouchPhase last = TouchPhase::Ended) {
    const double x0 = 400;
    touch(TouchPhase::Began, {x0, y});
    app_.step(1);
    // The division drops the fraction, so -41 gives two moves of 20.5 and -60 three of 20. The max
    // keeps one move even for dx 0, where the division gives none.
    const int steps = std::max(1, static_cast<int>(std::abs(dx) / 20));
    for (int i = 1; i <= steps; ++i) {
      touch(TouchPhase::Moved, {x0 + dx * i / steps, y});
      app_.step(1);
    }
    // The finger lifts where the last move left it, and no frame runs afterwards, so callers see
    // the page already changed before the tweens have played.
    touch(last, {x0 + dx, y});
  }
  void settle() { runTo(app_.nowMs(), 500); }

  std::vector<int> told;
};

TEST_F(SliderTest, StartPlaces) {
  // A slider with no page given has its next page at 683; one opened on page 3 of 5 has it at 597,
  // with the earlier pages at -1280.
  EXPECT_EQ(places(*make(4)), (std::vector<double>{0, 683, 640, 640}));
  EXPECT_EQ(places(*make(5, 3)), (std::vector<double>{-1280, -1280, 0, 597, 640}));
  auto s = make(3, 9);  // clamped to the last page
  EXPECT_EQ(s->currentPage(), 3);
  EXPECT_TRUE(told.empty());
}

TEST_F(SliderTest, DragsTurnOnlyPastTheThreshold) {
  struct Case {
    int start;
    double dx;
    int page;
    std::vector<int> told;
  };
  // Exactly 40 units snaps back and 41 turns, in both directions. Page 1 dragged right and page 7
  // dragged left stay put and tell nothing, and 200 units still turn only one page, 4 to 5.
  const Case cases[] = {
      {1, -41, 2, {2}}, {1, -40, 1, {}}, {1, 41, 1, {}},    {7, -41, 7, {}},
      {2, 41, 1, {1}},  {2, 40, 2, {}},  {4, -200, 5, {5}}, {1, 0, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " by " + std::to_string(c.dx));
    told.clear();
    auto s = make(7, c.start);
    settle();
    dragBy(c.dx);
    EXPECT_EQ(s->currentPage(), c.page);
    EXPECT_EQ(told, c.told);
    EXPECT_FALSE(s->dragging());
    settle();
    // The current page and its neighbours are back in their places.
    const auto xs = places(*s);
    // Pages count from 1 and xs from 0: for page 5 the page itself is xs[4], its left neighbour
    // xs[3] and its right one xs[5].
    EXPECT_DOUBLE_EQ(xs[c.page - 1], 0);
    if (c.page > 1) {
      EXPECT_DOUBLE_EQ(xs[c.page - 2], -726);
    }
    if (c.page < 7) {
      EXPECT_DOUBLE_EQ(xs[c.page], 683);
    }
    // Left on the stage, this slider could take the next case's touches.
    s->removeSelf();
  }
}

TEST_F(SliderTest, ATurnSlidesTheOldPageOutAndSettlesTheRest) {
  auto s = make(7);
  dragBy(-60);
  EXPECT_EQ(s->currentPage(), 2);
  const double t0 = app_.nowMs();
  runTo(t0, 100);
  // Both pages are on their way, not yet at their places.
  const auto moving = places(*s);
  EXPECT_LT(moving[0], -60);
  EXPECT_GT(moving[0], -726);
  EXPECT_GT(moving[1], 0);
  EXPECT_LT(moving[1], 683);
  runTo(t0, 400);
  // Page 3 has come to 683 as the new neighbour, and the pages after it have gone to 1046, not to
  // the 640 they hold in a fresh slider.
  EXPECT_EQ(places(*s), (std::vector<double>{-726, 0, 683, 1046, 1046, 1046, 1046}));
}

TEST_F(SliderTest, PagesFollowTheFinger) {
  auto s = make(4, 2);
  settle();
  const auto before = places(*s);
  touch(TouchPhase::Began, {400, 300});
  touch(TouchPhase::Moved, {380, 300});
  touch(TouchPhase::Moved, {370, 300});
  const auto xs = places(*s);
  // The two moves add up to 400 - 370 = 30 units, and the pages follow without a frame being run.
  // That is under the threshold, so the drag later snaps back.
  EXPECT_DOUBLE_EQ(xs[0], before[0] - 30);
  EXPECT_DOUBLE_EQ(xs[1], before[1] - 30);
  EXPECT_DOUBLE_EQ(xs[2], before[2] - 30);
  EXPECT_DOUBLE_EQ(xs[3], before[3]);  // not a neighbour
  EXPECT_EQ(engine().input().focus(0), &s->touchArea());
  // The focus keeps the drag going outside the area.
  touch(TouchPhase::Moved, {370, 900});
  touch(TouchPhase::Ended, {370, 900});
  EXPECT_EQ(engine().input().focus(0), nullptr);
  settle();
  // Snapped back: the neighbours come to the places of the pitch.
  EXPECT_EQ(places(*s), (std::vector<double>{-726, 0, 683, 640}));
}

TEST_F(SliderTest, ADragStopsTheSnapButNotTheOldPagesWayOut) {
  auto s = make(4);
  dragBy(-100);  // turns to page 2
  app_.step(2);
  const double oldPage = s->pages()[0]->x;
  touch(TouchPhase::Began, {400, 300});
  touch(TouchPhase::Moved, {390, 300});
  app_.step(1);
  // Page 1 kept sliding out on its tween; page 2 stopped where the finger
  // took it.
  EXPECT_LT(s->pages()[0]->x, oldPage - 10);
  const double held = s->pages()[1]->x;
  app_.step(3);
  EXPECT_DOUBLE_EQ(s->pages()[1]->x, held);
  // The second drag covers 10 units, too few to turn again, so page 2 settles at 0 and page 1
  // still ends at -726.
  touch(TouchPhase::Ended, {390, 300});
  settle();
  EXPECT_EQ(places(*s), (std::vector<double>{-726, 0, 683, 1046}));
}

TEST_F(SliderTest, ACancelledLongDragTurnsThenSnaps) {
  auto s = make(7);
  dragBy(-200, 300, TouchPhase::Cancelled);
  EXPECT_EQ(s->currentPage(), 2);
  EXPECT_EQ(told, std::vector<int>{2});
  settle();
  const auto xs = places(*s);
  EXPECT_DOUBLE_EQ(xs[0], -726);
  EXPECT_DOUBLE_EQ(xs[1], 0);
  EXPECT_DOUBLE_EQ(xs[2], 683);
}

TEST_F(SliderTest, JumpsAtOnceTellTheCallbackEveryTime) {
  auto s = make(4);
  s->jumpToImage(3, false);
  // No frame runs between the jump and this check: without animation the places are set inside the
  // call, and both earlier pages share -726.
  EXPECT_EQ(places(*s), (std::vector<double>{-726, -726, 0, 683}));
  EXPECT_EQ(s->currentPage(), 3);
  s->jumpToImage(3, false);
  EXPECT_EQ(told, (std::vector<int>{3, 3}));
  EXPECT_EQ(places(*s), (std::vector<double>{-726, -726, 0, 683}));
}

TEST_F(SliderTest, AnAnimatedJumpLeavesTheNextPageFurtherOut) {
  auto s = make(3, 3);
  const double t0 = app_.nowMs();
  s->jumpToImage(1, true);
  EXPECT_EQ(told, std::vector<int>{1});
  runTo(t0, 250);
  EXPECT_GT(s->pages()[0]->x, -1280);
  EXPECT_LT(s->pages()[0]->x, 0);
  runTo(t0, 500);
  // After an animated jump page 2 rests at 1046; a jump to page 1 without animation leaves it at
  // 683.
  EXPECT_EQ(places(*s), (std::vector<double>{0, 1046, 1046}));
}

TEST_F(SliderTest, AJumpRightAfterATurnLandsWhereItSays) {
  auto s = make(4);
  dragBy(-100);
  // The jump comes while page 1 is still sliding out to -726. If that tween lived on, settling
  // would carry the page away from 0 again.
  s->jumpToImage(1, false);
  settle();
  EXPECT_EQ(places(*s), (std::vector<double>{0, 683, 1046, 1046}));
  EXPECT_EQ(s->currentPage(), 1);
}

TEST_F(SliderTest, JumpsOutOfRangeAreIgnored) {
  auto s = make(4, 2);
  const auto before = places(*s);
  // With four pages the valid numbers are 1 to 4. A jump outside them is dropped, animated or not,
  // whereas a start page too high is clamped.
  for (int page : {0, -1, 5, 100}) {
    s->jumpToImage(page, false);
    s->jumpToImage(page, true);
  }
  settle();
  EXPECT_EQ(s->currentPage(), 2);
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(places(*s), before);
}

TEST_F(SliderTest, OnlyTheTouchAreaDragsThePages) {
  // The area takes a touch at y 85 but not at 84 or 646. The 100 unit move would turn a page if
  // the area claimed it.
  for (double y : {84.0, 646.0}) {
    SCOPED_TRACE(y);
    auto s = make(3);
    const auto before = places(*s);
    touch(TouchPhase::Began, {400, y});
    const auto rec = touch(TouchPhase::Moved, {300, y});
    EXPECT_EQ(rec.claimedBy, nullptr);
    touch(TouchPhase::Ended, {300, y});
    settle();
    EXPECT_EQ(places(*s), before);
    EXPECT_TRUE(told.empty());
    s->removeSelf();
  }
  auto s = make(3);
  EXPECT_EQ(touch(TouchPhase::Began, {400, 85}).claimedBy, &s->touchArea());
  touch(TouchPhase::Ended, {400, 85});
}

TEST_F(SliderTest, EveryTouchIsWrittenToTheConsole) {
  auto s = make(3);
  dragBy(-20);
  EXPECT_EQ(logged("slides began"), 1);
  EXPECT_EQ(logged("slides moved"), 1);
  EXPECT_EQ(logged("slides ended"), 1);
  s->cleanUp();
  EXPECT_EQ(logged("slides cleanUp"), 1);
  // Without its listener the area takes nothing.
  EXPECT_EQ(touch(TouchPhase::Began, {400, 300}).claimedBy, nullptr);
  touch(TouchPhase::Ended, {400, 300});
  EXPECT_EQ(logged("slides began"), 1);
  s->restoreUp();
  dragBy(-60);
  EXPECT_EQ(s->currentPage(), 2);
}

TEST_F(SliderTest, NextAndPreviousTurnAndStopAtTheEnds) {
  auto s = make(2);
  s->nextImage();
  s->nextImage();
  EXPECT_EQ(s->currentPage(), 2);
  s->prevImage();
  s->prevImage();
  EXPECT_EQ(s->currentPage(), 1);
  // Only real turns are told: the second nextImage on page 2 and the second prevImage on page 1
  // add nothing.
  EXPECT_EQ(told, (std::vector<int>{2, 1}));
  settle();
  EXPECT_EQ(places(*s), (std::vector<double>{0, 683}));
}

TEST_F(SliderTest, APictureAreaTakesTheDragsFromItsTopLeftCorner) {
  auto s = make(3, std::nullopt, false, std::string("imgs/help/slide_bg.png"));
  const eng::Box area = s->touchArea().contentBounds();
  EXPECT_DOUBLE_EQ(area.xMin, 0);
  EXPECT_DOUBLE_EQ(area.yMin, 0);
  EXPECT_DOUBLE_EQ(area.xMax, 64);  // the stand-in's size
  touch(TouchPhase::Began, {60, 30});
  touch(TouchPhase::Moved, {30, 30});
  // The move alone covers 30 units and would not turn; the end position counts too, and 60 - 10 =
  // 50 passes the threshold.
  touch(TouchPhase::Ended, {10, 30});
  EXPECT_EQ(s->currentPage(), 2);
  // The default area is not made when there is a picture.
  EXPECT_EQ(touch(TouchPhase::Began, {400, 300}).claimedBy, nullptr);
}

TEST_F(SliderTest, TheTwinIsQuietAndItsDefaultAreaTakesNoTouches) {
  auto pictured = make(3, std::nullopt, true, std::string("imgs/help/slide_bg.png"));
  touch(TouchPhase::Began, {60, 30});
  touch(TouchPhase::Ended, {10, 30});
  EXPECT_EQ(pictured->currentPage(), 2);
  pictured->removeSelf();

  auto plain = make(3, std::nullopt, true);
  const auto& area = static_cast<const eng::Rect&>(plain->touchArea());
  EXPECT_TRUE(area.isVisible);
  EXPECT_DOUBLE_EQ(area.alpha, 0);
  EXPECT_DOUBLE_EQ(area.fill.r, 0);
  // The area is there and marked visible, but at alpha 0 it claims no touch, so a 60 unit drag
  // leaves page 1 current.
  EXPECT_EQ(touch(TouchPhase::Began, {400, 300}).claimedBy, nullptr);
  touch(TouchPhase::Ended, {340, 300});
  EXPECT_EQ(plain->currentPage(), 1);
  // rfind with position 0 matches only at the start of the line, so this is a prefix test.
  for (const auto& line : eng::loggedLines()) EXPECT_EQ(line.rfind("slides", 0), std::string::npos);
}

TEST_F(SliderTest, AScaledSliderMeasuresDragsInItsOwnUnits) {
  auto s = make(3);
  s->setScale(0.5);
  // 30 screen units are 60 of the slider's: a turn.
  touch(TouchPhase::Began, {200, 150});
  touch(TouchPhase::Moved, {185, 150});
  touch(TouchPhase::Ended, {170, 150});
  EXPECT_EQ(s->currentPage(), 2);
}

}  // namespace
