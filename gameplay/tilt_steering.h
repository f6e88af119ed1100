// How the device steers a light: its tilt (or, on the desktop's "Win"
// profile, a finger) sets a steering vector, and the light runs along it.
// The Vovaz Ozude screen and the almanac's Totems page steer alike.
#pragma once

#include "engine/input.h"
#include "foundation/vector2.h"

namespace tilt_steering {

// Canvas units per second per unit of tilt.
inline constexpr double GAIN = 2500;

// Portrait play: tipping the device's top away steers up, its right side
// down steers right; the platform's axes are turned a quarter to that.
vector2 fromTilt(const eng::AccelEvent& ev);
// A finger steers toward itself, as far as it lies from the light over the
// screen's diagonal.
vector2 fromTouch(const vector2& touch, const vector2& light, double screenDiagonal);
// Where the steering takes a light at `at` over dt ms (unclamped).
vector2 step(const vector2& at, const vector2& dir, double dt);

}  // namespace tilt_steering
