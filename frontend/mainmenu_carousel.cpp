/*
 * Turns touches and arrow steps into the sideways position of one group, from which the pages'
 * visibility follows. The free functions hold the position rules as plain arithmetic, and the
 * class applies them to live nodes. A touch goes from onBackgroundTouch() to beginDrag(), then
 * through moves to endDrag(), which starts a settle tween and opens a tapped page. setup() must
 * run before the other methods that move or read the group, and update() must keep running, since
 * taps are judged by the alphas it sets.
 */
#include "frontend/mainmenu_carousel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "foundation/gfonts.h"
#include "foundation/raudio.h"
#include "foundation/tween_helpers.h"

namespace mainmenu_carousel {

double startX(double startidx) {
  // Page 1 gives 20, the left slot; page 2 gives -280, which shifts the group one page left.
  return LEFT_SLOT - (startidx - 1) * SPACING;
}

double minX(int pages) {
  // Five pages give 20 - 300 * 2 = -580, which leaves pages 3 to 5 in the slots.
  return LEFT_SLOT - SPACING * (pages - SLOTS_SHOWN);
}

double pageScale(double visibleWidth) {
  // The switch is strict: a width of exactly 1000 still takes the formula and gives 0.9.
  return visibleWidth > WIDE_SCREEN ? 1 : (visibleWidth - 100) / 1000;
}

double dragX(double startX, double dx, double minX) {
  // From 20, a finger travel of 100 gives 70; that is 50 past the left slot, so the group is shown
  // at 45.
  const double x = startX + 0.5 * dx;
  if (x > LEFT_SLOT) return LEFT_SLOT + (x - LEFT_SLOT) / 2;
  if (x < minX) return minX - (minX - x) / 2;
  return x;
}

double settleX(double x, double dx, double minX) {
  if (x > LEFT_SLOT) return LEFT_SLOT;
  if (x < minX) return minX;
  // Position in slots, zero or negative within the range. At x = -340 it is -1.2: a swipe left
  // floors to -2 (x -580), a swipe right goes up to -1 (x -280), and a short drag rounds to the
  // nearest, -1.
  const double slots = (x - LEFT_SLOT) / SPACING;
  double target;
  if (std::abs(dx) >= SWIPE)
    target = LEFT_SLOT + SPACING * (dx < 0 ? std::floor(slots) : std::ceil(slots));
  else
    target = LEFT_SLOT + SPACING * std::floor(slots + 0.5);  // halves go up
  return std::clamp(target, minX, LEFT_SLOT);
}

bool leftArrowShown(double x) {
  return x < LEFT_SLOT - ARROW_MARGIN;
}

bool rightArrowShown(double x, double minX) {
  return x > minX + ARROW_MARGIN;
}

// The fourth root makes the fade steep at first: 30 units past a slot already leaves about 0.44,
// and a full spacing leaves 0. Less than half a unit past a slot is enough to fall below
// SHOWN_ALPHA.
double pageAlpha(double centreX) {
  double d = 0;
  if (centreX < LEFT_SLOT) d = LEFT_SLOT - centreX;
  if (centreX > RIGHT_SLOT) d = centreX - RIGHT_SLOT;
  if (d == 0) return 1;
  return std::max(0.0, 1 - std::pow(d / SPACING, 0.25));
}

// Each item lags the one before by pi / n, so the wave spans half a cycle across the row. For n =
// 4, p = 0.25 and i = 2 the sine is 0 and the glow 0.5.
double waveAlpha(double p, int i, int n) {
  return 0.5 + 0.5 * std::sin(2 * std::numbers::pi * p - std::numbers::pi * i / n);
}

// The page count comes from specs_, since pages has been moved from by then; specs_ must stay
// declared before minX_.
Carousel::Carousel(std::vector<PageSpec> pages, double scale, double y)
    : specs_(std::move(pages)),
      scale_(scale),
      y_(y),
      minX_(minX(static_cast<int>(specs_.size()))) {}

void Carousel::setup(eng::Group& parent, double startidx) {
  // The old holder and its tween go first, so a rebuild leaves no second set of pages and no tween
  // moving the old group.
  if (holder_) holder_->removeSelf();
  if (tween_) eng::cancelTween(tween_);
  tween_ = 0;
  dragging_ = false;
  pages_.clear();
  holder_ = eng::Group::make(&parent);
  group_ = eng::Group::make(holder_.get());
  group_->tag = "mainmenu.carousel";
  group_->y = y_;
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    const PageSpec& spec = specs_[i];
    Page page;
    page.group = eng::Group::make(group_.get());
    page.group->x = static_cast<double>(i) * SPACING;
    page.group->tag = "mainmenu.page_" + spec.key;
    const std::string base = "imgs/mainmenu/play_" + spec.key;
    page.icon_glow = eng::Image::make(page.group.get(), base + "_glow.png");
    page.icon = eng::Image::make(page.group.get(), base + ".png");
    page.icon_glow->setScale(scale_);
    page.icon->setScale(scale_);
    page.label = eng::Text::make(page.group.get(), spec.label, 0, LABEL_Y * scale_,
                                 gfonts::fonts().vezus, LABEL_SIZE);
    page.trigger = spec.trigger;
    pages_.push_back(std::move(page));
  }
  group_->x = startX(startidx);
}

double Carousel::centreX(const Page& page) const {
  return group_->x + page.group->x;
}

bool Carousel::withinTap(const Page& page, double fx, double fy) const {
  // The holder may sit inside a scene that a transition moves: compare in
  // the screen's own terms.
  const eng::Vec2 c = page.group->localToContent({0, 0});
  const double dx = c.x - fx, dy = c.y - fy;
  return dx * dx + dy * dy <= TAP_RADIUS * TAP_RADIUS;
}

void Carousel::restScales(bool onlyShown) {
  for (const Page& page : pages_) {
    if (onlyShown && page.group->alpha <= SHOWN_ALPHA) continue;
    page.icon->setScale(scale_);
    page.icon_glow->setScale(scale_);
  }
}

void Carousel::beginDrag(eng::Node& background, const eng::TouchEvent& ev) {
  if (tween_) eng::cancelTween(tween_);
  tween_ = 0;
  // Focus keeps this finger's later events coming to the background even when it slides over other
  // nodes; endDrag() releases it.
  eng::Engine::current().input().setFocus(ev.id, &background);
  dragging_ = true;
  isTap_ = true;
  touchId_ = ev.id;
  fingerStartX_ = ev.x;
  groupStartX_ = group_->x;
  for (const Page& page : pages_) {
    if (page.group->alpha <= SHOWN_ALPHA || !withinTap(page, ev.x, ev.y)) continue;
    page.icon->setScale(PRESSED_SCALE * scale_);
    page.icon_glow->setScale(PRESSED_SCALE * scale_);
    raudio().playSfx("sfx_click_press");
    break;
  }
}

void Carousel::endDrag(const eng::TouchEvent& ev, double dx) {
  settleTo(settleX(group_->x, dx, minX_));
  eng::Engine::current().input().setFocus(ev.id, nullptr);
  dragging_ = false;
  touchId_ = -1;
  // A drag that moved too far has already had its icons reset by onBackgroundTouch().
  if (!isTap_) return;
  // Decided for every page before any trigger runs and changes the scene.
  std::vector<std::function<void()>> opened;
  for (const Page& page : pages_) {
    if (page.group->alpha <= SHOWN_ALPHA) continue;
    page.icon->setScale(scale_);
    page.icon_glow->setScale(scale_);
    if (withinTap(page, ev.x, ev.y)) opened.push_back(page.trigger);
  }
  for (const auto& trigger : opened) {
    raudio().playSfx("sfx_click_release");
    if (trigger) trigger();
  }
}

bool Carousel::onBackgroundTouch(eng::Node& background, const eng::TouchEvent& ev) {
  if (!dragging_) {
    // A move also starts a drag, for a finger that went down elsewhere and slid onto the
    // background.
    if (ev.phase == eng::TouchPhase::Began || ev.phase == eng::TouchPhase::Moved)
      beginDrag(background, ev);
    return true;
  }
  // A second finger does not take over the first one's drag.
  if (ev.id != touchId_) return true;
  const double dx = ev.x - fingerStartX_;
  // Never set back during the drag, so returning to the starting point does not make it a tap
  // again.
  if (std::abs(dx) > TAP_MOVE) isTap_ = false;
  group_->x = dragX(groupStartX_, dx, minX_);
  if (ev.phase == eng::TouchPhase::Moved) {
    if (!isTap_) restScales(false);
    return true;
  }
  if (ev.phase == eng::TouchPhase::Began) return true;
  // Whatever phase is left, a lift or a cancel, ends the drag.
  endDrag(ev, dx);
  return true;
}

void Carousel::settleTo(double x) {
  if (tween_) eng::cancelTween(tween_);
  tween_ = tweens::moveTo(group_, x, std::nullopt, tweens::over(SETTLE_MS, eng::Ease::OutQuad));
}

void Carousel::step(int direction) {
  const double x = group_->x;
  // The target is held at the range's end: from -500 with a minimum of -580, a step goes to -580,
  // not -800.
  if (direction > 0 && minX_ < x) settleTo(std::max(minX_, x - SPACING));
  if (direction < 0 && x < LEFT_SLOT) settleTo(std::min(LEFT_SLOT, x + SPACING));
}

void Carousel::update(double p) {
  const int n = static_cast<int>(pages_.size());
  for (int i = 0; i < n; ++i) {
    const Page& page = pages_[static_cast<std::size_t>(i)];
    // waveAlpha() counts items from 1, the loop from 0.
    page.icon_glow->alpha = waveAlpha(p, i + 1, n);
    page.group->alpha = pageAlpha(centreX(page));
  }
}

}  // namespace mainmenu_carousel
