// The two ways back to the main menu that the menu screens share:
//   - the back button in the top-left corner of the visible screen, which
//     changes straight to the main menu with no effect;
//   - on Android, the back key, taken once (later presses are let through),
//     which goes to the main menu through the loading scene with a
//     crossfade. The game services' own view, when it is open over the
//     screen, takes the key first.
#pragma once

#include <functional>
#include <memory>

#include "foundation/ui.h"

namespace menu_exits {

inline constexpr const char* MAIN_MENU = "screen_mainmenu";
inline constexpr double BACK_W = 77, BACK_H = 76;
// The button's centre from the visible screen's top-left corner.
inline constexpr double BACK_INSET_X = 42, BACK_INSET_Y = 42;

struct Exits {
  std::shared_ptr<ui::Button> backButton;
  // Removes the key listener; for the scene's clean().
  std::function<void()> remove;
};

// Adds the back button to `scene` and, on Android, the key listener.
Exits add(eng::Group& scene);

}  // namespace menu_exits
