// The second Vovaz Ozude game screen, opened only by its name: the Vovaz
// Ozude screen for one player with its debug aids on and its own rules
// (evsun_vs_rules). No scene change of the game leads here.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_maingame_evsun_vs {

inline constexpr const char* NAME = "screen_maingame_evsun_vs";
std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_maingame_evsun_vs
