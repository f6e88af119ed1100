// A vertical scrolling list: a window of a fixed size onto content taller
// than it. A finger dragged anywhere in the window moves the content with
// it, within the content's ends; what lies outside the window is clipped.
//
// The view's origin is the window's centre. Owners put their rows into
// content(), whose (0, 0) is the top-left corner of the content, and may hand
// the view a touch that began on one of their own objects (a button in a
// row), so that a drag starting there scrolls the list.
#pragma once

#include <memory>

#include "engine/input.h"
#include "engine/node.h"
#include "engine/shapes.h"

namespace scrollview {

struct Options {
  double width = 0, height = 0;
  // The content's height; the list scrolls when it is taller than the window.
  double scrollHeight = 0;
};

class ScrollView : public eng::Group {
 public:
  eng::Group& content() const { return *content_; }
  double windowWidth() const { return width_; }
  double windowHeight() const { return height_; }
  double scrollHeight() const { return scrollHeight_; }

  // How far the content is moved: 0 at its top, down to -(scrollHeight -
  // window height) at its bottom.
  double getContentPosition() const { return offset_; }
  // Moves the content; positions past either end stop at it.
  void scrollToY(double y);
  // The lowest position (the content's bottom in view).
  double lowestPosition() const;
  // Carries on a touch that began elsewhere as one that began here.
  void takeFocus(const eng::TouchEvent& began);
  bool dragging() const { return dragId_ >= 0; }

 private:
  friend std::shared_ptr<ScrollView> newScrollView(const Options& options);
  void build(const Options& options);
  bool onTouch(const eng::TouchEvent& ev);

  double width_ = 0, height_ = 0, scrollHeight_ = 0;
  double offset_ = 0;
  int dragId_ = -1;
  double dragStartY_ = 0, dragStartOffset_ = 0;
  std::shared_ptr<eng::Rect> area_;
  std::shared_ptr<eng::Group> window_;
  std::shared_ptr<eng::Group> content_;
};

std::shared_ptr<ScrollView> newScrollView(const Options& options);

}  // namespace scrollview
