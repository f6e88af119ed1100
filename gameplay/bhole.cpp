/*
 * Builds a portal from stacked images in one group, fades it in, and turns and pulses its dark
 * layers on each tick. The owner drives tick with elapsed milliseconds; the fades run as tweens on
 * the portal's own lifetime, and the closing fade ends by destroying the portal.
 */
#include "gameplay/bhole.h"

#include <cmath>
#include <numbers>

namespace bhole {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

std::shared_ptr<eng::Image> centred(eng::Group* parent, const char* path) {
  auto img = eng::Image::make(parent, path, IMAGE_SIZE, IMAGE_SIZE);
  img->x = img->y = 0;
  return img;
}

}  // namespace

std::shared_ptr<Portal> create(const Options& opts) {
  auto p = std::make_shared<Portal>();
  p->build(opts);
  if (opts.parent) opts.parent->insert(p->dgroup);
  return p;
}

Portal::~Portal() {
  r_destroy();
}

void Portal::build(const Options& opts) {
  direction = opts.direction == "in" ? IN : OUT;
  dgroup = std::make_shared<eng::Group>();
  dgroup->x = opts.x;
  dgroup->y = opts.y;
  // An inward portal uses just the first rate, 0.2 turns per second.
  const std::size_t layers = direction == IN ? 1 : DARK_RATES.size();
  for (std::size_t i = 0; i < layers; ++i) {
    darks.push_back(centred(dgroup.get(), DARK_IMAGE));
    darkrate.push_back(DARK_RATES[i]);
    darktimers.push_back(0);
  }
  if (direction == IN) bimg = centred(dgroup.get(), COVER_IMAGE);

  dgroup->alpha = 0;
  eng::TweenProps show;
  show.alpha = 1;
  eng::TweenOpts o;
  o.time = FADE_MS;
  life().tweenTo(dgroup, show, o);
}

void Portal::tick(double dt) {
  if (destroyed()) return;
  // A negative or non-finite step counts as zero, so it cannot corrupt the stored phases.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  for (std::size_t i = 0; i < darks.size(); ++i) {
    double& phase = darktimers[i];
    // At 0.2 turns per second a 500 ms step adds 0.1, so a turn takes about 5 seconds.
    phase += darkrate[i] * dt / 1000;
    // The overshoot is dropped, so even a very long step leaves the phase between 0 and 1.
    if (phase > 1) phase = 0;
    eng::Image& layer = *darks[i];
    layer.alpha = LAYER_ALPHA_BASE + LAYER_ALPHA_SWING * std::sin(kTwoPi * phase);
    // Layer 1 (and 3) turn one way, layer 2 the other.
    layer.rotation = (i % 2 == 0 ? -1 : 1) * 360 * phase;
  }
}

void Portal::beginDestructionAnimation() {
  if (closing_ || destroyed() || !dgroup) return;
  closing_ = true;
  eng::TweenProps hide;
  hide.alpha = 0;
  eng::TweenOpts o;
  o.time = FADE_MS;
  o.onComplete = [this] { r_destroy(); };
  life().tweenTo(dgroup, hide, std::move(o));
}

}  // namespace bhole
