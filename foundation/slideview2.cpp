/*
 * Builds a pager from page nodes the owner supplies, and turns it by drag or by call. While a
 * finger drags, the current page and its two neighbours are shifted directly; on release forward,
 * backward or snapBack starts tweens to the fixed places. page_ counts from 1 and is what the
 * placing code works from, so it has to be updated before neighbours are settled. tweens_ records
 * which pages are on their way, so that a drag or a jump can stop them and settling can leave them
 * alone.
 */
#include "foundation/slideview2.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/shapes.h"
#include "foundation/magicres.h"

namespace slideview2 {

std::shared_ptr<Slider> create(const Options& options) {
  return build(options, /*twin=*/false);
}

std::shared_ptr<Slider> build(const Options& options, bool twin) {
  auto s = std::make_shared<Slider>();
  s->twin_ = twin;
  s->callback_ = options.callback;
  if (options.slideBackground) {
    auto img = eng::Image::make(s.get(), *options.slideBackground);
    img->setAnchor(eng::RefPoint::TopLeft);
    img->x = 0;
    img->y = 0;
    s->area_ = img;
  } else {
    auto r = eng::Rect::makeFromEdges(s.get(), AREA_LEFT, AREA_TOP, AREA_W, AREA_H);
    if (twin) {
      // Shown, black and fully transparent: such an object takes no touches.
      r->setFillColor(0, 0, 0);
      r->alpha = 0;
    } else {
      r->isVisible = false;
      r->isHitTestable = true;
    }
    s->area_ = r;
  }
  for (const auto& page : options.imageSet) {
    // Null entries are dropped, so page numbers count the remaining pages: with {a, null, b}, b is
    // page 2.
    if (!page) continue;
    s->insert(page);
    s->pages_.push_back(page);
  }
  s->startPlaces(options.currImage);
  s->listen();
  return s;
}

void Slider::listen() {
  // The listener holds the slider weakly, so it does not keep it alive; once the slider is gone
  // the touch counts as not taken.
  std::weak_ptr<eng::Node> weak = weak_from_this();
  listener_ = area_->addTouchListener([weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    return me && static_cast<Slider&>(*me).onTouch(ev);
  });
}

void Slider::cleanUp() {
  if (listener_) area_->removeTouchListener(listener_);
  // Zero marks "not listening", which lets restoreUp add a listener again without ever doubling
  // one.
  listener_ = 0;
  eng::logLine("slides cleanUp");
}

void Slider::restoreUp() {
  if (!listener_) listen();
}

eng::Node* Slider::pageAt(int page) const {
  if (page < 1 || page > pageCount()) return nullptr;
  return pages_[static_cast<std::size_t>(page - 1)].get();
}

void Slider::startPlaces(std::optional<int> currImage) {
  const double vw = magicres::width();
  if (!currImage) {
    page_ = 1;
    for (int i = 1; i <= pageCount(); ++i)
      setAt(i, i == 1 ? PLACE_CURRENT : i == 2 ? PLACE_NEXT : vw);
    return;
  }
  // The inner max keeps the clamp's range valid for an empty row. With five pages, a start page of
  // 9 becomes 5 and 0 becomes 1.
  page_ = std::clamp(*currImage, 1, std::max(1, pageCount()));
  for (int i = 1; i <= pageCount(); ++i) {
    // For page 3 of 5, pages 1 and 2 go to -2 * vw, 3 to 0, 4 to vw - 43 and 5 to vw.
    double x = vw;
    if (i < page_) x = -2 * vw;
    if (i == page_) x = PLACE_CURRENT;
    if (i == page_ + 1) x = vw - 43;
    setAt(i, x);
  }
}

void Slider::setAt(int page, double x) {
  if (eng::Node* n = pageAt(page)) n->x = x;
}

void Slider::moveTo(int page, double x, double ms, eng::Ease ease, bool cancellable) {
  eng::Node* n = pageAt(page);
  if (!n) return;
  eng::TweenProps props;
  props.x = x;
  eng::TweenOpts opts;
  opts.time = ms;
  opts.ease = ease;
  const eng::TweenId id = eng::tweenTo(n->self(), props, opts);
  eng::Tweens& tw = eng::tweens();
  // Finished tweens are dropped whenever a new one starts, which keeps the list from growing with
  // each turn.
  std::erase_if(tweens_, [&tw](const PageTween& t) { return !tw.running(t.id); });
  tweens_.push_back({id, n, cancellable});
}

void Slider::cancelPageTweens(bool all) {
  // The predicate cancels as it selects, so a tween leaves the list in the same pass that stops
  // it.
  std::erase_if(tweens_, [all](const PageTween& t) {
    if (!all && !t.stoppedByDrag) return false;
    eng::cancelTween(t.id);
    return true;
  });
}

bool Slider::moving(const eng::Node& page) const {
  eng::Tweens& tw = eng::tweens();
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](const PageTween& t) { return t.page == &page && tw.running(t.id); });
}

// A tween reads its start when it first runs, so setting a page that is on
// its way would make it jump there; its tween ends where it says anyway, so
// only pages at rest are set.
void Slider::settleNeighbours() {
  auto settle = [this](int page, double x) {
    if (eng::Node* n = pageAt(page); n && !moving(*n)) n->x = x;
  };
  settle(page_ + 1, PLACE_NEXT);
  settle(page_ - 1, PLACE_BEFORE);
  for (int i = page_ + 2; i <= pageCount(); ++i) settle(i, PLACE_LATER);
}

void Slider::tell() {
  // Calls a copy, which stays valid for the whole call whatever happens to callback_ meanwhile.
  if (auto fn = callback_) fn(PageEvent{"changed_page", page_});
}

void Slider::forward() {
  // The old page's way out is not stopped by a new drag, unlike the rest.
  moveTo(page_, PLACE_BEFORE, TURN_MS, eng::Ease::OutExpo, /*cancellable=*/false);
  moveTo(page_ + 1, PLACE_CURRENT, TURN_MS, eng::Ease::OutExpo);
  // From page 2 of 5, page 2 heads for -726 and page 3 for 0; then page_ is 3, so the last move
  // brings page 4 to 683 and settling puts page 5 at 1046. The moves above must come before the
  // increment, as they count from the old page.
  ++page_;
  tell();
  moveTo(page_ + 1, PLACE_NEXT, TURN_MS, eng::Ease::OutExpo);
  settleNeighbours();
}

void Slider::backward() {
  moveTo(page_, PLACE_NEXT, TURN_MS, eng::Ease::OutExpo);
  moveTo(page_ - 1, PLACE_CURRENT, TURN_MS, eng::Ease::OutExpo);
  --page_;
  tell();
  settleNeighbours();
}

void Slider::snapBack() {
  moveTo(page_, PLACE_CURRENT, TURN_MS, eng::Ease::OutExpo);
  moveTo(page_ - 1, PLACE_BEFORE, TURN_MS, eng::Ease::OutExpo);
  moveTo(page_ + 1, PLACE_NEXT, TURN_MS, eng::Ease::OutExpo);
}

void Slider::nextImage() {
  if (page_ < pageCount()) forward();
}

void Slider::prevImage() {
  if (page_ > 1) backward();
}

void Slider::jumpToImage(int page, bool animated) {
  if (page < 1 || page > pageCount()) return;
  // The callback in tell() may drop the owner's last reference, and settleNeighbours still needs
  // the slider after it.
  auto keep = self();
  // A jump replaces whatever the pages were doing, the way out of a turn
  // included, so that an immediate jump lands where it says.
  cancelPageTweens(/*all=*/true);
  for (int i = 1; i <= pageCount(); ++i) {
    const double x = i < page ? PLACE_BEFORE : i > page ? PLACE_LATER : PLACE_CURRENT;
    if (animated)
      moveTo(i, x, JUMP_MS, eng::Ease::OutQuad);
    else
      setAt(i, x);
  }
  page_ = page;
  tell();
  settleNeighbours();
}

void Slider::initImageMarker(int page) {
  if (page < 1 || page > pageCount()) return;
  page_ = page;
  for (int i = 1; i <= pageCount(); ++i)
    setAt(i, i < page ? PLACE_BEFORE : i > page ? PLACE_LATER : PLACE_CURRENT);
  settleNeighbours();
}

bool Slider::onTouch(const eng::TouchEvent& ev) {
  if (!twin_) eng::logLine(std::string("slides ") + eng::phaseName(ev.phase));
  auto keep = self();  // the callback may take the slider down
  eng::Input& input = eng::Engine::current().input();
  // Page positions are in the slider's own space, so the finger is converted to it before
  // distances are taken.
  const double x = contentToLocal({ev.x, ev.y}).x;
  // A Moved without a drag also starts one, for a finger that came down elsewhere and slid in. It
  // becomes the start point, so the distance counts from there. A second finger's Began takes the
  // drag over.
  if (ev.phase == eng::TouchPhase::Began || (ev.phase == eng::TouchPhase::Moved && !dragging_)) {
    dragging_ = true;
    dragId_ = ev.id;
    input.setFocus(ev.id, area_.get());
    startX_ = lastX_ = x;
    return true;
  }
  if (!dragging_ || ev.id != dragId_) return true;
  if (ev.phase == eng::TouchPhase::Moved) {
    // A tween still running would overwrite the positions set below.
    cancelPageTweens(/*all=*/false);
    const double dx = x - lastX_;
    // pageAt gives null past either end, so the first and last page need no special case.
    for (int p : {page_ - 1, page_, page_ + 1})
      if (eng::Node* n = pageAt(p)) n->x += dx;
    lastX_ = x;
    return true;
  }
  // Measured from the start of the drag, not the last move: -41 turns forward if there is a next
  // page, while -40 snaps back.
  const double distance = x - startX_;
  if (distance < -DRAG_THRESHOLD && page_ < pageCount())
    forward();
  else if (distance > DRAG_THRESHOLD && page_ > 1)
    backward();
  else
    snapBack();
  if (ev.phase == eng::TouchPhase::Cancelled) snapBack();
  dragging_ = false;
  input.setFocus(ev.id, nullptr);
  return true;
}

}  // namespace slideview2
