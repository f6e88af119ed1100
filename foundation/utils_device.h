// Two questions about the device the game runs on. The answers are read from
// the engine's device facts once; later calls reuse them.
#pragma once

#include <string>

namespace utils_device {

// Reads the device facts of the current engine. A second call does nothing.
void initialize();
// Forgets what initialize() read, so the next launch (a new engine in the same
// process) reads its own device.
void unload();

// iPads and iPods have no vibration motor; the options screens then show
// vibration as off and locked.
bool hasVibrate();
// The main menu offers the game-services button only on Android.
bool isAndroid();

// The rules behind the two answers, for any model and platform name.
bool modelHasVibrate(const std::string& model);
bool platformIsAndroid(const std::string& platformName, bool debug);

}  // namespace utils_device
