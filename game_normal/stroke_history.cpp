/*
 * Reads a named stroke from an ended touch and keeps a short rolling list of names, comparing the
 * whole list with a fixed sequence after each addition.
 */
#include "game_normal/stroke_history.h"

#include "game_normal/ingame_counters.h"
#include "game_normal/light_rules.h"

namespace stroke_history {

std::optional<lib_gesture::Result> finishedStroke(const eng::TouchEvent& ev) {
  lib_gesture::Start(ev);
  auto result = lib_gesture::GestureResult(ev.id);
  if (!result || result->gesture.empty()) return std::nullopt;
  return result;
}

void remember(std::vector<std::string>& history, const std::string& name) {
  history.push_back(name);
  // Each call adds one name, so one removal keeps a list within the limit.
  if (history.size() > light_rules::GESTURE_HISTORY) history.erase(history.begin());
  if (history == THIRTY_LIVES) ingame_counters::flagOnce("thirtylives");
}

}  // namespace stroke_history
