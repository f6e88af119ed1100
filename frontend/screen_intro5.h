// A short closing scene of the intro, which no scene opens in play (the
// launcher's --scene does): over the void of the fourth scene a Tendril
// slides in from the right, then the screen fades to black over 1000 ms and
// the main menu follows by the plain swap. Skip leads to the main menu too.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_intro5 {

inline constexpr const char* NAME = "screen_intro5";
inline constexpr const char* NEXT = "screen_mainmenu";
inline constexpr const char* BACKGROUND = "imgs/intro/scene_4/bg.jpg";
inline constexpr const char* TENDRIL = "imgs/intro/scene_5/tendril.png";
inline constexpr double SLIDE_MS = 1500;
inline constexpr double FADE_AT_MS = 2500;
inline constexpr double FADE_MS = 1000;

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_intro5
