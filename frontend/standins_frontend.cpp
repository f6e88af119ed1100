/*
 * Keeps one process-wide record of which services count as logged in and writes service calls as
 * JSON lines to a log file, if one is open. fbmanager changes that record and logs each change,
 * while the two status popups only read it to choose their text. The intro scene stands apart from
 * this state: it shows a background and a skip button that changes to the title scene. Opening an
 * address is only recorded, in both the service log and the engine log.
 */
#include "frontend/standins_frontend.h"

#include <fstream>
#include <map>

#include "engine/image.h"
#include "engine/log.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/standin_scene.h"
#include "foundation/userdata.h"
#include "foundation/veyra_ui.h"

namespace servicelog {

namespace {

// `changed` holds just the services logged in or out since the last reset; a service missing from
// it takes `startLoggedIn`.
struct State {
  bool startLoggedIn = false;
  std::map<std::string, bool> changed;
  std::unique_ptr<std::ofstream> log;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

// Dropping the overrides puts every service back on the same starting answer. An open log stays
// open.
void resetServices(bool loggedIn) {
  state().startLoggedIn = loggedIn;
  state().changed.clear();
}

// After resetServices(true) and logOut("social"), "social" gives false while "gameservices" still
// gives true.
bool loggedIn(const std::string& service) {
  const auto it = state().changed.find(service);
  return it == state().changed.end() ? state().startLoggedIn : it->second;
}

void logIn(const std::string& service) {
  state().changed[service] = true;
}

void logOut(const std::string& service) {
  state().changed[service] = false;
}

// The old log is closed first, so a failed open leaves no log at all. Append mode keeps the lines
// a file already has.
bool openLog(const std::string& path, std::string* error) {
  closeLog();
  auto out = std::make_unique<std::ofstream>(path, std::ios::app);
  if (!*out) {
    if (error) *error = "cannot open " + path;
    return false;
  }
  state().log = std::move(out);
  return true;
}

void closeLog() {
  state().log.reset();
}

bool logOpen() {
  return state().log != nullptr;
}

}  // namespace servicelog

// Without an open log the call is dropped. The -1 indent keeps the object on one line, and the
// replace handler swaps invalid UTF-8 for a substitute character where dump would otherwise throw.
void serviceLog(const nlohmann::ordered_json& call) {
  auto& log = servicelog::state().log;
  if (!log) return;
  *log << call.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
  // Flushed per call, so the file can be read while the program still runs.
  log->flush();
}

namespace fbmanager {

namespace {
constexpr const char* kService = "social";
}

bool isLoggedIn() {
  return servicelog::loggedIn(kService);
}

// When already logged in, nothing is logged and `post_to_fb` keeps its value, also when the login
// came from resetServices(true).
void login() {
  if (isLoggedIn()) return;
  serviceLog({{"service", kService}, {"call", "login"}});
  servicelog::logIn(kService);
  USERDATA["post_to_fb"] = true;
}

// Unlike login, this logs even when already logged out, and it leaves `post_to_fb` as it was.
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
// The text is fixed here, so a popup kept across a login or logout still shows the earlier state.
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

namespace prizehandler {

void runDailyCheck(eng::Group*) {
  eng::logLine("[STAND-IN] prizehandler.runDailyCheck");
}

}  // namespace prizehandler

namespace screen_intro1 {

namespace {

constexpr const char* kBackground = "imgs/intro/scene_1/bg.jpg";
constexpr const char* kSkipIcon = "imgs/intro/skip.png";

std::shared_ptr<veyra_ui::Button> makeSkipButton() {
  veyra_ui::ButtonOptions o;
  o.icon = kSkipIcon;
  o.icon_glow = kSkipIcon;
  o.glow_notint = true;
  o.text = "Skip intro";
  o.fontSize = 22;
  o.hspace = -6;
  auto skip = veyra_ui::newButton(o);
  // Its right centre 50 units in from the right and 54 up from the bottom.
  skip->x = magicres::right() - 50 - skip->contentWidth() / 2;
  skip->y = magicres::bottom() - 54;
  skip->alpha = 0.5;
  skip->trigger = [](veyra_ui::Button&) {
    stagehand().changeFxTime(200);
    stagehand().changeScene("screen_title", "fade");
  };
  return skip;
}

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    auto bg = eng::Image::make(scene.get(), kBackground);
    // Fits the height: a picture 640 high on a height of 320 is scaled by 0.5, whatever that does
    // to its width.
    bg->setScale(magicres::height() / bg->height);
    bg->x = magicres::CENTER_X;
    bg->y = magicres::CENTER_Y;
    drawStandInLabels(*scene, NAME);
    auto skip = makeSkipButton();
    skip->tag = "intro.skip";
    scene->insert(skip);
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_intro1

namespace standins_frontend {

void openAddress(const std::string& url) {
  serviceLog({{"service", "web"}, {"call", "open"}, {"url", url}});
  eng::logLine("[WEB] open " + url);
}

}  // namespace standins_frontend
