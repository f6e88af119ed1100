// The two faces of the Monda typeface under the names each platform knows
// them by. Text objects are made with these names; the engine maps every one
// of them to a font file.
#pragma once

#include <string>

namespace gfonts {

struct Fonts {
  std::string vezus;      // the regular face, for nearly all text
  std::string mondabold;  // the bold face
};

// By the platform name the device reports ("Win", "Android", "iPhone OS",
// "Mac OS X"); any platform not named otherwise is taken as iOS.
Fonts forPlatform(const std::string& platformName);

// The names for the running device.
Fonts fonts();

}  // namespace gfonts
