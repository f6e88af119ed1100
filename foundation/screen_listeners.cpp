/*
 * Ties a frame callback and an Android back-key handler to their owner's lifetime. Starting again
 * first removes the earlier pair, and destruction removes whatever is still registered.
 */
#include "foundation/screen_listeners.h"

#include "engine/engine.h"
#include "foundation/utils_device.h"

ScreenListeners::~ScreenListeners() {
  stop();
}

void ScreenListeners::start(std::weak_ptr<const void> owner, Frame frame, BackKey backKey) {
  stop();
  auto last = std::make_shared<double>(eng::nowMs());
  frame_ = eng::addFrameListener([owner, frame = std::move(frame), last] {
    // Holding the lock through the call keeps the owner alive until frame() returns, even if the
    // callback drops the last other reference.
    auto alive = owner.lock();
    if (!alive) return;
    const double now = eng::nowMs();
    const double dt = now - *last;
    *last = now;
    frame(dt);
  });
  if (utils_device::isAndroid() && backKey)
    key_ = eng::Engine::current().input().addKeyListener(
        [owner, backKey = std::move(backKey)](const eng::KeyEvent& ev) {
          auto alive = owner.lock();
          return alive && backKey(ev);
        });
}

void ScreenListeners::stop() {
  if (frame_) eng::removeFrameListener(frame_);
  if (key_ && eng::Engine::hasCurrent()) eng::Engine::current().input().removeKeyListener(key_);
  frame_ = key_ = 0;
}
