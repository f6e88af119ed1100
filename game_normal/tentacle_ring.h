// The ring of nine tentacles that curls in around the pause popup and the
// game-over panel: one sprite sheet, a random start angle, each tentacle
// along its radius with its tip towards the centre and mirrored at random.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/node.h"

namespace tentacle_ring {

inline constexpr const char* SHEET_IMAGE = "imgs/pause/tentacle.png";
inline constexpr int SHEET_FRAME_W = 121, SHEET_FRAME_H = 383, SHEET_FRAMES = 14;
inline constexpr double FORWARD_MS = 224, BACKWARD_MS = 400;
inline constexpr int TENTACLES = 9;
inline constexpr double RING_RADIUS = 360, RING_STEP_DEG = 40, TENTACLE_SCALE = 1.4;

using Ring = std::vector<std::shared_ptr<eng::Sprite>>;

// The nine sprites, made in `parent` around its origin, on "forward"'s first
// frame and still.
Ring build(eng::Group* parent);
// "forward" curls them in, "backward" out.
void play(const Ring& ring, const std::string& sequence);

}  // namespace tentacle_ring
