// Facts about the device, set at launch (the platform name is a launch
// setting: "Win" turns on desktop aids, "Android" the back key).
#pragma once

#include <string>

namespace eng {

struct DeviceInfo {
  std::string platformName = "Win";  // "Win", "Android", "iPhone OS", "Mac OS X"
  std::string model = "Desktop";     // e.g. "iPad2,1"
  std::string environment = "device";  // or "simulator"
  std::string name = "veyra-desktop";
};

const DeviceInfo& device();

}  // namespace eng
