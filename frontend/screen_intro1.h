// The first scene of the intro cinematic: a dark room where a light comes
// on. Opened by the company splash with no parameters; at 5400 ms it fades
// into the second scene with the long 2000 ms effect, and Skip goes to the
// title.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_intro1 {

inline constexpr const char* NAME = "screen_intro1";
inline constexpr const char* NEXT = "screen_intro2";
inline constexpr double CHANGE_MS = 5400;
// The fade into the second scene: 2000 ms to black and 2000 ms back.
inline constexpr double LONG_FADE_FX_MS = 2000;

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_intro1
