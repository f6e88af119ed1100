/*
 * Forwards the scoring calls of the field's passes to the screen, its pass counters or a saved
 * flag; the sink holds only a reference to the screen, so one can be made for a single call.
 */
#include "game_normal/maingame_scoring.h"

#include <algorithm>
#include <cstdint>

#include "game_normal/game_screen.h"
#include "game_normal/light_rules.h"

namespace maingame {

void ScoringSink::registerKill(const std::string& kind, std::optional<int> lvl) {
  g_.noteKill(kind, lvl);
}

void ScoringSink::addMultPoint(double factor) {
  g_.addMultPoint(factor);
}

void ScoringSink::tapKilled(int darkmites) {
  g_.passCounters().raise("max_kills_in_a_tap", darkmites);
}

void ScoringSink::fingerCut(int cuts) {
  if (cuts >= light_rules::MEDUSA_CUTS) ingame_counters::flagOnce("medusaslayer");
}

// The hook is optional: with none set, a hand kill does nothing here.
void ScoringSink::handKill(const std::string& kind, int value) {
  if (g_.passes.onHandKill) g_.passes.onHandKill(g_, kind, value);
}

}  // namespace maingame
