#include "gameplay/proximity.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/gfonts.h"

namespace proximity {

std::shared_ptr<Bomb> create(const Options& opts) {
  auto b = std::make_shared<Bomb>();
  b->build(opts);
  if (opts.parent) opts.parent->insert(b);
  return b;
}

Bomb::~Bomb() = default;

void Bomb::build(const Options& opts) {
  x = opts.x;
  y = opts.y;
  lgref = opts.lgref;
  if (opts.dir) dir = opts.dir->normalized();
  fuse_ = dir ? FLYING_FUSE_MS : opts.t.value_or(DEFAULT_FUSE_MS);
  if (!std::isfinite(fuse_) || fuse_ <= 0) fuse_ = DEFAULT_FUSE_MS;
  left_ = fuse_;

  bomb = eng::Group::make(this);
  hitbox = eng::Rect::make(bomb.get(), 0, 0, HITBOX_SIZE, HITBOX_SIZE);
  hitbox->alpha = 0;
  hitbox->isHitTestable = true;
  picture = eng::Image::make(bomb.get(), IMAGE, IMAGE_SIZE, IMAGE_SIZE);
  picture->x = picture->y = 0;
  countdown = eng::Text::make(bomb.get(), "3", 0, 0, gfonts::fonts().vezus, COUNTDOWN_SIZE);
  countdown->setFillColor(0, 0, 0);
  countdown->isVisible = false;
  const double size = std::isfinite(opts.size) ? opts.size : 1;
  bomb->setScale(size);
}

void Bomb::showCountdown() {
  // 3, 2, 1 over the thirds of the fuse.
  const double third = fuse_ / 3;
  const int n = static_cast<int>(std::ceil(std::max(0.0, left_) / third));
  countdown->setText(std::to_string(n));
}

void Bomb::tick(double dt) {
  if (exploded) return;
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // The owner's blast may drop its last hold on the bomb.
  const auto keep = weak_from_this().lock();
  left_ -= dt;
  showCountdown();
  if (left_ <= 0) doExplosion();
  // A thrown bomb still moves on the frame it goes off.
  if (dir) {
    x += dir->x * FLIGHT_SPEED * dt / 1000;
    y += dir->y * FLIGHT_SPEED * dt / 1000;
  }
}

void Bomb::doExplosion() {
  if (blasted_) return;
  blasted_ = true;
  exploded = true;
  const auto keep = weak_from_this().lock();
  entity::ExplosionRequest req;
  req.x = x;
  req.y = y;
  req.radius = BLAST_RADIUS;
  req.etype = BLAST_TYPE;
  lgref->callExplosion(req);

  eng::TweenProps fade;
  fade.alpha = 0;
  eng::TweenOpts o;
  o.time = FADE_MS;
  if (keep) life_.tweenTo(keep, fade, o);
  // On the clock rather than on the tween: a bomb the owner has already
  // taken off the screen still gets flagged for its sweep.
  life_.after(FADE_MS, [this] { deleteFlag = true; });
}

}  // namespace proximity
