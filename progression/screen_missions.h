// The missions screen, opened from the main menu: the missions popup in
// screen mode over the animated background, where the player can complete a
// mission outright for photons, with the photon counter and its add button.
//
// The back button leads straight to the main menu; the back key (on Android)
// goes there through the loading scene with a crossfade, also while a dialog
// of the popup is open. The scene's parameters are not read.
#pragma once

#include <memory>

#include "foundation/stagehand.h"
#include "progression/popup_missions.h"

namespace screen_missions {

inline constexpr const char* NAME = "screen_missions";
inline constexpr double BACK_W = 77, BACK_H = 76;

std::unique_ptr<SceneModule> makeModule();

// The popup the open missions screen hosts; null when no missions screen is
// open (or it has none).
std::shared_ptr<popup_missions::PopupMissions> currentPopup();

}  // namespace screen_missions
