// The black-hole portal: dark layers turning at their own rates and pulsing
// once per turn. An inward portal swallows the creatures that come within
// RADIUS of its centre; an outward one has three layers and lets them out.
// No screen opens one yet.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/image.h"
#include "gameplay/entity.h"

namespace bhole {

inline constexpr int IN = 0;
inline constexpr int OUT = 1;
inline constexpr double RADIUS = 40;

inline constexpr const char* DARK_IMAGE = "imgs/bhole/bhole_in.png";
inline constexpr const char* COVER_IMAGE = "imgs/bhole/bhole_out.png";
inline constexpr double IMAGE_SIZE = 160;
// Turns per second of layers 1 to 3.
inline constexpr std::array<double, 3> DARK_RATES{0.2, 0.1, 0.05};
inline constexpr double LAYER_ALPHA_BASE = 0.65;
inline constexpr double LAYER_ALPHA_SWING = 0.35;
inline constexpr double FADE_MS = 350;

struct Options {
  double x = 100, y = 100;
  // "in" makes an inward portal; anything else an outward one.
  std::string direction;
  // Where the group goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Portal : public entity::Entity {
 public:
  Portal() = default;
  ~Portal() override;

  // Turns and pulses the layers.
  void tick(double dt);
  // Fades out, then destroys itself. Starts once.
  void beginDestructionAnimation();

  int direction = OUT;
  std::vector<std::shared_ptr<eng::Image>> darks;
  std::vector<double> darkrate;
  // Each layer's phase, 0 to 1.
  std::vector<double> darktimers;
  // Inward only: the still picture over its one layer.
  std::shared_ptr<eng::Image> bimg;

  bool closing() const { return closing_; }

 private:
  friend std::shared_ptr<Portal> create(const Options& opts);
  void build(const Options& opts);

  bool closing_ = false;
};

std::shared_ptr<Portal> create(const Options& opts = {});

}  // namespace bhole
