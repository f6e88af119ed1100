/*
 * Wraps maingame::MainGame::create as a scene module, handing the JSON parameters straight
 * through.
 */
#include "game_normal/screen_maingame.h"

#include "game_normal/maingame.h"

namespace screen_maingame {

std::unique_ptr<SceneModule> makeModule() {
  return moduleOf([](const nlohmann::json& params) { return maingame::MainGame::create(params); });
}

}  // namespace screen_maingame
