// The social-network login popup: says whether the player is logged in (or
// is logging in) and offers "Log in" or "Log out". It follows the manager's
// status, redrawing itself 500 ms after each change. Opened with open(); it
// takes neither ticks nor the back key.
#pragma once

#include <memory>

#include "progression/popup_loginstat.h"

namespace popup_fbstat {

inline constexpr const char* NOT_LOGGED_IN_TEXT = "You are not logged in";
inline constexpr const char* LOGIN_ICON = "imgs/mainmenu/fb.png";
inline constexpr const char* LOGIN_ICON_GLOW = "imgs/mainmenu/fb_glow.png";
inline constexpr double REFRESH_DELAY_MS = 500;
inline constexpr double DISABLED_ALPHA = popup_loginstat::DISABLED_ALPHA;

using StatusPopup = popup_loginstat::StatusPopup;

// What the popup shows for the status: "Logging in..." with "Log in"
// disabled, otherwise the manager's state.
popup_loginstat::Display display(const popup_loginstat::Status& status);

// The popup showing the current state; the owner inserts it and opens it.
std::shared_ptr<StatusPopup> create();

}  // namespace popup_fbstat
