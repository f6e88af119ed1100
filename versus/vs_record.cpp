#include "versus/vs_record.h"

#include <cmath>

#include "foundation/userdata.h"
#include "foundation/utils_save.h"

namespace vs_record {

namespace {

using nlohmann::json;

// The saved table, made whole again when a damaged file left it otherwise.
json& versusTable() {
  if (!USERDATA.is_object()) USERDATA = json::object();
  json& hs = USERDATA["hs"];
  if (!hs.is_object()) hs = json::object();
  json& table = hs["versus"];
  if (!table.is_object()) table = json::object();
  for (const char* key : {"wins", "losses", "ptdiff", "tdiff"})
    if (!table[key].is_number() || !std::isfinite(table[key].get<double>())) table[key] = 0;
  return table;
}

}  // namespace

void recordResult(const vs_match::MatchState& match, double points) {
  json& table = versusTable();
  const char* result = match.win ? "wins" : "losses";
  table[result] = table[result].get<double>() + 1;
  if (match.win) {
    const double ptdiff = points - match.other_score;
    if (ptdiff > table["ptdiff"].get<double>()) table["ptdiff"] = ptdiff;
    // The winner knows when the opponent's light went out.
    if (match.other_deathTime >= 0 && match.deathTime >= 0) {
      const double tdiff = match.deathTime - match.other_deathTime;
      if (tdiff > table["tdiff"].get<double>()) table["tdiff"] = tdiff;
    }
  }
  utils_save::saveUserData(USERDATA);
}

}  // namespace vs_record
