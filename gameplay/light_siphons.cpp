#include "gameplay/light_siphons.h"

#include <algorithm>

#include "foundation/magicres.h"
#include "gameplay/enemy_slash.h"

namespace light_siphons {

std::array<vector2, SLOTS> absorberPlaces() {
  const double l = magicres::left() + CORNER_INSET, r = magicres::right() - CORNER_INSET;
  const double t = magicres::top() + CORNER_INSET, b = magicres::bottom() - CORNER_INSET;
  return {vector2(l, t), vector2(r, t), vector2(l, b), vector2(r, b)};
}

double absorberRotation(const vector2& at) {
  return enemy_slash::angleDeg(at.subtract(vector2(magicres::CENTER_X, magicres::CENTER_Y))) - 90;
}

bool isStraightStroke(const std::string& gesture) {
  static const char* const kStraight[] = {"SwipeR", "SE", "SwipeD", "SW",
                                          "SwipeL", "NW", "I",      "NE"};
  return std::any_of(std::begin(kStraight), std::end(kStraight),
                     [&](const char* g) { return gesture == g; });
}

std::optional<std::size_t> strokeAgainst(Slots& slots, const vector2& at,
                                         const std::string& gesture, double now) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    Absorber& a = *slots[i];
    if (a.prevG && a.prevTime && now - *a.prevTime <= ARMED_MS) {
      if (gesture != *a.prevG && at.subtract(a.at).sqrMagnitude() <= BREAK_REACH * BREAK_REACH) {
        slots[i].reset();
        return i;
      }
      continue;
    }
    a.prevG = gesture;
    a.prevTime = now;
  }
  return std::nullopt;
}

bool anyLeft(const Slots& slots) {
  return std::any_of(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); });
}

}  // namespace light_siphons
