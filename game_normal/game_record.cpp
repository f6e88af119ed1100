/*
 * Turns a game's figures and its field's live entities into JSON for a record. The two builders
 * are independent, only read what they are given, and use ordered_json so that keys keep the order
 * they are assigned in.
 */
#include "game_normal/game_record.h"

#include "engine/timer.h"
#include "game_normal/ingame_counters.h"
#include "gameplay/play_field.h"

namespace game_record {

namespace {

// Serves the lists of pointers; null entries are skipped, as are dead ones.
template <class L>
std::size_t liveCount(const L& list) {
  std::size_t n = 0;
  for (const auto& e : list)
    if (e && !e->isDead) ++n;
  return n;
}

// Counts by canBeHit rather than isDead alone, so this figure follows the hit rule.
std::size_t liveDarkmites(const enemy_tap::TapRecord& tap) {
  std::size_t n = 0;
  for (const auto& e : tap.list)
    if (e && play_field::canBeHit(*e)) ++n;
  return n;
}

std::size_t liveShots(const std::vector<play_field::Shot>& list) {
  std::size_t n = 0;
  for (const auto& s : list) n += s.isDead ? 0 : 1;
  return n;
}

}  // namespace

nlohmann::ordered_json head(const Figures& f) {
  using ingame_counters::jsonNumber;
  nlohmann::ordered_json j;
  // The engine's clock, separate from the game's own currentTime below.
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

nlohmann::ordered_json fieldCounts(const play_field::PlayField& f) {
  nlohmann::ordered_json j;
  j["enemy_tap"] = liveDarkmites(f.tap);
  j["enemy_flick"] = liveCount(f.flick.list);
  j["enemy_slash"] = liveCount(f.slash.list);
  j["enemy_ender"] = liveCount(f.ender.list);
  j["bullets"] = liveShots(f.bullets);
  j["glowbullets"] = liveShots(f.glowbullets);
  return j;
}

}  // namespace game_record
