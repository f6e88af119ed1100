/*
 * Turns successive engine clock readings into frame steps and a running total.
 */
#include "frontend/scene_clock.h"

#include "engine/timer.h"

namespace frontend {

SceneClock::SceneClock() : last_(eng::nowMs()) {}

double SceneClock::tick() {
  const double now = eng::nowMs();
  const double dt = now - last_;
  last_ = now;
  elapsed_ += dt;
  return dt;
}

eng::ListenerId everyFrame(std::function<void(double dt, double elapsed)> fn) {
  // The clock is built at registration, so the first step runs from then.
  return eng::addFrameListener([clock = SceneClock(), fn = std::move(fn)]() mutable {
    const double dt = clock.tick();
    fn(dt, clock.elapsed());
  });
}

}  // namespace frontend
