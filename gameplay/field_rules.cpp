/*
 * Turns a fling's distance or a cut's position into a score factor.
 */
#include "gameplay/field_rules.h"

#include <algorithm>
#include <cmath>

namespace field_rules {

// A distance of 100.7 gives floor(sqrt(220)) = 14; from 319 on, max holds the factor at 1.
double flingFactor(double d) {
  constexpr double kHalfCanvas = 320;
  return std::floor(std::sqrt(std::max(1.0, kHalfCanvas - std::floor(d))));
}

double cutFactor(int i, int numpts) {
  const double k = numpts - i + 1;
  return k * k;
}

}  // namespace field_rules
