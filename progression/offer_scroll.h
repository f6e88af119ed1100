// The offers list's scroll view: a window of fixed size onto a taller content
// group, dragged up and down by touch, whose rows hand a touch over once it
// turns out to be a drag (the general list view is foundation/scrollview). Its origin is its
// top-left corner; what lies outside the window is clipped and takes no touches.
//
// The scroll offset is the content's y: 0 at the top, negative when scrolled
// down, never past the content's end. Objects inside that track touches of
// their own (a row's press highlight) hand a touch over with takeFocus() once
// it turns out to be a drag; the view then takes it as a new touch beginning
// where it is now.
#pragma once

#include <memory>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/shapes.h"

namespace offer_scroll {

struct Options {
  double width = 0, height = 0;
  double scrollHeight = 0;  // the content's height; at most the view's height means no scrolling
};

class ScrollView : public eng::Group {
 public:
  // Rows and the rest of the list go in here.
  std::shared_ptr<eng::Group> content;

  double viewWidth() const { return options_.width; }
  double viewHeight() const { return options_.height; }
  double scrollHeight() const { return options_.scrollHeight; }
  double getContentPosition() const { return content->y; }
  // The lowest offset, scrolled to the content's end (0 or negative).
  double lowestOffset() const;
  // Moves the content to the offset, within the content's range.
  void scrollToPosition(double offset);
  // Takes a touch that began on something inside as a new touch beginning at
  // ev's point: every later event of that touch drags the view.
  void takeFocus(const eng::TouchEvent& ev);
  bool dragging() const { return touchId_ >= 0; }

 private:
  friend std::shared_ptr<ScrollView> create(const Options& options);
  void build(const Options& options);
  bool onTouch(const eng::TouchEvent& ev);
  double localY(const eng::TouchEvent& ev) const;

  Options options_;
  // Takes the touches that fall between the rows.
  std::shared_ptr<eng::Rect> area_;
  int touchId_ = -1;
  double grabY_ = 0, grabOffset_ = 0;
};

std::shared_ptr<ScrollView> create(const Options& options);

}  // namespace offer_scroll
