/*
 * Draws one picture whose size follows a sine while tick() adds up its age; from LIFE_MS on,
 * unless it has exploded, a tick calls rdestroy if that is set.
 */
#include "gameplay/bhole_spawner.h"

#include <cmath>
#include <numbers>

namespace bhole_spawner {

std::shared_ptr<Orb> create(const Options& opts) {
  auto orb = std::make_shared<Orb>();
  orb->lgref = opts.lgref;
  orb->bomb = eng::Group::make(orb.get());
  orb->picture = eng::Image::make(orb->bomb.get(), IMAGE, IMAGE_SIZE, IMAGE_SIZE);
  orb->picture->x = orb->picture->y = 0;
  if (opts.parent) opts.parent->insert(orb);
  return orb;
}

Orb::~Orb() = default;

void Orb::tick(double dt) {
  if (exploded) return;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  elapsed_ += dt;
  const double p = std::fmod(elapsed_, BREATH_PERIOD_MS);
  setScale(1 + BREATH_SHARE * std::sin(2 * std::numbers::pi * p / BREATH_PERIOD_MS));
  if (elapsed_ < LIFE_MS || !rdestroy) return;
  // The owner's removal usually drops its last hold on the orb.
  const auto keep = weak_from_this().lock();
  // The call runs on a copy, so the function stays alive even if the removal clears rdestroy.
  const auto remove = rdestroy;
  remove();
}

}  // namespace bhole_spawner
