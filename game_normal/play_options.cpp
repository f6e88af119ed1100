#include "game_normal/play_options.h"

namespace play_options {

Options normal(bool virevErez, ingame_counters::IngameCounters& counters) {
  Options o;
  // Virev Erez burns in a frenzy from the start: its waves are the ender
  // waves, with formations between them.
  o.frenzyWaves = !virevErez;
  o.enderWaves = virevErez;
  o.formations = virevErez;
  o.bloodMoon = virevErez;
  o.counters = &counters;
  return o;
}

}  // namespace play_options
