// The two listeners of a screen that runs frame by frame: one that hands the
// screen the engine clock's step each frame, and, on Android, the back key.
// Both hold the screen weakly, so a frame or a key that arrives after the
// screen has gone reaches nothing.
#pragma once

#include <functional>
#include <memory>

#include "engine/input.h"
#include "engine/listeners.h"

class ScreenListeners {
 public:
  using Frame = std::function<void(double dt)>;
  using BackKey = std::function<bool(const eng::KeyEvent&)>;

  ScreenListeners() = default;
  ScreenListeners(const ScreenListeners&) = delete;
  ScreenListeners& operator=(const ScreenListeners&) = delete;
  ~ScreenListeners();

  // Starts both; the step of the first frame is counted from now. `frame`
  // and `backKey` run only while `owner` is alive.
  void start(std::weak_ptr<const void> owner, Frame frame, BackKey backKey);
  // Removes both; a second call does nothing.
  void stop();

 private:
  eng::ListenerId frame_ = 0;
  eng::ListenerId key_ = 0;
};
