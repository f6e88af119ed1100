#include "versus/backfire.h"

#include <cmath>

namespace backfire {

bool Backfire::tick(double dt) {
  if (flash_) {
    flash_->tick(dt);
    if (flash_->isFinished()) {
      flash_.reset();
      alpha_ = 0;
    } else {
      alpha_ = std::sin(M_PI * flash_->getRatio());
    }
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
  const double r = armed_->getRatio();
  alpha_ = r < 0.1 ? r / 0.1 : r > 0.9 ? 1 - (r - 0.9) / 0.1 : 1;
  return false;
}

std::optional<double> Backfire::msLeft() const {
  if (!armed_) return std::nullopt;
  return armed_->maxtime - armed_->curtime;
}

double crossfade(double gameTime) {
  return 0.5 + 0.5 * std::sin(2 * M_PI * std::fmod(gameTime, CROSSFADE_MS) / CROSSFADE_MS);
}

}  // namespace backfire
