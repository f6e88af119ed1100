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

void click(const char* sound) {
  if (Raudio::hasCurrent()) raudio().playSfx(sound);
}

std::shared_ptr<ui::Button> backButton() {
  ui::ButtonOptions o;
  o.defaultSrc = std::string(BACK_IMAGE);
  o.overSrc = std::string(BACK_IMAGE_OVER);
  o.defaultX = o.overX = BACK_W;
  o.defaultY = o.overY = BACK_H;
  o.id = "btnback";
  o.onEvent = [](const ui::ButtonEvent& e) {
    if (e.phase == "press") {
      click("sfx_click_press");
    } else if (e.phase == "release") {
      click("sfx_click_release");
      stagehand().changeScene(MAIN_MENU);
    }
  };
  auto button = ui::newButton(o);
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
