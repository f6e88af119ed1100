/*
 * Keeps one engine key listener registered from construction until remove() or destruction, and
 * fires the leave callback from inside it.
 */
#include "frontend/back_key.h"

#include "engine/engine.h"
#include "foundation/utils_device.h"

namespace frontend {

BackKey::BackKey(std::function<void()> leave) : leave_(std::move(leave)) {
  if (!utils_device::isAndroid()) return;
  id_ = eng::Engine::current().input().addKeyListener([this](const eng::KeyEvent& ev) {
    if (handled_ || ev.keyName != "back" || ev.phase != eng::KeyPhase::Down) return false;
    handled_ = true;
    if (leave_) leave_();
    return true;
  });
}

BackKey::~BackKey() {
  remove();
}

void BackKey::remove() {
  // The engine may already be gone at teardown; with id_ zeroed, a second call does nothing.
  if (id_ && eng::Engine::hasCurrent()) eng::Engine::current().input().removeKeyListener(id_);
  id_ = 0;
}

}  // namespace frontend
