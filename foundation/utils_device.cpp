/*
 * Caches two facts about the device on first use: both getters call initialize() themselves, and
 * unload() empties the cache so the next question reads the device again.
 */
#include "foundation/utils_device.h"

#include "engine/device.h"
#include "foundation/gamesettings.h"

namespace utils_device {

namespace {

struct Facts {
  bool initialized = false;
  bool vibrate = false;
  bool android = false;
};

Facts& facts() {
  static Facts f;
  return f;
}

}  // namespace

bool modelHasVibrate(const std::string& model) {
  // A substring test, so "iPad4,1" has no vibration, while an unknown or empty model name counts
  // as having it.
  return model.find("iPad") == std::string::npos && model.find("iPod") == std::string::npos;
}

bool platformIsAndroid(const std::string& platformName, bool debug) {
  return platformName == "Android" || (debug && platformName == "Win");
}

void initialize() {
  Facts& f = facts();
  if (f.initialized) return;
  const eng::DeviceInfo& info = eng::device();
  f.vibrate = modelHasVibrate(info.model);
  f.android = platformIsAndroid(info.platformName, gamesettings::DEBUG);
  f.initialized = true;
}

void unload() {
  facts() = Facts{};
}

bool hasVibrate() {
  initialize();
  return facts().vibrate;
}

bool isAndroid() {
  initialize();
  return facts().android;
}

}  // namespace utils_device
