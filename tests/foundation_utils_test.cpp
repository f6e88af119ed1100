/*
 * Checks small helpers by tables of inputs and expected results: texts for times and numbers,
 * crossings of segments and walls, list and JSON handling, font and display names. The wall tests
 * need the screen set up by magicres::load before the call and undone by magicres::unload. The
 * shuffles and the running device's fonts are tested while a headless app is alive, whose options
 * can set the seed and the platform.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/strdb.h"
#include "foundation/utils.h"

namespace {

struct TimeCase {
  double ms;
  const char* text;
};

TEST(TimeText, FormatsHoursMinutesAndHundredths) {
  const TimeCase cases[] = {
      {0, "00:00:00.00"},       {999, "00:00:01.00"},
      {65000, "00:01:05.00"},   {3723456, "01:02:03.46"},
      {59996, "00:00:60.00"},  // rounding of the seconds field, as the format does it
      {3600000, "01:00:00.00"}, {360000000, "100:00:00.00"},
      {-5000, "00:00:00.00"},  // not 00:59:55.00
      {-1, "00:00:00.00"},      {-3723456, "00:00:00.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(utils::getTimeFormattedString(c.ms), c.text) << c.ms;
}

TEST(TimeText, NonNumbersReadAsZero) {
  EXPECT_EQ(utils::getTimeFormattedString(std::nan("")), "00:00:00.00");
  EXPECT_EQ(utils::getTimeFormattedString(-HUGE_VAL), "00:00:00.00");
}

// The clock and the counters are the printf formats "%02.0f:%02.0f:%05.2f"
// and "%.14g", digit for digit, at the halves where rounding could go either
// way and at sizes far past a game's.
TEST(TimeText, WritesWhatThePrintfFormatsWrite) {
  const auto printed = [](const char* format, auto... v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, v...);
    return std::string(buf);
  };
  std::vector<double> values = {0.125,     0.005, 0.015, 0.025,         59.995,
                                59.994999, 9.995, 1e15,  123456789.125, 0.1 + 0.2,
                                1.0 / 3,   2.5,   3.5,   1e-7,          1e300};
  for (int i = 1; i < 400; ++i) values.push_back(i * 7919.0 / 97 + i * 0.0049);
  for (double ms : values) {
    // Works out the expected parts here: whole minutes, whole hours, and the remainders by
    // subtraction. For huge values 60 * m can round to more than s, and the max below keeps the
    // seconds from going negative.
    const double s = ms / 1000, m = std::floor(s / 60);
    const double h = std::floor(m / 60);
    EXPECT_EQ(utils::getTimeFormattedString(ms),
              printed("%02.0f:%02.0f:%05.2f", h, m - 60 * h, std::max(s - 60 * m, 0.0)))
        << ms;
    // A number is written as %.14g before it is grouped, so 1e15 becomes 1e+15 and gets no comma.
    // The view refers to a temporary string, which lives until the end of the full expression.
    for (double n : {ms, -ms, std::floor(ms)})
      EXPECT_EQ(utils::commafy(n), utils::commafy(std::string_view(printed("%.14g", n)))) << n;
  }
}

struct CommaNumberCase {
  double n;
  const char* text;
};

TEST(Commafy, GroupsTheDigitsOfANumber) {
  const CommaNumberCase cases[] = {
      {999, "999"},
      {1000, "1,000"},
      {100000, "100,000"},
      {1234567, "1,234,567"},
      {-1234.5, "-1,234.5"},
      {1234.0, "1,234"},
      {0, "0"},
      {-12, "-12"},
      {123456.75, "123,456.75"},
  };
  for (const auto& c : cases) EXPECT_EQ(utils::commafy(c.n), c.text) << c.n;
}

struct CommaTextCase {
  const char* in;
  const char* out;
};

// Grouping ends at the first character that is no digit, so decimals or a second number, such as
// 5678 in x1234y5678, keep their form.
TEST(Commafy, GroupsOnlyTheFirstRunOfDigitsOfAText) {
  const CommaTextCase cases[] = {
      {"12345 photons", "12,345 photons"},
      {"x1234y5678", "x1,234y5678"},
      {"+ 1234567.891", "+ 1,234,567.891"},
      {"1234.0", "1,234.0"},   // text keeps its decimals
      {"photons", "photons"},  // no digit: unchanged
      {"", ""},
      {"-", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(utils::commafy(c.in), c.out) << c.in;
}

// The first four numbers are the ends of one segment, the last four those of the other. Parallel
// segments give no result even when they share points, as 0 to 10 and 5 to 15 on one line do.
TEST(SegmentCrossing, EndPointsCountAndParallelsDoNot) {
  auto shared = utils::segToSegIntersection(0, 0, 10, 0, 10, 0, 10, 10);
  ASSERT_TRUE(shared);
  EXPECT_NEAR(shared->x, 10, 1e-12);
  EXPECT_NEAR(shared->y, 0, 1e-12);

  auto cross = utils::segToSegIntersection(0, 0, 10, 10, 0, 10, 10, 0);
  ASSERT_TRUE(cross);
  EXPECT_NEAR(cross->x, 5, 1e-12);
  EXPECT_NEAR(cross->y, 5, 1e-12);

  EXPECT_FALSE(utils::segToSegIntersection(0, 0, 10, 0, 0, 1, 10, 1)) << "parallel";
  EXPECT_FALSE(utils::segToSegIntersection(0, 0, 10, 0, 5, 0, 15, 0)) << "overlapping on a line";
  EXPECT_FALSE(utils::segToSegIntersection(0, 0, 10, 0, 11, -1, 11, 1)) << "short of each other";
}

struct WallCase {
  vector2 pos, dir;
  bool hits;
  vector2 at;
};

class WallCrossing : public ::testing::Test {
 protected:
  // The walls come from the loaded screen, so it has to be there before the test body runs.
  void SetUp() override { magicres::load(eng::Screen{}); }  // a plain 640 x 960 window
  void TearDown() override { magicres::unload(); }
};

// The length of the direction sets the reach: {0, -0.1} ends 80 units short of the top, while ten
// times that length gets there. For {1, 1} the bottom's line is met at (800, 960), past the right
// edge at 640, so the right wall gives the result.
TEST_F(WallCrossing, WallsAreTriedInTheirOrderNotByNearness) {
  const WallCase cases[] = {
      {{320, 480}, {0, -1}, true, {320, 0}},      {{320, 480}, {0, 1}, true, {320, 960}},
      {{740, 480}, {-1, 0}, true, {0, 480}},       // left wall before the nearer right one
      {{320, 480}, {0, -0.1}, false, {}},          // 400 units: short of the top
      {{320, 480}, {1, 1}, true, {640, 800}},      // the bottom's line is met beyond the wall
      {{320, 480}, {320, 480}, true, {640, 960}},  // out through a corner
  };
  for (const auto& c : cases) {
    auto hit = utils::getWallIntersection(c.pos, c.dir);
    ASSERT_EQ(hit.has_value(), c.hits) << c.pos.toString() << " along " << c.dir.toString();
    if (!c.hits) continue;
    EXPECT_NEAR(hit->x, c.at.x, 1e-9) << c.pos.toString() << " along " << c.dir.toString();
    EXPECT_NEAR(hit->y, c.at.y, 1e-9) << c.pos.toString() << " along " << c.dir.toString();
  }
}

// The 960 units of height fill 1024 pixels, so 768 pixels show 768 * 960 / 1024 = 720 units: 80
// more than 640, half of them on each side.
TEST(WallCrossingLetterbox, WallsFollowTheVisibleScreen) {
  magicres::load(eng::Screen::forWindow(768, 1024));  // 40 units of margin left and right
  auto hit = utils::getWallIntersection({320, 480}, {-1, 0});
  // Unloads before the assertion, which on failure leaves the test at once and would skip this
  // call.
  magicres::unload();
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->x, -40, 1e-9);
  EXPECT_NEAR(hit->y, 480, 1e-9);
}

struct SplitCase {
  const char* text;
  const char* sep;
  std::vector<std::string> pieces;
};

TEST(Split, DropsEmptyPieces) {
  const SplitCase cases[] = {
      {"a::b", ":", {"a", "b"}},
      {"", ":", {}},
      {":::", ":", {}},
      {"mode:normal:", ":", {"mode", "normal"}},
      {"  two  words ", " ", {"two", "words"}},
      {"first\n\nsecond", "\n", {"first", "second"}},
  };
  for (const auto& c : cases) EXPECT_EQ(utils::split(c.text, c.sep), c.pieces) << c.text;
  // The inner parentheses keep the macro from splitting its arguments at the comma in the braces.
  EXPECT_EQ(utils::split("a:b c"), (std::vector<std::string>{"a", "b c"})) << "':' by default";
}

struct PrefixCase {
  const char* text;
  const char* prefix;
  bool starts;
};

TEST(StrStartsWith, ComparesBytes) {
  const PrefixCase cases[] = {
      {"iPad2,1", "iPad", true},
      {"iPhone5,2", "iPad", false},
      {"iP", "iPad", false},
      {"Desktop", "", true},
      {"", "", true},
      {"ipad", "iPad", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(utils::str_startswith(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}

// There is no tolerance around zero: 1e-300 already counts as positive, while -0.0 compares equal
// to 0.
TEST(Signum, GivesTheSign) {
  const std::pair<double, int> cases[] = {{-3, -1}, {-0.0, 0}, {0, 0}, {2.5, 1}, {1e-300, 1}};
  for (const auto& [n, s] : cases) EXPECT_EQ(utils::signum(n), s) << n;
}

TEST(Shuffle, GivesAPermutationAndLeavesTheListAlone) {
  eng::HeadlessApp app;
  std::vector<int> list;
  for (int i = 0; i < 20; ++i) list.push_back(i);
  const std::vector<int> before = list;
  std::vector<int> shuffled = utils::shuffle_table(list);
  EXPECT_EQ(list, before);
  EXPECT_NE(shuffled, before) << "20 elements left in order by chance is not plausible";
  // The list was built in ascending order, so sorting a true permutation gives it back; a lost or
  // doubled element would not.
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, before);
  EXPECT_TRUE(utils::shuffle_table(std::vector<int>{}).empty());
}

TEST(Shuffle, TwoDevicesSeededAlikeShuffleAlike) {
  // The versus game shuffles after both sides seeded their generators the same.
  std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h"};
  // Each call starts its own app with the given seed and closes it on return, so both runs begin
  // from the same state.
  auto orderWithSeed = [&](std::uint64_t seed) {
    eng::HeadlessOptions opt;
    opt.seed = seed;
    eng::HeadlessApp app(opt);
    return utils::shuffle_table(names);
  };
  EXPECT_EQ(orderWithSeed(42), orderWithSeed(42));
}

// A discarded JSON value plays the part of what cannot be written. In an object it goes together
// with its key; in a list the rest closes up, so 1, discarded, 2 becomes [1, 2].
TEST(PrepareForEncoding, LeavesOutWhatCannotBeWrittenAtEveryDepth) {
  nlohmann::json rec = {
      {"score", 1200},
      {"from", "normal"},
      {"ctrs", {{"kills", 3}, {"cb", nlohmann::json(nlohmann::json::value_t::discarded)}}},
      {"list", {1, nlohmann::json(nlohmann::json::value_t::discarded), 2}},
      {"cb", nlohmann::json(nlohmann::json::value_t::discarded)}};
  nlohmann::json out = utils::prepareForEncoding(rec);
  EXPECT_EQ(out, nlohmann::json::parse(
                     R"({"score": 1200, "from": "normal", "ctrs": {"kills": 3}, "list": [1, 2]})"));
  EXPECT_NO_THROW((void)out.dump());
  EXPECT_TRUE(rec["cb"].is_discarded()) << "the source stays as it was";
}

TEST(DeepCopy, SharesNothingWithTheSource) {
  nlohmann::json missions = {{"level", 2}, {"current", {{{"id", 4}, {"progress", 10}}}}};
  nlohmann::json copy = utils::table_deepcopy(missions);
  // The change is made deep inside, in the first object of the inner list, where a shared value
  // would show up in the source.
  copy["current"][0]["progress"] = 99;
  EXPECT_EQ(missions["current"][0]["progress"], 10);
}

// The Win row expects one name for both fonts, while the other rows tell regular and bold apart by
// name.
TEST(GameFonts, NamesFollowThePlatform) {
  const struct {
    const char* platform;
    const char* vezus;
    const char* bold;
  } cases[] = {
      {"Win", "Monda", "Monda"},
      {"Android", "MondaRegular", "MondaBold"},
      {"Mac OS X", "Monda-Regular", "Monda-Bold"},
      {"iPhone OS", "Monda-Regular", "Monda-Bold"},
  };
  for (const auto& c : cases) {
    gfonts::Fonts f = gfonts::forPlatform(c.platform);
    EXPECT_EQ(f.vezus, c.vezus) << c.platform;
    EXPECT_EQ(f.mondabold, c.bold) << c.platform;
  }
}

TEST(GameFonts, TheRunningDeviceDecides) {
  eng::HeadlessOptions opt;
  opt.device.platformName = "Android";
  eng::HeadlessApp app(opt);
  EXPECT_EQ(gfonts::fonts().vezus, "MondaRegular");
  EXPECT_EQ(gfonts::fonts().mondabold, "MondaBold");
}

TEST(DisplayNames, PowerUpNamesByBuiltKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"nova", "Light Bomb"},
      {"supernova", "Electroblast"},
      {"wipeout_tap", "Darkmite Flare"},
      {"wipeout_flick", "Specter Flare"},
      {"wipeout_slash", "Tendril Flare"},
  };
  for (const auto& [id, name] : cases) {
    // The result is empty for an unknown key, so each hit is asserted before it is read.
    auto got = strdb::get(std::string("powerup_") + id);
    ASSERT_TRUE(got) << id;
    EXPECT_EQ(*got, name);
  }
  EXPECT_EQ(strdb::get("enemy_ender"), strdb::enemy_ender);
  EXPECT_FALSE(strdb::get("powerup_unknown"));
}

}  // namespace
