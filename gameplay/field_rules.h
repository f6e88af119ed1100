// The numbers of the play field itself, whichever screen or page hosts it:
// how fast creatures, bullets and motes move, how far a tap reaches, and the
// score factor of each kind of kill (a scoring host multiplies it by the
// light's radius). Pure functions and constants.
#pragma once

namespace field_rules {

// Movement.
inline constexpr double DEFAULT_MOVE_SPEED = 5;
inline constexpr double FRENZY_SPEEDUP = 1.33;
inline constexpr double BULLET_SPEED = 80;
inline constexpr double MOTE_SPEED = 30;
// A mote near a tap rushes to the light this many times faster.
inline constexpr double MOTE_RUSH = 15;

// Reaches of the gestures, in canvas units.
inline constexpr double TAP_REACH = 64;
inline constexpr double DESKTOP_CIRCLE = 120;  // a tap on the desktop simulator also circles

// Score factors.
// A fling released d units from the light.
double flingFactor(double d);
// A cut at segment i (1 at the root) of a Tendril of numpts points.
double cutFactor(int i, int numpts);
inline constexpr double WARPOD_FACTOR = 5000;
inline constexpr double BABY_WARPOD_FACTOR = 1000;
inline constexpr double EXPLODED_TENDRIL_FACTOR = 576;

// A Specter a blast or the light kills fades out this long.
inline constexpr double SPECTER_FADE_MS = 400;

}  // namespace field_rules
