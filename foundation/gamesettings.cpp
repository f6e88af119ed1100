/*
 * Answers two debug switches from an optional override, falling back to the build's constant while
 * none is set.
 */
#include "foundation/gamesettings.h"

namespace gamesettings {

namespace {

// Made on first use, so calls during static initialisation work too.
std::optional<bool>& cheatsOverride() {
  static std::optional<bool> on;
  return on;
}

std::optional<bool>& nirboOverride() {
  static std::optional<bool> on;
  return on;
}

}  // namespace

bool cheatsEnabled() {
  return cheatsOverride().value_or(CHEATS_ENABLED);
}

bool nirboMode() {
  return nirboOverride().value_or(NIRBO_MODE);
}

void overrideCheats(std::optional<bool> on) {
  cheatsOverride() = on;
}

void overrideNirbo(std::optional<bool> on) {
  nirboOverride() = on;
}

}  // namespace gamesettings
