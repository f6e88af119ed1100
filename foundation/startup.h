// The game's start-up: the first code of a launch. It prepares the device,
// makes the sound module and the scene manager, loads the player's record (a
// first run writes the defaults), brings an older record up to date, applies
// the saved volumes and opens the first scene: the company splash, or the
// game screen whose game-over screen the previous run ended on.
//
// The start-up knows no screen and no progression module: the program's
// composition root hands it the scene table and the steps that belong to the
// layers above the foundation.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "foundation/stagehand.h"

namespace eng {
class Engine;
class Group;
}  // namespace eng

// A scene to open, by the name scenes change to.
struct SceneRequest {
  std::string name;
  nlohmann::json params = nlohmann::json::object();
};

struct GameWiring {
  struct Scene {
    std::string name;
    Stagehand::ModuleFactory make;
  };
  // Every scene module of the game.
  std::vector<Scene> scenes;
  // The scene a plain start opens.
  std::string firstScene;
  // The game screen that reopens a restore record (its "from" names the
  // mode); nothing for a record no screen can restore.
  std::function<std::optional<SceneRequest>(const nlohmann::json& restore)> restoredScene;
  // Opened instead of the first scene when set (the harness's --scene).
  std::optional<SceneRequest> sceneOverride;
  // When set, sceneOverride opens only when this calls `open`: a run that
  // starts logged in to an outside service waits for its sign-in.
  std::function<void(std::function<void()> open)> holdSceneOverride;

  // Brings the modules above the foundation back to their state at load, as
  // a fresh process would have them.
  std::function<void()> resetModules;
  // Step 2: the game services.
  std::function<void()> initServices;
  // Step 10: missions.
  std::function<void()> initMissions;
  // Step 11: the layer the achievement banners show in.
  std::function<std::shared_ptr<eng::Group>(eng::Group* root)> makeBannerLayer;
  // Step 12: whatever the record functions call beyond the record itself.
  std::function<void()> installRecordHooks;
  // Step 12, once the link is idle: where its sides come from (none: the
  // logging stand-ins).
  std::function<void()> installLink;
  // Step 15: the social-network manager.
  std::function<void()> initSocial;
  // At the end of a launch, before the engine goes.
  std::function<void()> takeDown;
};

// One launch over the given engine. The sound module and the scene manager it
// makes live until endGame() or the next launch.
void startGame(eng::Engine& engine, const GameWiring& wiring);
// Takes the launch down, best while its engine is still alive: the scene
// manager, the sound module and the root group go.
void endGame();

// Registers the wiring's scene modules with the current scene manager.
void registerGameScenes(const GameWiring& wiring);
