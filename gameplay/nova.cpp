#include "gameplay/nova.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "gameplay/glow.h"

namespace nova {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
}

PlayerReader follow(std::weak_ptr<glow::Light> light) {
  return [light = std::move(light)]() -> std::optional<LightSpot> {
    auto l = light.lock();
    if (!l) return std::nullopt;
    return LightSpot{l->x, l->y, l->r_radius};
  };
}

PlayerReader fixedSpot(LightSpot spot) {
  return [spot]() -> std::optional<LightSpot> { return spot; };
}

double sizeFactor(double d) {
  if (d > SHRINK_DISTANCE) return 1;
  return MIN_SIZE + (1 - MIN_SIZE) * std::max(0.0, d) / SHRINK_DISTANCE;
}

std::shared_ptr<Orb> create(const Options& opts) {
  auto orb = std::make_shared<Orb>(REWARDS);
  orb->lgref = opts.lgref;
  orb->player = opts.player;
  orb->bomb = eng::Group::make(orb.get());
  orb->makeHitbox(HITBOX_SIZE);
  orb->picture = eng::Image::make(orb->bomb.get(), IMAGE, IMAGE_SIZE, IMAGE_SIZE);
  orb->picture->x = orb->picture->y = 0;
  if (opts.parent) opts.parent->insert(orb);
  return orb;
}

Orb::~Orb() = default;

void Orb::makeHitbox(double side) {
  hitbox = eng::Rect::make(bomb.get(), 0, 0, side, side);
  hitbox->alpha = 0;
  hitbox->isHitTestable = true;
}

void Orb::tick(double dt, bool keepScale) {
  if (exploded || absorbed_) return;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  rotation = std::fmod(rotation + SPIN_DEG_PER_S * dt / 1000, 360.0);
  tickParts(dt);

  const std::optional<LightSpot> light = player ? player() : std::nullopt;
  // Without a light the orb is as far from it as can be.
  double c = INFINITY, d = INFINITY;
  if (light) {
    c = std::hypot(x - light->x, y - light->y);
    d = std::max(0.0, c - light->r_radius);
  }
  if (c <= FADE_DISTANCE) alpha = c / FADE_DISTANCE;
  const double k = sizeFactor(d);
  phase = std::fmod(phase + dt, BREATH_PERIOD_MS);
  const double s = k + k * BREATH_SHARE * std::sin(kTwoPi * phase / BREATH_PERIOD_MS);
  if (!keepScale) setScale(s);
  if (d == 0) absorb();
}

void Orb::absorb() {
  // Marked first: an owner that keeps the orb listed (no rdestroy) or ticks
  // it again from inside one of the calls below gets nothing twice.
  absorbed_ = true;
  // rdestroy usually drops the owner's last hold on the orb.
  const auto keep = weak_from_this().lock();
  if (transition != 0 && eng::Engine::hasCurrent()) eng::cancelTween(transition);
  transition = 0;
  const entity::OwnerRef owner = lgref;
  if (rdestroy) {
    const auto remove = rdestroy;
    remove();
  }
  owner->playerGainLife(rewards_.life);
  entity::AbsorbOptions swell;
  swell.size = rewards_.absorbSize;
  owner->playerShowAbsorbEffect(swell);
  owner->addPhotons(rewards_.photons);
}

}  // namespace nova
