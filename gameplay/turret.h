// The chakra turret a tapped chakra totem leaves on the field. It only holds
// its look and its ammunition: the owner aims it at a Darkmite, runs its shot
// timer, fires its bombs (proximity) and fades it out after the last one.
#pragma once

#include <memory>

#include "engine/image.h"
#include "foundation/rtimer.h"
#include "gameplay/entity.h"

namespace enemy_tap {
class Darkmite;
}

namespace turret {

inline constexpr const char* IMAGE = "imgs/totems/chakra.png";
inline constexpr double IMAGE_SIZE = 100;
inline constexpr int SHOTS = 5;
inline constexpr double SHOOT_INTERVAL_MS = 1500;
// Turned about, so that the picture inside, turned back, stands upright.
inline constexpr double START_ROTATION = 180;

struct Options {
  double x = 0, y = 0;
  // Accepted and not kept: the owner does all the turret's work.
  entity::Owner* lgref = nullptr;
  // Where the turret goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Turret : public eng::Group {
 public:
  Turret() = default;
  ~Turret() override;

  std::shared_ptr<eng::Image> picture;
  int shotsLeft = SHOTS;
  rtimer shootTimer = rtimer::create(SHOOT_INTERVAL_MS);

  // Written by the owner as it drives the turret.
  std::weak_ptr<enemy_tap::Darkmite> target;
  bool firstShot = false;
  bool isDead = false;
  bool deleteFlag = false;
};

std::shared_ptr<Turret> create(const Options& opts);

}  // namespace turret
