// Light Siphon on the two screens. The drained screen holds four siphons,
// animated figures 160 units in from the corners of its visible screen; its
// light loses 0.8 of radius a second to each and the loss leaves as motes,
// which the siphons pull in (the field's `siphons`, gameplay/light_siphons).
// The draining screen holds four invisible providers in the corners
// themselves, each releasing a mote toward its own light for every mote its
// siphon caught. A screen holds one kind or the other: placing either clears
// both. Slots run 1 top left, 2 top right, 3 bottom left, 4 bottom right.
//
// The screen keeps one Siphons on its light-effects layer, points its field
// at it (placeAbsorbers does) and calls, per running frame, drain() then
// emitProviderMotes(); the strokes it recognises go to stroke().
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/rng.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"
#include "gameplay/light_siphons.h"
#include "gameplay/play_field.h"

namespace siphon_attack {

inline constexpr double DRAIN_MS = 1000;
// Radius each siphon takes a second, in tenths (0.8), and the floor it
// never drains the light below.
inline constexpr int DRAIN_TENTHS = 8;
inline constexpr double MIN_RADIUS = 8;
// Drained motes start this far from the canvas centre; provider motes this
// far from their provider.
inline constexpr double DRAIN_MOTE_REACH = 8;
inline constexpr double PROVIDER_MOTE_REACH = 30;
// The corners of the visible screen, in slot order (the siphons stand at
// light_siphons::absorberPlaces()).
std::array<vector2, light_siphons::SLOTS> providerPlaces();
// Motes released by n siphons' drain in one second: 0.8 n, to the nearest
// whole number.
int drainMotes(int siphons);

class Siphons {
 public:
  // `field` hosts everything: the figures go in its particle layer.
  explicit Siphons(play_field::PlayField& field);
  ~Siphons();
  Siphons(const Siphons&) = delete;
  Siphons& operator=(const Siphons&) = delete;

  // --- the draining side
  // Clears both kinds and places the four providers.
  void placeProviders();
  // LSIPHON_KILL: the provider of slot 1 to 4 goes; false when none stood.
  bool removeProvider(int slot);
  // LSIPHON_SEND_PHOTON: the provider of slot 1 to 4 owes a mote; false
  // when none stands there.
  bool requestMote(int slot);
  // Per running frame: one mote from each provider that owes any, however
  // many reports came.
  void emitProviderMotes(eng::Rng& rng);
  bool hasProvider(int slot) const;

  // --- the drained side
  // Clears both kinds and places the four siphons.
  void placeAbsorbers();
  bool hasAbsorbers() const { return light_siphons::anyLeft(absorbers_); }
  // A finished straight stroke centred at `at` at clock `now` (ms): the slot
  // (1 to 4) of the siphon it broke, if any. The last one gone sends the
  // motes back to the light.
  std::optional<int> stroke(const vector2& at, const std::string& gesture, double now);
  // The slots (1 to 4) that hold a siphon.
  std::vector<int> absorberSlots() const;
  const light_siphons::Slots& absorbers() const { return absorbers_; }

  // Per running frame, before the light's radius settles: the drain clock.
  // When a second completes with siphons standing, `target` (the light's
  // radius to be) loses its share and the motes leave the light near the
  // centre. Returns the motes made.
  int drain(double dt, double& target, eng::Rng& rng);

  // Both kinds go (a restart, or the other kind placed).
  void clear();

 private:
  struct Provider {
    vector2 at;
    std::shared_ptr<eng::Group> group;
    bool hasGlowBullet = false;
  };
  std::shared_ptr<eng::Group> fadeIn(const vector2& at);
  std::shared_ptr<eng::ImageSheet> sheet_;
  void removeFigure(std::size_t i);
  void moteFrom(const vector2& at, double reach, eng::Rng& rng);

  play_field::PlayField& field_;
  std::array<std::optional<Provider>, light_siphons::SLOTS> providers_;
  light_siphons::Slots absorbers_;
  std::array<std::shared_ptr<eng::Group>, light_siphons::SLOTS> figures_;
  rtimer drainTimer_ = rtimer::create(DRAIN_MS);
  entity::Lifetime life_;
};

// Every live mote heads for the canvas centre again at the field's pace.
void resetMoteCourse(play_field::PlayField& field);

}  // namespace siphon_attack
