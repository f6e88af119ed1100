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

}  // namespace field_rules
