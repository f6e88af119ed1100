// The versus attack meter: what hand kills put into it, what the five
// attacks of the column cost, and how the column shows it (the gauge's
// height and the icons' alphas). Pure numbers, so the screen, its checks and
// the column read one rule.
//
// The screen keeps one Meter for the game: the touch passes' hand kills go
// through addHandKill (the passes' `onHandKill` hook), an expired Backfire
// through add(BACKFIRE_REFUND), and a bought attack through pay().
#pragma once

#include <array>
#include <optional>
#include <string>

namespace attack_meter {

// One unit of the meter; an attack costs whole units.
inline constexpr int UNIT = 200;
inline constexpr int CAP = 5 * UNIT;
// A Backfire that ran out without turning anything back pays 2.8 units.
inline constexpr int BACKFIRE_REFUND = 560;

// The attacks, top to bottom of the column, with their price in units.
struct Attack {
  const char* id;
  int units;
};
inline constexpr std::array<Attack, 5> ATTACKS = {{{"teleport_flash", 5},
                                                   {"light_siphon", 4},
                                                   {"send_fog", 3},
                                                   {"counter_attack", 2},
                                                   {"begin_frenzy", 1}}};
// The column position (1 at the top) of an attack id, or none.
std::optional<int> position(const std::string& id);
// The price in meter points of an attack id, or none.
std::optional<int> price(const std::string& id);

// --- what hand kills give
// A tap that killed n Darkmites and bullets: 0.7 n², raised to a whole number.
int tapGain(int n);
// A thrown Specter whose throw scored m (its kill points' factor).
int flingGain(int m);
// A Tendril cut at the segment worth k (25 at the root, 1 at the tip).
int cutGain(int k);
// By the kill kind of the touch passes ("tap", "flick", "slash"); any other
// kind gives nothing.
int handKillGain(const std::string& kind, int value);

class Meter {
 public:
  int level() const { return level_; }
  // Adds n (a gain is never negative), never past CAP.
  void add(int n);
  void addHandKill(const std::string& kind, int value) { add(handKillGain(kind, value)); }
  // A check's `set`: the level as given, when it is a whole number 0 to CAP.
  bool set(long long level);
  // Takes `points` when the meter covers them; false, and nothing taken, when
  // it does not.
  bool pay(int points);
  void reset() { level_ = 0; }

 private:
  int level_ = 0;
};

// --- the column's display of a meter level
// The gauge grows up from the column's bottom: 322 units at a full meter.
inline constexpr double GAUGE_MAX_Y = 161;
inline constexpr double GAUGE_WIDTH = 12;
struct Gauge {
  bool visible = false;
  int height = 0;  // whole units
  double y = 0;    // its centre in the column, GAUGE_MAX_Y - height / 2
};
Gauge gauge(int level);
// Lit when the level covers the price, dim otherwise.
inline constexpr double ICON_LIT = 1, ICON_DIM = 0.2;
// Until the first frame shows the meter.
inline constexpr double ICON_START = 0.3;
double iconAlpha(int level, int units);

}  // namespace attack_meter
