/*
 * Checks the 2D vector and the tick-driven timer by their numbers. The vector has pure operations,
 * which return a new value, and forms starting with s_, which change it in place and return it for
 * chaining; operands may also be JSON records. The timer holds a current and a maximum time that
 * its owner may set directly, and ratio and finish follow from the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "foundation/rtimer.h"
#include "foundation/vector2.h"

namespace {

struct RotateCase {
  vector2 v;
  double deg;
  vector2 expected;
};

// With y growing downwards a positive angle takes (x, y) to (x cos - y sin, x sin + y cos): (0,
// -1) by 90 degrees gives (1, 0). Sines and cosines are not exact here, hence the tolerance.
TEST(Vector2, RotationTurnsClockwiseOnScreen) {
  const RotateCase cases[] = {
      {{1, 0}, 90, {0, 1}},     // right turns to down
      {{0, -1}, 90, {1, 0}},    // up turns to right
      {{0, -1}, -90, {-1, 0}},  // and back the other way
      {{0, -1}, 180, {0, 1}},  {{3, 4}, 360, {3, 4}},
  };
  for (const auto& c : cases) {
    vector2 r = c.v.rotate(c.deg);
    EXPECT_NEAR(r.x, c.expected.x, 1e-12) << c.v.toString() << " by " << c.deg;
    EXPECT_NEAR(r.y, c.expected.y, 1e-12) << c.v.toString() << " by " << c.deg;
    vector2 s = c.v;
    s.s_rotate(c.deg);
    EXPECT_EQ(s, r) << "in-place and pure rotation agree";
  }
}

// Dividing by a length of 0 would give NaN, so the zero vector must not go through the plain
// division.
TEST(Vector2, NormalisingZeroGivesZeroWithoutNaN) {
  vector2 z;
  vector2 n = z.normalized();
  EXPECT_EQ(n, vector2(0, 0));
  EXPECT_FALSE(std::isnan(n.x) || std::isnan(n.y));
  z.s_normalized();
  EXPECT_EQ(z, vector2(0, 0));

  vector2 v{3, 4};
  EXPECT_DOUBLE_EQ(v.normalized().magnitude(), 1);
  EXPECT_NEAR(v.normalized().x, 0.6, 1e-15);
}

TEST(Vector2, EveryInPlaceFormReturnsTheVectorItself) {
  vector2 v{1, 0};
  nlohmann::json rec = {{"x", 5}, {"y", 6}};
  // Adding and subtracting the same operand cancel out, so (5, 6) reaches s_normalized(). The
  // quarter turn then makes (50, 60) / m into (-60, 50) / m.
  vector2* chained = &v.s_reset()
                          .s_updateFromTable(vector2{1, 0})
                          .s_updateFromTable(rec)
                          .s_add(vector2{1, 1})
                          .s_subtract(vector2{1, 1})
                          .s_add(rec)
                          .s_subtract(rec)
                          .s_normalized()
                          .s_cmult(10)
                          .s_rotate(90);
  EXPECT_EQ(chained, &v);
  // (5, 6) normalised, scaled by 10 and turned a quarter clockwise.
  double m = std::sqrt(61.0);
  EXPECT_NEAR(v.x, -60 / m, 1e-12);
  EXPECT_NEAR(v.y, 50 / m, 1e-12);
}

TEST(Vector2, PureOperationsLeaveTheirOperandsAlone) {
  const vector2 a{2, 3};
  vector2 b{5, -1};
  EXPECT_EQ(a.add(b), vector2(7, 2));
  EXPECT_EQ(a.subtract(b), vector2(-3, 4));
  EXPECT_EQ(a.negate(), vector2(-2, -3));
  EXPECT_EQ(a.cmult(-2), vector2(-4, -6));
  EXPECT_EQ(a.dot(b), vector2(10, -3)) << "dot is the component-wise product";
  EXPECT_DOUBLE_EQ(vector2(3, 4).magnitude(), 5);
  EXPECT_DOUBLE_EQ(vector2(3, 4).sqrMagnitude(), 25);
  EXPECT_EQ(b, vector2(5, -1));
}

struct XY {
  double x, y;
};

TEST(Vector2, ReadsAnyRecordWithXAndY) {
  XY p{4, 5};
  EXPECT_EQ(vector2::create(p), vector2(4, 5));
  EXPECT_EQ(vector2(1, 1).add(p), vector2(5, 6));
  XY out{0, 0};
  vector2(7, 8).copyContentsTo(out);
  EXPECT_EQ(out.x, 7);
  EXPECT_EQ(out.y, 8);
}

struct RecordCase {
  const char* json;
  vector2 expected;
};

TEST(Vector2, PartialRecordsReadMissingComponentsAsZero) {
  const RecordCase cases[] = {
      {R"({"x": 3, "y": 4})", {3, 4}},
      {R"({"x": 3})", {3, 0}},
      {R"({"y": -2.5})", {0, -2.5}},
      {R"({"x": "12", "y": "1.5"})", {12, 1.5}},  // numeric text counts as its number
      {R"({"x": "abc", "y": true})", {0, 0}},
      {R"(null)", {0, 0}},
      {R"([1, 2])", {0, 0}},
  };
  for (const auto& c : cases) {
    auto rec = nlohmann::json::parse(c.json);
    EXPECT_EQ(vector2::createFromTable(rec), c.expected) << c.json;
    // Starting from (9, 9) shows that a missing component is overwritten with 0 and does not keep
    // its old value.
    vector2 v{9, 9};
    EXPECT_EQ(v.s_updateFromTable(rec), c.expected) << c.json;
  }
}

// In a difference the missing y counts as 0 and so changes nothing, unlike s_updateFromTable,
// which writes that 0. A default json value is null.
TEST(Vector2, SubtractingARecordWithOnlyXLeavesY) {
  vector2 v{10, 20};
  v.s_subtract(nlohmann::json{{"x", 4}});
  EXPECT_EQ(v, vector2(6, 20));
  v.s_subtract(nlohmann::json());
  v.s_add(nlohmann::json());
  EXPECT_EQ(v, vector2(6, 20)) << "a missing operand changes nothing";
}

TEST(Vector2, CopiesIntoARecordWithoutDestroyingOtherKinds) {
  nlohmann::json obj = {{"name", "orb"}};
  vector2(1.5, 2).copyContentsTo(obj);
  EXPECT_EQ(obj, (nlohmann::json{{"name", "orb"}, {"x", 1.5}, {"y", 2}}));
  // Writing by key into a JSON array throws, so the copy has to leave a list alone.
  nlohmann::json list = {1, 2, 3};
  vector2(1, 2).copyContentsTo(list);
  EXPECT_EQ(list, (nlohmann::json{1, 2, 3}));
}

TEST(Vector2, TextForm) {
  EXPECT_EQ(vector2(1, 0).toString(), "<1, 0>");
  EXPECT_EQ(vector2(-2.5, 0.125).toString(), "<-2.5, 0.125>");
}

// A timer's state after a series of equal ticks.
struct TickCase {
  const char* name;
  double maxtime;
  double startAt;
  double dt;
  int ticks;
  bool overflow;
  double curtime;
  double ratio;
  bool finished;
};

// A negative start works as a delay and gives a negative ratio: -10000 + 1000 = -9000, ratio -9.
// Two ticks of 600 go past 1000 to 1200 with overflow, ratio 1.2, and stop at 1000 without it.
TEST(RTimer, TicksCapAtMaxUnlessOverflowIsAllowed) {
  const TickCase cases[] = {
      {"capped", 1000, 0, 600, 2, false, 1000, 1, true},
      {"overflow", 1000, 0, 600, 2, true, 1200, 1.2, true},
      {"halfway", 1000, 0, 250, 2, false, 500, 0.5, false},
      {"held back", 1000, -10000, 1000, 1, false, -9000, -9, false},
      {"skipped ahead", 60000, 12000, 1000, 3, false, 15000, 0.25, false},
  };
  for (const auto& c : cases) {
    rtimer t = rtimer::create(c.maxtime);
    t.curtime = c.startAt;
    for (int i = 0; i < c.ticks; ++i) t.tick(c.dt, c.overflow);
    EXPECT_DOUBLE_EQ(t.curtime, c.curtime) << c.name;
    EXPECT_DOUBLE_EQ(t.getRatio(), c.ratio) << c.name;
    EXPECT_EQ(t.isFinished(), c.finished) << c.name;
  }
}

TEST(RTimer, AHeldBackTimerFinishesAfterTheDelayPlusItsDuration) {
  rtimer t = rtimer::create(1000);
  t.curtime = -10000;
  EXPECT_LT(t.getRatio(), 0);
  double ticked = 0;
  // The limit on ticked ends the loop should the timer never finish. Expected are 110 ticks of
  // 100: 10000 of delay and 1000 of duration.
  while (!t.isFinished() && ticked < 100000) {
    t.tick(100);
    ticked += 100;
  }
  EXPECT_EQ(ticked, 11000);
}

// Disabling stops just tick(): the five calls leave 300, while tomax(), setRatio() and reset()
// still write the time, here 0.25 * 1000 = 250.
TEST(RTimer, DisabledTimerIgnoresTicksButObeysSetters) {
  rtimer t = rtimer::create(1000);
  t.tick(300);
  t.setEnabled(false);
  for (int i = 0; i < 5; ++i) t.tick(300);
  EXPECT_EQ(t.curtime, 300);
  t.tomax();
  EXPECT_TRUE(t.isFinished());
  t.setRatio(0.25);
  EXPECT_EQ(t.curtime, 250);
  t.reset();
  EXPECT_EQ(t.curtime, 0);
  t.setEnabled(true);
  t.tick(300);
  EXPECT_EQ(t.curtime, 300);
}

// With a maximum of 0 a plain division would be 0 / 0, which is NaN. From -50 a tick of 50 reaches
// 0, which is already the maximum.
TEST(RTimer, AZeroLengthTimerIsFinishedUnlessHeldBack) {
  rtimer t = rtimer::create(0);
  EXPECT_TRUE(t.isFinished());
  EXPECT_FALSE(std::isnan(t.getRatio()));
  t.curtime = -50;
  EXPECT_FALSE(t.isFinished());
  t.tick(50);
  EXPECT_TRUE(t.isFinished());
}

TEST(RTimer, OwnersMayChangeTheDurationBetweenCycles) {
  rtimer t = rtimer::create(1000);
  t.tick(1000);
  ASSERT_TRUE(t.isFinished());
  // The ratio uses the maximum as it stands now, so 1000 of 4000 is 0.25. reset() is needed as
  // well, to put the current time back to 0.
  t.maxtime = 4000;
  t.reset();
  t.tick(1000);
  EXPECT_DOUBLE_EQ(t.getRatio(), 0.25);
}

}  // namespace
