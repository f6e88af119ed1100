/*
 * Fits the social-network manager to the shared login popup by filling in a Service with its
 * display, login, logout and status hooks.
 */
#include "progression/popup_fbstat.h"

#include <string>

#include "foundation/userdata.h"
#include "progression/fbmanager.h"

namespace popup_fbstat {

using popup_loginstat::Buttons;

popup_loginstat::Display display(const popup_loginstat::Status& status) {
  // Any other status text is ignored here; the manager's stored record decides instead.
  if (status && *status == fbmanager::LOGGING_IN)
    return {fbmanager::LOGGING_IN, Buttons::LoggedOutDisabled};
  const nlohmann::json stat = fbmanager::getFBStat();
  if (!isSet(recordField(stat, "loggedIn"))) return {NOT_LOGGED_IN_TEXT, Buttons::LoggedOut};
  // A name that is not a string leaves the bare logged-in prefix.
  const nlohmann::json& name = recordField(stat, "name");
  return {std::string(fbmanager::LOGGED_IN) + (name.is_string() ? name.get<std::string>() : ""),
          Buttons::LoggedIn};
}

std::shared_ptr<StatusPopup> create() {
  popup_loginstat::Service s;
  s.loginIcon = LOGIN_ICON;
  s.loginGlow = LOGIN_ICON_GLOW;
  s.display = display;
  s.logIn = fbmanager::login;
  s.logOut = fbmanager::logout;
  s.follow = [](std::function<void(const popup_loginstat::Status&)> told) {
    // The token marks this registration, so the function returned below can tell whether it is
    // still the current one when it is called.
    const fbmanager::ListenerToken token = fbmanager::addStatusListener(
        [told = std::move(told)](const std::string& status) { told(status); });
    // A newer popup's listener stays.
    return std::function<void()>([token] {
      if (fbmanager::statusListenerToken() == token) fbmanager::removeStatusListener();
    });
  };
  s.refreshDelayMs = REFRESH_DELAY_MS;
  return popup_loginstat::create(std::move(s));
}

}  // namespace popup_fbstat
