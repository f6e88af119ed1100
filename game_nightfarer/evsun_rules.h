// The numbers of the Vovaz Ozude game as pure functions of the game time t
// (ms): who comes, how fast, how often; what a light mote gives; when totems
// drop. The screen, the probe and the tests all read them from here.
#pragma once

#include <utility>
#include <vector>

namespace evsun_rules {

// The light: its start, its cap and the radius below which it goes out.
inline constexpr double START_RADIUS = 64;
inline constexpr double MAX_RADIUS = 500;
inline constexpr double OUT_RADIUS = 8;

inline constexpr double PARALLAX_RATIO = 0.5;

inline constexpr int MAX_ENEMIES = 300;
inline constexpr int TAP_KILL_CAP = 120;
inline constexpr double TAP_REACH = 64;
inline constexpr double TOTEM_AREA_INSET = 100;
inline constexpr double CIRCLE_OF_PROTECTION_FIELD_R = 350;
inline constexpr double DARKMITE_LIFETIME_MS = 90000;
inline constexpr double TRICKLE_SPEED_CAP = 80;
inline constexpr double SPEED_CAP = 240;
inline constexpr double ENEMY_BULLET_SPEED = 100;

// Waves.
inline constexpr double RING_WAVE_MS = 18000;
inline constexpr double MAP_WAVE_MS = 50000;
inline constexpr double MAP_WAVE_START = -10000;
inline constexpr double RING_OFFSET = 150;  // the ring's centre leads the light by this × accelDir
inline constexpr int RING_RADIUS_MIN = 290, RING_RADIUS_MAX = 350;
inline constexpr int MAP_WAVE_MIN = 23, MAP_WAVE_MAX = 60;
inline constexpr int POINT_DRAWS = 50;
inline constexpr double SPAWN_ANIMATION_MS = 1300;

// Light motes.
inline constexpr int MOTE_TARGET = 14;
inline constexpr double MOTE_EDGE = 50;
inline constexpr double MOTE_RING = 120;  // motes drift within r + this
inline constexpr double MOTE_SPEED = 80, MOTE_TAPPED_SPEED = 80, MOTE_RASPCORE_SPEED = 180,
                        MOTE_FIELD_SPEED = 60;
inline constexpr double MOTE_RUSH = 15;
inline constexpr double MOTE_POINTS = 20;

// Totems.
inline constexpr double TOTEM_PULL_RING = 120;
inline constexpr double TOTEM_PULL_SPEED = 130;
inline constexpr double TOTEM_POINTS = 10000;

// Flashes and shake.
inline constexpr double FLASH_MS = 350;
inline constexpr double FLASH_PEAK = 0.5;
inline constexpr double VIBRATE_MS = 500;
inline constexpr int VIBRATE_SHAKE = 8;
inline constexpr double TRAIL_MS = 100;

// Times that raise saved flags.
inline constexpr double SUNSCREENED_MS = 60000;
inline constexpr double HELIOPHOBE_MS = 180000;

// The level a Darkmite is drawn from at game time t.
std::vector<int> levelPool(double t);
// Trickle Darkmites per second.
double trickleRate(double t);
// Speed of a new Darkmite, units per second (trickle ones are cut to 80 by
// the spawner).
double calcMoveSpeed(double t);
// What one absorbed mote adds to the radius.
double moteGrowth(double t);
// How many motes the field keeps.
int moteTarget(double t);
// The percent chance that a Darkmite killed under the daybreak aura drops a mote.
double calcDaybreakChance(double t);
// How many totems may float at once, by the Light Summoner level.
int maxTotems(int lightsummoner);
// What the Light Summoner takes off each drop interval, ms.
double totemCut(int lightsummoner);
// The range a drop interval is drawn from at game time t, before the cut.
std::pair<double, double> totemDropRange(double t);
// The ring wave's size range at game time t.
std::pair<int, int> ringWaveCount(double t);
// The radius a contact leaves: r - f * floor(r / 2), f by dark resistance.
double contactDamage(double r, int darkresistance);

// The camera: the world point at the top-left corner of the view, for a
// light at (lx, ly) in a world of half-size (w, h).
std::pair<double, double> cameraCorner(double lx, double ly, double w, double h);

}  // namespace evsun_rules
