/*
 * Turns a tilt or a finger's offset into a steering vector and steps a position along it, keeping
 * no state.
 */
#include "gameplay/tilt_steering.h"

namespace tilt_steering {

vector2 fromTilt(const eng::AccelEvent& ev) {
  return {-ev.yGravity, -ev.xGravity};
}

vector2 fromTouch(const vector2& touch, const vector2& light, double screenDiagonal) {
  if (screenDiagonal <= 0) return {0, 0};
  return touch.subtract(light).cmult(1 / screenDiagonal);
}

// A tilt of 0.2 over 16 ms moves the light 2500 * 0.2 * 16 / 1000 = 8 units.
vector2 step(const vector2& at, const vector2& dir, double dt) {
  return {at.x + GAIN * dir.x * dt / 1000, at.y + GAIN * dir.y * dt / 1000};
}

}  // namespace tilt_steering
