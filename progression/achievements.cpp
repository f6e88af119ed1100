#include "progression/achievements.h"

#include <utility>

namespace achievements {

std::shared_ptr<eng::Group> dgroup;

namespace {

struct Checks {
  int count = 0;
  std::function<void()> observer;
};

Checks& checks() {
  static Checks c;
  return c;
}

}  // namespace

void checkForAchievements() {
  Checks& c = checks();
  ++c.count;
  if (c.observer) c.observer();
}

int totalAchievementsUnlocked() {
  return 0;
}

int checkCount() {
  return checks().count;
}

void clearChecks() {
  checks().count = 0;
}

void onCheck(std::function<void()> observer) {
  checks().observer = std::move(observer);
}

}  // namespace achievements
