// Missions: the goals over kinds and levels, the rules per counter record,
// the texts, closing a level and the draws from level 6, the start-up's
// record, and saved missions that no longer read.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/scenetrace.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/missions.h"
#include "tests/foundation_launch.h"

namespace {

using nlohmann::json;

// An engine for the generator and the sound output, and a record whose
// volumes are as the player left them.
class Missions : public ::testing::Test {
 protected:
  // Volumes of 0.5 keep full_volume from counting a game unless a test asks for it through
  // fullVolume().
  Missions() {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    USERDATA = {{"audio_bgm_level", 0.5}, {"audio_sfx_level", 0.5}};
  }
  ~Missions() override { USERDATA = json::object(); }

  // The master volume lives in the engine's audio and the other two in USERDATA; full_volume looks
  // at all three.
  static void fullVolume(double master = 1, double music = 1, double effects = 1) {
    eng::Engine::current().audio().setMasterVolume(master);
    USERDATA["audio_bgm_level"] = music;
    USERDATA["audio_sfx_level"] = effects;
  }

  // A mission of the kind at level 1 with the given progress.
  static json mission(const std::string& id, double progress = 0) {
    json m = missions::db_getMission(id)->create_field(1);
    m["progress"] = progress;
    return m;
  }

  // A record at `level` holding these missions.
  static json record(std::int64_t level, const std::vector<json>& list) {
    // The list sits under "missions", because the functions under test take the whole user record
    // and not just this part.
    return {{"missions", {{"level", level}, {"list", list}}}};
  }

  static std::vector<std::string> ids(const json& data) {
    std::vector<std::string> out;
    for (const json& m : data["missions"]["list"]) out.push_back(m["id"]);
    return out;
  }

  eng::HeadlessApp app;
};

std::int64_t goal(const std::string& id, std::int64_t level) {
  // Builds a whole mission to read its goal. For the time kinds and singletap each call draws from
  // the generator, so two calls may give different goals.
  return missions::db_getMission(id)->create_field(level)["max_progress"].get<std::int64_t>();
}

// --- the table and its goals

TEST_F(Missions, TheTableHoldsThe35KindsInOrder) {
  const auto& table = missions::kinds();
  ASSERT_EQ(table.size(), 35u);
  EXPECT_EQ(table.front().id, "kill");
  EXPECT_EQ(table[6].id, "wave_normal");
  EXPECT_EQ(table[13].id, "drag_spectre");
  EXPECT_EQ(table[16].id, "absorb_electric_field");
  EXPECT_EQ(table[29].id, "tap_chakra");
  EXPECT_EQ(table.back().id, "singletap");
  std::set<std::string> seen;
  for (const auto& k : table) seen.insert(k.id);
  EXPECT_EQ(seen.size(), 35u);
  // The icon's name is not the id: absorb_vortex uses the totem picture.
  EXPECT_EQ(missions::db_getMission("absorb_vortex")->iconPath(),
            "imgs/missions/icons/totem_vortex.png");
  // An unknown id gives a null pointer, so code that takes ids from a saved record has to check
  // before using the kind.
  EXPECT_EQ(missions::db_getMission("no_such_kind"), nullptr);
}

TEST_F(Missions, DeterministicGoalsOverTheLevels) {
  struct Row {
    const char* id;
    std::vector<std::pair<std::int64_t, std::int64_t>> goals;  // level, goal
  };
  // The levels are chosen around the places where a goal changes its step. wave_normal goes from 4
  // to 5 between levels 6 and 7 and falls from 21 back to 4 at 109; wave_frenzy jumps from 13 to
  // 15 at level 99 and is still 15 at 150. kill gives 100 a level up to 5 but 150 a level at 10,
  // so no single factor fits.
  const std::vector<Row> rows = {
      {"kill", {{1, 100}, {2, 200}, {5, 500}, {10, 1500}, {20, 3000}, {50, 7500}, {99, 14400}}},
      {"kill_tap",
       {{1, 300}, {2, 400}, {5, 700}, {10, 1700}, {15, 2900}, {20, 3900}, {50, 9800}, {99, 18800}}},
      {"kill_spectre",
       {{1, 60}, {2, 100}, {5, 220}, {10, 520}, {15, 920}, {20, 1220}, {50, 3120}, {99, 6080}}},
      {"kill_tendril", {{1, 60}, {15, 1070}}},
      {"kill_fogmite", {{1, 80}, {15, 1590}}},
      {"kill_warpod",
       {{1, 40}, {2, 60}, {5, 120}, {10, 300}, {15, 500}, {20, 830}, {50, 2020}, {99, 3920}}},
      {"wave_normal",
       {{1, 4},
        {6, 4},
        {7, 5},
        {10, 5},
        {20, 7},
        {50, 12},
        {99, 20},
        {103, 21},
        {108, 21},
        {109, 4}}},
      {"wave_frenzy", {{1, 3}, {9, 3}, {10, 4}, {20, 5}, {50, 8}, {98, 13}, {99, 15}, {150, 15}}},
      {"use_nova", {{1, 2}, {2, 4}, {5, 8}, {10, 16}, {20, 31}, {50, 76}, {99, 149}}},
      {"use_wipeout_slash", {{1, 2}, {99, 149}}},
      {"drag_spectre", {{1, 4}, {2, 7}, {5, 20}, {10, 47}, {20, 114}, {50, 273}, {99, 551}}},
      {"absorb_totems",
       {{1, 4}, {2, 7}, {5, 20}, {10, 47}, {20, 111}, {23, 146}, {50, 319}, {99, 640}}},
      {"tap_totems", {{1, 4}, {99, 640}}},
      {"absorb_chakra",
       {{1, 8}, {2, 10}, {5, 19}, {10, 32}, {20, 79}, {25, 116}, {50, 226}, {99, 431}}},
      {"tap_electric_field", {{1, 8}, {99, 431}}},
      {"full_volume", {{1, 2}, {2, 2}, {3, 3}, {5, 4}, {10, 6}, {20, 11}, {50, 26}, {99, 51}}},
  };
  for (const auto& row : rows)
    for (const auto& [level, expected] : row.goals)
      EXPECT_EQ(goal(row.id, level), expected) << row.id << " at level " << level;
}

TEST_F(Missions, RandomGoalsCoverTheirWholeRange) {
  struct Case {
    const char* id;
    std::int64_t level;
    // The raw numbers scripted into the generator; the two fields below are the goals they must
    // lead to.
    std::int64_t lowestDraw, highestDraw;
    std::int64_t lowest, highest;
  };
  // A time_normal goal is floor(660000 x level / 99) + 60000 + 100 x draw. At level 1 that is 6666
  // + 60000 + 100 = 66766 for a draw of 1 and 126666 for 600. Level 140 gives the same range as
  // 99, so the level's part stops growing there. singletap adds its draw to a base, 20 at level 1,
  // and at level 99 the draw may go down to -3.
  const std::vector<Case> cases = {
      {"time_normal", 1, 1, 600, 66766, 126666},
      {"time_normal", 2, 1, 600, 73433, 133333},
      // 660000 x 9 / 99 is exactly 60000, which a floor of 660000 x (9 / 99)
      // in floating point misses by one.
      {"time_normal", 9, 1, 600, 120100, 180000},
      {"time_normal", 50, 1, 600, 393433, 453333},
      {"time_normal", 99, 1, 600, 720100, 780000},
      {"time_normal", 140, 1, 600, 720100, 780000},
      {"time_frenzy", 99, 1, 600, 480100, 540000},
      {"time_evsun", 50, 1, 600, 363130, 423030},
      {"singletap", 1, 0, 5, 20, 25},
      {"singletap", 5, 0, 5, 23, 28},
      {"singletap", 50, 0, 5, 64, 69},
      {"singletap", 98, 0, 5, 108, 113},
      {"singletap", 99, -3, 5, 107, 115},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " at level " + std::to_string(c.level));
    // The two scripted numbers are used up in order, one per goal() call, so the lowest must be
    // asked for first.
    eng::rng().scriptIntegers({c.lowestDraw, c.highestDraw});
    EXPECT_EQ(goal(c.id, c.level), c.lowest);
    EXPECT_EQ(goal(c.id, c.level), c.highest);
    // Unscripted, every draw stays within the range.
    for (int n = 0; n < 200; ++n) {
      // Held in a variable because another goal() call would draw again, and the two bounds have
      // to judge the same draw.
      const std::int64_t g = goal(c.id, c.level);
      ASSERT_GE(g, c.lowest);
      ASSERT_LE(g, c.highest);
    }
  }
}

TEST_F(Missions, ANewMissionStartsAtNothingForItsLevel) {
  // 300 at level 1 and 100 more for each level after it gives 300 + 6 * 100 = 900. Comparing the
  // whole object also shows that a new mission has no "completed" field.
  EXPECT_EQ(missions::db_getMission("kill_tap")->create_field(7),
            json({{"id", "kill_tap"}, {"lvl", 7}, {"progress", 0}, {"max_progress", 900}}));
}

// --- the rules

struct RuleCase {
  const char* what;
  const char* id;
  double progress;
  json counters;
  // What update() returns: whether the game had something to say to this kind, not whether
  // progress moved. A lower wave returns true and changes nothing.
  bool result;
  // A negative value stands for the mission's own goal, needed because the time goals are drawn
  // and not known in advance.
  double progressAfter;
  bool completed;
};

TEST_F(Missions, RulesTable) {
  // Three rules share the table. A sum adds the counter to the progress, while a wave or a best
  // keeps the higher of old and new. Each stops at the goal and then sets the flag: 80 + 150 kills
  // give 100, not 230, and wave 6 against a goal of 4 gives 4. Waves and times count only in their
  // own mode; singletap takes any.
  const std::vector<RuleCase> cases = {
      // sum
      {"its counter absent", "kill", 10, json::object(), false, 10, false},
      {"a game of no kills", "kill", 10, {{"kills", 0}}, false, 10, false},
      {"kills add up", "kill", 10, {{"kills", 30}}, true, 40, false},
      {"an overshoot stops at the goal", "kill", 80, {{"kills", 150}}, true, 100, true},
      {"exactly the goal", "kill", 99, {{"kills", 1}}, true, 100, true},
      {"a count below 0 is no count", "kill", 10, {{"kills", -5}}, false, 10, false},
      {"a count that is no number", "kill", 10, {{"kills", "many"}}, false, 10, false},
      {"another kind's counter", "kill_tap", 0, {{"kills", 30}}, false, 0, false},
      {"totems absorbed", "absorb_vortex", 1, {{"a_vortex", 2}}, true, 3, false},
      {"no totems tapped", "tap_totems", 0, {{"t_totems", 0}}, false, 0, false},
      // wave
      {"a wave of its mode",
       "wave_normal",
       2,
       {{"mode", "normal"}, {"wave_number", 3}},
       true,
       3,
       false},
      {"a lower wave still reports",
       "wave_normal",
       3,
       {{"mode", "normal"}, {"wave_number", 2}},
       true,
       3,
       false},
      {"the goal wave", "wave_normal", 0, {{"mode", "normal"}, {"wave_number", 6}}, true, 4, true},
      {"a wave of another mode",
       "wave_normal",
       1,
       {{"mode", "frenzy"}, {"wave_number", 9}},
       false,
       1,
       false},
      {"a game without waves",
       "wave_frenzy",
       1,
       {{"mode", "versus"}, {"kills", 9}},
       false,
       1,
       false},
      // best
      {"a time of another mode",
       "time_normal",
       0,
       {{"mode", "evsun"}, {"ctime", 999999}},
       false,
       0,
       false},
      {"below the earlier best",
       "time_normal",
       80000,
       {{"mode", "normal"}, {"ctime", 70000}},
       true,
       80000,
       false},
      {"a new best",
       "time_normal",
       60000,
       {{"mode", "normal"}, {"ctime", 65000}},
       true,
       65000,
       false},
      {"past the goal", "time_frenzy", 0, {{"mode", "frenzy"}, {"ctime", 9999999}}, true, -1, true},
      {"a single tap in any mode",
       "singletap",
       2,
       {{"mode", "versus"}, {"max_kills_in_a_tap", 1}},
       true,
       2,
       false},
      {"no single-tap count", "singletap", 2, {{"mode", "normal"}}, false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json m = mission(c.id, c.progress);
    // The mission is changed in place, so the lines below read the same object.
    EXPECT_EQ(missions::db_getMission(c.id)->update(m, c.counters), c.result);
    EXPECT_EQ(m["progress"].get<double>(),
              c.progressAfter < 0 ? m["max_progress"].get<double>() : c.progressAfter);
    // An open mission has no "completed" field, and operator[] on a non-const json would insert a
    // null one.
    EXPECT_EQ(isSet(recordField(m, "completed")), c.completed);
  }
}

TEST_F(Missions, FullVolumeCountsAGameWithEveryVolumeAtFull) {
  struct Case {
    double master, music, effects;
    bool counts;
  };
  // 0.95 already counts as full. Each volume is then set to 0.94 once with the other two at 1,
  // which shows that a single low one is enough to refuse the game.
  const std::vector<Case> cases = {{1, 0.95, 0.95, true},
                                   {0.95, 1, 1, true},
                                   {1, 0.94, 1, false},
                                   {1, 1, 0.94, false},
                                   {0.94, 1, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.master) + " " + std::to_string(c.music) + " " +
                 std::to_string(c.effects));
    fullVolume(c.master, c.music, c.effects);
    // One short of the level 1 goal of 2, so a game that counts also completes the mission and
    // `counts` can serve for both checks.
    json m = mission("full_volume", 1);
    // It reads no counter at all.
    EXPECT_EQ(missions::db_getMission("full_volume")->update(m, {{"kills", 4}}), c.counts);
    EXPECT_EQ(m["progress"], c.counts ? 2 : 1);
    EXPECT_EQ(isSet(recordField(m, "completed")), c.counts);
  }
  USERDATA.erase("audio_bgm_level");
  json m = mission("full_volume");
  EXPECT_FALSE(missions::db_getMission("full_volume")->update(m, json::object()));
}

// The per-game counter records as the game screens hand them over.
const char* kNormalGame = R"({"mode": "normal", "kills": 12, "tap_kills": 8, "flick_kills": 2,
  "slash_kills": 1, "ender_kills": 1, "fogmite_kills": 1, "wave_number": 2, "used_nova": 1,
  "used_supernova": 1, "used_wipeout_tap": 1, "used_wipeout_flick": 1, "used_wipeout_slash": 1,
  "flick_dragged": 1, "max_kills_in_a_tap": 3, "ctime": 65000, "max_radius": 80,
  "total_consecutive_time": 65000})";
// No waves and no bombs here, but two counters that are present at 0, a_circle_of_protection and
// t_daybreak. They must not report, just like counters that are absent.
const char* kNightfarerGame = R"({"mode": "evsun", "kills": 20, "tap_kills": 20,
  "flick_kills": 0, "slash_kills": 0, "max_kills_in_a_tap": 4, "ctime": 70000, "a_totems": 3,
  "t_totems": 2, "a_electric_field": 1, "a_vortex": 2, "t_vortex": 1, "t_chakra": 1,
  "a_circle_of_protection": 0, "t_daybreak": 0})";
// Carries a time that would beat any level 1 goal, though no time kind belongs to this mode.
const char* kVersusGame = R"({"mode": "versus", "kills": 30, "tap_kills": 20, "flick_kills": 5,
  "slash_kills": 5, "ender_kills": 0, "fogmite_kills": 0, "used_nova": 2, "used_supernova": 0,
  "used_wipeout_tap": 0, "used_wipeout_flick": 0, "used_wipeout_slash": 1, "flick_dragged": 2,
  "max_kills_in_a_tap": 3, "ctime": 999999})";

TEST_F(Missions, EachCounterRecordShapeReachesItsKinds) {
  struct Case {
    const char* what;
    json counters;
    // The ids of the kinds whose update() returns true for this record.
    std::set<std::string> reported;
  };
  const std::vector<Case> cases = {
      {"Normal game",
       json::parse(kNormalGame),
       {"kill", "kill_tap", "kill_spectre", "kill_tendril", "kill_fogmite", "kill_warpod",
        "wave_normal", "use_nova", "use_supernova", "use_wipeout_tap", "use_wipeout_flick",
        "use_wipeout_slash", "drag_spectre", "time_normal", "singletap"}},
      {"Virev Erez game",
       [] {
         // The same game under another mode, so the wave and time kinds are the only ones to
         // change. "frenzy" is the mode the texts call Virev Erez, and "evsun" is Vovaz Ozude.
         json c = json::parse(kNormalGame);
         c["mode"] = "frenzy";
         return c;
       }(),
       {"kill", "kill_tap", "kill_spectre", "kill_tendril", "kill_fogmite", "kill_warpod",
        "wave_frenzy", "use_nova", "use_supernova", "use_wipeout_tap", "use_wipeout_flick",
        "use_wipeout_slash", "drag_spectre", "time_frenzy", "singletap"}},
      {"Vovaz Ozude game",
       json::parse(kNightfarerGame),
       {"kill", "kill_tap", "absorb_totems", "tap_totems", "absorb_electric_field", "absorb_vortex",
        "tap_vortex", "tap_chakra", "time_evsun", "singletap"}},
      {"versus game",
       json::parse(kVersusGame),
       {"kill", "kill_tap", "kill_spectre", "kill_tendril", "use_nova", "use_wipeout_slash",
        "drag_spectre", "singletap"}},
      {"an empty record, volumes at full", json::object(), {"full_volume"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // full_volume reads no counter, so it would report for every record while the volumes are at
    // full. Lowering the music alone keeps it out of the other cases.
    if (c.counters.empty())
      fullVolume();
    else
      USERDATA["audio_bgm_level"] = 0.5;
    std::set<std::string> reported;
    for (const auto& kind : missions::kinds()) {
      json m = kind.create_field(1);
      // A kind that returns false must leave its mission exactly as it was, hence the copy to
      // compare with.
      const json before = m;
      if (kind.update(m, c.counters))
        reported.insert(kind.id);
      else
        EXPECT_EQ(m, before) << kind.id << " changed without reporting";
    }
    // Comparing whole sets catches a kind that reports when it shouldn't as well as one that stays
    // silent.
    EXPECT_EQ(reported, c.reported);
  }
}

TEST_F(Missions, AVersusGameCountsItsKillsButNoWaveOrTime) {
  json data = record(1, {mission("kill"), mission("wave_normal"), mission("time_normal")});
  const json before = data;
  // True because the kill mission took its 30. The time of 999999 would complete time_normal if
  // the mode matched.
  EXPECT_TRUE(missions::updateMissions(
      data, {{"mode", "versus"}, {"kills", 30}, {"ctime", 999999}, {"max_kills_in_a_tap", 3}}));
  EXPECT_EQ(data["missions"]["list"][0]["progress"], 30);
  EXPECT_EQ(data["missions"]["list"][1], before["missions"]["list"][1]);
  EXPECT_EQ(data["missions"]["list"][2], before["missions"]["list"][2]);
  EXPECT_EQ(data["missions"]["level"], 1);
}

// --- texts

TEST_F(Missions, TextsShowTheGoalAndTheProgress) {
  struct Case {
    const char* id;
    double progress;
    bool completed;
    std::string text;
  };
  // Wave texts name the goal alone, while the counting kinds add the progress in brackets.
  const std::vector<Case> cases = {
      {"kill", 30, false, "Destroy 100 enemies (30/100)"},
      {"kill_spectre", 0, false, "Destroy 60 Spectres (0/60)"},
      {"wave_frenzy", 2, false, "Reach 3 waves in Virev Erez Mode"},
      {"use_nova", 1, false, "Use 2 Light Bombs (1/2)"},
      {"drag_spectre", 3, false, "Drag 4 Spectres to your light (3/4)"},
      {"absorb_circle_of_protection", 0, false, "Absorb 8 Circle of Protection Totems (0/8)"},
      {"tap_totems", 2, false, "Tap 4 Totems (2/4)"},
      {"full_volume", 1, false, "Play 2 sessions of any mode with maximum volume (1/2)"},
      // A mission bought with photons reads as done and keeps its progress.
      {"kill", 12, true, "Destroy 100 enemies (100/100)"},
  };
  for (const auto& c : cases) {
    json m = mission(c.id, c.progress);
    if (c.completed) m["completed"] = "ok";
    EXPECT_EQ(missions::textOf(m), c.text) << c.id;
    // textOf() shows a completed mission at its goal but must not write that back: 12 stays 12
    // behind "100/100".
    EXPECT_EQ(m["progress"], c.progress) << c.id;
  }
  // Beyond singletap's range of 0 to 5, so it counts as the highest draw: 20 + 5 = 25.
  eng::rng().scriptIntegers({600});
  json m = missions::db_getMission("singletap")->create_field(1);
  m["progress"] = 3;
  EXPECT_EQ(missions::textOf(m), "Destroy 25 Darkmites in a single tap (3/25)");
  json survive = mission("time_evsun");
  // Replaces the drawn goal with a fixed one. 66766 ms are 1 minute and 6.766 seconds, shown
  // rounded to hundredths as 06.77.
  survive["max_progress"] = 66766;
  EXPECT_EQ(missions::textOf(survive), "Survive for 00:01:06.77 in Vovaz Ozude Mode");
}

TEST_F(Missions, ABoughtRowReadsItsGoalOverItsGoal) {
  // getCurrentMissionCost() takes no argument and reads the level from USERDATA, so it has to be
  // set there: level 3 costs 1500.
  USERDATA["missions"] = {{"level", 3}, {"list", json::array()}};
  json m = missions::db_getMission("kill")->create_field(3);
  m["progress"] = 120;
  // A plain true marks a mission as done just as "ok" does.
  m["completed"] = true;
  EXPECT_EQ(missions::textOf(m), "Destroy 300 enemies (300/300)");
  EXPECT_EQ(m["progress"], 120);
  EXPECT_EQ(missions::getCurrentMissionCost(), 1500);
}

// --- the level and its close

TEST_F(Missions, CompletingALevelDrawsTheNextFixedList) {
  // The lists of levels 1 to 5, which are not drawn; level n is at index n - 1.
  const std::vector<std::vector<std::string>> fixed = {
      {"kill", "wave_normal", "time_normal"},
      {"use_nova", "kill_tap", "kill_spectre"},
      {"full_volume", "use_wipeout_flick", "kill_tendril"},
      {"use_wipeout_slash", "wave_normal", "kill"},
      {"singletap", "time_evsun", "use_supernova"}};
  // Only the level is given: generateMissions() needs no earlier list and creates this one.
  json data = {{"missions", {{"level", 1}}}};
  missions::generateMissions(data);
  EXPECT_EQ(ids(data), fixed[0]);
  // A Normal game that does all three at once.
  EXPECT_TRUE(missions::updateMissions(
      data, {{"mode", "normal"}, {"kills", 100}, {"wave_number", 4}, {"ctime", 200000}}));
  // The kills and the wave meet their goals exactly and 200000 lies above the highest time goal,
  // 126666, so the level closes whatever was drawn.
  EXPECT_EQ(data["missions"]["level"], 2);
  EXPECT_EQ(ids(data), fixed[1]);
  EXPECT_EQ(eng::loggedLines().back(), "COMPLETED!");
  for (const json& m : data["missions"]["list"]) {
    EXPECT_EQ(m["lvl"], 2);
    EXPECT_EQ(m["progress"], 0);
    // The new missions must start open; a flag carried over would close the next level without a
    // game.
    EXPECT_FALSE(m.contains("completed"));
  }
  for (std::int64_t level = 2; level <= 5; ++level) {
    // Sets the level by hand, as generateMissions() fills the list for the level it finds and
    // doesn't raise it.
    data["missions"]["level"] = level;
    missions::generateMissions(data);
    EXPECT_EQ(ids(data), fixed[static_cast<std::size_t>(level) - 1]) << level;
  }
}

TEST_F(Missions, AGameThatLeavesAMissionOpenKeepsTheLevel) {
  // 90 + 20 would be 110; the mission stops at its goal of 100 and is completed.
  json data = record(1, {mission("kill", 90), mission("wave_normal"), mission("time_normal")});
  EXPECT_TRUE(missions::updateMissions(data, {{"mode", "normal"}, {"kills", 20}}));
  EXPECT_EQ(data["missions"]["level"], 1);
  EXPECT_TRUE(isSet(data["missions"]["list"][0]["completed"]));
  EXPECT_EQ(data["missions"]["list"][0]["progress"], 100);
  EXPECT_EQ(eng::loggedLines().back(), "NOT YET COMPLETED!");
  // A completed mission is not touched again.
  EXPECT_FALSE(missions::updateMissions(data, {{"mode", "versus"}, {"kills", 20}}));
  EXPECT_EQ(data["missions"]["list"][0]["progress"], 100);
}

TEST_F(Missions, DrawsFromLevelSixRepeatNothingOfTheLevelBefore) {
  std::set<std::string> everDrawn;
  for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
    eng::rng().seed(seed);
    // Spreads the seeds over the levels 6 to 205.
    const std::int64_t level = 6 + static_cast<std::int64_t>(seed % 200);
    // These three kinds lie inside the table, not at its ends, so the first and the last kind stay
    // free to be drawn.
    json data =
        record(level, {mission("wave_normal"), mission("full_volume"), mission("drag_spectre")});
    // Read before generateMissions() overwrites the list that the draws must avoid.
    const std::vector<std::string> before = ids(data);
    missions::generateMissions(data);
    const std::vector<std::string> drawn = ids(data);
    ASSERT_EQ(drawn.size(), 3u) << seed;
    // A set drops repeats, so a size of 3 means no kind was drawn twice.
    EXPECT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), 3u) << seed;
    for (const std::string& id : drawn) {
      EXPECT_EQ(std::count(before.begin(), before.end(), id), 0) << seed << " drew " << id;
      everDrawn.insert(id);
    }
    for (const json& m : data["missions"]["list"]) EXPECT_EQ(m["lvl"], level) << seed;
  }
  // Both ends of the table are drawn, and all between them that may be.
  EXPECT_EQ(everDrawn.size(), 32u);
  EXPECT_TRUE(everDrawn.count("kill"));
  EXPECT_TRUE(everDrawn.count("singletap"));
}

TEST_F(Missions, ALevelWhoseMissionsWereSavedCompletedClosesOnAnEmptyGame) {
  json data = record(4, {mission("use_wipeout_slash"), mission("wave_normal"), mission("kill")});
  // Only the flags are set and progress stays at 0, so the level can close on nothing but the
  // flags.
  for (json& m : data["missions"]["list"]) m["completed"] = true;
  // Through the file, where a true reads back as "ok".
  ASSERT_TRUE(utils_save::saveUserData(data));
  const json loaded = json::parse(*eng::readFile(utils_save::userDataPath()));
  json reloaded = loaded;
  ASSERT_EQ(reloaded["missions"]["list"][0]["completed"], "ok");
  EXPECT_DOUBLE_EQ(missions::getLevelCompleteness(reloaded), 1);
  // False although the level closes: the result tells whether a mission took something from the
  // game, not whether the level changed. A caller that has to know about a new level must compare
  // the level itself.
  EXPECT_FALSE(missions::updateMissions(reloaded, json::object()));
  EXPECT_EQ(reloaded["missions"]["level"], 5);
  EXPECT_EQ(ids(reloaded), (std::vector<std::string>{"singletap", "time_evsun", "use_supernova"}));
}

TEST_F(Missions, CompletenessAndTheSnapshot) {
  json data = record(2, {mission("use_nova"), mission("kill_tap"), mission("kill_spectre")});
  EXPECT_DOUBLE_EQ(missions::getLevelCompleteness(data), 0);
  data["missions"]["list"][0]["completed"] = "ok";
  EXPECT_DOUBLE_EQ(missions::getLevelCompleteness(data), 1.0 / 3);
  // Both forms of the flag count towards completeness, the "ok" above and this true.
  data["missions"]["list"][2]["completed"] = true;
  EXPECT_DOUBLE_EQ(missions::getLevelCompleteness(data), 2.0 / 3);
  EXPECT_DOUBLE_EQ(missions::getLevelCompleteness(json::object()), 0);
  // An empty list has to give 0 and not the NaN of a division by zero.
  EXPECT_DOUBLE_EQ(missions::getLevelCompleteness(record(2, {})), 0);

  json snapshot = missions::getMissionData(data);
  // The snapshot must be a copy of its own. The popup compares it with the live record later, so a
  // change to one may not show in the other.
  snapshot["list"][1]["progress"] = 50;
  EXPECT_EQ(data["missions"]["list"][1]["progress"], 0);
  // The ratios are progress over goal and ignore the flag: two of these missions are completed,
  // yet they give 0.
  EXPECT_EQ(missions::getMissionRatios(data), (std::vector<double>{0, 0, 0}));
}

// --- saved missions that do not read

TEST_F(Missions, AMissionOfNoKnownKindCountsAsCompleted) {
  json stranger = {{"id", "kill_dragon"}, {"lvl", 7}, {"progress", 3}, {"max_progress", 10}};
  // Two entries name no kind and count as done from the start, so 2 of 3 are complete. The 5 kills
  // take the last one from 95 to 100 and close level 7.
  json data = record(7, {stranger, mission("kill", 95), json("not a mission")});
  EXPECT_DOUBLE_EQ(missions::getLevelCompleteness(data), 2.0 / 3);
  EXPECT_EQ(missions::textOf(stranger), "kill_dragon");
  EXPECT_TRUE(missions::updateMissions(data, {{"kills", 5}}));
  // Its level closed, and the draws do not trip over the strangers.
  EXPECT_EQ(data["missions"]["level"], 8);
  EXPECT_EQ(ids(data).size(), 3u);
  // One line for each of the two entries, although the record passes through several calls.
  EXPECT_EQ(Launch::logged("names no kind of mission"), 2);
}

TEST_F(Missions, UpdatesThatFindNothingToUpdate) {
  // In turn: no missions at all, missions that are no record, a record without a list, and user
  // data that is no object.
  for (json data : {json::object(), json{{"missions", "lots"}}, json{{"missions", {{"level", 2}}}},
                    json("a text")}) {
    const json before = data;
    EXPECT_FALSE(missions::updateMissions(data, {{"kills", 5}})) << before.dump();
    // A refused update must not fill in defaults on the side.
    EXPECT_EQ(data, before);
  }
  json data = record(1, {mission("kill")});
  // Counters that are an array and not an object read as a game with nothing to report.
  EXPECT_FALSE(missions::updateMissions(data, json::array({1, 2})));
  EXPECT_EQ(data["missions"]["list"][0]["progress"], 0);
}

// --- start-up

TEST(MissionsStartUp, AFirstRunCreatesAndSavesLevelOne) {
  // Both launches use this one directory, so the second finds what the first saved.
  TempDir docs;
  eng::HeadlessOptions options;
  options.documentsDir = docs.path();
  setRecordTrace(true);
  {
    // The inner scope ends the first launch completely before the second opens the same documents.
    Launch first(options);
    first.start();
    EXPECT_EQ(Launch::logged("SAVE"), 2);  // the defaults, then the missions
    const json saved = json::parse(first.record());
    EXPECT_EQ(saved["missions"]["level"], 1);
    EXPECT_EQ(saved["missions"]["list"].size(), 3u);
    EXPECT_EQ(saved["missions"]["list"][0]["id"], "kill");
    // The goal is drawn at random, so only its range can be checked: draws of 1 to 600 at level 1.
    const std::int64_t timeGoal = saved["missions"]["list"][2]["max_progress"];
    EXPECT_GE(timeGoal, 66766);
    EXPECT_LE(timeGoal, 126666);
  }
  // The next launch finds them and writes nothing.
  Launch second(options);
  // Taken before start(), so the comparison shows that the start left the file byte for byte as it
  // was.
  const std::string before = second.record();
  second.start();
  EXPECT_EQ(Launch::logged("SAVE"), 0);
  EXPECT_EQ(second.record(), before);
  setRecordTrace(false);
}

TEST(MissionsStartUp, SavedMissionsThatDoNotReadAreMadeAnew) {
  struct Case {
    const char* what;
    json missions;
    std::int64_t level;
    std::vector<std::string> ids;
  };
  // As much as possible is kept. A level that reads is used to fill a missing list, and a list
  // that reads stays even when the level falls back to 1. Only missions that are no record at all
  // start over with the first list.
  const std::vector<Case> cases = {
      {"not a record", "level 9", 1, {"kill", "wave_normal", "time_normal"}},
      {"no list", {{"level", 4}}, 4, {"use_wipeout_slash", "wave_normal", "kill"}},
      {"a level that is no number, the list kept",
       {{"level", "three"},
        {"list",
         json::array({{{"id", "kill"}, {"lvl", 3}, {"progress", 7}, {"max_progress", 300}}})}},
       1,
       {"kill"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json saved = firstRunUserData();
    saved["missions"] = c.missions;
    // A new launch for each case, with the damaged record written before the start that has to
    // mend it.
    Launch launch;
    launch.write(utils_save::FILE_NAME, saved.dump());
    launch.start();
    // Read back from the file, so the mended missions must have been saved and not just held in
    // memory.
    const json now = json::parse(launch.record());
    EXPECT_EQ(now["missions"]["level"], c.level);
    std::vector<std::string> got;
    for (const json& m : now["missions"]["list"]) got.push_back(m["id"]);
    EXPECT_EQ(got, c.ids);
    EXPECT_GE(Launch::logged("missions: the saved mission"), 1);
    // Broken missions are mended in place; the record as a whole must not be set aside as bad, or
    // the player's other data would go with it.
    EXPECT_FALSE(launch.read("userdata.txt.bad"));
  }
}

}  // namespace
