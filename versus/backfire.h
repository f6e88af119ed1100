// Backfire (attack id `counter_attack`): armed for 7000 ms of running time,
// it turns the next incoming attack back on its sender. This is its clock
// and the overlay it shows: a fade in and out over the armed time with the
// two overlay pictures cross-fading (attack_looks::applyPulse with the game
// time), and the single pulse that tells a
// device its own attack was turned back. A Backfire that runs out unused
// refunds attack_meter::BACKFIRE_REFUND; tick() says when.
#pragma once

#include <optional>

#include "foundation/rtimer.h"
#include "gameplay/attack_looks.h"

namespace backfire {

inline constexpr double ARMED_MS = attack_looks::BACKFIRE_ARMED_MS;
inline constexpr double FLASH_MS = attack_looks::BACKFIRE_FLASH_MS;

class Backfire {
 public:
  // Arms it, or restarts the 7000 ms when it is armed already.
  void arm() { armed_ = rtimer::create(ARMED_MS); }
  bool armed() const { return armed_.has_value(); }
  // An incoming attack used it up.
  void use() { armed_.reset(); }
  // This device's attack came back: one pulse of the overlay.
  void flash() { flash_ = rtimer::create(FLASH_MS); }
  bool flashing() const { return flash_.has_value(); }

  // One running frame. While the pulse plays the armed time stands still.
  // True when the armed time ran out in this frame (the refund is due).
  bool tick(double dt);
  // The overlay's alpha after the last tick.
  double overlayAlpha() const { return alpha_; }
  // The armed time left (none while disarmed), for the checks.
  std::optional<double> msLeft() const;

 private:
  std::optional<rtimer> armed_, flash_;
  double alpha_ = 0;
};

}  // namespace backfire
