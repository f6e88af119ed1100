/*
 * Measures the milliseconds between successive readings, moving its mark forward at each tick.
 */
#include "foundation/frame_clock.h"

#include "engine/timer.h"

namespace frame_clock {

FrameClock::FrameClock() : last_(eng::nowMs()) {}

double FrameClock::tick() {
  const double now = eng::nowMs();
  const double dt = now - last_;
  last_ = now;
  return dt;
}

}  // namespace frame_clock
