/*
 * Wires the two ways out of a menu screen: `add` inserts the button and sets the scene's back
 * handler, which tries the game services' view and then `leaveByKey`.
 */
#include "progression/menu_exits.h"

#include <nlohmann/json.hpp>

#include "foundation/magicres.h"
#include "progression/gamecenter.h"

namespace menu_exits {

std::shared_ptr<ui::Button> newBackButton(double insetX, double insetY) {
  auto button = ui::newBackButton([] { stagehand().changeScene(MAIN_MENU); });
  button->x = magicres::left() + insetX;
  button->y = magicres::top() + insetY;
  return button;
}

bool leaveByKey(Scene& scene) {
  return scene.leaveOnBack([] {
    const nlohmann::json hop = {{"scene", MAIN_MENU}, {"effect", "crossfade"}};
    stagehand().changeScene(hop, "screen_loading", "crossfade");
  });
}

Exits add(Scene& scene) {
  Exits exits;
  exits.backButton = newBackButton();
  scene.insert(exits.backButton);
  // The scene owns its handler, so the handler holds it weakly.
  std::weak_ptr<eng::Node> weak = scene.weak_from_this();
  scene.backFunc = [weak] {
    // Returning here leaves the one exit of `leaveByKey` unspent, so a press that closed the
    // boards can be followed by one that leaves the screen.
    if (gamecenter::handleBack()) return true;
    auto me = std::static_pointer_cast<Scene>(weak.lock());
    return me && leaveByKey(*me);
  };
  return exits;
}

}  // namespace menu_exits
