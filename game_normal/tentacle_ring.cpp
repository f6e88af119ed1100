/*
 * Builds a circle of sprites that share one sheet and two sequences, then starts either sequence
 * on all of them together. The sprites leave build unplayed, so the caller must run play to set
 * them moving.
 */
#include "game_normal/tentacle_ring.h"

#include <cmath>
#include <numbers>

#include "engine/rng.h"
#include "foundation/vector2.h"

namespace tentacle_ring {

namespace {

std::shared_ptr<eng::ImageSheet> sheet() {
  return eng::ImageSheet::load(SHEET_IMAGE, {SHEET_FRAME_W, SHEET_FRAME_H, SHEET_FRAMES});
}

std::vector<eng::Sequence> sequences() {
  eng::Sequence backward{"backward", {}, BACKWARD_MS, 1};
  // Listed from the last frame down to the first, 14 to 1, so the curl runs in reverse.
  for (int f = SHEET_FRAMES; f >= 1; --f) backward.frames.push_back(f);
  return {eng::Sequence::range("forward", 1, SHEET_FRAMES, FORWARD_MS, 1), backward};
}

}  // namespace

Ring build(eng::Group* parent) {
  Ring ring;
  auto frames = sheet();
  const double first = 90 + double(eng::rng().integer(1, 360));
  const vector2 start{-RING_RADIUS, 0};
  for (int i = 0; i < TENTACLES; ++i) {
    // Nine steps of 40 degrees close the full 360, so the spacing stays even whatever the start
    // angle.
    const vector2 at = start.rotate(first + i * RING_STEP_DEG);
    auto s = eng::Sprite::make(parent, frames, sequences());
    s->x = at.x;
    s->y = at.y;
    // Along its radius, its tip towards the panel.
    s->rotation = std::atan2(at.y, at.x) * 180 / std::numbers::pi - 90;
    const bool mirrored = eng::rng().integer(1, 2) == 1;
    s->xScale = mirrored ? -TENTACLE_SCALE : TENTACLE_SCALE;
    s->yScale = TENTACLE_SCALE;
    s->setSequence("forward");
    ring.push_back(s);
  }
  return ring;
}

void play(const Ring& ring, const std::string& sequence) {
  for (const auto& t : ring) {
    t->setSequence(sequence);
    t->play();
  }
}

}  // namespace tentacle_ring
