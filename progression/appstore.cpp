/*
 * Counts each store call by name and writes it to the service log. rateApp goes on to
 * openStorePage, so one rating adds 1 to "rate" and 1 to "open".
 */
#include "progression/appstore.h"

#include <map>

#include "foundation/servicelog.h"
#include "progression/socialsettings.h"

namespace appstore {

namespace {

Settings g_settings;
std::map<std::string, int> g_calls;

}  // namespace

Settings& settings() {
  return g_settings;
}

void resetSettings() {
  g_settings = Settings{};
}

void rateApp() {
  ++g_calls["rate"];
  serviceLog({{"service", kService}, {"call", "rate"}});
  openStorePage();
}

void openStorePage() {
  ++g_calls["open"];
  serviceLog({{"service", kService}, {"call", "open"}, {"url", socialsettings::storeLink()}});
}

int callCount(const std::string& call) {
  auto it = g_calls.find(call);
  return it == g_calls.end() ? 0 : it->second;
}

// Clears the counts only; the settings have their own resetSettings.
void reset() {
  g_calls.clear();
}

}  // namespace appstore
