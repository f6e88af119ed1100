/*
 * Drags a content group inside a fixed window by touch. A touch that begins on the unseen area, or
 * is handed in through takeFocus, records the finger's place and the content's offset; later moves
 * of that touch id set the offset from that pair, and its end frees the focus.
 */
#include "progression/offer_scroll.h"

#include <algorithm>

#include "engine/engine.h"

namespace offer_scroll {

std::shared_ptr<ScrollView> create(const Options& options) {
  auto view = std::make_shared<ScrollView>();
  view->build(options);
  return view;
}

void ScrollView::build(const Options& options) {
  options_ = options;
  setClip({0, 0, options.width, options.height});
  area_ = eng::Rect::makeFromEdges(this, 0, 0, options.width, options.height);
  area_->hasFill = false;
  area_->alpha = 0;
  area_->isHitTestable = true;
  std::weak_ptr<eng::Node> weak = weak_from_this();
  area_->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<ScrollView&>(*me).onTouch(ev);
  });
  content = eng::Group::make(this);
}

// A window of 310 over content of 1024 gives -714. Content shorter than the window gives 0, which
// keeps the clamp's lower bound from passing its upper one.
double ScrollView::lowestOffset() const {
  return std::min(0.0, options_.height - options_.scrollHeight);
}

void ScrollView::scrollToPosition(double offset) {
  content->y = std::clamp(offset, lowestOffset(), 0.0);
}

double ScrollView::localY(const eng::TouchEvent& ev) const {
  return contentToLocal({ev.x, ev.y}).y;
}

void ScrollView::takeFocus(const eng::TouchEvent& ev) {
  eng::TouchEvent began = ev;
  began.phase = eng::TouchPhase::Began;
  onTouch(began);
}

bool ScrollView::onTouch(const eng::TouchEvent& ev) {
  eng::Input& input = eng::Engine::current().input();
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      touchId_ = ev.id;
      grabY_ = localY(ev);
      grabOffset_ = content->y;
      input.setFocus(ev.id, area_.get());
      return true;
    case eng::TouchPhase::Moved:
      if (ev.id != touchId_) return false;
      // Measured from the grab, not step by step: grabbed at 200 with offset -100, a finger now at
      // 150 gives -150.
      scrollToPosition(grabOffset_ + localY(ev) - grabY_);
      return true;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      if (ev.id != touchId_) return false;
      input.setFocus(ev.id, nullptr);
      touchId_ = -1;
      return true;
  }
  return false;
}

}  // namespace offer_scroll
