/*
 * Makes the pictures the help screens share and turns a node into a button by way of a touch
 * listener. The listener works in phases: the start of a touch takes the focus, moves update the
 * highlight, and the end gives the focus back and may run the action.
 */
#include "help/help_widgets.h"

#include "engine/engine.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"

namespace help_widgets {

std::shared_ptr<eng::Image> addBackground(eng::Group& parent) {
  auto bg = eng::Image::make(&parent, BACKGROUND_IMAGE);
  // Guards the division: a picture without a width keeps its own scale.
  if (bg->width > 0) bg->setScale(magicres::width() / bg->width);
  bg->x = W / 2;
  bg->y = H / 2;
  return bg;
}

std::shared_ptr<eng::Image> addHighlight(eng::Group& parent, double cx, double cy, double textW,
                                         double textH, double extraW, double extraH) {
  auto hl = eng::Image::make(&parent, HIGHLIGHT_IMAGE, textW + extraW, textH + extraH);
  hl->x = cx;
  hl->y = cy;
  hl->alpha = 0;
  return hl;
}

namespace {

bool inside(const eng::Node& area, const eng::TouchEvent& ev) {
  return area.contentBounds().contains(ev.x, ev.y);
}

void show(const std::weak_ptr<eng::Node>& node, bool on) {
  if (auto n = node.lock()) n->alpha = on ? 1 : 0;
}

}  // namespace

void actAsButton(const std::shared_ptr<eng::Node>& hitArea,
                 const std::shared_ptr<eng::Node>& highlight, std::function<void()> action) {
  hitArea->isHitTestable = true;
  // The listener is stored on hitArea, so a strong pointer to it here would form a cycle and keep
  // the node alive.
  std::weak_ptr<eng::Node> weakArea = hitArea, weakHl = highlight;
  hitArea->addTouchListener([weakArea, weakHl, action](const eng::TouchEvent& ev) {
    auto area = weakArea.lock();
    if (!area) return false;
    eng::Input& input = eng::Engine::current().input();
    switch (ev.phase) {
      case eng::TouchPhase::Began:
        show(weakHl, true);
        // With the focus held, later phases still arrive after the finger has left the area, so
        // the highlight can be hidden.
        input.setFocus(ev.id, area.get());
        return true;
      case eng::TouchPhase::Moved:
        show(weakHl, inside(*area, ev));
        return true;
      case eng::TouchPhase::Ended:
      case eng::TouchPhase::Cancelled: {
        show(weakHl, false);
        input.setFocus(ev.id, nullptr);
        if (inside(*area, ev) && action) action();
        return true;
      }
    }
    return true;
  });
}

}  // namespace help_widgets
