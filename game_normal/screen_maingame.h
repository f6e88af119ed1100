// The Normal and Virev Erez game screen. Start-up reopens it with
// {mode = "normal" or "frenzy", skr = the restore record} after a run that
// ended on its game-over screen.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_maingame {

inline constexpr const char* NAME = "screen_maingame";
std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_maingame
