// The daily prize: the main menu's day check over the calendar (streaks,
// gaps, a clock set back, month ends, a night after the spring change), the
// prize table and its three message forms, the prize credited and saved
// before its popup shows, and a Collect that acts once and changes nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/prizehandler.h"

namespace {

using nlohmann::json;
using prizehandler::Grant;

int savesLogged() {
  int n = 0;
  for (const auto& line : eng::loggedLines()) n += line == "SAVE";
  return n;
}

// A headless engine with a fresh first-run record in memory and nothing on
// disk yet, the calendar at a given date, and the achievement check counted.
class DailyTest : public ::testing::Test {
 protected:
  DailyTest() {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    setRecordTrace(true);
    magicres::load(app_.engine().screen());
    USERDATA = firstRunUserData();
    setRecordHooks({[this] { ++checks_; }, nullptr});
    group_ = eng::Group::make(&app_.engine().stage());
  }
  ~DailyTest() override {
    clearRecordHooks();
    setRecordTrace(false);
    magicres::unload();
    USERDATA = json::object();
  }

  void setToday(int y, int m, int d, int hour = 12) {
    app_.backend().setDateNow({y, m, d, hour, 0, 0});
  }
  void setLastPrize(std::optional<RecordDate> last, int count) {
    USERDATA["dailyprize"] = {{"consecutive_days", count}};
    if (last) USERDATA["dailyprize"]["lastDate"] = recordDateJson(*last);
  }
  json saved() const {
    auto text = eng::readFile(app_.documentsDir() + "/" + utils_save::FILE_NAME);
    return text ? json::parse(*text, nullptr, false) : json();
  }

  eng::HeadlessApp app_;
  std::shared_ptr<eng::Group> group_;
  int checks_ = 0;
};

TEST_F(DailyTest, CheckMovesTheStreakOnOnceADay) {
  struct Case {
    const char* what;
    RecordDate today;
    std::optional<RecordDate> last;
    int count;
    std::optional<int> dayShown;  // none: no prize
    int countAfter;
  };
  const Case cases[] = {
      {"first prize ever", {2024, 3, 10}, std::nullopt, 0, 1, 1},
      {"yesterday", {2024, 3, 10}, RecordDate{2024, 3, 9}, 4, 5, 5},
      {"already today", {2024, 3, 10}, RecordDate{2024, 3, 10}, 5, std::nullopt, 5},
      {"two days back", {2024, 3, 10}, RecordDate{2024, 3, 8}, 5, 1, 1},
      {"a later date: the clock went back", {2024, 3, 10}, RecordDate{2024, 3, 11}, 3, 1, 1},
      {"a year back", {2024, 3, 10}, RecordDate{2023, 3, 9}, 6, 1, 1},
      {"over a leap day", {2024, 3, 1}, RecordDate{2024, 2, 29}, 2, 3, 3},
      {"over a new year", {2025, 1, 1}, RecordDate{2024, 12, 31}, 6, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setToday(c.today.year, c.today.month, c.today.day);
    setLastPrize(c.last, c.count);
    const auto popup = prizehandler::runDailyCheck(group_.get());
    ASSERT_EQ(popup != nullptr, c.dayShown.has_value());
    if (popup) {
      EXPECT_EQ(popup->days, *c.dayShown);
    }
    EXPECT_EQ(dailyprize_getConsecutiveDays(), c.countAfter);
    EXPECT_EQ(dailyprize_getLastDate(), c.dayShown ? std::optional(c.today) : c.last);
    if (popup) popup->removeSelf();
  }
}

TEST_F(DailyTest, ASecondVisitTheSameDayGivesNothing) {
  setToday(2024, 3, 10, 9);
  ASSERT_TRUE(prizehandler::runDailyCheck(group_.get()));
  const json after = USERDATA;
  const int saves = savesLogged();
  app_.backend().setDateNow({2024, 3, 10, 23, 59, 59});
  EXPECT_FALSE(prizehandler::runDailyCheck(group_.get()));
  EXPECT_EQ(USERDATA, after);
  EXPECT_EQ(savesLogged(), saves);
}

TEST_F(DailyTest, TheTenthDayInARowMakesALoyalCustomerThroughTheAchievementCheck) {
  setToday(2024, 3, 10);
  setLastPrize(RecordDate{2024, 3, 9}, 9);
  ASSERT_TRUE(prizehandler::runDailyCheck(group_.get()));
  EXPECT_EQ(dailyprize_getConsecutiveDays(), 10);
  EXPECT_EQ(misc_get("loyalcustomer"), 1);
  EXPECT_GE(checks_, 1);
  EXPECT_EQ(saved()["misc"]["loyalcustomer"], 1);
}

TEST_F(DailyTest, ThePrizeIsSavedBeforeItsPopupAndStaysWhenThePopupNeverCloses) {
  setToday(2024, 3, 10);
  const auto popup = prizehandler::runDailyCheck(group_.get());
  ASSERT_TRUE(popup);
  // Before a single frame: on disk already.
  json file = saved();
  EXPECT_EQ(file["photons"], 400);
  EXPECT_EQ(file["misc"]["lifetime_photons"], 50);
  EXPECT_EQ(file["dailyprize"]["consecutive_days"], 1);
  EXPECT_EQ(recordDateFrom(file["dailyprize"]["lastDate"]), (RecordDate{2024, 3, 10}));

  // The menu goes, and the popup with it, without Collect.
  group_->removeSelf();
  app_.advance(1000);
  EXPECT_EQ(saved(), file);
}

TEST_F(DailyTest, ThePhotonsAndBothPowerUpsAreWrittenInOneSave) {
  // Photons 400, then a Specter Flare (wipeout_flick) and a Light Bomb (nova).
  eng::rng().scriptIntegers({400, 20, 60});
  const auto popup = prizehandler::showReward({7, group_.get()});
  EXPECT_EQ(popup->grant.photons, 400);
  EXPECT_EQ(popup->grant.powerup, 3);
  EXPECT_EQ(popup->grant.powerup2, 1);
  const json file = saved();
  EXPECT_EQ(file["photons"], 750);
  EXPECT_EQ(file["powerups"]["wipeout_flick"], 1);
  EXPECT_EQ(file["powerups"]["nova"], 1);
  EXPECT_EQ(savesLogged(), 1);
}

// A crash can only fall between two saves: with one save a day, the file
// holds either yesterday's record or today's date with the whole prize.
TEST_F(DailyTest, TheDateTheCountAndTheWholePrizeReachTheFileInTheSameSave) {
  struct Case {
    const char* what;
    std::optional<RecordDate> last;
    int count;
    int dayAfter;
    bool loyal;
  };
  const std::vector<Case> cases = {
      {"a first prize", std::nullopt, 0, 1, false},
      {"a streak's seventh day", RecordDate{2024, 3, 9}, 6, 7, false},
      {"after a gap", RecordDate{2024, 3, 1}, 8, 1, false},
      {"the tenth day, which makes a loyal customer", RecordDate{2024, 3, 9}, 9, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    USERDATA = firstRunUserData();
    setToday(2024, 3, 10);
    setLastPrize(c.last, c.count);
    eng::clearLoggedLines();
    const int checksBefore = checks_;
    const auto popup = prizehandler::runDailyCheck(group_.get());
    ASSERT_TRUE(popup);
    EXPECT_EQ(savesLogged(), 1);
    EXPECT_EQ(checks_ - checksBefore, c.loyal ? 1 : 0) << "the achievements checked in the save";
    const json file = saved();
    EXPECT_EQ(recordDateFrom(file["dailyprize"]["lastDate"]), (RecordDate{2024, 3, 10}));
    EXPECT_EQ(file["dailyprize"]["consecutive_days"], c.dayAfter);
    EXPECT_EQ(file["photons"], 350 + popup->grant.photons);
    double powerups = 0;
    for (const auto& [id, n] : file["powerups"].items()) powerups += n.get<double>();
    EXPECT_EQ(powerups, (popup->grant.powerup ? 1 : 0) + (popup->grant.powerup2 ? 1 : 0));
    EXPECT_EQ(isSet(recordField(file["misc"], "loyalcustomer")), c.loyal);
    popup->removeSelf();
  }
}

TEST_F(DailyTest, CollectActsOnceChangesNothingAndTheBackdropKeepsThePopup) {
  const auto popup = prizehandler::showReward({2, group_.get()});
  app_.advance(800);
  const json before = USERDATA;
  const int saves = savesLogged();

  const eng::Vec2 corner = {magicres::left() + 5, magicres::top() + 5};
  app_.tap(corner.x, corner.y);
  app_.advance(600);
  EXPECT_FALSE(popup->destroyed());

  const eng::Vec2 at = popup->btnCollect->localToContent({0, 0});
  app_.tap(at.x, at.y);
  EXPECT_TRUE(popup->collected());
  app_.step(2);
  popup->collect();  // a second press while it shrinks
  app_.advance(600);
  EXPECT_TRUE(popup->destroyed());
  EXPECT_EQ(USERDATA, before);
  EXPECT_EQ(savesLogged(), saves);
}

TEST_F(DailyTest, WithoutAGroupThePopupGoesOnTheStage) {
  const auto popup = prizehandler::showReward({});
  EXPECT_EQ(popup->days, 1);
  EXPECT_EQ(popup->parent(), &app_.engine().stage());
  EXPECT_EQ(popup->grant.photons, 50);
}

// The frame fits the message: the text starts inside the frame's top and
// ends above the button, which stays inside the frame, for every form.
TEST_F(DailyTest, TheFrameGrowsWithTheMessageAndNothingOverlaps) {
  struct Case {
    int days;
    std::vector<std::int64_t> draws;
  };
  const Case cases[] = {{1, {}}, {4, {200, 50}}, {30, {480, 1, 100}}};
  double shortScale = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    eng::rng().scriptIntegers(c.draws);
    const auto popup = prizehandler::showReward({c.days, group_.get()});
    app_.advance(800);
    const eng::Box frame = popup->frame->contentBounds();
    const eng::Box text = popup->message->contentBounds();
    const eng::Box button = popup->btnCollect->icon->contentBounds();
    EXPECT_GT(text.yMin, frame.yMin);
    EXPECT_LT(text.yMax, button.yMin);
    EXPECT_LT(button.yMax, frame.yMax);
    EXPECT_GE(text.xMin, frame.xMin);
    EXPECT_LE(text.xMax, frame.xMax);
    EXPECT_GE(frame.xMin, magicres::left());
    EXPECT_LE(frame.xMax, magicres::right());
    if (c.days == 1) shortScale = popup->layout.scale;
    if (c.days == 30) {
      EXPECT_GT(popup->layout.scale, shortScale);
    }
    popup->removeSelf();
  }
}

// The prize table: the photons within each row's range, the count of
// power-ups, and the message form that goes with it.
TEST_F(DailyTest, PrizeTableAndMessageForms) {
  struct Row {
    int days, lo, hi, powerups;
  };
  const Row rows[] = {{-3, 50, 50, 0},  {0, 50, 50, 0},    {1, 50, 50, 0},     {2, 80, 120, 0},
                      {3, 100, 180, 1}, {4, 150, 230, 1},  {5, 250, 300, 1},   {6, 300, 350, 2},
                      {7, 350, 500, 2}, {30, 350, 500, 2}, {1000, 350, 500, 2}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.days);
    int lowest = r.hi, highest = r.lo;
    for (int i = 0; i < 300; ++i) {
      const Grant g = prizehandler::drawGrant(r.days);
      lowest = std::min(lowest, g.photons);
      highest = std::max(highest, g.photons);
      EXPECT_EQ(g.powerup.has_value(), r.powerups >= 1);
      EXPECT_EQ(g.powerup2.has_value(), r.powerups >= 2);
    }
    EXPECT_EQ(lowest, r.lo);
    EXPECT_EQ(highest, r.hi);
  }

  const std::string head = "Thanks for playing! You can now claim your ";
  const std::string tail = " Play Veyra everyday to get better rewards!";
  EXPECT_EQ(prizehandler::rewardMessage({50, std::nullopt, std::nullopt}),
            head + "50 Photons as reward." + tail);
  EXPECT_EQ(prizehandler::rewardMessage({120, 5, std::nullopt}),
            head + "120 Photons and 1x Electroblast as rewards." + tail);
  EXPECT_EQ(prizehandler::rewardMessage({400, 2, 4}),
            head + "400 Photons, 1x Darkmite Flare, and 1x Tendril Flare as rewards." + tail);
}

TEST(DailyCalendar, YesterdayIsTheDayBeforeOnTheCalendar) {
  struct Case {
    RecordDate day, before;
  };
  const Case cases[] = {{{2024, 3, 10}, {2024, 3, 9}},  {{2024, 3, 1}, {2024, 2, 29}},
                        {{2023, 3, 1}, {2023, 2, 28}},  {{2000, 3, 1}, {2000, 2, 29}},
                        {{1900, 3, 1}, {1900, 2, 28}},  {{2025, 1, 1}, {2024, 12, 31}},
                        {{1970, 1, 1}, {1969, 12, 31}}, {{2024, 5, 1}, {2024, 4, 30}}};
  for (const Case& c : cases)
    EXPECT_EQ(prizehandler::previousDay(c.day), c.before)
        << c.day.year << "-" << c.day.month << "-" << c.day.day;
}

// ---------------------------------------------------------------------------
// A night after the spring change, in a time zone with daylight saving.

// The headless backend with the calendar of the process's own time zone.
class LocalZoneBackend : public eng::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  eng::LocalDate localDate(std::int64_t epochSeconds) override {
    const time_t t = static_cast<time_t>(epochSeconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  }
};

class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(DailyCalendar, TheNightAfterTheSpringChangeKeepsTheStreak) {
  eng::setLogEcho(false);
  // New York moved its clocks on at 02:00 on 2024-03-10, a day of 23 hours.
  TimeZone zone("EST5EDT,M3.2.0,M11.1.0");
  eng::HeadlessConfig config;
  // 2024-03-11 00:30 local daylight time, 04:30 UTC.
  config.epochAtZero = 1710131400;
  auto backend = std::make_unique<LocalZoneBackend>(config);
  eng::EngineConfig engineConfig;
  eng::HeadlessApp documents;  // a temporary folder for the saves
  engineConfig.documentsDir = documents.documentsDir();
  eng::Engine engine(std::move(backend), engineConfig);
  magicres::load(engine.screen());

  const eng::LocalDate now = eng::localDate();
  ASSERT_EQ((RecordDate{now.year, now.month, now.day}), (RecordDate{2024, 3, 11}));
  // 24 hours back lands two calendar days back: that is the trap.
  const eng::LocalDate dayAgo = eng::localDateOf(eng::epochSeconds() - 86400);
  ASSERT_EQ((RecordDate{dayAgo.year, dayAgo.month, dayAgo.day}), (RecordDate{2024, 3, 9}));

  USERDATA = firstRunUserData();
  USERDATA["dailyprize"] = {{"consecutive_days", 4}, {"lastDate", recordDateJson({2024, 3, 10})}};
  auto group = eng::Group::make(&engine.stage());
  const auto popup = prizehandler::runDailyCheck(group.get());
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->days, 5);
  EXPECT_EQ(dailyprize_getConsecutiveDays(), 5);
  group.reset();
  magicres::unload();
  USERDATA = json::object();
}

}  // namespace
