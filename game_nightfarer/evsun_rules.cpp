/*
 * Step tables and ramps that turn the game time, a level or a position into numbers for spawns,
 * speed, damage, drops and the camera. The functions keep no state and draw nothing at random;
 * where chance is involved they return a pool, range or percentage and leave the draw to the
 * caller.
 */
#include "game_nightfarer/evsun_rules.h"

#include <algorithm>
#include <cmath>

namespace evsun_rules {

// Repeats are weights: drawLevel picks a uniform index, so from 60 s to 120 s level 2 comes three
// times in four.
std::vector<int> levelPool(double t) {
  if (t < 60000) return {1};
  if (t < 120000) return {1, 2, 2, 2};
  if (t < 180000) return {1, 2, 2, 2, 3, 3, 3, 3, 3, 3};
  return {2, 3, 3, 3, 3, 3, 3, 3, 4, 4};
}

double trickleRate(double t) {
  struct Row {
    double upTo, rate;
  };
  static constexpr Row kRows[] = {{8000, 0}, {16000, 1.2}, {24000, 1.4}, {80000, 2}, {120000, 2.2}};
  for (const Row& r : kRows)
    if (t <= r.upTo) return r.rate;
  return 3.3;
}

double calcMoveSpeed(double t) {
  // The two quotients add up to t / 18000, which gives 28 at the start, 56 at 90 s and the cap
  // after about 681 s.
  return std::min(SPEED_CAP, 5.6 * std::max(5.0, 5 + t / 30000 + t / 45000));
}

double moteGrowth(double t) {
  if (t <= 180000) return 2;
  return std::max(1.0, 2 - (t - 180000) / 60000);
}

int moteTarget(double t) {
  if (t < 300000) return MOTE_TARGET;
  return std::max(7, MOTE_TARGET - static_cast<int>(std::floor((t - 300000) / 60000)));
}

double calcDaybreakChance(double t) {
  if (t <= 180000) return 100;
  return std::max(40.0, 100 - 2 * std::floor((t - 180000) / 30000));
}

int maxTotems(int lightsummoner) {
  if (lightsummoner >= 5) return 6;
  if (lightsummoner >= 3) return 5;
  return 4;
}

double totemCut(int lightsummoner) {
  static constexpr double kCut[] = {0, 1000, 1500, 2000, 3000, 5000};
  return kCut[std::clamp(lightsummoner, 0, 5)];
}

std::pair<double, double> totemDropRange(double t) {
  struct Row {
    double below, base, spread;
  };
  static constexpr Row kRows[] = {
      {30000, 10000, 1000},  {60000, 11000, 1200},  {100000, 12000, 1500}, {150000, 13000, 1800},
      {250000, 14000, 2000}, {360000, 17000, 3000}, {500000, 20000, 3500}, {600000, 25000, 4000}};
  double base = 35000 + (t - 600000) / 60, spread = 5000;
  for (const Row& r : kRows)
    if (t < r.below) {
      base = r.base;
      spread = r.spread;
      break;
    }
  return {base - spread, base + spread};
}

std::pair<int, int> ringWaveCount(double t) {
  if (t < 60000) return {6, 10};
  if (t < 120000) return {8, 14};
  if (t < 180000) return {11, 17};
  return {18, 30};
}

double contactDamage(double r, int darkresistance) {
  static constexpr double kFactor[] = {1, 0.95, 0.9, 0.85, 0.8, 0.75};
  // With r = 64 at level 2 the radius left is 64 - 0.9 × 32 = 35.2.
  return r - kFactor[std::clamp(darkresistance, 0, 5)] * std::floor(r / 2);
}

std::pair<double, double> cameraCorner(double lx, double ly, double w, double h) {
  // The view is w by h, half the world each way, so a corner between -w and 0 keeps both its edges
  // inside the world.
  return {std::clamp(lx - w / 2, -w, 0.0), std::clamp(ly - h / 2, -h, 0.0)};
}

}  // namespace evsun_rules
