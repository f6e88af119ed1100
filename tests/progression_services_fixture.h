// A headless engine for the game-services and achievement tests: the game
// services over a scripted bridge whose answers the test delivers, the
// player's record in memory (saved to the engine's own documents folder),
// and the console lines to read back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/servicelog.h"
#include "foundation/userdata.h"
#include "foundation/utils_device.h"
#include "progression/achievements.h"
#include "progression/gamecenter.h"

namespace services_test {

inline eng::HeadlessOptions onPlatform(const std::string& platform) {
  eng::HeadlessOptions o;
  o.device.platformName = platform;
  o.assetsDir = std::string(VEYRA_BINARY_DIR) + "/assets";
  return o;
}

class ServicesTest : public ::testing::Test {
 protected:
  explicit ServicesTest(const std::string& platform = "Android") : platform_(platform) {
    eng::setLogEcho(false);
    freshEngine();
  }

  // A new engine (the application-start event comes once per engine), with
  // the modules as at load and a first-run record.
  void freshEngine() {
    achievements::reset();
    achievements::dgroup.reset();
    gamecenter::reset();
    service_.reset();
    app_.reset();
    app_ = std::make_unique<eng::HeadlessApp>(onPlatform(platform_));
    eng::clearLoggedLines();
    utils_device::unload();
    magicres::load(app_->engine().screen());
    USERDATA = firstRunUserData();
    fillInOlderRecord(USERDATA);
  }
  ~ServicesTest() override {
    achievements::reset();
    achievements::dgroup.reset();
    gamecenter::reset();
    clearRecordHooks();
    setRecordTrace(false);
    servicelog::resetServices(false);
    utils_device::unload();
    magicres::unload();
    USERDATA = nlohmann::json::object();
  }

  // The services start over a scripted bridge: initialize() and the
  // application-start event (the first frame). Nothing has answered yet.
  gamecenter::ScriptedService& startServices(gamecenter::ScriptedService::Script script = {}) {
    service_ = std::make_shared<gamecenter::ScriptedService>(script);
    gamecenter::setBridge(service_);
    gamecenter::initialize();
    app_->step();
    return *service_;
  }
  // Started and every answer in: a logged-in player when the script lets it.
  gamecenter::ScriptedService& signIn(gamecenter::ScriptedService::Script script = {}) {
    startServices(script);
    gamecenter::deliverAnswers();
    return *service_;
  }

  // The calls of one kind that reached the service.
  std::vector<gamecenter::StandInService::Call> reached(const std::string& what) const {
    std::vector<gamecenter::StandInService::Call> out;
    if (service_)
      for (const auto& c : service_->calls())
        if (c.what == what) out.push_back(c);
    return out;
  }

  static int logged(const std::string& line) {
    int n = 0;
    for (const auto& l : eng::loggedLines()) n += l == line ? 1 : 0;
    return n;
  }

  eng::HeadlessApp& app() { return *app_; }
  const std::string& documentsDir() const { return app_->documentsDir(); }

  std::string platform_;
  std::unique_ptr<eng::HeadlessApp> app_;
  std::shared_ptr<gamecenter::ScriptedService> service_;
};

}  // namespace services_test
