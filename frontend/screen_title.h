// The title: the intro music starts again from its beginning, the title art
// and a pulsing "Tap screen to continue". A touch that ends on the background
// crossfades to the main menu. Opened with no parameters, at the end of the
// intro or by its Skip button.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_title {

inline constexpr const char* NAME = "screen_title";
inline constexpr const char* TITLE_IMAGE = "imgs/title.jpg";
inline constexpr const char* STORE_IMAGE = "imgs/appstore.png";
inline constexpr const char* TAP_TEXT = "Tap screen to continue";
inline constexpr double TAP_TEXT_SIZE = 30;
inline constexpr double TAP_TEXT_FROM_BOTTOM = 59;
inline constexpr double PULSE_MS = 3000;
inline constexpr double MUSIC_RESTART_MS = 300;
inline constexpr double STORE_FADE_MS = 1000;

std::unique_ptr<SceneModule> makeModule();

// The text's alpha at an engine clock reading: one pulse every 3000 ms.
double pulseAlpha(double clockMs);

}  // namespace screen_title
