// What the social tests share: 50 ms frames on the game's own platform (whose
// store link the posts end with), and the social modules back at their state
// at load over a headless stand-in of the network.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/servicelog.h"
#include "foundation/userdata.h"
#include "progression/fbmanager.h"
#include "progression/socialbridge.h"
#include "progression/socialsettings.h"
#include "progression/twittermgr.h"

namespace social_test {

inline eng::HeadlessOptions frames() {
  eng::HeadlessOptions o;
  o.dtMs = 50;
  o.device.platformName = "Android";
  return o;
}

// A fresh manager over a fresh stand-in that answers after `answerMs` with
// the first name `name`.
inline std::shared_ptr<socialbridge::LocalSocial> freshSocial(double answerMs,
                                                              const std::string& name = "Ana") {
  fbmanager::reset();
  twittermgr::reset();
  auto social = socialbridge::makeHeadlessStandIn();
  social->options().answerDelayMs = answerMs;
  social->options().firstName = name;
  fbmanager::setBridge(social);
  fbmanager::initialize();
  return social;
}

// The record, the console, the services and the settings as a run starts.
inline void freshRun(nlohmann::json record = nlohmann::json::object()) {
  eng::setLogEcho(false);
  eng::clearLoggedLines();
  USERDATA = std::move(record);
  servicelog::resetServices(false);
  socialsettings::resetSettings();
}

}  // namespace social_test
