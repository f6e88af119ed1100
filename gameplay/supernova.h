// The Electroblast orb: the power-up orb of nova with a larger hit box,
// richer rewards and a small lightning bolt that flickers around it, jumping
// to a new place on a 25-unit circle every 280 ms.
#pragma once

#include <memory>

#include "engine/image.h"
#include "foundation/rtimer.h"
#include "gameplay/nova.h"

namespace supernova {

inline constexpr const char* IMAGE = "imgs/supernova.png";
inline constexpr double IMAGE_SIZE = 100;
inline constexpr double HITBOX_SIZE = 96;
inline const nova::Rewards REWARDS{64, 1.3, 16};

inline constexpr const char* BOLT_SHEET = "imgs/supernova_bolt.png";
inline constexpr int BOLT_FRAME_W = 21, BOLT_FRAME_H = 29, BOLT_FRAMES = 4;
inline constexpr double BOLT_SEQUENCE_MS = 1400;
inline constexpr double BOLT_JUMP_MS = 280;
inline constexpr double BOLT_DISTANCE = 25;

class Orb : public nova::Orb {
 public:
  Orb() : nova::Orb(REWARDS) {}

  std::shared_ptr<eng::Sprite> bolt;
  rtimer boltTimer = rtimer::create(BOLT_JUMP_MS);

 protected:
  void tickParts(double dt) override;

 private:
  friend std::shared_ptr<Orb> create(const nova::Options& opts);
  void build();
};

// An Electroblast at (0, 0), unscaled and opaque.
std::shared_ptr<Orb> create(const nova::Options& opts);

}  // namespace supernova
