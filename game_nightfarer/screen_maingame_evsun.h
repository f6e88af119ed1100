// The Vovaz Ozude game screen. Start-up reopens it with {skr = the restore
// record} after a run that ended on its game-over screen.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_maingame_evsun {

inline constexpr const char* NAME = "screen_maingame_evsun";
std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_maingame_evsun
