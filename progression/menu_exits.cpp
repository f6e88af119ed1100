#include "progression/menu_exits.h"

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/stagehand.h"
#include "foundation/utils_device.h"
#include "progression/gamecenter.h"

namespace menu_exits {

namespace {

std::shared_ptr<ui::Button> backButton() {
  auto button = ui::newBackButton([] { stagehand().changeScene(MAIN_MENU); });
  button->x = magicres::left() + BACK_INSET_X;
  button->y = magicres::top() + BACK_INSET_Y;
  return button;
}

}  // namespace

Exits add(eng::Group& scene) {
  Exits exits;
  exits.backButton = backButton();
  scene.insert(exits.backButton);
  exits.remove = [] {};
  if (!utils_device::isAndroid()) return exits;

  auto handledBack = std::make_shared<bool>(false);
  eng::Input& input = eng::Engine::current().input();
  const eng::ListenerId id = input.addKeyListener([handledBack](const eng::KeyEvent& e) {
    if (e.keyName != "back" || e.phase != eng::KeyPhase::Down) return false;
    if (gamecenter::handleBack()) return true;
    if (*handledBack) return false;
    *handledBack = true;
    const nlohmann::json hop = {{"scene", MAIN_MENU}, {"effect", "crossfade"}};
    stagehand().changeScene(hop, "screen_loading", "crossfade");
    return true;
  });
  exits.remove = [id] {
    if (eng::Engine::hasCurrent()) eng::Engine::current().input().removeKeyListener(id);
  };
  return exits;
}

}  // namespace menu_exits
