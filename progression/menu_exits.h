// The two ways back to the main menu that the menu screens share:
//   - the back button in the top-left corner of the visible screen, which
//     changes straight to the main menu with no effect;
//   - on Android, the back key, taken once (later presses are let through),
//     which goes to the main menu through the loading scene with a
//     crossfade. A screen whose popups take the key offers it to them first;
//     on the screens that add() their exits, the game services' own view,
//     when it is open over the screen, takes it first.
#pragma once

#include <memory>

#include "foundation/stagehand.h"
#include "foundation/ui.h"

namespace menu_exits {

inline constexpr const char* MAIN_MENU = "screen_mainmenu";
inline constexpr double BACK_W = 77, BACK_H = 76;
// The button's centre from the visible screen's top-left corner.
inline constexpr double BACK_INSET_X = 42, BACK_INSET_Y = 42;
// The graveyard and the upgrades keep a margin of 12 around the button.
inline constexpr double MARGINED_INSET_X = 12 + BACK_W / 2, MARGINED_INSET_Y = 12 + BACK_H / 2;

// The back button, its centre (insetX, insetY) from the visible screen's
// top-left corner; the caller inserts it.
std::shared_ptr<ui::Button> newBackButton(double insetX = BACK_INSET_X,
                                          double insetY = BACK_INSET_Y);

// The back key's way out of `scene`, once: to the main menu through the
// loading scene. True when it was taken.
bool leaveByKey(Scene& scene);

struct Exits {
  std::shared_ptr<ui::Button> backButton;
};

// Adds the back button to `scene` and gives it the back key: the game
// services' view first, then leaveByKey.
Exits add(Scene& scene);

}  // namespace menu_exits
