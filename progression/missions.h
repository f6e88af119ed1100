// Missions: three goals at a time, grouped in numbered levels. When all three
// goals of a level are done the level rises by one and three new goals are
// set. The module owns `missions` in the player's record:
//
//   missions = {level (from 1), list = [mission, mission, mission]}
//   mission  = {id, lvl, progress, max_progress, completed (absent until done)}
//
// After every game the game screens take a snapshot (getMissionData), apply
// the game's per-game counters (updateMissions) and open the missions popup
// when that returned true. Nothing here shows anything, and an update never
// saves: the caller saves.
//
// A saved true comes back from the file as "ok": `completed` counts as done
// whenever it is present and not false. A saved mission that names no kind of
// this table (a record from another build, or a damaged one) is logged and
// counted as completed, so its level can still close.
//
// Goals are whole numbers worked out in 64-bit integer arithmetic. The random
// parts of the goals and the draws of the kinds from level 6 on come from the
// engine's seeded generator, both ends of every range included.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace missions {

using nlohmann::json;

// 500 photons per mission level complete one current mission outright.
inline constexpr std::int64_t COST_PER_LEVEL = 500;
// Levels 1 to 5 have fixed lists; the draws start here.
inline constexpr std::int64_t FIRST_DRAWN_LEVEL = 6;
inline constexpr int MISSIONS_PER_LEVEL = 3;
// The highest level the goals are worked out for; a damaged record's larger
// level reads as this, so no goal overflows.
inline constexpr std::int64_t MAX_LEVEL = 1000000000;
// The three volumes a full-volume game needs, each at least this.
inline constexpr double FULL_VOLUME = 0.95;
inline constexpr const char* ICON_FOLDER = "imgs/missions/icons/";

// How a kind applies one game's counters.
enum class Rule {
  Sum,     // adds its counter
  Wave,    // keeps the highest wave of its mode
  Best,    // keeps the best value (of its mode, for the time kinds)
  Volume,  // counts a game played with every volume at full
};

// How a kind's text reads, with N the goal and p the progress.
enum class Pattern {
  Destroy,  // "Destroy N noun (p/N)"
  Reach,    // "Reach N waves in noun"
  Use,      // "Use N noun (p/N)"
  Verb,     // "verb N noun (p/N)"
  Drag,     // "Drag N Spectres to your light (p/N)"
  Survive,  // "Survive for hh:mm:ss.cc in noun"
};

using GoalFn = std::int64_t (*)(std::int64_t level);

// One row of the kinds table.
struct Kind {
  std::string id;
  std::string field;  // the counter read; empty for the volume kind
  Rule rule;
  std::string mode;  // the only mode the kind counts; empty for every mode
  GoalFn goal;       // draws from the generator for the random kinds
  Pattern pattern;
  std::string verb;  // Pattern::Verb only
  std::string noun;
  std::string icon;

  // Applies a per-game counter record; true when the game mattered to the
  // mission.
  bool update(json& mission, const json& counters) const;
  // A new mission of this kind for the level, with progress 0.
  json create_field(std::int64_t level) const;
  // The text the popup shows. A completed mission reads as at its goal.
  std::string get_text(const json& mission) const;
  // "imgs/missions/icons/" + icon + ".png".
  std::string iconPath() const;
};

// The 35 kinds in their fixed order; draws pick by position in it.
const std::vector<Kind>& kinds();

// The fixed lists of levels 1 to 5.
const std::vector<std::string>& fixedList(std::int64_t level);

// Start-up: when the record has no missions (or something that is not a
// record under that name), creates level 1 with its missions and saves. A
// level or a list that does not read is made anew (the list for the level),
// and then the record is saved; a readable record is left alone.
void initialize();

// Applies one game's counters to every mission of data.missions.list not yet
// completed, and closes the level when all of them are then done (drawing the
// next list). True when the game mattered to at least one mission. Counters
// that are not a record count as an empty one. Never saves.
bool updateMissions(json& data, const json& counters);

// A deep copy of data.missions: the snapshot the missions popup compares with.
json getMissionData(const json& data);

// Completed missions over the list's length: 0, 1/3, 2/3 or 1 (0 for an
// empty or missing list).
double getLevelCompleteness(const json& data);

// The photons that complete one current mission outright:
// USERDATA.missions.level x 500.
std::int64_t getCurrentMissionCost();

// Replaces data.missions.list with the missions of data.missions.level.
void generateMissions(json& data);

// The kind with that id, or null.
const Kind* db_getMission(const std::string& id);

// New missions, one per id in order, for data.missions.level. Ids that name
// no kind are left out.
json db_createFields(const std::vector<std::string>& ids, const json& data);

// progress / max_progress of every current mission.
std::vector<double> getMissionRatios(const json& data);

// --- reading the record safely

// The mission level of a mission record ({level, list}): a whole number from
// 1 to MAX_LEVEL; anything else reads as 1.
std::int64_t levelOf(const json& missionRecord);
// The kind of a saved mission, or null when it names none, has no goal, or is
// not a mission at all.
const Kind* kindOf(const json& mission);
// A mission counts as completed when `completed` is set, or when it names no
// kind (see above).
bool countsAsCompleted(const json& mission);
// The text of a saved mission; its id for one that names no kind.
std::string textOf(const json& mission);

// The master volume of the sound output; 1 when there is none.
double masterVolume();

}  // namespace missions
