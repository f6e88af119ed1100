// The per-game counter record of every mode: the kill rule, the restart, and
// the JSON form the missions and the restore record read.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "game_normal/ingame_counters.h"

namespace {

using ingame_counters::IngameCounters;
using nlohmann::json;

// One row of the kill table. Each pair in calls goes to countKill in the order given, and
// std::nullopt stands for a kill that carries no level. The schema defaults to Normal's, so only
// rows about another mode's record name one.
struct KillCase {
  const char* what;
  std::vector<std::pair<std::string, std::optional<int>>> calls;
  json expected;  // the counters that are not 0 afterwards
  ingame_counters::Schema schema = ingame_counters::normalSchema();
};

// Every kind but fogmite raises kills. A kind's own counter and its level counter go up only where
// the schema lists them, and only levels 0 and 4 have level counters. A tapped Fogmite is two
// calls: tap at level 1 gives kills 1 and tap_kills 1, then fogmite adds fogmite_kills 1, so kills
// stays at 1 and the enemy is not counted twice.
TEST(IngameCounters, TheKillRule) {
  const std::vector<KillCase> cases = {
      {"a Fogmite tapped",
       {{"tap", 1}, {"fogmite", std::nullopt}},
       {{"kills", 1}, {"tap_kills", 1}, {"fogmite_kills", 1}}},
      {"a Fogmite against the light", {{"fogmite", std::nullopt}}, {{"fogmite_kills", 1}}},
      {"a Warpod", {{"ender", std::nullopt}}, {{"kills", 1}, {"ender_kills", 1}}},
      {"a bullet shot down", {{"tap", std::nullopt}}, {{"kills", 1}, {"tap_kills", 1}}},
      {"a level-0 Specter",
       {{"flick", 0}},
       {{"kills", 1}, {"flick_kills", 1}, {"lvl0_flick_kills", 1}}},
      {"a level-4 Tendril",
       {{"slash", 4}},
       {{"kills", 1}, {"slash_kills", 1}, {"lvl4_slash_kills", 1}}},
      {"levels 2 and 3",
       {{"tap", 2}, {"slash", 3}},
       {{"kills", 2}, {"tap_kills", 1}, {"slash_kills", 1}}},
      {"a kind the record lacks", {{"bhole", 0}}, {{"kills", 1}}},
      {"a Vovaz Ozude level-4 Darkmite and a bullet",
       {{"tap", 4}, {"tap", std::nullopt}},
       {{"kills", 2}, {"tap_kills", 2}, {"lvl4_tap_kills", 1}},
       ingame_counters::evsunSchema()},
      {"a level-4 Specter where the record has no level counter for it",
       {{"flick", 4}, {"tap", 0}},
       {{"kills", 2}, {"flick_kills", 1}, {"tap_kills", 1}, {"lvl0_tap_kills", 1}},
       ingame_counters::evsunSchema()},
      {"a versus Tendril at level 0",
       {{"slash", 0}},
       {{"kills", 1}, {"slash_kills", 1}, {"lvl0_slash_kills", 1}},
       ingame_counters::versusSchema()},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    IngameCounters k(c.schema);
    for (const auto& [kind, lvl] : c.calls) k.countKill(kind, lvl);
    json nonZero = json::object();
    // The record is held in a named variable because items() only refers to the json it is called
    // on. Looping over items() of a temporary would read a destroyed object.
    const json all = k.toJson();
    // The filter drops mode, which is a string, and wave_number, which is no kill count and
    // restarts at 1 rather than 0. Everything else that is not 0 stays, so a counter raised by
    // mistake shows up as an extra key and fails the comparison.
    for (const auto& [key, v] : all.items())
      if (v.is_number() && v != 0 && key != "wave_number") nonZero[key] = v;
    EXPECT_EQ(nonZero, c.expected);
  }
}

// A reset clears the figures of one game but keeps the mode, total_consecutive_time and both
// photon figures. wave_number goes back to 1, not 0.
TEST(IngameCounters, ResetStartsAGameAndKeepsTheVisitsFigures) {
  IngameCounters k;
  k.mode = "frenzy";
  // ctime and total_consecutive_time start with the same 61000, so the checks below show that the
  // reset tells the two apart: the first ends at 0, the second is kept.
  k.assignFrom({{"kills", 9},
                {"times_paused", 3},
                {"wave_number", 4},
                {"max_radius", 90.5},
                {"total_consecutive_time", 61000},
                {"ctime", 61000},
                {"used_nova", 2},
                {"max_kills_in_a_tap", 5},
                {"photons_gained_base", 15},
                {"photons_gained_bonus", 6},
                {"done_something", 1}});
  k.reset();
  const json j = k.toJson();
  EXPECT_EQ(j["mode"], "frenzy");
  EXPECT_EQ(j["wave_number"], 1);
  EXPECT_EQ(j["total_consecutive_time"], 61000);
  EXPECT_EQ(j["photons_gained_base"], 15);
  EXPECT_EQ(j["photons_gained_bonus"], 6);
  for (const char* cleared : {"kills", "times_paused", "max_radius", "ctime", "used_nova",
                              "max_kills_in_a_tap", "done_something"})
    EXPECT_EQ(j[cleared], 0) << cleared;
}

TEST(IngameCounters, TheJsonFormRoundTripsAndListsEveryField) {
  IngameCounters k;
  k.countKill("tap", 4);
  k.set("max_radius", 33.6);
  k.set("longest_time_without_powerup", 12000);
  const json j = k.toJson();
  EXPECT_EQ(j.size(), 31u) << "mode and the 30 counts; no photon figures before a crediting";
  EXPECT_FALSE(j.contains("photons_gained_base"));
  EXPECT_EQ(j["max_radius"], 33.6);
  // The type is checked apart from the value because json compares 12000 and 12000.0 as equal.
  // Only this line would notice a whole count being written as a fraction.
  EXPECT_TRUE(j["longest_time_without_powerup"].is_number_integer());
  IngameCounters back;
  // A fresh record filled from the JSON form must print the same again, which covers the
  // fractional radius as well as the whole counts.
  back.assignFrom(j);
  EXPECT_EQ(back.toJson(), k.toJson());
}

// Loading works field by field: a bad value leaves its own field as it was and does not stop its
// neighbours from being taken. A value that is not an object at all changes nothing.
TEST(IngameCounters, ADamagedSavedCopyChangesOnlyWhatIsSound) {
  IngameCounters k;
  k.set("kills", 7);
  for (const json& bad : {json(5), json("ctrs"), json(nullptr), json::array({1, 2})}) {
    k.assignFrom(bad);
    EXPECT_EQ(k.get("kills"), 7);
  }
  // Traced: the text for kills leaves the 7 set earlier, -3 and 1e300 are refused so both counters
  // stay 0, and slash_kills still becomes 4. A mode that is not a string leaves "normal" in place.
  k.assignFrom({{"kills", "many"},
                {"tap_kills", -3},
                {"flick_kills", 1e300},
                {"slash_kills", 4},
                {"mode", 12},
                {"photons_gained_base", "x"},
                {"unknown", 1}});
  EXPECT_EQ(k.get("kills"), 7);
  EXPECT_EQ(k.get("tap_kills"), 0);
  EXPECT_EQ(k.get("flick_kills"), 0);
  EXPECT_EQ(k.get("slash_kills"), 4);
  EXPECT_EQ(k.mode, "normal");
  // A photon figure of the wrong type does not even create the field, so the record still looks
  // like one that was never credited.
  EXPECT_FALSE(k.has("photons_gained_base"));
}

TEST(IngameCounters, TheVovazOzudeSchemaResetAndSavedCopy) {
  IngameCounters c(ingame_counters::evsunSchema());
  EXPECT_EQ(c.toJson()["mode"], "evsun");
  EXPECT_TRUE(c.has("a_chakra"));
  EXPECT_TRUE(c.has("t_electric_field"));
  // add reports a name outside the schema by returning false.
  EXPECT_FALSE(c.add("no_such_counter"));
  c.set("kills", 9);
  c.set("total_consecutive_time", 5000);
  c.reset();
  EXPECT_EQ(c.get("kills"), 0);
  EXPECT_EQ(c.get("total_consecutive_time"), 5000);

  // A saved copy from a file: only known numbers of sound value are taken.
  c.assignFrom({{"kills", 12},
                {"tap_kills", "12"},
                {"max_radius", -3},
                {"light_absorbed", 4.5},
                {"invented", 1},
                {"a_vortex", nullptr}});
  // The 12 replaces the 0 left by the reset. The text "12" is not converted to a number, and the
  // negative radius is refused, but 4.5 is kept because this schema allows fractions.
  EXPECT_EQ(c.get("kills"), 12);
  EXPECT_EQ(c.get("tap_kills"), 0);
  EXPECT_EQ(c.get("max_radius"), 0);
  EXPECT_EQ(c.get("light_absorbed"), 4.5);
  EXPECT_FALSE(c.has("invented"));
  c.assignFrom("not a record");
  c.assignFrom(json::array({1, 2}));
  EXPECT_EQ(c.get("kills"), 12);
}

// Returns the key names in printed order, so that comparing two vectors catches a moved name as
// well as a lost or added one.
std::vector<std::string> keysOf(const IngameCounters& k) {
  // ordered_json is needed here: plain json sorts its keys by name, which would hide the order
  // under test.
  const nlohmann::ordered_json j = k.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, v] : j.items()) keys.push_back(key);
  return keys;
}

// The restore record, the GAME lines and the missions read these names in
// this order: a schema that moves or drops one changes what a file holds.
TEST(IngameCounters, EachModePrintsItsCountersInItsOwnOrder) {
  const std::vector<std::string> normal = {"mode",
                                           "kills",
                                           "tap_kills",
                                           "flick_kills",
                                           "slash_kills",
                                           "ender_kills",
                                           "fogmite_kills",
                                           "longest_time_without_powerup",
                                           "max_radius",
                                           "done_something",
                                           "max_pause_time",
                                           "lvl4_tap_kills",
                                           "lvl4_flick_kills",
                                           "lvl4_slash_kills",
                                           "lvl0_tap_kills",
                                           "lvl0_flick_kills",
                                           "lvl0_slash_kills",
                                           "sent_tap",
                                           "sent_flick",
                                           "sent_slash",
                                           "times_paused",
                                           "total_consecutive_time",
                                           "ctime",
                                           "wave_number",
                                           "used_nova",
                                           "used_supernova",
                                           "used_wipeout_tap",
                                           "used_wipeout_flick",
                                           "used_wipeout_slash",
                                           "flick_dragged",
                                           "max_kills_in_a_tap"};
  EXPECT_EQ(keysOf(IngameCounters()), normal);

  std::vector<std::string> versus = normal;
  // Versus has Normal's list without wave_number, and the other names keep their places. The name
  // must be in the list, since erasing at end() is undefined.
  versus.erase(std::find(versus.begin(), versus.end(), "wave_number"));
  EXPECT_EQ(keysOf(IngameCounters(ingame_counters::versusSchema())), versus);
  EXPECT_EQ(IngameCounters(ingame_counters::versusSchema()).mode, "versus");

  const std::vector<std::string> evsun = {"mode",
                                          "kills",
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
                                          "t_totems",
                                          "a_electric_field",
                                          "a_circle_of_protection",
                                          "a_ember_soul",
                                          "a_vortex",
                                          "a_daybreak",
                                          "a_raspcore",
                                          "a_chakra",
                                          "t_electric_field",
                                          "t_circle_of_protection",
                                          "t_ember_soul",
                                          "t_vortex",
                                          "t_daybreak",
                                          "t_raspcore",
                                          "t_chakra"};
  IngameCounters run(ingame_counters::evsunSchema());
  EXPECT_EQ(keysOf(run), evsun);
  // The bonus is set before the base on purpose. The printed order must come from the record and
  // not from the order of the set calls, and neither key appears until it has been set.
  run.set("photons_gained_bonus", 2);
  run.set("photons_gained_base", 9);
  std::vector<std::string> credited = evsun;
  credited.push_back("photons_gained_base");
  credited.push_back("photons_gained_bonus");
  EXPECT_EQ(keysOf(run), credited) << "the photon figures follow, in their own order";
}

// Versus keeps the same figures over a restart as Normal does. The saved copy also offers
// wave_number, which this schema lacks: loading drops it, and the reset, which puts it at 1 in
// Normal, must not bring it in.
TEST(IngameCounters, TheVersusRestartClearsWhatNormalsDoes) {
  IngameCounters k(ingame_counters::versusSchema());
  k.assignFrom({{"kills", 9},
                {"times_paused", 3},
                {"used_nova", 2},
                {"total_consecutive_time", 61000},
                {"photons_gained_base", 15},
                {"wave_number", 4}});
  EXPECT_FALSE(k.knows("wave_number"));
  k.reset();
  const json j = k.toJson();
  EXPECT_EQ(j["kills"], 0);
  EXPECT_EQ(j["times_paused"], 0);
  EXPECT_EQ(j["used_nova"], 0);
  EXPECT_EQ(j["total_consecutive_time"], 61000);
  EXPECT_EQ(j["photons_gained_base"], 15);
  EXPECT_FALSE(j.contains("wave_number"));
}

TEST(IngameCounters, CountsAreWholeWhereTheModeKeepsThemWhole) {
  IngameCounters normal;
  // The fraction is cut off, not rounded: 2.7 prints as 2, where rounding would give 3. max_radius
  // is a measure and keeps its fraction in the same record.
  normal.set("kills", 2.7);
  normal.set("max_radius", 40.6);
  EXPECT_EQ(normal.toJson()["kills"], 2);
  EXPECT_EQ(normal.toJson()["max_radius"], 40.6);
  // A script line may give any amount: the record prints it as the number
  // it is, never as a wrapped-round negative count.
  normal.set("tap_kills", 1e300);
  // 1e300 is far beyond a 64-bit integer, so turning it into a whole number has no usable result.
  // Note that set accepts this amount, while assignFrom refuses the same value from a saved copy.
  EXPECT_GT(normal.toJson()["tap_kills"].get<double>(), 0);
  EXPECT_EQ(normal.get("tap_kills"), 1e300);

  IngameCounters run(ingame_counters::evsunSchema());
  run.set("kills", 2.5);
  EXPECT_EQ(run.toJson()["kills"], 2.5);
  EXPECT_FALSE(run.set("wave_number", 1)) << "no waves in this record";
  // Reading a name that the schema lacks gives 0, so callers need not ask knows first.
  EXPECT_EQ(run.get("wave_number"), 0);
}

}  // namespace
