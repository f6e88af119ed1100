// The orb that would open a black hole: a breathing Light Bomb picture that
// asks its owner to remove it once it has been on the field for 5000 ms.
// The one screen operation that would make one is never called.
#pragma once

#include <functional>
#include <memory>

#include "engine/image.h"
#include "gameplay/entity.h"

namespace bhole_spawner {

inline constexpr const char* IMAGE = "imgs/nova.png";
inline constexpr double IMAGE_SIZE = 64;
inline constexpr double LIFE_MS = 5000;
inline constexpr double BREATH_PERIOD_MS = 2000;
inline constexpr double BREATH_SHARE = 1.0 / 7;

struct Options {
  entity::Owner* lgref = nullptr;
  // Where the orb goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Orb : public eng::Group {
 public:
  Orb() = default;
  ~Orb() override;

  // Breathes; past its life each tick asks for removal through `rdestroy`.
  void tick(double dt);

  entity::OwnerRef lgref;
  std::shared_ptr<eng::Group> bomb;
  std::shared_ptr<eng::Image> picture;
  // Set by the owner.
  bool exploded = false;
  std::function<void()> rdestroy;

  double elapsed() const { return elapsed_; }

 private:
  double elapsed_ = 0;
};

std::shared_ptr<Orb> create(const Options& opts = {});

}  // namespace bhole_spawner
