// The head of the GAME record that every game screen prints under
// `--trace game` and writes in `--dump-game`: the clocks, the run's state and
// the light. Each screen adds its own fields after it.
#pragma once

#include <nlohmann/json.hpp>

namespace game_record {

struct Figures {
  double currentTime = 0;
  bool running = false;
  bool dead = false;
  double points = 0;
  double radius = 0;
  int shields = 0;
  double photonsGained = 0;
};

// {clock, currentTime, running, dead, points, r_radius, shields, photonsGained}.
nlohmann::ordered_json head(const Figures& f);

}  // namespace game_record
