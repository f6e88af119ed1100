// The platform's game services. This build signs in to nothing: it keeps a
// list of what the game asked of the services, which is what the rest of the
// game needs until the real services are wired in, and writes each call to
// the service log.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gamecenter {

// The stand-in's name in the service log and its login state.
inline constexpr const char* kService = "gameservices";

struct Call {
  std::string what;      // "initialize" or "postScore"
  std::string category;  // for postScore
  double value = 0;
};

void initialize();
// Reports a score to a leaderboard category (times in hundredths of a second).
void postScore(const std::string& category, double value);
// Whether a player is logged in to the services (the stand-in's state).
bool loggedIn();

const std::vector<Call>& calls();
void clearCalls();
// Runs with every call as it is recorded (empty: none).
void onCall(std::function<void(const Call&)> observer);

}  // namespace gamecenter
