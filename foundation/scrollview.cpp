/*
 * Builds a clipped window over movable content and turns touches into scrolling. An invisible
 * rectangle receives the touches, and onTouch() tracks one finger from Began to Ended or
 * Cancelled. Drags and direct calls both go through scrollToY(), which keeps the offset within the
 * content's ends.
 */
#include "foundation/scrollview.h"

#include <algorithm>

#include "engine/engine.h"

namespace scrollview {

std::shared_ptr<ScrollView> newScrollView(const Options& options) {
  auto view = std::make_shared<ScrollView>();
  view->build(options);
  return view;
}

void ScrollView::build(const Options& options) {
  width_ = std::max(0.0, options.width);
  height_ = std::max(0.0, options.height);
  scrollHeight_ = std::max(0.0, options.scrollHeight);
  // Invisible, but under every touch in the window, behind the rows.
  area_ = eng::Rect::make(this, 0, 0, width_, height_);
  area_->alpha = 0;
  area_->isHitTestable = true;
  area_->tag = "scrollview.area";
  std::weak_ptr<eng::Node> weak = weak_from_this();
  area_->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<ScrollView&>(*me).onTouch(ev);
  });
  window_ = eng::Group::make(this);
  window_->x = -width_ / 2;
  window_->y = -height_ / 2;
  window_->setClip({0, 0, width_, height_});
  content_ = eng::Group::make(window_.get());
  content_->tag = "scrollview.content";
}

double ScrollView::lowestPosition() const {
  // A 400 high window on 1000 of content gives -600; content of 300 gives 0, so the clamp's lower
  // bound stays at or below its upper one.
  return std::min(0.0, height_ - scrollHeight_);
}

void ScrollView::scrollToY(double y) {
  offset_ = std::clamp(y, lowestPosition(), 0.0);
  content_->y = offset_;
}

void ScrollView::takeFocus(const eng::TouchEvent& began) {
  eng::TouchEvent ev = began;
  // The touch may arrive in a later phase, so it is relabelled to make onTouch() record its
  // present position as the drag's start.
  ev.phase = eng::TouchPhase::Began;
  onTouch(ev);
}

bool ScrollView::onTouch(const eng::TouchEvent& ev) {
  eng::Input& input = eng::Engine::current().input();
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      dragId_ = ev.id;
      dragStartY_ = ev.y;
      dragStartOffset_ = offset_;
      input.setFocus(ev.id, area_.get());
      return true;
    case eng::TouchPhase::Moved:
      if (ev.id != dragId_) return false;
      // Measured from the drag's start, not the last move: a finger that overshoots an end by 50
      // must come back 50 before the content moves.
      scrollToY(dragStartOffset_ + (ev.y - dragStartY_));
      return true;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      if (ev.id != dragId_) return false;
      scrollToY(dragStartOffset_ + (ev.y - dragStartY_));
      dragId_ = -1;
      input.setFocus(ev.id, nullptr);
      return true;
  }
  return false;
}

}  // namespace scrollview
