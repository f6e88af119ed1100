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

}  // namespace light_siphons
