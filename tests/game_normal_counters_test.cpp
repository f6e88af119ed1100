// The per-game counter record: the kill rule, the restart, and the JSON form
// the missions and the restore record read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "game_normal/ingame_counters.h"

namespace {

using ingame_counters::IngameCounters;
using nlohmann::json;

struct KillCase {
  const char* what;
  std::vector<std::pair<std::string, std::optional<int>>> calls;
  json expected;  // the counters that are not 0 afterwards
};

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
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.what);
    IngameCounters k;
    for (const auto& [kind, lvl] : c.calls) k.countKill(kind, lvl);
    json nonZero = json::object();
    const json all = k.toJson();
    for (const auto& [key, v] : all.items())
      if (v.is_number() && v != 0 && key != "wave_number") nonZero[key] = v;
    EXPECT_EQ(nonZero, c.expected);
  }
}

TEST(IngameCounters, ResetStartsAGameAndKeepsTheVisitsFigures) {
  IngameCounters k;
  k.mode = "frenzy";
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
  k.max_radius = 33.6;
  k.longest_time_without_powerup = 12000;
  const json j = k.toJson();
  EXPECT_EQ(j.size(), 31u) << "mode and the 30 counts; no photon figures before a crediting";
  EXPECT_FALSE(j.contains("photons_gained_base"));
  EXPECT_EQ(j["max_radius"], 33.6);
  EXPECT_TRUE(j["longest_time_without_powerup"].is_number_integer());
  IngameCounters back;
  back.assignFrom(j);
  EXPECT_EQ(back.toJson(), k.toJson());
}

TEST(IngameCounters, ADamagedSavedCopyChangesOnlyWhatIsSound) {
  IngameCounters k;
  k.kills = 7;
  for (const json& bad : {json(5), json("ctrs"), json(nullptr), json::array({1, 2})}) {
    k.assignFrom(bad);
    EXPECT_EQ(k.kills, 7);
  }
  k.assignFrom({{"kills", "many"},
                {"tap_kills", -3},
                {"flick_kills", 1e300},
                {"slash_kills", 4},
                {"mode", 12},
                {"photons_gained_base", "x"},
                {"unknown", 1}});
  EXPECT_EQ(k.kills, 7);
  EXPECT_EQ(k.tap_kills, 0);
  EXPECT_EQ(k.flick_kills, 0);
  EXPECT_EQ(k.slash_kills, 4);
  EXPECT_EQ(k.mode, "normal");
  EXPECT_FALSE(k.photons_gained_base);
}

}  // namespace
