// The older two-device lobby, which no screen opens (reached by --scene
// only): image buttons over the menu picture and a status line. Once the
// devices have met, both open the Normal game screen with the versus
// parameters; that screen does not use the link, so the game plays as a
// Normal game on each device.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_multi {

inline constexpr const char* NAME = "screen_multi";

inline constexpr const char* TEXT_WAITING = "Waiting for another player...";
inline constexpr const char* TEXT_FOUND = "Player found!";
inline constexpr const char* TEXT_LOOKING = "Looking for servers...";
inline constexpr const char* TEXT_RETRYING = "Connection attempt failed. Trying again...";
inline constexpr const char* TEXT_CONNECTED = "Connected successfully.";

inline constexpr const char* BACKGROUND = "imgs/mainmenu.jpg";
inline constexpr const char* GAME_SCENE = "screen_maingame";
inline constexpr double TEXT_SIZE = 28;
// Button centres from the canvas centre, and their labels below them.
inline constexpr double BUTTON_DX = 130, BUTTON_DY = 60, LABEL_DY = 64;
inline constexpr double STATUS_DY = -60;

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_multi
