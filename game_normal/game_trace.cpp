/*
 * Prints trace lines and checks script lines, both in JSON form. Three process-wide switches, off
 * at the start, decide what is traced and hold the no-spawns choice; that last one is only stored
 * here, so spawning code has to ask for it. The check functions change nothing: they return the
 * text of the first fault they meet, or nothing for a sound line. Reading a value out of a line,
 * as placeSpeed does, counts on its check having passed first.
 */
#include "game_normal/game_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/log.h"
#include "foundation/userdata.h"
#include "game_normal/ingame_counters.h"
#include "gameplay/entity.h"

namespace game_trace {

namespace {

bool g_gameTrace = false;
bool g_noSpawns = false;
bool g_spawnTrace = false;

}  // namespace

void setGameTrace(bool on) {
  g_gameTrace = on;
}

bool gameTraceOn() {
  return g_gameTrace;
}

// Builds the line in print order: the name, the details, then the clock. Details of any JSON type
// are copied as they are, but floating-point ones go through jsonNumber, so 12.0 prints as 12.
void traceEvent(const std::string& name, double currentTime,
                const nlohmann::ordered_json& details) {
  if (!g_gameTrace) return;
  nlohmann::ordered_json j;
  j["name"] = name;
  // The default `details` is null rather than an object, and then only the name and the time are
  // printed.
  if (details.is_object())
    for (const auto& [key, value] : details.items())
      j[key] = value.is_number_float() ? ingame_counters::jsonNumber(value.get<double>()) : value;
  // Written after the details, so the clock's value wins over a detail with the same key.
  j["currentTime"] = ingame_counters::jsonNumber(currentTime);
  eng::logLine("EVENT " + j.dump());
}

void traceExplosion(const std::string& etype, double radius, double x, double y,
                    double currentTime) {
  // traceEvent tests the switch too; testing it here spares building the details when tracing is
  // off.
  if (!g_gameTrace) return;
  traceEvent("explosion", currentTime, {{"etype", etype}, {"radius", radius}, {"x", x}, {"y", y}});
}

void setNoSpawns(bool on) {
  g_noSpawns = on;
}

bool noSpawns() {
  return g_noSpawns;
}

void setSpawnTrace(bool on) {
  g_spawnTrace = on;
}

bool spawnTraceOn() {
  return g_spawnTrace;
}

void traceSpawn(const std::string& kind, std::optional<int> lvl, bool fog, const vector2& at,
                std::optional<double> moveSpeed, const std::string& by, double currentTime) {
  if (!g_spawnTrace) return;
  nlohmann::ordered_json j;
  j["kind"] = kind;
  // A missing level, like a missing speed below, prints as null, so each SPAWN line carries the
  // same keys.
  j["lvl"] = lvl ? nlohmann::ordered_json(*lvl) : nlohmann::ordered_json();
  j["fog"] = fog;
  j["x"] = ingame_counters::jsonNumber(at.x);
  j["y"] = ingame_counters::jsonNumber(at.y);
  j["move_speed"] = moveSpeed ? ingame_counters::jsonNumber(*moveSpeed) : nlohmann::ordered_json();
  j["by"] = by;
  j["currentTime"] = ingame_counters::jsonNumber(currentTime);
  eng::logLine("SPAWN " + j.dump());
}

namespace {

// Returns the complaint about one numeric field, or nothing. Whole numbers pass as well, since
// they convert to double; a missing field is a fault only when `required`.
std::optional<std::string> finiteField(const nlohmann::json& line, const char* key, bool required) {
  auto it = line.find(key);
  if (it == line.end())
    return required ? std::optional<std::string>(std::string("\"") + key + "\" is missing")
                    : std::nullopt;
  if (!it->is_number() || !std::isfinite(it->get<double>()))
    return std::string("\"") + key + "\" must be a number";
  return std::nullopt;
}

// The kinds for which a place line may give a `level`.
bool hasLevel(const std::string& kind) {
  return kind == "enemy_tap" || kind == "enemy_flick" || kind == "enemy_slash";
}

}  // namespace

// Checks run from the general to the particular: the shape, the kind, unknown fields, the
// position, then the optional fields. The kind has to be settled early because it decides which
// optional fields are allowed.
std::optional<std::string> checkPlaceLine(const nlohmann::json& line) {
  if (!line.is_object()) return "a place line must be a JSON object";
  const nlohmann::json& k = recordField(line, "place");
  if (!k.is_string()) return "\"place\" must name a kind";
  const std::string kind = k.get<std::string>();
  if (std::find(PLACE_KINDS.begin(), PLACE_KINDS.end(), kind) == PLACE_KINDS.end()) {
    std::string kinds;
    for (const auto& p : PLACE_KINDS) kinds += (kinds.empty() ? "" : ", ") + p;
    return "unknown kind \"" + kind + "\" (one of " + kinds + ")";
  }
  for (const auto& [key, value] : line.items()) {
    (void)value;
    // `t` is accepted here but its value is not looked at. A new place field has to be added to
    // this list, or lines using it are refused as unknown.
    static const std::vector<std::string> known = {"t",   "place", "level", "x",  "y",
                                                   "fog", "baby",  "speed", "tag"};
    if (std::find(known.begin(), known.end(), key) == known.end())
      return "unknown field \"" + key + "\"";
  }
  if (auto e = finiteField(line, "x", true)) return e;
  if (auto e = finiteField(line, "y", true)) return e;
  if (line.contains("level")) {
    if (!hasLevel(kind)) return kind + " has no level";
    const nlohmann::json& l = line.at("level");
    // The integer test comes first because converting would cut a fraction: 2.7 would pass as 2.
    // So 2 is accepted and 2.0, a floating-point value in JSON, is refused. The message spells the
    // bounds out and has to follow the constants if they change.
    if (!l.is_number_integer() || l.get<std::int64_t>() < entity::MIN_LEVEL ||
        l.get<std::int64_t>() > entity::MAX_LEVEL)
      return "\"level\" must be a whole number from 0 to 4";
  }
  if (line.contains("fog")) {
    // The field's presence is what counts: another kind is refused even with `fog` set to false.
    if (kind != "enemy_tap") return "only enemy_tap takes \"fog\"";
    if (!line.at("fog").is_boolean()) return "\"fog\" must be true or false";
  }
  if (line.contains("baby")) {
    if (kind != "enemy_ender") return "only enemy_ender takes \"baby\"";
    if (!line.at("baby").is_boolean()) return "\"baby\" must be true or false";
  }
  if (line.contains("tag") && !line.at("tag").is_string()) return "\"tag\" must be a string";
  if (line.contains("speed")) {
    // Kinds without a speed are turned away before the value is looked at, so even a valid number
    // is refused for them.
    if (kind == "enemy_ender")
      return "a Warpod crawls at its own speed; enemy_ender takes no \"speed\"";
    if (kind == "nova" || kind == "supernova")
      return "an orb flies to the light on its timer; " + kind + " takes no \"speed\"";
    if (auto e = finiteField(line, "speed", true)) return e;
    const double speed = line.at("speed").get<double>();
    if (speed < 0) return "\"speed\" must be 0 or more";
    // A Tendril is its growth toward the light: one that never grew would
    // stand unseen and out of reach.
    if (speed == 0 && kind == "enemy_slash") return "enemy_slash takes a \"speed\" above 0";
  }
  return std::nullopt;
}

// Does no checking of its own: a `speed` that is not a number makes get throw, so pass only lines
// that checkPlaceLine found sound.
std::optional<double> placeSpeed(const nlohmann::json& line) {
  if (!line.contains("speed")) return std::nullopt;
  return line.at("speed").get<double>();
}

// Allows just `t` and the named field. The values are left to the caller, which knows what type
// its field takes.
std::optional<std::string> checkLineFields(const nlohmann::json& line, const std::string& name) {
  if (!line.is_object()) return "a " + name + " line must be a JSON object";
  for (const auto& [key, value] : line.items()) {
    (void)value;
    if (key != "t" && key != name) return "unknown field \"" + key + "\"";
  }
  return std::nullopt;
}

std::optional<std::string> checkSetRadiusLine(const nlohmann::json& line) {
  if (auto e = checkLineFields(line, "set_radius")) return e;
  // The field is required, so a line holding nothing but `t` is caught here, before the value is
  // read below.
  if (auto e = finiteField(line, "set_radius", true)) return e;
  if (line.at("set_radius").get<double>() < 0) return "\"set_radius\" must be 0 or more";
  return std::nullopt;
}

std::optional<std::string> checkLightOutLine(const nlohmann::json& line) {
  if (auto e = checkLineFields(line, "light_out")) return e;
  if (line.at("light_out") != true) return "\"light_out\" must be true";
  return std::nullopt;
}

// Walks the record's fields and stops at the first fault. Nothing is applied here, so a refused
// line leaves the game untouched.
std::optional<std::string> checkSetLine(const nlohmann::json& line) {
  if (auto e = checkLineFields(line, "set")) return e;
  const nlohmann::json& set = recordField(line, "set");
  if (!set.is_object()) return "\"set\" must be a record of fields";
  // The type test has to stay first: get on a value that is not a number would throw.
  auto amount = [](const std::string& key, const nlohmann::json& v) -> std::optional<std::string> {
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0)
      return "\"" + key + "\" must be a number of 0 or more";
    return std::nullopt;
  };
  for (const auto& [key, value] : set.items()) {
    if (key == "points" || key == "currentTime" || key == "photonsGained") {
      if (auto e = amount(key, value)) return e;
    } else if (key == "meter_level") {
      // Both ends are allowed: 0 and 1000 pass, while 1001 and 500.0 are refused.
      if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
          value.get<std::int64_t>() > METER_CAP)
        return "\"meter_level\" must be a whole number from 0 to 1000";
    } else if (key == "ingame_counters") {
      if (!value.is_object()) return "\"ingame_counters\" must be a record";
      // A fresh record of the default schema, used only to ask which names exist. `kills` passes,
      // and so does the late `photons_gained_base`; `mode` does not, being a member rather than a
      // counter.
      const ingame_counters::IngameCounters probe;
      for (const auto& [name, n] : value.items()) {
        if (auto e = amount(name, n)) return e;
        if (!probe.knows(name)) return "the counters have no \"" + name + "\"";
      }
    } else {
      return "\"set\" cannot set \"" + key +
             "\" (points, currentTime, photonsGained, "
             "meter_level, ingame_counters)";
    }
  }
  return std::nullopt;
}

}  // namespace game_trace
