/*
 * Lays out a horizontal bar and moves its right cap. setFill either places the cap at once or
 * records a start, a goal and a timer, and tick then interpolates between the two. The fill has no
 * state of its own: stretchFill derives its place and width from where the caps stand, so it runs
 * after the cap has moved.
 */
#include "progression/veyra_meter.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"

namespace veyra_meter {

namespace {

double clampRatio(double r) {
  // NaN reads as empty rather than leaving the cap somewhere undefined.
  if (!(r > 0)) return 0;
  return std::min(r, 1.0);
}

}  // namespace

double slideMs(double speed) {
  return 1000 * (speed + 1) / 2;
}

std::shared_ptr<Meter> create(const Params& params) {
  auto meter = std::make_shared<Meter>();
  meter->build(params);
  return meter;
}

void Meter::build(const Params& p) {
  len = std::max(0.0, p.length);
  initFill = p.ratio;

  track = eng::Image::make(this, TRACK_IMAGE);
  track->width = len;
  track->height *= TRACK_HEIGHT_SCALE;
  if (p.back_color) track->setFillColor((*p.back_color)[0], (*p.back_color)[1], (*p.back_color)[2]);

  bar_left = eng::Image::make(this, CAP_IMAGE);
  // The left cap's inner edge sits on the track's left end, and capX adds a full cap width. With
  // len 300, the gap between the caps' inner edges is therefore 0 at ratio 0 and 300 at ratio 1.
  bar_left->x = -len / 2 - bar_left->width / 2;
  bar_right = eng::Image::make(this, CAP_IMAGE);
  bar_right->xScale = -1;

  bar_fill = eng::Image::make(this, FILL_IMAGE);
  bar_fill->width = FILL_UNIT;
  bar_fill->isVisible = false;

  psystem = rveyra_particles::create();
  insert(psystem);

  setFill(p.ratio);
  stretchFill();

  if (p.anim_ratio && *p.anim_ratio != p.ratio) {
    // A strong pointer here would keep the bar alive until the timer fired. weak_from_this() also
    // needs a shared owner, so create() calls build() only after make_shared.
    std::weak_ptr<eng::Node> weak = weak_from_this();
    const double goal = *p.anim_ratio;
    delayedSlide_ = eng::after(ANIM_DELAY_MS, [weak, goal] {
      if (auto me = weak.lock()) static_cast<Meter&>(*me).setFill(goal, true, 1);
    });
  }
}

double Meter::capX(double ratio) const {
  return bar_left->x + bar_left->width + clampRatio(ratio) * len;
}

void Meter::setFill(double ratio, bool animate, double speed) {
  ratio_ = clampRatio(ratio);
  if (!animate) {
    animating = false;
    bar_right->x = capX(ratio_);
    return;
  }
  // From wherever the cap stands now, also in the middle of another slide.
  startx = bar_right->x;
  goalx = capX(ratio_);
  // A second animated call restarts the full duration from the current cap position: speed 1 takes
  // 1000 ms, speed 0 takes 500.
  animTimer = rtimer::create(slideMs(speed));
  animating = true;
}

void Meter::tick(double dt) {
  if (animating) {
    animTimer.tick(dt);
    const double r = std::clamp(animTimer.getRatio(), 0.0, 1.0);
    bar_right->x = startx + (goalx - startx) * r;
    psystem->spewFountain(bar_right->x, bar_right->y);
    slidOnce_ = true;
    if (animTimer.isFinished()) animating = false;
  }
  stretchFill();
  psystem->tick(dt);
}

void Meter::stretchFill() {
  const double halfCap = bar_left->width / 2;
  const double left = bar_left->x + halfCap;
  const double right = bar_right->x - halfCap;
  const double distance = right - left;
  bar_fill->x = (left + right) / 2;
  if (distance <= 0) {
    bar_fill->xScale = FILL_HIDDEN_SCALE;
    bar_fill->isVisible = false;
    return;
  }
  // Caps 150 units apart give a scale of 150 / 15 = 10.
  bar_fill->xScale = distance / FILL_UNIT;
  // A bar made empty shows no fill until its first slide.
  bar_fill->isVisible = initFill > 0 || slidOnce_;
}

void Meter::onDestroy() {
  if (delayedSlide_ && eng::Engine::hasCurrent()) eng::cancelTimer(delayedSlide_);
  delayedSlide_ = 0;
  animating = false;
  eng::Group::onDestroy();
}

}  // namespace veyra_meter
