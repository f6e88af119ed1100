#include "frontend/scene_clock.h"

#include <memory>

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
  // The listener list calls a copy of the listener: the clock lives outside it.
  auto clock = std::make_shared<SceneClock>();
  return eng::addFrameListener([clock, fn = std::move(fn)] {
    const double dt = clock->tick();
    fn(dt, clock->elapsed());
  });
}

}  // namespace frontend
