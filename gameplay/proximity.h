// The chakra bomb. The light's chakra aura leaves them, its closing burst
// throws a ring of them, and turrets fire them at the creatures. A bomb that
// stays put goes off when its fuse burns down; a thrown one flies at 500
// units per second on a long fuse until its owner sets it off on contact.
// The blast is the owner's (callExplosion); the bomb then fades out and
// flags itself for the owner's sweep.
#pragma once

#include <memory>
#include <optional>

#include "engine/image.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"

namespace proximity {

inline constexpr const char* IMAGE = "imgs/totems/chakra_bomb.png";
inline constexpr double IMAGE_SIZE = 56;
inline constexpr double HITBOX_SIZE = 54;
inline constexpr double DEFAULT_FUSE_MS = 1500;
inline constexpr double FLYING_FUSE_MS = 15000;
inline constexpr double FLIGHT_SPEED = 500;  // units per second
inline constexpr double BLAST_RADIUS = 220;
inline constexpr const char* BLAST_TYPE = "chakra";
inline constexpr double FADE_MS = 350;
inline constexpr double COUNTDOWN_SIZE = 24;

struct Options {
  double x = 0, y = 0;
  std::optional<double> t;  // the fuse, ms; ignored with dir
  double size = 1;          // owners pass 1 or 3
  std::optional<vector2> dir;
  entity::Owner* lgref = nullptr;
  // Where the bomb goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Bomb : public eng::Group {
 public:
  Bomb() = default;
  ~Bomb() override;

  // Burns the fuse (the blast when it is out) and flies.
  void tick(double dt);
  // The blast: the owner's explosion here, then the fade and `deleteFlag`.
  // It happens once; later calls do nothing.
  void doExplosion();

  entity::OwnerRef lgref;
  std::optional<vector2> dir;  // a unit vector
  // The picture, the hit box and the countdown, scaled by the size.
  std::shared_ptr<eng::Group> bomb;
  std::shared_ptr<eng::Rect> hitbox;
  std::shared_ptr<eng::Image> picture;
  // Reads 3, 2, 1 as the fuse burns; never shown.
  std::shared_ptr<eng::Text> countdown;
  bool exploded = false;
  // The fade after the blast has ended: the owner removes the bomb.
  bool deleteFlag = false;

  double fuse() const { return fuse_; }
  double timeLeft() const { return left_; }

 private:
  friend std::shared_ptr<Bomb> create(const Options& opts);
  void build(const Options& opts);
  void showCountdown();

  double fuse_ = DEFAULT_FUSE_MS;
  double left_ = DEFAULT_FUSE_MS;
  bool blasted_ = false;
  entity::Lifetime life_;
};

std::shared_ptr<Bomb> create(const Options& opts);

}  // namespace proximity
