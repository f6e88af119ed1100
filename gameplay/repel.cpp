/*
 * Drives an orb by its distance to a light, read afresh through a callback on each tick. That
 * distance sets the base scale and, close in, the opacity, while elapsed time pulses the halo and
 * size. Contact cancels the carrying tween and then fires the callback once, as the tick's last
 * act.
 */
#include "gameplay/repel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"

namespace repel {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

// Linear within the shrink distance: a gap of 50 gives 0.05 + 0.30 * 50 / 100 = 0.20.
double baseScale(double gap) {
  if (gap > SHRINK_DISTANCE) return BASE_SCALE;
  return MIN_SCALE + (BASE_SCALE - MIN_SCALE) * std::max(0.0, gap) / SHRINK_DISTANCE;
}

std::shared_ptr<Orb> create(const Options& opts) {
  auto orb = std::make_shared<Orb>();
  orb->player = opts.player;
  orb->onActivate = opts.onActivate;
  orb->halo = eng::Image::make(orb.get(), HALO_IMAGE, HALO_SIZE, HALO_SIZE);
  orb->halo->x = orb->halo->y = 0;
  orb->image = eng::Image::make(orb.get(), IMAGE, IMAGE_SIZE, IMAGE_SIZE);
  orb->image->x = orb->image->y = 0;
  orb->setScale(BASE_SCALE);
  if (opts.parent) opts.parent->insert(orb);
  return orb;
}

Orb::~Orb() = default;

void Orb::tick(double dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  elapsed_ += dt;
  const std::optional<nova::LightSpot> light = player ? player() : std::nullopt;
  // Without a light the orb is as far from it as can be.
  double d = INFINITY, gap = INFINITY;
  if (light) {
    d = std::hypot(x - light->x, y - light->y);
    gap = std::max(0.0, d - light->r_radius);
  }
  if (d <= FADE_DISTANCE) alpha = d / FADE_DISTANCE;
  const double base = baseScale(gap);
  halo->alpha = 0.5 + 0.5 * std::sin(kTwoPi * std::fmod(elapsed_, HALO_PERIOD_MS) / HALO_PERIOD_MS);
  setScale(base + base * BREATH_SHARE *
                      std::sin(kTwoPi * std::fmod(elapsed_, BREATH_PERIOD_MS) / BREATH_PERIOD_MS));
  // The clamp above yields exactly 0 at or inside the rim, so exact comparison works.
  if (gap != 0) return;
  if (transition != 0 && eng::Engine::hasCurrent()) eng::cancelTween(transition);
  transition = 0;
  if (activated) return;
  activated = true;
  // Holds the orb alive if the callback drops its last other owner.
  const auto keep = weak_from_this().lock();
  if (onActivate) {
    // A copy, so the callback may reassign onActivate while running.
    const auto call = onActivate;
    call();
  }
}

}  // namespace repel
