#include "game_normal/ingame_counters.h"

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/userdata.h"

namespace ingame_counters {

namespace {

using C = IngameCounters;

// One numeric field: its name, where it lives, and whether a new game clears
// it.
struct Field {
  const char* name;
  std::int64_t C::*count = nullptr;
  double C::*time = nullptr;
  bool perGame = true;
};

Field count(const char* name, std::int64_t C::*m, bool perGame = true) {
  return {name, m, nullptr, perGame};
}
Field time(const char* name, double C::*m, bool perGame = true) {
  return {name, nullptr, m, perGame};
}

// The numeric fields in the order the game creates them.
const std::vector<Field>& fields() {
  static const std::vector<Field> table = {
      count("kills", &C::kills),
      count("tap_kills", &C::tap_kills),
      count("flick_kills", &C::flick_kills),
      count("slash_kills", &C::slash_kills),
      count("ender_kills", &C::ender_kills),
      count("fogmite_kills", &C::fogmite_kills),
      time("longest_time_without_powerup", &C::longest_time_without_powerup),
      time("max_radius", &C::max_radius),
      count("done_something", &C::done_something),
      time("max_pause_time", &C::max_pause_time),
      count("lvl4_tap_kills", &C::lvl4_tap_kills),
      count("lvl4_flick_kills", &C::lvl4_flick_kills),
      count("lvl4_slash_kills", &C::lvl4_slash_kills),
      count("lvl0_tap_kills", &C::lvl0_tap_kills),
      count("lvl0_flick_kills", &C::lvl0_flick_kills),
      count("lvl0_slash_kills", &C::lvl0_slash_kills),
      count("sent_tap", &C::sent_tap),
      count("sent_flick", &C::sent_flick),
      count("sent_slash", &C::sent_slash),
      count("times_paused", &C::times_paused),
      time("total_consecutive_time", &C::total_consecutive_time, false),
      time("ctime", &C::ctime),
      count("wave_number", &C::wave_number),
      count("used_nova", &C::used_nova),
      count("used_supernova", &C::used_supernova),
      count("used_wipeout_tap", &C::used_wipeout_tap),
      count("used_wipeout_flick", &C::used_wipeout_flick),
      count("used_wipeout_slash", &C::used_wipeout_slash),
      count("flick_dragged", &C::flick_dragged),
      count("max_kills_in_a_tap", &C::max_kills_in_a_tap),
  };
  return table;
}

const Field* fieldNamed(const std::string& name) {
  for (const Field& f : fields())
    if (name == f.name) return &f;
  return nullptr;
}

// A count read from a file: a finite number of 0 or more.
std::optional<double> savedNumber(const nlohmann::json& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

}  // namespace

nlohmann::ordered_json jsonNumber(double v) {
  if (std::floor(v) == v && std::fabs(v) < 9e15) return static_cast<std::int64_t>(v);
  return v;
}

void IngameCounters::reset() {
  for (const Field& f : fields()) {
    if (!f.perGame) continue;
    if (f.count) this->*f.count = 0;
    if (f.time) this->*f.time = 0;
  }
  wave_number = 1;
}

void IngameCounters::countKill(const std::string& kind, std::optional<int> lvl) {
  if (const Field* f = fieldNamed(kind + "_kills"); f && f->count) ++(this->*f->count);
  if (kind != "fogmite") ++kills;
  if (!lvl || (*lvl != 0 && *lvl != 4)) return;
  const std::string levelled = "lvl" + std::to_string(*lvl) + "_" + kind + "_kills";
  if (const Field* f = fieldNamed(levelled); f && f->count) ++(this->*f->count);
}

nlohmann::ordered_json IngameCounters::toJson() const {
  nlohmann::ordered_json j;
  j["mode"] = mode;
  for (const Field& f : fields())
    j[f.name] = f.count ? nlohmann::ordered_json(this->*f.count) : jsonNumber(this->*f.time);
  if (photons_gained_base) j["photons_gained_base"] = jsonNumber(*photons_gained_base);
  if (photons_gained_bonus) j["photons_gained_bonus"] = jsonNumber(*photons_gained_bonus);
  return j;
}

void IngameCounters::assignFrom(const nlohmann::json& copy) {
  if (!copy.is_object()) return;
  if (auto it = copy.find("mode"); it != copy.end() && it->is_string())
    mode = it->get<std::string>();
  for (const Field& f : fields()) {
    auto it = copy.find(f.name);
    if (it == copy.end()) continue;
    const auto v = savedNumber(*it);
    if (!v) continue;
    if (f.count) {
      if (*v > static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2)) continue;
      this->*f.count = static_cast<std::int64_t>(std::floor(*v));
    } else {
      this->*f.time = *v;
    }
  }
  if (auto it = copy.find("photons_gained_base"); it != copy.end())
    if (auto v = savedNumber(*it)) photons_gained_base = *v;
  if (auto it = copy.find("photons_gained_bonus"); it != copy.end())
    if (auto v = savedNumber(*it)) photons_gained_bonus = *v;
}

bool IngameCounters::setNumber(const std::string& name, double value) {
  if (name == "photons_gained_base") {
    photons_gained_base = value;
  } else if (name == "photons_gained_bonus") {
    photons_gained_bonus = value;
  } else if (const Field* f = fieldNamed(name)) {
    if (f->count) this->*f->count = static_cast<std::int64_t>(std::floor(value));
    if (f->time) this->*f->time = value;
  } else {
    return false;
  }
  return true;
}

void flagOnce(const std::string& key) {
  if (misc_get(key) != 1) misc_set(key, 1);
}

void checkKillFlags(const IngameCounters& c, std::optional<int> lvl) {
  if (static_cast<double>(c.kills) + misc_get("enemies_killed") >= NOVSHADOWSLAYER_KILLS)
    flagOnce("novshadowslayer");
  if (static_cast<double>(c.tap_kills) + misc_get("tap_killed") >= CONNOISEUR_KILLS &&
      static_cast<double>(c.flick_kills) + misc_get("flick_killed") >= CONNOISEUR_KILLS &&
      static_cast<double>(c.slash_kills) + misc_get("slash_killed") >= CONNOISEUR_KILLS)
    flagOnce("connoiseur");
  if (lvl == 0) {
    const double total =
        static_cast<double>(c.lvl0_tap_kills + c.lvl0_flick_kills + c.lvl0_slash_kills) +
        misc_get("lvl0_tap_killed") + misc_get("lvl0_flick_killed") + misc_get("lvl0_slash_killed");
    if (total >= WARDENSWRATH_KILLS) flagOnce("wardenswrath");
  }
  if (lvl == 4 && c.lvl4_tap_kills >= DEATHBRINGER_KILLS &&
      c.lvl4_flick_kills >= DEATHBRINGER_KILLS && c.lvl4_slash_kills >= DEATHBRINGER_KILLS)
    flagOnce("deathbringer");
}

}  // namespace ingame_counters
