/*
 * Keeps one settings record for the run, built on first use, and picks the store link afresh on
 * each call, so replaced values take effect at once.
 */
#include "progression/socialsettings.h"

#include "engine/device.h"
#include "foundation/gamesettings.h"
#include "foundation/utils_device.h"

namespace socialsettings {

Settings& settings() {
  static Settings s;
  return s;
}

void resetSettings() {
  settings() = Settings{};
}

std::string storeLink() {
  const bool android =
      utils_device::platformIsAndroid(eng::device().platformName, gamesettings::DEBUG);
  return android ? settings().storeLinkAndroid : settings().storeLinkIOS;
}

}  // namespace socialsettings
