/*
 * Fits the game-services login to the shared login popup: a Service gets the icons, the display,
 * the login and logout calls and a way to follow changes.
 */
#include "progression/popup_gplusstat.h"

#include "engine/engine.h"
#include "progression/gamecenter.h"

namespace popup_gplusstat {

namespace {

using popup_loginstat::Buttons;

// The status argument goes unread, since the state is asked from gamecenter afresh on each call.
popup_loginstat::Display display(const popup_loginstat::Status&) {
  if (gamecenter::inittedGC() && gamecenter::loggedIntoGC())
    return {LOGGED_IN_TEXT, Buttons::LoggedIn};
  return {LOGGED_OUT_TEXT, Buttons::LoggedOut};
}

void logIn() {
  if (gamecenter::loggedIntoGC()) return;
  if (!gamecenter::googlePlayDoLogin())
    eng::native().showAlert(gamecenter::NOT_INITTED_TITLE, gamecenter::NOT_INITTED_MESSAGE, {}, {});
}

}  // namespace

std::shared_ptr<StatusPopup> create() {
  popup_loginstat::Service s;
  s.tag = "popup_gplusstat";
  s.loginIcon = LOGIN_ICON;
  s.loginGlow = LOGIN_ICON_GLOW;
  s.display = display;
  s.logIn = logIn;
  s.logOut = gamecenter::googlePlayDoLogout;
  s.follow = [](std::function<void(const popup_loginstat::Status&)> told) {
    // Changes arrive here without a status, hence the nullopt. The same listener is kept so that
    // it can be cleared later.
    gamecenter::Listener listener =
        gamecenter::makeListener([told = std::move(told)] { told(std::nullopt); });
    gamecenter::addListener(listener);
    return std::function<void()>([listener] { gamecenter::clearListener(listener); });
  };
  return popup_loginstat::create(std::move(s));
}

}  // namespace popup_gplusstat
