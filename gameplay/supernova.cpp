/*
 * Builds an orb with a bolt that jumps around it: create() copies lgref and player in before
 * build(), inserts the orb only when a parent is given, and each tickParts() call runs the timer
 * that moves the bolt.
 */
#include "gameplay/supernova.h"

#include <cmath>
#include <numbers>

#include "engine/rng.h"

namespace supernova {

std::shared_ptr<Orb> create(const nova::Options& opts) {
  auto orb = std::make_shared<Orb>();
  orb->lgref = opts.lgref;
  orb->player = opts.player;
  orb->build();
  if (opts.parent) opts.parent->insert(orb);
  return orb;
}

void Orb::build() {
  bomb = eng::Group::make(this);
  picture = eng::Image::make(bomb.get(), IMAGE, IMAGE_SIZE, IMAGE_SIZE);
  picture->x = picture->y = 0;
  makeHitbox(HITBOX_SIZE);

  auto sheet = eng::ImageSheet::load(BOLT_SHEET, {BOLT_FRAME_W, BOLT_FRAME_H, BOLT_FRAMES});
  eng::Sequence main;
  main.name = "main";
  main.frames = {4, 1, 2, 3, 3, 4, 4, 4, 4, 4, 3, 3, 3, 4};
  main.timeMs = BOLT_SEQUENCE_MS;
  main.loopCount = 1;
  // The bolt is not played yet: it stands unturned at (0, 25) until the first jump.
  bolt = eng::Sprite::make(bomb.get(), sheet, {main});
  bolt->setSequence("main");
  bolt->anchorX = 0;
  bolt->anchorY = 1;
  bolt->x = 0;
  bolt->y = BOLT_DISTANCE;
}

void Orb::tickParts(double dt) {
  boltTimer.tick(dt);
  if (!boltTimer.isFinished()) return;
  boltTimer.reset();
  // One angle sets both the place and the turn: 90 puts the bolt at (0, 25), rotated by 90.
  const double rho = static_cast<double>(eng::rng().integer(0, 359));
  const double a = rho * std::numbers::pi / 180;
  bolt->rotation = rho;
  bolt->x = BOLT_DISTANCE * std::cos(a);
  bolt->y = BOLT_DISTANCE * std::sin(a);
  bolt->play();
}

}  // namespace supernova
