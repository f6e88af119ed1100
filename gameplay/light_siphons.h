// The Light Siphon's four absorbers and the strokes that break them, decided
// apart from how they look or what is sent: the versus screen and the
// almanac's page call the same decision and act on its answer.
//
// A straight stroke arms every absorber that is not armed (or whose arming
// is more than 1500 ms old) with its direction. A stroke in another
// direction within 1500 ms of an absorber's arming, centred within 110 units
// of it, breaks that absorber; one stroke breaks at most one.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "foundation/vector2.h"

namespace light_siphons {

inline constexpr double ARMED_MS = 1500;
inline constexpr double BREAK_REACH = 110;
inline constexpr std::size_t SLOTS = 4;

// Where the absorbers stand, in slot order: this far in from the top left,
// top right, bottom left and bottom right corners of the visible screen.
inline constexpr double CORNER_INSET = 160;
std::array<vector2, SLOTS> absorberPlaces();
// An absorber is turned by the direction from the canvas centre to it,
// minus 90, so that it hangs outward toward its corner.
double absorberRotation(const vector2& at);

// The eight straight strokes the recogniser names.
bool isStraightStroke(const std::string& gesture);

struct Absorber {
  vector2 at;  // the inset corner point, not the drawn sprite
  std::optional<std::string> prevG;
  std::optional<double> prevTime;
};
using Slots = std::array<std::optional<Absorber>, SLOTS>;

// A straight stroke centred at `at` at time `now`: arms absorbers as above
// and returns the slot it breaks (which it empties), if any.
std::optional<std::size_t> strokeAgainst(Slots& slots, const vector2& at,
                                         const std::string& gesture, double now);

bool anyLeft(const Slots& slots);

// While absorbers stand, light motes fly to them instead of to the light.
// The pull toward the nearest absorber (the lower slot on a tie) weakens
// with the distance d as 120 × (1 − d / 320)²; a mote within 70 of an
// absorber is caught by the first such one in slot order.
inline constexpr double PULL_SPEED = 120;
inline constexpr double PULL_REACH = 320;
inline constexpr double CATCH_REACH = 70;
// The speed of a mote's course, as the field gives it.
inline constexpr double MOTE_COURSE_SPEED = 30;
// The nearest filled slot to `at`, or none when no absorber stands.
std::optional<std::size_t> nearest(const Slots& slots, const vector2& at);
// One frame of a mote at `at` with velocity `r_vel` (units per second):
// returns its move and turns `r_vel` (which keeps its length of 30).
vector2 pullStep(const Slots& slots, const vector2& at, vector2& r_vel, double dt);
// The slot whose absorber catches a mote at `at`, or none.
std::optional<std::size_t> catcher(const Slots& slots, const vector2& at);

}  // namespace light_siphons
