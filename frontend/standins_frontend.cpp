#include "frontend/standins_frontend.h"

#include "engine/image.h"
#include "engine/log.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/servicelog.h"
#include "foundation/standin_scene.h"
#include "foundation/userdata.h"
#include "foundation/veyra_ui.h"

namespace fbmanager {

namespace {
constexpr const char* kService = "social";
}

bool isLoggedIn() {
  return servicelog::loggedIn(kService);
}

void login() {
  if (isLoggedIn()) return;
  serviceLog({{"service", kService}, {"call", "login"}});
  servicelog::logIn(kService);
  USERDATA["post_to_fb"] = true;
}

void logout() {
  serviceLog({{"service", kService}, {"call", "logout"}});
  servicelog::logOut(kService);
}

}  // namespace fbmanager

void LoginStatusPopup::open() {
  if (dialog) dialog->show();
}

namespace {

std::shared_ptr<LoginStatusPopup> statusPopup(const std::string& text) {
  auto popup = std::make_shared<LoginStatusPopup>();
  popup_confirm::Options o;
  o.text = text;
  o.singular = true;
  o.yes_text = "Okay";
  popup->dialog = popup_confirm::create(o);
  popup->insert(popup->dialog);
  return popup;
}

}  // namespace

namespace popup_fbstat {
std::shared_ptr<LoginStatusPopup> create() {
  return statusPopup(fbmanager::isLoggedIn() ? "You are logged in to Facebook."
                                             : "You are not logged in to Facebook.");
}
}  // namespace popup_fbstat

namespace popup_gplusstat {
std::shared_ptr<LoginStatusPopup> create() {
  return statusPopup(servicelog::loggedIn("gameservices")
                         ? "You are logged in to Google Play Games."
                         : "You are not logged in to Google Play Games.");
}
}  // namespace popup_gplusstat

namespace standins_frontend {

void openAddress(const std::string& url) {
  serviceLog({{"service", "web"}, {"call", "open"}, {"url", url}});
  eng::logLine("[WEB] open " + url);
}

}  // namespace standins_frontend
