// A frame's dt from the engine clock: the ms since the previous reading, the
// first counted from when the clock was made. The scene manager keeps one a
// scene; what lives outside the scenes (the achievement banner) keeps its own.
#pragma once

namespace frame_clock {

class FrameClock {
 public:
  // Reads the engine clock: the start of the first step.
  FrameClock();
  // The ms since the last call (or the start).
  double tick();

 private:
  double last_;
};

}  // namespace frame_clock
