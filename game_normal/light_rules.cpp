/*
 * Turns upgrade levels and radii into the play field's numbers through small lookup tables, and
 * holds the one no-damage switch that the contact code reads.
 */
#include "game_normal/light_rules.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace light_rules {

namespace {

// Upgrade levels run 0 to 5; a damaged record may hold anything.
std::size_t level(int upgrade) {
  // Clamping comes before the cast, since a negative level would wrap to a huge index: -1 gives 0,
  // 9 gives 5.
  return static_cast<std::size_t>(std::clamp(upgrade, 0, 5));
}

}  // namespace

double damageFactor(int darkresistance) {
  static constexpr std::array<double, 6> f{1, 0.95, 0.9, 0.85, 0.8, 0.75};
  return f[level(darkresistance)];
}

double hitRadius(double r, int darkresistance) {
  // From 64, level 0 leaves 32 and level 5 leaves 40.
  return r - damageFactor(darkresistance) * std::floor(r / 2);
}

double growthPeriodMs(int luminescence) {
  static constexpr std::array<double, 6> f{1, 0.95, 0.9, 0.85, 0.8, 0.7};
  return 1000 * f[level(luminescence)];
}

double roundHalfUp(double v) {
  return std::floor(v + 0.5);
}

namespace {
bool g_noDamage = false;
}

void setNoDamage(bool on) {
  g_noDamage = on;
}

bool noDamage() {
  return g_noDamage;
}

}  // namespace light_rules
