#include "game_normal/game_record.h"

#include "engine/timer.h"
#include "game_normal/ingame_counters.h"

namespace game_record {

nlohmann::ordered_json head(const Figures& f) {
  using ingame_counters::jsonNumber;
  nlohmann::ordered_json j;
  j["clock"] = jsonNumber(eng::nowMs());
  j["currentTime"] = jsonNumber(f.currentTime);
  j["running"] = f.running;
  j["dead"] = f.dead;
  j["points"] = jsonNumber(f.points);
  j["r_radius"] = jsonNumber(f.radius);
  j["shields"] = f.shields;
  j["photonsGained"] = jsonNumber(f.photonsGained);
  return j;
}

}  // namespace game_record
