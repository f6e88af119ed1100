// What one game counts: kills by kind and level, times, pauses, power-up
// uses, waves. The game screen keeps one record for its whole visit and
// clears it for each new game; the missions, the crediting of a game, the
// game-over panel and the saved restore record read it at the end, the last
// two through its JSON form.
//
// The record only counts. The achievement flags that some counts raise on the
// spot are checked by the flag functions below, which read the lifetime
// totals in the saved record.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ingame_counters {

struct IngameCounters {
  std::string mode = "normal";
  std::int64_t kills = 0;
  std::int64_t tap_kills = 0, flick_kills = 0, slash_kills = 0, ender_kills = 0;
  std::int64_t fogmite_kills = 0;
  double longest_time_without_powerup = 0;  // ms of game time
  double max_radius = 0;                    // the light's radius, fractional under resistance
  std::int64_t done_something = 0;          // 1 once the play field was touched
  double max_pause_time = 0;                // ms
  std::int64_t lvl4_tap_kills = 0, lvl4_flick_kills = 0, lvl4_slash_kills = 0;
  std::int64_t lvl0_tap_kills = 0, lvl0_flick_kills = 0, lvl0_slash_kills = 0;
  // Enemies sent through a black hole; nothing in these games sends any.
  std::int64_t sent_tap = 0, sent_flick = 0, sent_slash = 0;
  std::int64_t times_paused = 0;
  double total_consecutive_time = 0;  // ms over every game recorded this visit
  double ctime = 0;                   // ms of game time when the game was recorded
  std::int64_t wave_number = 1;
  std::int64_t used_nova = 0, used_supernova = 0, used_wipeout_tap = 0, used_wipeout_flick = 0,
               used_wipeout_slash = 0;
  std::int64_t flick_dragged = 0;
  std::int64_t max_kills_in_a_tap = 0;  // Darkmites only
  // Written by the first crediting of the visit, kept across restarts.
  std::optional<double> photons_gained_base, photons_gained_bonus;

  // A new game: every per-game count back to 0 and the first wave. The mode,
  // the visit's total time and the photon figures of the last crediting stay.
  void reset();

  // One kill of `kind` ("tap", "flick", "slash", "ender", "fogmite") at
  // `lvl` (none for Warpods, Fogmite reports and bullets): the kind's
  // counter, `kills` unless it is a Fogmite report, and the level-0 or
  // level-4 counter of the kind when it has one. An unknown kind counts only
  // in `kills`.
  void countKill(const std::string& kind, std::optional<int> lvl);

  // Every field by name, in the order the game creates them. The photon
  // figures appear once they exist.
  nlohmann::ordered_json toJson() const;
  // Overwrites the fields a saved copy holds. The copy comes from a file, so
  // a field of the wrong type, a negative or broken number, or a copy that is
  // not a record at all changes nothing.
  void assignFrom(const nlohmann::json& copy);
  // Writes one numeric field by name (the photon figures included); false
  // for a name the record lacks.
  bool setNumber(const std::string& name, double value);
};

// A number for the JSON forms: whole values print as whole numbers.
nlohmann::ordered_json jsonNumber(double v);

// --- achievement flags raised by counts during play

// Sets misc `key` to 1 with a saving misc_set, unless it already is 1.
void flagOnce(const std::string& key);
// The flags a kill can raise: novshadowslayer and connoiseur on every kill,
// wardenswrath on a level-0 kill, deathbringer on a level-4 kill.
void checkKillFlags(const IngameCounters& c, std::optional<int> lvl);

inline constexpr double NOVSHADOWSLAYER_KILLS = 100;
inline constexpr double CONNOISEUR_KILLS = 10000;
inline constexpr double WARDENSWRATH_KILLS = 300;
inline constexpr std::int64_t DEATHBRINGER_KILLS = 30;
inline constexpr double HEADSTRONG_MS = 240000;
inline constexpr double SOLARHARVESTER_RADIUS = 250;

}  // namespace ingame_counters
