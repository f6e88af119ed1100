/*
 * Builds a row of numbered buttons, one for each totem kind, and places the matching totem near
 * the light when a button is released.
 */
#include "game_nightfarer/evsun_debug_row.h"

#include <string>

#include "engine/image.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/ui.h"
#include "game_nightfarer/evsun_spawning.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/powerups_play.h"
#include "gameplay/totem.h"

namespace screen_maingame_evsun {

void buildDebugRow(EvsunGame& g) {
  g.debugRow = eng::Group::make(g.interface.get());
  g.debugRow->x = magicres::left();
  g.debugRow->y = magicres::bottom() - DEBUG_ROW_RISE;
  // The callback holds the game by plain reference, so it checks this weak pointer first and does
  // nothing once the game is gone. A shared pointer here could keep the game alive through its own
  // buttons.
  const std::weak_ptr<eng::Node> screen = g.shared_from_this();
  for (int k = 1; k <= totem::KIND_COUNT; ++k) {
    ui::ButtonOptions o = powerups_play::holderButtonOptions(std::to_string(k));
    o.onEvent = [&g, screen, k](const ui::ButtonEvent& ev) {
      if (ev.phase == "release" && screen.lock()) placeDebugTotem(g, k);
    };
    auto b = ui::newButton(o);
    b->tag = "evsun.debug_totem_" + std::to_string(k);
    g.debugRow->insert(b);
    b->x = DEBUG_ROW_FIRST + DEBUG_ROW_STEP * k;
    auto icon = eng::Image::make(b.get(), "imgs/totems/" + *totem::getTotemIdFromIdx(k) + ".png");
    icon->setScale(DEBUG_TOTEM_SCALE);
  }
}

// Turning a fixed offset by a random bearing puts the totem on a circle around the light's
// position at the moment of the call.
void placeDebugTotem(EvsunGame& g, int kind) {
  const double bearing = static_cast<double>(eng::rng().integer(1, 360));
  const vector2 at = g.lightPos().add(vector2(DEBUG_TOTEM_DISTANCE, 0).rotate(bearing));
  addTotem(g, kind, at, "debug_row");
}

}  // namespace screen_maingame_evsun
