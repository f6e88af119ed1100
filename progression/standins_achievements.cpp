/*
 * Answers the login question with false and turns a post into one log line.
 */
#include "progression/standins_achievements.h"

#include "engine/log.h"

namespace fbmanager {

bool isLoggedIn() {
  return false;
}

void postAchievement(PostCallback, const nlohmann::json&) {
  eng::logLine("[RDEBUG] >> not logged in to the social network; the post is not sent");
}

}  // namespace fbmanager
