// The head of the GAME record that every game screen prints under
// `--trace game` and writes in `--dump-game`: the clocks, the run's state and
// the light. Each screen adds its own fields after it.
#pragma once

#include <nlohmann/json.hpp>

namespace play_field {
class PlayField;
}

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

// The live creatures, bullets and motes on the field, by kind.
nlohmann::ordered_json fieldCounts(const play_field::PlayField& f);

}  // namespace game_record
