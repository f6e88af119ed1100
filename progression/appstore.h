// The platform's store, as the game-over panel's "Rate this game" reaches
// it: the rate-the-app prompt for the game's store identifier, and the game's
// page in the store.
//
// On the desktop both are local stand-ins. The prompt is taken as accepted at
// once and opens the store page; neither shows anything. Each call goes to
// the service log as {"service":"store","call":"rate"} and
// {"service":"store","call":"open","url":...}.
#pragma once

#include <string>

namespace appstore {

inline constexpr const char* kService = "store";

struct Settings {
  // The game's identifier in the App Store, which the rate prompt names.
  std::string appStoreId = "0000000000";
};
Settings& settings();
void resetSettings();

// The rate-the-app prompt; the stand-in then opens the store page.
void rateApp();
// The game's page in the store of the running platform (the social settings'
// store link).
void openStorePage();

// Calls that reached the store since the last reset, for tests: "rate" and
// "open".
int callCount(const std::string& call);
void reset();

}  // namespace appstore
