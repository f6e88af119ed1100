// The platform's game services. This build signs in to nothing: it keeps a
// list of what the game asked of the services, which is what the rest of the
// game needs until the real services are wired in.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gamecenter {

struct Call {
  std::string what;      // "initialize" or "postScore"
  std::string category;  // for postScore
  double value = 0;
};

void initialize();
// Reports a score to a leaderboard category (times in hundredths of a second).
void postScore(const std::string& category, double value);

const std::vector<Call>& calls();
void clearCalls();
// Runs with every call as it is recorded (empty: none).
void onCall(std::function<void(const Call&)> observer);

}  // namespace gamecenter
