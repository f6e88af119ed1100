// Achievements. This build unlocks none: the check is recorded, the count of
// unlocked achievements is 0, and the banner layer stays empty, which is all
// the record functions and start-up need until the real module is wired in.
#pragma once

#include <functional>
#include <memory>

#include "engine/node.h"

namespace achievements {

// The layer the achievement banners show in, above every scene and popup.
// Start-up creates it and places it over the scene manager's view.
extern std::shared_ptr<eng::Group> dgroup;

void checkForAchievements();
int totalAchievementsUnlocked();

int checkCount();
void clearChecks();
// Runs inside every check (empty: none).
void onCheck(std::function<void()> observer);

}  // namespace achievements
