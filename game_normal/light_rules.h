// The numbers of the Normal and Virev Erez play field: what a hit leaves of
// the light, how fast it regrows, what each kill scores, and the reaches of
// the gestures. Pure functions, shared by the game screen and its tests.
#pragma once

#include <cstddef>

#include "gameplay/powerup_looks.h"

namespace light_rules {

// The light at the start of every game, and the radius below which it goes out.
inline constexpr double START_RADIUS = 64;
inline constexpr double OUT_RADIUS = 8;
// What a level-0 creature and a light mote add to the light.
inline constexpr double LEVEL0_GAIN = 16;
inline constexpr int LEVEL0_PHOTONS = 8;
inline constexpr double MOTE_GAIN = 1;

// The share of half the radius a hit takes, by the dark-resistance upgrade
// level (0 to 5; out-of-range levels are clamped).
double damageFactor(int darkresistance);
// The radius a hit leaves: r - f * floor(r / 2).
double hitRadius(double r, int darkresistance);
// One unit of regrowth takes this long, by the luminescence upgrade level.
double growthPeriodMs(int luminescence);

// Points are whole: a sum is rounded to the nearest whole number, halves up.
double roundHalfUp(double v);

// The fingers, in canvas units (a tap's reach is gameplay/field_rules).
inline constexpr double SWIPE_TRAVEL = 30;  // a finger cuts once its path is longer
inline constexpr double HOLD_REACH = 10;    // a hold ends when the finger strays farther
inline constexpr std::size_t TRAIL_POINTS = 5;
inline constexpr double TRAIL_WIDTH = 4;
inline constexpr double TRAIL_FADE_MS = 500;
inline constexpr int MEDUSA_CUTS = 10;
inline constexpr std::size_t GESTURE_HISTORY = 10;

// Explosions (the field's own speeds are gameplay/field_rules).
inline constexpr double RING_DELAY_MS = 850;
inline constexpr double RING_SHAKE_MS = 250;
// The Light Bomb's glow and delay are gameplay/powerup_looks.
inline constexpr double BLAST_DELAY_MS = powerup_looks::BLAST_DELAY_MS;
inline constexpr double DEFAULT_BLAST_RADIUS = powerup_looks::DEFAULT_BLAST_RADIUS;
inline constexpr double STUN_MS = 2000;

// Screen effects.
inline constexpr double VIBRATE_MS = 500;
inline constexpr double FLASH_MS = 500;
inline constexpr double FLASH_ALPHA = 0.1;
inline constexpr int LIGHT_SHAKE = 3;
inline constexpr int VIBRATE_SHAKE = 8;

// The test seam --no-damage: contacts cost the light nothing.
void setNoDamage(bool on);
bool noDamage();

}  // namespace light_rules
