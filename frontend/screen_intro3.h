// The third scene of the intro: a stream of Darkmites crosses the land
// toward the upper left while the camera trembles, closes in quickly and
// eases back, and a Specter rises on the hill. Entered from the second
// scene by the plain swap; just after 12200 ms it swaps to the fourth, and
// Skip goes to the title.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_intro3 {

inline constexpr const char* NAME = "screen_intro3";
inline constexpr const char* NEXT = "screen_intro4";
inline constexpr double CHANGE_AFTER_MS = 12200;
inline constexpr std::size_t MAX_DARKMITES = 80;
inline constexpr double SPAWN_GAP_MS = 100;
inline constexpr std::size_t SCATTERED_AT_START = 10;

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_intro3
