// The second scene of the intro: motes of light drift in to feed a light
// while a Darkmite creeps up on it; the camera zooms in, follows it with a
// tremble and cuts to black. Entered from the first scene's long fade; just
// after 12250 ms it swaps to the third scene, and Skip goes to the title.
// Leaving by either way puts the scene manager's effect time back to 200 ms.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_intro2 {

inline constexpr const char* NAME = "screen_intro2";
inline constexpr const char* NEXT = "screen_intro3";
inline constexpr double CHANGE_AFTER_MS = 12250;
inline constexpr double CUT_TO_BLACK_MS = 11850;
// Motes kept on the way to the light, and how near one must come to feed it.
inline constexpr std::size_t MOTES = 3;
inline constexpr double MOTE_SPEED = 30;  // units per second
inline constexpr double MOTE_REACH = 20;
inline constexpr double PULSE_MS = 500;

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_intro2
