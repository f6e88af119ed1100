// The totem debug row: seven buttons along the bottom of the screen, one per
// totem kind, each of which puts a totem of its kind into the world near the
// light. It lies above the world and below the pause popup, so an open
// popup, panel or card takes the touches meant for it; otherwise it works in
// any state of play.
#pragma once

#include "foundation/vector2.h"

namespace screen_maingame_evsun {

class EvsunGame;

inline constexpr double DEBUG_ROW_RISE = 50;   // above the visible screen's bottom
inline constexpr double DEBUG_ROW_FIRST = 30;  // button k stands at FIRST + STEP × k
inline constexpr double DEBUG_ROW_STEP = 80;
inline constexpr double DEBUG_TOTEM_DISTANCE = 250;
inline constexpr double DEBUG_TOTEM_SCALE = 0.4;

// Builds the row into the screen's interface layer.
void buildDebugRow(EvsunGame& g);
// What button `kind` does: a totem of that kind 250 units from the light in
// a whole-degree direction drawn from 1 to 360, past the totem cap and
// inside or outside the world.
void placeDebugTotem(EvsunGame& g, int kind);

}  // namespace screen_maingame_evsun
