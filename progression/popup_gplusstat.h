// The game-services login popup: "Logged in" with a "Log out" button, or
// "You are not logged in" with a "Log in" button. It follows every login
// change while it is open. The main menu opens it on Android.
//
// Not a popup of the usual contract: the owner inserts it and calls open(),
// and it takes neither ticks nor the back key. A touch that ends on the dim
// backdrop closes it.
#pragma once

#include <memory>

#include "progression/popup_loginstat.h"

namespace popup_gplusstat {

inline constexpr const char* LOGGED_IN_TEXT = "Logged in";
inline constexpr const char* LOGGED_OUT_TEXT = "You are not logged in";
inline constexpr const char* LOGIN_ICON = "imgs/mainmenu/gplus.png";
inline constexpr const char* LOGIN_ICON_GLOW = "imgs/mainmenu/gplus_glow.png";
inline constexpr double STEP_MS = popup_loginstat::STEP_MS;

using StatusPopup = popup_loginstat::StatusPopup;

// The popup's new(): it shows the current state at once.
std::shared_ptr<StatusPopup> create();

}  // namespace popup_gplusstat
