/*
 * Builds two-picture buttons and runs their press cycle. A touch goes from the listener to
 * onTouch, which swaps the pictures through showPressed, tells the owner through report, and holds
 * the touch's focus from its start until letGo. Sliding off the button shows the resting picture
 * but keeps the focus, so sliding back presses it again without a second "press" event.
 */
#include "foundation/ui.h"

#include "engine/engine.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"

namespace ui {

namespace {

// Objects the owner adds above the two pictures (the third to the fifth of
// the group, such as the icon on a power-up holder) follow the press.
constexpr std::size_t kFirstFollower = 2;
constexpr std::size_t kLastFollower = 4;

// A ready node is inserted as it is, ignoring w and h; a path gets the size only when both are
// above zero. A null node comes back as null, and the caller then substitutes an empty default
// picture or leaves out the over picture.
std::shared_ptr<eng::Node> layerFrom(eng::Group& button, const Source& src, double w, double h) {
  if (const auto* node = std::get_if<std::shared_ptr<eng::Node>>(&src)) {
    if (*node) button.insert(*node);
    return *node;
  }
  const std::string& path = std::get<std::string>(src);
  auto img =
      (w > 0 && h > 0) ? eng::Image::make(&button, path, w, h) : eng::Image::make(&button, path);
  return img;
}

}  // namespace

std::shared_ptr<Button> newButton(const ButtonOptions& options) {
  auto b = std::make_shared<Button>();
  b->_id = options.id;
  b->onEvent_ = options.onEvent;
  auto def = layerFrom(*b, options.defaultSrc, options.defaultX, options.defaultY);
  // A button always has a default picture to show and to be touched on.
  if (!def) def = eng::Image::make(b.get(), "");
  b->r_layers.push_back(def);
  if (options.overSrc) {
    if (auto over = layerFrom(*b, *options.overSrc, options.overX, options.overY)) {
      over->isVisible = false;
      b->r_layers.push_back(over);
    }
  }
  // The button owns this listener, so a strong pointer here would keep the button alive through
  // itself.
  std::weak_ptr<eng::Node> weak = b;
  b->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<Button&>(*me).onTouch(ev);
  });
  return b;
}

std::shared_ptr<Button> newBackButton(std::function<void()> onRelease) {
  ButtonOptions o;
  o.defaultSrc = std::string(BACK_IMAGE);
  o.overSrc = std::string(BACK_OVER_IMAGE);
  o.defaultX = o.overX = BACK_W;
  o.defaultY = o.overY = BACK_H;
  o.id = "btnback";
  o.onEvent = [onRelease = std::move(onRelease)](const ButtonEvent& ev) {
    if (ev.phase == "press") {
      if (Raudio::hasCurrent()) raudio().playSfx("sfx_click_press");
    } else if (ev.phase == "release") {
      if (Raudio::hasCurrent()) raudio().playSfx("sfx_click_release");
      if (onRelease) onRelease();
    }
  };
  auto button = newButton(o);
  button->x = magicres::left() + BACK_FROM_LEFT;
  button->y = magicres::top() + BACK_FROM_TOP;
  return button;
}

void Button::showPressed(bool pressed) {
  eng::Node* over = overLayer();
  // Skipping an unchanged state also protects the saved rest values: a second pressed pass would
  // record the already scaled followers as their resting look.
  if (!over || pressed == pressed_) return;
  pressed_ = pressed;
  eng::Node& def = defaultLayer();
  def.isVisible = !pressed;
  over->isVisible = pressed;
  if (pressed) {
    // With the over picture at 0.9 and the default at 1, a follower scaled 0.5 goes to 0.45; a
    // default scale of zero would divide by zero, so the ratio is then 1.
    const double ratio = def.xScale != 0 ? over->xScale / def.xScale : 1;
    followers_.clear();
    for (std::size_t i = kFirstFollower; i <= kLastFollower && i < numChildren(); ++i) {
      const auto& n = child(i);
      followers_.push_back({n, n->alpha, n->xScale, n->yScale});
      n->alpha = over->alpha;
      n->xScale *= ratio;
      n->yScale *= ratio;
    }
  } else {
    for (const Rest& r : followers_) {
      // A follower destroyed during the press is skipped.
      if (auto n = r.node.lock()) {
        n->alpha = r.alpha;
        n->xScale = r.xScale;
        n->yScale = r.yScale;
      }
    }
    followers_.clear();
  }
}

bool Button::withinBounds(const eng::TouchEvent& ev) const {
  return contentBounds().contains(ev.x, ev.y);
}

void Button::report(const std::string& phase, const eng::TouchEvent& ev) {
  if (!onEvent_) return;
  const eng::Box b = contentBounds();
  ButtonEvent e;
  e.phase = phase;
  e.id = _id;
  e.isActive = isActive;
  e.target = this;
  // The handler gets offsets from the bounds' minimum corner: a touch at x 130 with xMin 100
  // reports 30.
  e.x = ev.x - b.xMin;
  e.y = ev.y - b.yMin;
  // The call runs on a copy, which stays valid if the handler replaces onEvent_.
  auto fn = onEvent_;
  fn(e);
}

bool Button::onTouch(const eng::TouchEvent& ev) {
  // Every touch that reaches the button stops here, so nothing below a
  // resting button reacts to it.
  eng::Input& input = eng::Engine::current().input();
  if (!isActive) {
    // A button switched off while held lets go without reporting.
    const bool ends = ev.phase == eng::TouchPhase::Ended || ev.phase == eng::TouchPhase::Cancelled;
    if (isFocus && ev.id == focusId_ && ends) {
      showPressed(false);
      letGo(input);
    }
    return true;
  }
  auto keep = self();  // the handler may remove the button
  if (ev.phase == eng::TouchPhase::Began) {
    showPressed(true);
    report("press", ev);
    // Focus is taken even if the press handler has just cleared isActive; the inactive branch
    // above then lets it go when the touch ends.
    input.setFocus(ev.id, this);
    isFocus = true;
    focusId_ = ev.id;
    return true;
  }
  if (!isFocus || ev.id != focusId_) return true;
  if (ev.phase == eng::TouchPhase::Moved) {
    showPressed(withinBounds(ev));
    return true;
  }
  showPressed(false);
  // A cancelled touch, or one lifted outside, ends without a "release".
  if (ev.phase == eng::TouchPhase::Ended && withinBounds(ev)) report("release", ev);
  letGo(input);
  return true;
}

void Button::letGo(eng::Input& input) {
  // The engine needs the held id, so focusId_ is reset only afterwards.
  input.setFocus(focusId_, nullptr);
  isFocus = false;
  focusId_ = -1;
}

}  // namespace ui
