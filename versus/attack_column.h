// The attack column at the right edge of the versus screen: the five attack
// buttons in price order, a black backing and the white gauge of the meter
// along its right side. It lives in the screen's power-up panel (at visible
// right − 39, H/2), so button i stands at (right − 43, 356 + 64 (i − 1)).
//
// The screen builds it once (setupPowerups), hands it the rule that buys an
// attack (attack_exchange::Exchange::buy, which pays and launches), and shows
// the meter on every frame, running or not (show).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/image.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "foundation/ui.h"
#include "versus/attack_meter.h"

namespace attack_column {

inline constexpr double BUTTON_SIZE = 62;
inline constexpr double BUTTON_X = -4, FIRST_BUTTON_Y = -124, BUTTON_PITCH = 64;
inline constexpr double BACKING_W = 78, BACKING_H = 322, BACKING_X = 2, BACKING_Y = 3;
inline constexpr double GAUGE_X = 33;
inline constexpr double FRENZY_ICON_W = 45;
inline constexpr const char* OVER_IMAGE = "imgs/buttons/outline.png";
inline constexpr const char* GAUGE_TAG = "powerup_fill";
std::string iconImage(const std::string& id);

struct Column {
  std::shared_ptr<eng::Group> powerup_group;
  std::array<std::string, attack_meter::ATTACKS.size()> powerup_names;
  std::array<std::shared_ptr<ui::Button>, attack_meter::ATTACKS.size()> powerup_btns;
  std::array<std::shared_ptr<eng::Image>, attack_meter::ATTACKS.size()> icons;
  std::shared_ptr<eng::Rect> powerup_fill;

  // Every frame: the icons lit or dim and the gauge's height for `level`.
  void show(int level);
};

// Takes the price of the attack `id` and launches it, when the meter covers
// the price; false when it does not.
using Buy = std::function<bool(const std::string& id)>;

// Builds the column in `panel` (a second call replaces the first). A press
// on a button plays the press click; a release buys through `buy` and plays
// the release click only when it paid. With `free` the buttons launch
// without paying (the no-damage debug build): `buy` is then the launch.
Column setupPowerups(eng::Group& panel, Buy buy, bool free = false);

// One button event of the attack `id`; what setupPowerups binds.
void attackButtonTouch(const std::string& phase, const std::string& id, const Buy& buy);

}  // namespace attack_column
