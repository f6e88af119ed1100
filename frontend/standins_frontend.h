// STAND-INS for pieces other work is building at the same time as the front
// end. Each has the name and signature of the real piece, says which it is,
// and goes when that piece lands; none of them is the real thing.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/node.h"
#include "foundation/popup_confirm.h"
#include "foundation/stagehand.h"

// --- Stand-in of foundation/servicelog (the harness flags --services and
// --service-log): the outside services' logged-in state and the log of the
// calls that reach their stand-ins, one JSON object a line.
namespace servicelog {

void resetServices(bool loggedIn);
bool loggedIn(const std::string& service);
void logIn(const std::string& service);
void logOut(const std::string& service);
bool openLog(const std::string& path, std::string* error = nullptr);
void closeLog();
bool logOpen();

}  // namespace servicelog

void serviceLog(const nlohmann::ordered_json& call);

// --- Stand-in of the social-network manager's session (progression/fbmanager,
// the social posting work). Logs in and out at once, logging
// {"service":"social","call":"login"} and {"service":"social","call":"logout"}.
namespace fbmanager {

bool isLoggedIn();
// A login turns posting on, as a successful login of the real manager does.
void login();
void logout();

}  // namespace fbmanager

// --- Stand-ins of the two login status popups: popup_fbstat (the social
// posting work) and popup_gplusstat (the achievements and game services
// work). The owner inserts the popup and calls open(); it closes itself.
class LoginStatusPopup : public eng::Group {
 public:
  void open();
  std::shared_ptr<popup_confirm::Dialog> dialog;
};

namespace popup_fbstat {
std::shared_ptr<LoginStatusPopup> create();
}

namespace popup_gplusstat {
std::shared_ptr<LoginStatusPopup> create();
}

// --- Stand-in of the main menu's daily prize check (progression/prizehandler,
// the daily prize work): it grants and shows nothing and only logs
// "[STAND-IN] prizehandler.runDailyCheck".
namespace prizehandler {

void runDailyCheck(eng::Group* group);

}  // namespace prizehandler

// --- Stand-in of the first intro scene (the intro cinematic work): it names
// the scene, says it is not built, and carries the intro's "Skip intro"
// button, which leads on to the title as the real one does.
namespace screen_intro1 {

inline constexpr const char* NAME = "screen_intro1";
std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_intro1

namespace standins_frontend {

// Stand-in of the platform's open-address service as the social posting work
// logs it: {"service":"web","call":"open","url":...}; nothing is opened.
void openAddress(const std::string& url);

}  // namespace standins_frontend
