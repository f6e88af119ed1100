// The back key of a front-end screen that leaves on it: one key listener
// that reacts to "back" in phase "down" once, and passes on every key after
// that while the screen is still going. Android only: elsewhere nothing is
// listened to.
#pragma once

#include <functional>
#include <memory>

#include "engine/listeners.h"

namespace frontend {

class BackKey {
 public:
  // Listens (on Android) and calls `leave` on the first press.
  explicit BackKey(std::function<void()> leave);
  ~BackKey();
  BackKey(const BackKey&) = delete;
  BackKey& operator=(const BackKey&) = delete;

  // The first press has been taken.
  bool handledBack() const { return handled_; }
  // Whether a listener was added (Android only).
  bool listening() const { return id_ != 0; }
  // Stops listening; the scene's clean calls it.
  void remove();

 private:
  std::function<void()> leave_;
  eng::ListenerId id_ = 0;
  bool handled_ = false;
};

}  // namespace frontend
