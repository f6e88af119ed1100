// The power-up orbs that drift across the field toward the light: the Light
// Bomb (`nova`) here, and the Electroblast (`supernova`) built on the same
// orb. An orb spins, breathes, shrinks over the last 100 units before it
// touches the light and fades when its centre comes close; once its centre
// is within the light's radius the light absorbs it for life and photons.
//
// The owner moves the orb, handles the tap on its hit box (and then sets
// `exploded`), and gives it `rdestroy`, which takes it off the owner's list
// and off the screen. The orb calls `rdestroy` itself when it is absorbed.
//
// The light is only read: anything with a centre and a radius will do, so
// the almanac can park a stand-in far away where nothing is ever absorbed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "gameplay/entity.h"

namespace glow {
class Light;
}

namespace nova {

// What an orb reads of the light.
struct LightSpot {
  double x = 0, y = 0;
  double r_radius = 0;
};
// Reads the light now; none when there is no light to be absorbed by.
using PlayerReader = std::function<std::optional<LightSpot>()>;
// Follows a light while it lives.
PlayerReader follow(std::weak_ptr<glow::Light> light);
// A light that never moves: the almanac's (10000, 10000) with radius 10.
PlayerReader fixedSpot(LightSpot spot);

// What the light gains from an absorbed orb.
struct Rewards {
  double life = 0;                   // playerGainLife
  std::optional<double> absorbSize;  // playerShowAbsorbEffect's size
  int photons = 0;                   // addPhotons
};

inline constexpr const char* IMAGE = "imgs/nova.png";
inline constexpr double IMAGE_SIZE = 64;
inline constexpr double HITBOX_SIZE = 54;
inline const Rewards REWARDS{16, std::nullopt, 4};

inline constexpr double SPIN_DEG_PER_S = 60;
inline constexpr double FADE_DISTANCE = 30;     // from the light's centre
inline constexpr double SHRINK_DISTANCE = 100;  // from the light's rim
inline constexpr double MIN_SIZE = 0.05;
inline constexpr double BREATH_PERIOD_MS = 2000;
inline constexpr double BREATH_SHARE = 1.0 / 7;

struct Options {
  PlayerReader player;
  entity::Owner* lgref = nullptr;
  // Where the orb goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

class Orb : public eng::Group {
 public:
  explicit Orb(Rewards rewards) : rewards_(std::move(rewards)) {}
  ~Orb() override;

  // One frame. keepScale leaves the scale alone (owners whose orbs should
  // not breathe); the orb still fades and is absorbed.
  void tick(double dt, bool keepScale = false);

  entity::OwnerRef lgref;
  PlayerReader player;
  // The orb's picture and hit box; the owner fades it out on a tap.
  std::shared_ptr<eng::Group> bomb;
  std::shared_ptr<eng::Rect> hitbox;
  std::shared_ptr<eng::Image> picture;
  // Set by the owner on a tap: the orb does nothing more.
  bool exploded = false;
  std::function<void()> rdestroy;
  // A tween of the owner's that carries the orb; cancelled on absorption.
  eng::TweenId transition = 0;
  double phase = 0;  // of the breath, ms

  // The light has taken it; from then on tick does nothing.
  bool absorbed() const { return absorbed_; }
  const Rewards& rewards() const { return rewards_; }

 protected:
  // The hit box, invisible but taking touches, centred in `bomb`.
  void makeHitbox(double side);
  // What a kind adds to the frame before the light is measured.
  virtual void tickParts(double) {}

 private:
  friend std::shared_ptr<Orb> create(const Options& opts);
  void absorb();

  Rewards rewards_;
  bool absorbed_ = false;
};

// The size factor at distance d from the light's rim (d >= 0).
double sizeFactor(double d);

// A Light Bomb at (0, 0), unscaled and opaque.
std::shared_ptr<Orb> create(const Options& opts);

// One frame of an owner's orb list. Orbs leave the list from inside their
// own tick (rdestroy) and owners may add orbs from inside the absorption
// calls, so the walk takes the orbs the list held when it began and skips
// any that has left it since; a new orb waits for the next frame.
template <class O>
void tickAll(std::vector<std::shared_ptr<O>>& list, double dt, bool keepScale = false) {
  const std::vector<std::shared_ptr<O>> held = list;
  for (const auto& orb : held) {
    if (!orb || std::find(list.begin(), list.end(), orb) == list.end()) continue;
    orb->tick(dt, keepScale);
  }
}

}  // namespace nova
