/*
 * Turns hand kills into points, points into payments and a level into what the column draws. All
 * of it is integer arithmetic on a level that add, set and pay keep between 0 and CAP.
 */
#include "versus/attack_meter.h"

#include <algorithm>

namespace attack_meter {

std::optional<int> position(const std::string& id) {
  for (std::size_t i = 0; i < ATTACKS.size(); ++i)
    if (id == ATTACKS[i].id) return static_cast<int>(i) + 1;
  return std::nullopt;
}

std::optional<int> price(const std::string& id) {
  if (auto p = position(id)) return ATTACKS[static_cast<std::size_t>(*p - 1)].units * UNIT;
  return std::nullopt;
}

int tapGain(int n) {
  if (n <= 0) return 0;
  // ceil(7 n² / 10) without a floating 0.7 that might land a hair above.
  const long long sq = static_cast<long long>(n) * n;
  // Adding 9 before dividing rounds up: n = 3 gives (63 + 9) / 10 = 7 for 6.3.
  return static_cast<int>(std::min<long long>(CAP, (7 * sq + 9) / 10));
}

int flingGain(int m) {
  // Integer division rounds down, so m = 3 gives 4.
  return m <= 0 ? 0 : 3 * m / 2;
}

int cutGain(int k) {
  return k <= 0 ? 0 : 2 * k;
}

int handKillGain(const std::string& kind, int value) {
  if (kind == "tap") return tapGain(value);
  if (kind == "flick") return flingGain(value);
  if (kind == "slash") return cutGain(value);
  return 0;
}

void Meter::add(int n) {
  if (n <= 0) return;
  // Bounding n first keeps the sum from overflowing.
  level_ = std::min(CAP, level_ + std::min(n, CAP));
}

bool Meter::set(long long level) {
  if (level < 0 || level > CAP) return false;
  level_ = static_cast<int>(level);
  return true;
}

bool Meter::pay(int points) {
  if (points < 0 || level_ < points) return false;
  level_ -= points;
  return true;
}

// Level 200 gives 64 for 64.4; level 1 rounds to 0 and hides the gauge.
Gauge gauge(int level) {
  // The nearest whole number to 2 × 161 × level / 1000, halves up.
  const int h = (static_cast<int>(2 * GAUGE_MAX_Y) * std::clamp(level, 0, CAP) + CAP / 2) / CAP;
  Gauge g;
  g.height = h;
  g.visible = h > 0;
  g.y = GAUGE_MAX_Y - h / 2.0;
  return g;
}

double iconAlpha(int level, int units) {
  return level >= units * UNIT ? ICON_LIT : ICON_DIM;
}

}  // namespace attack_meter
