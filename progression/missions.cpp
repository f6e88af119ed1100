/*
 * Keeps the player's missions as plain JSON under "missions" in the user data: a level and a list
 * of missions, each with an id, progress and goal. A fixed table of kinds supplies the behaviour,
 * and a saved mission finds its kind by id whenever it is read, updated or shown. `initialize`
 * creates or repairs the record, then `updateMissions` applies the counters of a finished game.
 * Once no mission in the list is open, it raises the level and `generateMissions` replaces the
 * list. Readers tolerate damaged data, falling back to level 1, progress 0 or a mission that
 * counts as completed.
 */
#include "progression/missions.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "foundation/utils_save.h"

namespace missions {

namespace {

using I = std::int64_t;

// Callers count on both ends being included: `generateMissions` draws from 1 to the table's size
// and subtracts 1 to get an index.
I random(I lo, I hi) {
  return eng::rng().integer(lo, hi);
}

// --- goals at level L

I killGoal(I L) {
  // The divisions in these goals are whole-number ones on purpose, so a bonus arrives in steps:
  // level 9 gives 900, level 10 gives 1000 + 500 = 1500, and level 25 gives 2500 + 1000 = 3500.
  // `create_field` passes L clamped to at least 1.
  return 100 * L + 500 * (L / 10);
}
I killTapGoal(I L) {
  return 100 * L + 500 * (L / 10) + 700 * (L / 15) + 200;
}
I killSpectreGoal(I L) {
  return 40 * L + 100 * (L / 10) + 200 * (L / 15) + 20;
}
I killTendrilGoal(I L) {
  return 40 * L + 150 * (L / 10) + 300 * (L / 15) + 20;
}
I killFogmiteGoal(I L) {
  return 40 * L + 300 * (L / 10) + 650 * (L / 15) + 40;
}
I killWarpodGoal(I L) {
  return 20 * L + 80 * (L / 10) + 100 * (L / 15) + 150 * (L / 20) + 20;
}
I waveNormalGoal(I L) {
  // Rises by one wave every 6 levels from 4 to 21, then starts over: level 108 gives 17 + 4 = 21,
  // level 109 gives 18 % 18 + 4 = 4.
  return ((L - 1) / 6) % 18 + 4;
}
I waveFrenzyGoal(I L) {
  // Level 98 gives 97 / 9 + 3 = 13, and from level 99 the goal stays at 15.
  return L >= 99 ? 15 : (L - 1) / 9 + 3;
}
I useGoal(I L) {
  // The product comes before the division: level 5 gives 15 / 2 + 1 = 8, where 3 * (L / 2) + 1
  // would give 7.
  return 3 * L / 2 + 1;
}
I dragGoal(I L) {
  return 4 + 3 * (L - 1) + 4 * (L / 4) + 8 * (L / 10) + 17 * (L / 18);
}
I totemsGoal(I L) {
  return 4 + 3 * (L - 1) + 4 * (L / 4) + 8 * (L / 10) + 14 * (L / 18) + 26 * (L / 23);
}
I oneTotemGoal(I L) {
  return 8 + 2 * (L - 1) + 3 * (L / 5) + 7 * (L / 11) + 14 * (L / 20) + 17 * (L / 25);
}
I volumeGoal(I L) {
  return 2 + (L - 1) / 2;
}
// A survival time in ms: the level's share of the way from one minute to
// `top`, which stops growing at level 99, plus 100 ms to 60 s at random.
I survivalGoal(I L, I top) {
  // Multiplying before dividing keeps the share from rounding to 0. With a top of 720000, level 1
  // gives 60000 + 660000 / 99 = 66666 ms before the random part. The random part comes on top, so
  // a goal can exceed `top` by up to a minute.
  const I base = L < 99 ? 60000 + (top - 60000) * L / 99 : top;
  return base + 100 * random(1, 600);
}
I timeNormalGoal(I L) {
  return survivalGoal(L, 720000);
}
I timeFrenzyGoal(I L) {
  return survivalGoal(L, 480000);
}
I timeEvsunGoal(I L) {
  return survivalGoal(L, 660000);
}
I singletapGoal(I L) {
  if (L >= 99) return 110 + random(-3, 5);
  // Level 5 gives 20 + 360 / 99 = 23, so a goal from 23 to 28; from level 99 on the range is 107
  // to 115.
  return 20 + 90 * (L - 1) / 99 + random(0, 5);
}

// --- the table

Kind sum(std::string id, std::string field, GoalFn goal, Pattern pattern, std::string noun,
         std::string icon, std::string verb = "") {
  // The values fill Kind by position, so their order must follow its members. The empty string
  // after the rule is the mode, which lets a sum count games of any mode.
  return {std::move(id),   std::move(field), Rule::Sum,      "", goal, pattern,
          std::move(verb), std::move(noun),  std::move(icon)};
}

Kind destroy(std::string id, std::string field, GoalFn goal, std::string noun, std::string icon) {
  return sum(std::move(id), std::move(field), goal, Pattern::Destroy, std::move(noun),
             std::move(icon));
}

Kind use(std::string power, std::string noun) {
  // One power name makes both the mission's id and the counter it reads: "nova" gives "use_nova"
  // and "used_nova".
  return sum("use_" + power, "used_" + power, useGoal, Pattern::Use, std::move(noun), "light");
}

Kind wave(std::string id, std::string mode, GoalFn goal, std::string modeName) {
  return {std::move(id),       "wave_number", Rule::Wave, std::move(mode), goal, Pattern::Reach, "",
          std::move(modeName), "survival"};
}

Kind survive(std::string id, std::string mode, GoalFn goal, std::string modeName) {
  // The counter is compared with the goal as it stands, so "ctime" has to be in milliseconds like
  // the survival goals.
  return {std::move(id),    "ctime", Rule::Best,          std::move(mode), goal,
          Pattern::Survive, "",      std::move(modeName), "time"};
}

// `id` is the shared tail of the mission ids and the counter fields, so changing it affects both
// saved missions and the counters read.
struct Totem {
  const char* id;
  const char* name;
  const char* icon;
};

constexpr Totem kTotems[] = {
    {"electric_field", "Electric Field Totems", "totem_electricfield"},
    {"circle_of_protection", "Circle of Protection Totems", "totem_circleofprotection"},
    {"ember_soul", "Ember Soul Totems", "totem_embersoul"},
    {"vortex", "Vortex Totems", "totem_vortex"},
    {"daybreak", "Daybreak Totems", "totem_daybreak"},
    {"raspcore", "Raspcore Totems", "totem_raspcore"},
    {"chakra", "Chakra Totems", "totem_chakra"},
};

// Absorbed totems are counted in "a_" fields, tapped ones in "t_" fields.
void addTotemKinds(std::vector<Kind>& table, const std::string& verb, const std::string& prefix) {
  // `verb` is shown to the player and also picks the id's prefix; anything but "Absorb" makes a
  // tap mission. "Absorb" with "a_" turns vortex into "absorb_vortex", reading "a_vortex".
  for (const Totem& t : kTotems)
    table.push_back(
        sum(verb == "Absorb" ? std::string("absorb_") + t.id : std::string("tap_") + t.id,
            prefix + t.id, oneTotemGoal, Pattern::Verb, t.name, t.icon, verb));
}

std::vector<Kind> buildTable() {
  // Saved missions refer to these entries by id, so the order may change without touching a save,
  // but a renamed id leaves its saved missions without a kind, and they then count as completed.
  // The order does decide which kind a given random number draws.
  std::vector<Kind> t;
  t.push_back(destroy("kill", "kills", killGoal, "enemies", "die"));
  t.push_back(destroy("kill_tap", "tap_kills", killTapGoal, "Darkmites", "kill_darkmite"));
  t.push_back(destroy("kill_spectre", "flick_kills", killSpectreGoal, "Spectres", "kill_spectre"));
  t.push_back(destroy("kill_tendril", "slash_kills", killTendrilGoal, "Tendrils", "kill_tendril"));
  t.push_back(
      destroy("kill_fogmite", "fogmite_kills", killFogmiteGoal, "Fogmites", "kill_fogmite"));
  t.push_back(destroy("kill_warpod", "ender_kills", killWarpodGoal, "Warpods", "kill_warpod"));
  t.push_back(wave("wave_normal", "normal", waveNormalGoal, "Normal Mode"));
  t.push_back(wave("wave_frenzy", "frenzy", waveFrenzyGoal, "Virev Erez Mode"));
  t.push_back(use("nova", "Light Bombs"));
  t.push_back(use("supernova", "Electroblasts"));
  t.push_back(use("wipeout_tap", "Darkmite Flares"));
  t.push_back(use("wipeout_flick", "Spectre Flares"));
  t.push_back(use("wipeout_slash", "Tendril Flares"));
  t.push_back(sum("drag_spectre", "flick_dragged", dragGoal, Pattern::Drag, "", "kill_spectre"));
  t.push_back(
      sum("absorb_totems", "a_totems", totemsGoal, Pattern::Verb, "Totems", "light", "Absorb"));
  t.push_back(sum("tap_totems", "t_totems", totemsGoal, Pattern::Verb, "Totems", "light", "Tap"));
  addTotemKinds(t, "Absorb", "a_");
  addTotemKinds(t, "Tap", "t_");
  t.push_back({"full_volume", "", Rule::Volume, "", volumeGoal, Pattern::Verb, "Play",
               "sessions of any mode with maximum volume", "sound"});
  t.push_back(survive("time_normal", "normal", timeNormalGoal, "Normal Mode"));
  t.push_back(survive("time_frenzy", "frenzy", timeFrenzyGoal, "Virev Erez Mode"));
  t.push_back(survive("time_evsun", "evsun", timeEvsunGoal, "Vovaz Ozude Mode"));
  t.push_back({"singletap", "max_kills_in_a_tap", Rule::Best, "", singletapGoal, Pattern::Verb,
               "Destroy", "Darkmites in a single tap", "kill_darkmite"});
  return t;
}

// --- reading numbers

std::optional<double> numberIn(const json& record, const std::string& key) {
  // A missing field, a value of another type and a number that is not finite all read as no value,
  // so callers choose their own default.
  const json& v = recordField(record, key);
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

double progressOf(const json& mission) {
  return std::max(0.0, numberIn(mission, "progress").value_or(0));
}

double goalOf(const json& mission) {
  return numberIn(mission, "max_progress").value_or(0);
}

void setProgress(json& mission, double p) {
  mission["progress"] = utils_save::numberValue(p);
}

// Progress at or past the goal completes the mission, at its goal.
bool completeAtGoal(json& mission) {
  if (progressOf(mission) < goalOf(mission)) return false;
  // Overshoot is dropped: 70 kills plus 45 more against a goal of 100 is stored as 100, not 115.
  mission["progress"] = mission["max_progress"];
  mission["completed"] = true;
  return true;
}

// A counter of the game: a number of 0 or more. A missing one (or one that
// is not a count) means the game does not concern the mission.
std::optional<double> countIn(const json& counters, const std::string& field) {
  const std::optional<double> v = numberIn(counters, field);
  if (!v || *v < 0) return std::nullopt;
  return v;
}

bool modeMatches(const Kind& kind, const json& counters) {
  // A kind without a mode takes every game; one with a mode needs the counters to name exactly
  // that mode, so counters without a mode never reach it.
  if (kind.mode.empty()) return true;
  const json& mode = recordField(counters, "mode");
  return mode.is_string() && mode.get<std::string>() == kind.mode;
}

double savedLevel(const char* key) {
  return numberIn(USERDATA, key).value_or(0);
}

bool playedAtFullVolume() {
  // The master volume comes from the engine but the other two from the user data, where a missing
  // level reads as 0 and so fails the test.
  return masterVolume() >= FULL_VOLUME && savedLevel("audio_bgm_level") >= FULL_VOLUME &&
         savedLevel("audio_sfx_level") >= FULL_VOLUME;
}

std::string whole(double v) {
  // Rounds down so that progress just short of the goal, such as 99.7 of 100, is not shown as 100.
  return std::to_string(static_cast<long long>(std::floor(v)));
}

json& missionRecord(json& data) {
  // Indexing adds a null entry when the key is missing, which `initialize` uses to tell a new save
  // from a damaged one. `data` must be an object or null, as indexing any other JSON type throws.
  return data["missions"];
}

bool hasList(const json& data) {
  const json& m = recordField(data, "missions");
  return recordField(m, "list").is_array();
}

}  // namespace

// ------------------------------------------------------------------ kinds

bool Kind::update(json& mission, const json& counters) const {
  // This rule comes first because it has no counter field: each update at full volume adds 1,
  // whatever the counters hold. The result of the whole method says whether the game mattered to
  // the mission, not whether it completed it.
  if (rule == Rule::Volume) {
    if (!playedAtFullVolume()) return false;
    setProgress(mission, progressOf(mission) + 1);
    completeAtGoal(mission);
    return true;
  }
  const std::optional<double> n = countIn(counters, field);
  if (!n || !modeMatches(*this, counters)) return false;
  // A sum adds the game's count; a wave or a best keeps the highest.
  const double before = progressOf(mission);
  // With 20 stored and 15 in this game, a sum becomes 35 while a wave or a best stays at 20.
  setProgress(mission, rule == Rule::Sum ? before + *n : std::max(before, *n));
  const bool completed = completeAtGoal(mission);
  // Every game that a best kind reads matters, a new best or not.
  return completed || rule == Rule::Best || *n > 0;
}

json Kind::create_field(std::int64_t level) const {
  // The goal is computed once and saved with the mission, so the random part of some goals stays
  // fixed from then on and later changes to the formulas do not move missions already handed out.
  const I L = std::clamp<I>(level, 1, MAX_LEVEL);
  return {{"id", id}, {"lvl", L}, {"progress", 0}, {"max_progress", goal(L)}};
}

std::string Kind::get_text(const json& mission) const {
  const double n = goalOf(mission);
  // A completed mission shows its full count even if the saved progress says less. An open "kill"
  // mission at level 1 with 40 kills reads "Destroy 100 enemies (40/100)".
  const double p = isSet(recordField(mission, "completed")) ? n : progressOf(mission);
  const std::string N = whole(n);
  const std::string count = " (" + whole(p) + "/" + N + ")";
  switch (pattern) {
    case Pattern::Destroy:
      return "Destroy " + N + " " + noun + count;
    case Pattern::Reach:
      return "Reach " + N + " waves in " + noun;
    case Pattern::Use:
      return "Use " + N + " " + noun + count;
    case Pattern::Verb:
      return verb + " " + N + " " + noun + count;
    case Pattern::Drag:
      return "Drag " + N + " Spectres to your light" + count;
    case Pattern::Survive:
      return "Survive for " + utils::getTimeFormattedString(n) + " in " + noun;
  }
  // Reached only by a pattern with no case above.
  return N;
}

std::string Kind::iconPath() const {
  return ICON_FOLDER + icon + ".png";
}

const std::vector<Kind>& kinds() {
  // Built at the first call and never changed afterwards, so the pointers that `db_getMission` and
  // `kindOf` hand out stay valid.
  static const std::vector<Kind> table = buildTable();
  return table;
}

const std::vector<std::string>& fixedList(std::int64_t level) {
  static const std::vector<std::vector<std::string>> lists = {
      {"kill", "wave_normal", "time_normal"},
      {"use_nova", "kill_tap", "kill_spectre"},
      {"full_volume", "use_wipeout_flick", "kill_tendril"},
      {"use_wipeout_slash", "wave_normal", "kill"},
      {"singletap", "time_evsun", "use_supernova"},
  };
  static const std::vector<std::string> none;
  // Level 1 is row 0. There are five rows, so FIRST_DRAWN_LEVEL must not exceed 6 unless rows are
  // added, or the lookup below would run past the end.
  if (level < 1 || level >= FIRST_DRAWN_LEVEL) return none;
  return lists[static_cast<std::size_t>(level - 1)];
}

const Kind* db_getMission(const std::string& id) {
  for (const Kind& k : kinds())
    if (k.id == id) return &k;
  return nullptr;
}

// ------------------------------------------------------------------ record

std::int64_t levelOf(const json& missionRecord) {
  const std::optional<double> level = numberIn(missionRecord, "level");
  // Takes the "missions" record, not the whole user data. A missing level or one below 1 reads as
  // 1, and 2.7 reads as 2. The cap is tested before the cast, so a huge number never reaches the
  // conversion.
  if (!level || *level < 1) return 1;
  if (*level >= static_cast<double>(MAX_LEVEL)) return MAX_LEVEL;
  return static_cast<I>(std::floor(*level));
}

const Kind* kindOf(const json& mission) {
  const json& id = recordField(mission, "id");
  // A known id is not enough: without a numeric goal the mission could not be measured, so it is
  // treated like one of an unknown kind.
  if (!id.is_string() || !numberIn(mission, "max_progress")) return nullptr;
  return db_getMission(id.get<std::string>());
}

bool countsAsCompleted(const json& mission) {
  // A mission that cannot be matched to a kind could never be finished, so counting it as done
  // keeps it from blocking the level.
  return isSet(recordField(mission, "completed")) || !kindOf(mission);
}

std::string textOf(const json& mission) {
  if (const Kind* kind = kindOf(mission)) return kind->get_text(mission);
  const json& id = recordField(mission, "id");
  return id.is_string() ? id.get<std::string>() : "?";
}

double masterVolume() {
  // Without a running engine the volume counts as full, which leaves the decision in
  // `playedAtFullVolume` to the two saved levels.
  return eng::Engine::hasCurrent() ? eng::Engine::current().audio().getMasterVolume() : 1.0;
}

json db_createFields(const std::vector<std::string>& ids, const json& data) {
  const I level = levelOf(recordField(data, "missions"));
  json list = json::array();
  // Ids that name no kind are skipped, so the list can be shorter than `ids`.
  for (const std::string& id : ids)
    if (const Kind* kind = db_getMission(id)) list.push_back(kind->create_field(level));
  return list;
}

void generateMissions(json& data) {
  json& record = missionRecord(data);
  if (!record.is_object()) record = json::object();
  // The level must already be the new one here, while the old list must still be in place, because
  // its ids are what the draw below avoids.
  const I level = levelOf(record);
  if (level < FIRST_DRAWN_LEVEL) {
    record["list"] = db_createFields(fixedList(level), data);
    return;
  }
  // None of the new kinds repeats one of the level before, nor one another.
  std::vector<std::string> excluded;
  if (record["list"].is_array())
    for (const json& m : record["list"])
      if (recordField(m, "id").is_string()) excluded.push_back(m["id"].get<std::string>());
  const std::vector<Kind>& table = kinds();
  json list = json::array();
  // Draws again after each excluded kind, so the loop ends only if the table holds at least
  // MISSIONS_PER_LEVEL kinds outside the old list.
  while (list.size() < MISSIONS_PER_LEVEL) {
    const Kind& kind = table[static_cast<std::size_t>(random(1, I(table.size())) - 1)];
    if (std::find(excluded.begin(), excluded.end(), kind.id) != excluded.end()) continue;
    list.push_back(kind.create_field(level));
    excluded.push_back(kind.id);
  }
  record["list"] = std::move(list);
}

void initialize() {
  json& record = missionRecord(USERDATA);
  if (!record.is_object()) {
    if (!record.is_null())
      eng::logLine("missions: the saved missions are not a record; level 1 starts anew");
    // The level has to be stored before the missions are made, since their goals are computed from
    // it.
    record = {{"level", 1}};
    generateMissions(USERDATA);
    utils_save::saveUserData(USERDATA);
    return;
  }
  // Only what does not read is made anew: a level that is no whole number
  // of 1 or more, a list that is not a list of missions.
  bool repaired = false;
  const json& level = recordField(record, "level");
  // Comparing with what `levelOf` reads catches 0, 2.5 and a level above the cap in one test. This
  // repair precedes the list's, so any new missions get the corrected level.
  if (!level.is_number() || level.get<double>() != static_cast<double>(levelOf(record))) {
    eng::logLine("missions: the saved mission level " + level.dump() + " reads as " +
                 std::to_string(levelOf(record)));
    record["level"] = levelOf(record);
    repaired = true;
  }
  const json& list = recordField(record, "list");
  // Only the list as a whole is checked; a single unreadable mission inside it stays and is passed
  // over by `updateMissions`.
  if (!list.is_array() || list.empty()) {
    eng::logLine("missions: the saved mission list could not be read; level " +
                 std::to_string(levelOf(record)) + " gets new missions");
    generateMissions(USERDATA);
    repaired = true;
  }
  if (repaired) utils_save::saveUserData(USERDATA);
}

bool updateMissions(json& data, const json& counters) {
  // Changes `data` in memory only and leaves saving to the caller. The check comes before the
  // indexing below, which would otherwise create missing entries.
  if (!data.is_object() || !hasList(data)) return false;
  static const json kNoCounters = json::object();
  // Counters that are not a record become an empty one, so only the full-volume mission can still
  // move.
  const json& ctrs = counters.is_object() ? counters : kNoCounters;
  json& record = data["missions"];
  bool mattered = false;
  bool allDone = true;
  for (json& mission : record["list"]) {
    // Completed and unknown missions are skipped without clearing `allDone`, so a list holding
    // nothing else moves the player up a level.
    if (isSet(recordField(mission, "completed"))) continue;
    const Kind* kind = kindOf(mission);
    if (!kind) {
      eng::logLine("missions: a saved mission names no kind of mission (" +
                   recordField(mission, "id").dump() + "); it counts as completed");
      continue;
    }
    if (kind->update(mission, ctrs)) mattered = true;
    if (!isSet(recordField(mission, "completed"))) allDone = false;
  }
  if (allDone) {
    // Raised before the new list is made, so that its goals are those of the new level.
    record["level"] = levelOf(record) + 1;
    generateMissions(data);
    eng::logLine("COMPLETED!");
  } else {
    eng::logLine("NOT YET COMPLETED!");
  }
  return mattered;
}

json getMissionData(const json& data) {
  return utils::table_deepcopy(recordField(data, "missions"));
}

double getLevelCompleteness(const json& data) {
  const json& list = recordField(recordField(data, "missions"), "list");
  if (!list.is_array() || list.empty()) return 0;
  // With three missions of which one is completed and one has an unknown kind, the result is 2 /
  // 3.
  const auto done = std::count_if(list.begin(), list.end(), countsAsCompleted);
  return static_cast<double>(done) / static_cast<double>(list.size());
}

std::int64_t getCurrentMissionCost() {
  return levelOf(recordField(USERDATA, "missions")) * COST_PER_LEVEL;
}

std::vector<double> getMissionRatios(const json& data) {
  std::vector<double> ratios;
  const json& list = recordField(recordField(data, "missions"), "list");
  if (!list.is_array()) return ratios;
  for (const json& m : list) {
    const double goal = goalOf(m);
    // One ratio per mission in list order, so 30 of 120 gives 0.25. A missing or zero goal gives 0
    // instead of a division by zero, even though `getLevelCompleteness` counts a mission with no
    // goal as done.
    ratios.push_back(goal > 0 ? progressOf(m) / goal : 0);
  }
  return ratios;
}

}  // namespace missions
