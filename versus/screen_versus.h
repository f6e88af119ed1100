// The versus lobby: one device creates a game and hosts the link, the other
// joins the first host it hears; once a guest has joined, the host's
// Continue sends both devices into the versus game screen.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_versus {

inline constexpr const char* NAME = "screen_versus";

inline constexpr const char* TEXT_WELCOME =
    "Welcome to the Versus Mode! What would you like to do?";
inline constexpr const char* TEXT_SEARCHING = "Searching for players...";
inline constexpr const char* TEXT_FOUND = "Player found!";
inline constexpr const char* TEXT_LOOKING = "Looking for a game...";
inline constexpr const char* TEXT_RETRYING = "Connection attempt failed. Trying again...";
inline constexpr const char* TEXT_CONNECTED =
    "Connected successfully. Wait for the other player to start the game.";

inline constexpr double TEXT_SIZE = 28;
inline constexpr double OFFSET_CHOICE = -40;
inline constexpr double OFFSET_WAITING = -50;
// The status line wraps within this width, so the longest texts stay on
// the canvas.
inline constexpr double TEXT_WIDTH = 560;

inline constexpr const char* SPINNER_SHEET = "imgs/versus/loading_circle.png";
inline constexpr int SPINNER_FRAME = 49;
inline constexpr int SPINNER_FRAMES = 8;
inline constexpr double SPINNER_MS = 1000;

// Button centres from the canvas centre.
inline constexpr double CHOICE_DX = 140, CHOICE_DY = 40;
inline constexpr double ACTION_DY = 90, ACTION_DX = 100;

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_versus
