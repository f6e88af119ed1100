// The achievements screen: all 27 in a vertical list over the animated
// background. Unlocked ones show their description; locked ones their hint,
// dimmed. Every row shows the photons it grants, and the icons' glows run
// down the list as a wave.
//
// Opening the screen reports every unlocked achievement to the game services
// again, so one earned while logged out reaches the service the next time the
// screen opens logged in.
//
// The back button changes straight to the main menu; the back key (Android)
// goes there once, through the loading scene.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_achievements {

inline constexpr const char* NAME = "screen_achievements";

// Row i (from 1) is centred at FIRST_ROW_Y + ROW_PITCH * (i - 1) of the
// content, which is ROW_PITCH per row plus CONTENT_EXTRA tall.
inline constexpr double ROW_PITCH = 110;
inline constexpr double FIRST_ROW_Y = 100;
inline constexpr double CONTENT_EXTRA = 100;
inline constexpr double ICON_X = 130;
inline constexpr double TEXT_X = 220;
// The wrap width is the visible width less this; the photons' right edge
// stands this far from the visible width.
inline constexpr double TEXT_WIDTH_LESS = 460;
inline constexpr double PHOTONS_RIGHT_LESS = 110;
inline constexpr double LOCKED_ICON_ALPHA = 0.2;
inline constexpr double LOCKED_ALPHA = 0.3;
inline constexpr double GLOW_PERIOD_MS = 3000;
inline constexpr double GLOW_WAVELENGTH_ROWS = 10;

// The glow of row i (from 1) at a phase of the wave, in ms.
double glowAlpha(int row, double phaseMs);

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_achievements
