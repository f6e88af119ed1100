// The clock of a timed front-end scene: the elapsed time since the scene was
// built, summed from the engine clock's steps between frames. It starts when
// the scene is built, which the scene manager does at the start of the
// transition into it, so the first part of a scene's time passes while that
// transition still shows the previous scene.
#pragma once

#include <functional>

#include "engine/listeners.h"

namespace frontend {

class SceneClock {
 public:
  // Reads the engine clock: the start of the scene's time.
  SceneClock();
  // Called once per frame: the ms since the last call (or the start), which
  // it also adds to the elapsed time.
  double tick();
  double elapsed() const { return elapsed_; }

 private:
  double last_;
  double elapsed_ = 0;
};

// A frame listener that calls `fn` with the scene clock's step (dt, ms) and
// its elapsed time, every frame from now on. The scene removes it in clean.
eng::ListenerId everyFrame(std::function<void(double dt, double elapsed)> fn);

}  // namespace frontend
