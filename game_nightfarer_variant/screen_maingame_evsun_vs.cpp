/*
 * Wraps a factory that passes the scene's params and a newly built rules record to
 * EvsunGame::create on each call.
 */
#include "game_nightfarer_variant/screen_maingame_evsun_vs.h"

#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_nightfarer_variant/evsun_vs_rules.h"

namespace screen_maingame_evsun_vs {

std::unique_ptr<SceneModule> makeModule() {
  return moduleOf([](const nlohmann::json& params) {
    return screen_maingame_evsun::EvsunGame::create(params, evsun_vs_rules::rules());
  });
}

}  // namespace screen_maingame_evsun_vs
