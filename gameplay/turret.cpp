/*
 * Builds a turret from a group and one picture, both turned by 180 degrees, and inserts it only
 * when a parent is given.
 */
#include "gameplay/turret.h"

namespace turret {

Turret::~Turret() = default;

std::shared_ptr<Turret> create(const Options& opts) {
  auto t = std::make_shared<Turret>();
  t->x = opts.x;
  t->y = opts.y;
  t->rotation = START_ROTATION;
  t->picture = eng::Image::make(t.get(), IMAGE, IMAGE_SIZE, IMAGE_SIZE);
  t->picture->x = t->picture->y = 0;
  t->picture->rotation = START_ROTATION;
  if (opts.parent) opts.parent->insert(t);
  return t;
}

}  // namespace turret
