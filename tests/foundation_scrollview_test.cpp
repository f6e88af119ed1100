// The vertical scrolling list: drags move the content within its ends, a
// short content stays put, and a touch handed over from a row's own object
// scrolls the list.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/shapes.h"
#include "foundation/scrollview.h"

namespace {

struct ScrollList : ::testing::Test {
  eng::HeadlessApp app;
  std::shared_ptr<scrollview::ScrollView> make(double contentHeight) {
    auto view = scrollview::newScrollView({400, 600, contentHeight});
    view->x = 320;
    view->y = 480;
    app.engine().stage().insert(view);
    return view;
  }
};

TEST_F(ScrollList, DragsMoveTheContentWithinItsEnds) {
  auto view = make(1000);
  app.drag({{300, 700}, {310, 600}, {250, 500}});
  EXPECT_EQ(view->getContentPosition(), -200);
  EXPECT_EQ(view->content().y, -200);
  EXPECT_EQ(view->content().x, 0);
  app.drag({{300, 750}, {300, 200}});
  EXPECT_EQ(view->getContentPosition(), -400) << "stops at the content's bottom";
  app.drag({{300, 200}, {300, 750}});
  EXPECT_EQ(view->getContentPosition(), 0) << "and at its top";
  // Outside the window nothing moves.
  app.drag({{60, 900}, {60, 100}});
  EXPECT_EQ(view->getContentPosition(), 0);
  view->scrollToY(-5000);
  EXPECT_EQ(view->getContentPosition(), -400);
}

TEST_F(ScrollList, ContentShorterThanTheWindowStaysPut) {
  auto view = make(300);
  app.drag({{300, 700}, {300, 300}});
  EXPECT_EQ(view->getContentPosition(), 0);
}

TEST_F(ScrollList, ATouchHandedOverFromARowScrollsTheList) {
  auto view = make(1000);
  // A row's object that takes its touches and hands a drag over.
  auto row = eng::Rect::make(&view->content(), 200, 300, 300, 80);
  row->addTouchListener([&](const eng::TouchEvent& e) {
    if (e.phase == eng::TouchPhase::Moved && std::abs(e.y - e.yStart) > 10) view->takeFocus(e);
    return true;
  });
  const eng::Vec2 at = row->localToContent({150, 40});
  app.touch(eng::TouchPhase::Began, 3, at.x, at.y);
  app.touch(eng::TouchPhase::Moved, 3, at.x, at.y - 20);
  EXPECT_TRUE(view->dragging());
  app.touch(eng::TouchPhase::Moved, 3, at.x, at.y - 120);
  app.touch(eng::TouchPhase::Ended, 3, at.x, at.y - 120);
  EXPECT_EQ(view->getContentPosition(), -100);
  EXPECT_FALSE(view->dragging());
}

}  // namespace
