// The repel orb: a haloed orb that shrinks and fades as the light comes near
// and reports the moment the light reaches it, once. No screen makes one.
#pragma once

#include <functional>
#include <memory>

#include "engine/image.h"
#include "engine/tween.h"
#include "gameplay/nova.h"

namespace repel {

inline constexpr const char* HALO_IMAGE = "imgs/repel_bg.png";
inline constexpr double HALO_SIZE = 192;
inline constexpr const char* IMAGE = "imgs/repel.png";
inline constexpr double IMAGE_SIZE = 128;
inline constexpr double BASE_SCALE = 0.35;
inline constexpr double MIN_SCALE = 0.05;
inline constexpr double SHRINK_DISTANCE = 100;  // from the light's rim
inline constexpr double FADE_DISTANCE = 30;     // from the light's centre
inline constexpr double HALO_PERIOD_MS = 1500;
inline constexpr double BREATH_PERIOD_MS = 2000;
inline constexpr double BREATH_SHARE = 1.0 / 7;

struct Options {
  nova::PlayerReader player;
  std::function<void()> onActivate;
  // Where the orb goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Orb : public eng::Group {
 public:
  Orb() = default;
  ~Orb() override;

  // Sizes, fades and pulses the orb by its distance to the light, and
  // reports the contact.
  void tick(double dt);

  nova::PlayerReader player;
  std::function<void()> onActivate;
  std::shared_ptr<eng::Image> halo;
  std::shared_ptr<eng::Image> image;
  // The light has reached it.
  bool activated = false;
  // A tween of the owner's that carries the orb; cancelled on contact.
  eng::TweenId transition = 0;

  double elapsed() const { return elapsed_; }

 private:
  double elapsed_ = 0;
};

// The base scale at a gap of `gap` units from the light's rim (gap >= 0).
double baseScale(double gap);

std::shared_ptr<Orb> create(const Options& opts);

}  // namespace repel
