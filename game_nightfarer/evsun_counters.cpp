/*
 * Builds the list of counter names for the evsun mode and keeps their values in a map by name.
 * Ordinary counters exist at 0 from construction, while late ones enter the map at their first
 * write. Every later write but the zeroing in reset goes through set, which refuses names outside
 * the schema.
 */
#include "game_nightfarer/evsun_counters.h"

#include <algorithm>
#include <cmath>

#include "game_normal/ingame_counters.h"
#include "gameplay/totem.h"

namespace evsun_counters {

// Built once, on the first call, and shared by all callers.
const Schema& evsunSchema() {
  static const Schema schema = [] {
    Schema s;
    s.mode = "evsun";
    s.counters = {"kills",
                  "tap_kills",
                  "flick_kills",
                  "slash_kills",
                  "max_radius",
                  "done_something",
                  "max_pause_time",
                  "lvl4_tap_kills",
                  "lvl0_tap_kills",
                  "light_absorbed",
                  "max_time_without_absorbing_light",
                  "times_paused",
                  "total_consecutive_time",
                  "ctime",
                  "max_kills_in_a_tap",
                  "a_totems",
                  "t_totems"};
    // Kinds count from 1. Two loops rather than one keep all the "a_" names ahead of the "t_"
    // names in print order.
    for (int k = 1; k <= totem::KIND_COUNT; ++k)
      s.counters.push_back("a_" + *totem::getTotemIdFromIdx(k));
    for (int k = 1; k <= totem::KIND_COUNT; ++k)
      s.counters.push_back("t_" + *totem::getTotemIdFromIdx(k));
    s.kept = {"total_consecutive_time", "done_something", "photons_gained_base",
              "photons_gained_bonus"};
    s.late = {"photons_gained_base", "photons_gained_bonus"};
    return s;
  }();
  return schema;
}

// The schema is copied, so the caller's need not outlive the record.
Counters::Counters(const Schema& schema) : schema_(schema) {
  for (const auto& name : schema_.counters) values_[name] = 0;
}

// A name without a value reads as 0, which lets add start a late number: adding 5 to an unwritten
// "photons_gained_base" stores 5.
double Counters::get(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? 0 : it->second;
}

bool Counters::isLate(const std::string& name) const {
  return std::find(schema_.late.begin(), schema_.late.end(), name) != schema_.late.end();
}

bool Counters::set(const std::string& name, double v) {
  if (!knows(name)) return false;
  values_[name] = v;
  return true;
}

bool Counters::add(const std::string& name, double v) {
  return set(name, get(name) + v);
}

// Raising an unwritten late number to 0 does not create it, since 0 is not above the 0 that get
// reports.
void Counters::raise(const std::string& name, double v) {
  if (v > get(name)) set(name, v);
}

// Values are zeroed, not erased, so the names stay known and still print.
void Counters::reset() {
  for (auto& [name, v] : values_)
    if (std::find(schema_.kept.begin(), schema_.kept.end(), name) == schema_.kept.end()) v = 0;
}

nlohmann::ordered_json Counters::toJson() const {
  nlohmann::ordered_json j;
  j["mode"] = schema_.mode;
  // Walks the schema because the map is sorted by name, not in print order.
  for (const auto& name : schema_.counters) j[name] = ingame_counters::jsonNumber(get(name));
  for (const auto& name : schema_.late)
    if (has(name)) j[name] = ingame_counters::jsonNumber(get(name));
  return j;
}

// Counters the copy does not mention keep their present values.
void Counters::assignFrom(const nlohmann::json& copy) {
  if (!copy.is_object()) return;
  for (const auto& [key, v] : copy.items()) {
    if (!knows(key) || !v.is_number()) continue;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < 0) continue;
    set(key, d);
  }
}

}  // namespace evsun_counters
