// What the checks see of a game screen besides its GAME record: the EVENT and
// SPAWN lines of `--trace game` and `--trace spawns`, the `--no-spawns` seam,
// and the soundness checks of the script lines that reach a game screen
// (`place`, `set_radius`, `set`). Every game screen prints and checks through
// these, so the lines read alike whichever screen runs.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/vector2.h"

namespace game_trace {

// The GAME and EVENT lines of `--trace game`.
void setGameTrace(bool on);
bool gameTraceOn();
// EVENT {"name":N, the details' fields in their order, "currentTime":T};
// whole numbers print without a fraction.
void traceEvent(const std::string& name, double currentTime,
                const nlohmann::ordered_json& details = {});
// The EVENT of a blast: its kind, radius and centre.
void traceExplosion(const std::string& etype, double radius, double x, double y,
                    double currentTime);

// The test seam `--no-spawns`: nothing enters the field but what a script
// places (no spawner, swarm, formation, Warpod or drop).
void setNoSpawns(bool on);
bool noSpawns();

// `--trace spawns`: one SPAWN line per object the game screen makes.
void setSpawnTrace(bool on);
bool spawnTraceOn();
void traceSpawn(const std::string& kind, std::optional<int> lvl, bool fog, const vector2& at,
                std::optional<double> moveSpeed, const std::string& by, double currentTime);

// The checks' script lines. Each returns what is wrong with the line, or
// nothing when it is sound: `place` names one of PLACE_KINDS, with numbers
// x and y, a whole `level` 0 to 4 (Darkmites, Specters, Tendrils), `fog`
// (Darkmites), `baby` (Warpods), a `speed` of 0 or more in units per second
// (all but Warpods; 0 makes a creature that stands where it is put, and a
// Tendril needs one above 0) and a `tag` string the almanac's trace repeats;
// `set_radius` is a number of 0 or more.
inline const std::vector<std::string> PLACE_KINDS = {"enemy_tap",   "enemy_flick", "enemy_slash",
                                                     "enemy_ender", "bullet",      "glowbullet",
                                                     "nova",        "supernova"};
std::optional<std::string> checkPlaceLine(const nlohmann::json& line);
// The speed a sound place line gives, if any.
std::optional<double> placeSpeed(const nlohmann::json& line);
// A line of one field, `name`, beside its time `t`: what is wrong with its
// shape, or nothing.
std::optional<std::string> checkLineFields(const nlohmann::json& line, const std::string& name);
std::optional<std::string> checkSetRadiusLine(const nlohmann::json& line);
// `set`: a record of fields of the running game, each optional: `points`,
// `currentTime` and `photonsGained` numbers of 0 or more, `meter_level` a
// whole number from 0 to METER_CAP (on a screen with an attack meter),
// `ingame_counters` a record of counter names and numbers of 0 or more.
inline constexpr std::int64_t METER_CAP = 1000;
std::optional<std::string> checkSetLine(const nlohmann::json& line);
// `light_out`: true. In the next running frame the light goes out as a hit
// that leaves it below radius 8 would.
std::optional<std::string> checkLightOutLine(const nlohmann::json& line);

}  // namespace game_trace
