/*
 * Advances the flash or the armed countdown each frame, the flash first, and derives the one
 * overlay alpha from whichever is running.
 */
#include "versus/backfire.h"

namespace backfire {

bool Backfire::tick(double dt) {
  if (flash_) {
    flash_->tick(dt);
    if (flash_->isFinished()) {
      flash_.reset();
      alpha_ = 0;
    } else {
      alpha_ = attack_looks::backfireFlashAlpha(flash_->getRatio());
    }
    // Also in the flash's last frame, so the countdown resumes on the next tick.
    return false;
  }
  if (!armed_) {
    alpha_ = 0;
    return false;
  }
  armed_->tick(dt);
  if (armed_->isFinished()) {
    armed_.reset();
    alpha_ = 0;
    return true;
  }
  alpha_ = attack_looks::backfireArmedAlpha(armed_->getRatio());
  return false;
}

std::optional<double> Backfire::msLeft() const {
  if (!armed_) return std::nullopt;
  return armed_->maxtime - armed_->curtime;
}

}  // namespace backfire
