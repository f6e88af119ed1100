// The game's start-up: the first code of a launch. It prepares the device,
// makes the sound module and the scene manager, loads the player's record (a
// first run writes the defaults), brings an older record up to date, applies
// the saved volumes and opens the first scene: the company splash, or the
// game screen whose game-over screen the previous run ended on.
#pragma once

namespace eng {
class Engine;
}

// One launch over the given engine. The sound module and the scene manager it
// makes live until endGame() or the next launch.
void startGame(eng::Engine& engine);
// Takes the launch down, best while its engine is still alive: the scene
// manager, the sound module and the root group go.
void endGame();

// Registers every scene module of the game with the current scene manager.
void registerGameScenes();