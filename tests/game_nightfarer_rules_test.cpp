// The Vovaz Ozude tables at their boundaries, and the counter record's
// reading of a saved copy.
#include <gtest/gtest.h>

#include "game_nightfarer/evsun_rules.h"

namespace r = evsun_rules;

// A level's chance is its share of the list: from 120000 on, ten entries hold level 1 once, level
// 2 three times and level 3 six times. A new pool starts exactly on the minute.
TEST(EvsunRules, LevelPoolByGameTime) {
  EXPECT_EQ(r::levelPool(0), std::vector<int>({1}));
  EXPECT_EQ(r::levelPool(59999), std::vector<int>({1}));
  EXPECT_EQ(r::levelPool(60000), std::vector<int>({1, 2, 2, 2}));
  EXPECT_EQ(r::levelPool(120000), std::vector<int>({1, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(r::levelPool(180000), std::vector<int>({2, 3, 3, 3, 3, 3, 3, 3, 4, 4}));
}

TEST(EvsunRules, RatesSpeedsAndGrowth) {
  struct Row {
    double t, trickle, growth, daybreak;
    int motes;
  };
  // Growth slides from 2 to 1 between 180000 and 240000. Daybreak drops 2 for each full 30000 past
  // 180000, so 360000 gives 100 - 12 = 88, and it stops at 40. The trickle's jump from 2.2 to 3.3
  // comes just after 120000, not on it.
  const Row rows[] = {
      {0, 0, 2, 100, 14},         {8000, 0, 2, 100, 14},     {8001, 1.2, 2, 100, 14},
      {16000, 1.2, 2, 100, 14},   {24000, 1.4, 2, 100, 14},  {80000, 2, 2, 100, 14},
      {120000, 2.2, 2, 100, 14},  {120001, 3.3, 2, 100, 14}, {180000, 3.3, 2, 100, 14},
      {210000, 3.3, 1.5, 98, 14}, {240000, 3.3, 1, 96, 14},  {299999, 3.3, 1, 94, 14},
      {360000, 3.3, 1, 88, 13},   {720000, 3.3, 1, 64, 7},   {1260000, 3.3, 1, 40, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.t);
    EXPECT_DOUBLE_EQ(r::trickleRate(row.t), row.trickle);
    EXPECT_DOUBLE_EQ(r::moteGrowth(row.t), row.growth);
    EXPECT_DOUBLE_EQ(r::calcDaybreakChance(row.t), row.daybreak);
    EXPECT_EQ(r::moteTarget(row.t), row.motes);
  }
  EXPECT_DOUBLE_EQ(r::calcMoveSpeed(0), 28);
  EXPECT_DOUBLE_EQ(r::calcMoveSpeed(180000), 5.6 * (5 + 6 + 4));
  EXPECT_DOUBLE_EQ(r::calcMoveSpeed(10000000), 240);
}

TEST(EvsunRules, TotemDropsAndCaps) {
  EXPECT_EQ(r::totemDropRange(0), std::make_pair(9000.0, 11000.0));
  EXPECT_EQ(r::totemDropRange(29999), std::make_pair(9000.0, 11000.0));
  // The window widens as it moves later: 2000 across at the start, 2400 here.
  EXPECT_EQ(r::totemDropRange(30000), std::make_pair(9800.0, 12200.0));
  EXPECT_EQ(r::totemDropRange(599999), std::make_pair(21000.0, 29000.0));
  EXPECT_EQ(r::totemDropRange(660000), std::make_pair(31000.0, 41000.0));
  const double cuts[] = {0, 1000, 1500, 2000, 3000, 5000};
  const int caps[] = {4, 4, 4, 5, 5, 6};
  for (int lvl = 0; lvl <= 5; ++lvl) {
    EXPECT_DOUBLE_EQ(r::totemCut(lvl), cuts[lvl]);
    EXPECT_EQ(r::maxTotems(lvl), caps[lvl]);
  }
}

TEST(EvsunRules, ContactDamageByResistance) {
  // The result is the radius left after the hit, not the amount lost: half of 64 is 32, and 7.5
  // rounds up to 8.
  EXPECT_DOUBLE_EQ(r::contactDamage(64, 0), 32);
  EXPECT_DOUBLE_EQ(r::contactDamage(15, 0), 8);
  EXPECT_DOUBLE_EQ(r::contactDamage(14, 0), 7);
  EXPECT_DOUBLE_EQ(r::contactDamage(64, 5), 40);
  EXPECT_DOUBLE_EQ(r::contactDamage(64, 9), 40);  // out-of-range levels clamp
}

TEST(EvsunCamera, CornerStaysInsideTheWorld) {
  // On a 640 × 960 view: the light at a far corner shows the world's corner.
  EXPECT_EQ(r::cameraCorner(640, 960, 640, 960), std::make_pair(0.0, 0.0));
  EXPECT_EQ(r::cameraCorner(0, 0, 640, 960), std::make_pair(-320.0, -480.0));
  EXPECT_EQ(r::cameraCorner(-640, -960, 640, 960), std::make_pair(-640.0, -960.0));
  // The corner is the light minus half the view: 100 - 320 = -220 fits, but -900 - 480 = -1380 is
  // held at -960.
  EXPECT_EQ(r::cameraCorner(100, -900, 640, 960), std::make_pair(-220.0, -960.0));
}
