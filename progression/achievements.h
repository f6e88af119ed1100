// The game's 27 achievements: when each is earned, the photons it grants
// once, its report to the game services and the social network, and the
// "unlocked" banner that slides down over whatever scene is open.
//
// The conditions read the lifetime counters and flags of the record (misc,
// and the best Virev Erez time in hs). The saved record `achievements` holds
// `list` (unlocked ids) and `shown` (ids whose banner has been taken from the
// queue); any value there but false and null counts, so a saved "ok" does.
//
// The banner queue is not saved: an id unlocked but not yet shown when the
// run ends is queued, reported and posted again by the next check, and never
// granted twice.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/node.h"

namespace achievements {

// The banner's moves: in from top - 300 to top + 75 in 350 ms, back from
// 1500 ms after the start, gone 350 ms later.
inline constexpr double BANNER_HIDDEN_DY = -300;
inline constexpr double BANNER_SHOWN_DY = 75;
inline constexpr double BANNER_SLIDE_MS = 350;
inline constexpr double BANNER_LEAVE_AT_MS = 1500;
inline constexpr double BANNER_GLOW_PERIOD_MS = 2000;

struct Row {
  std::string id;
  std::string title;
  std::string desc;
  std::string hint;
  double photons = 0;
  // The identifier the Android service issued; until it does, the id.
  std::string android_id;
  std::function<bool()> checker;
  // The icon: "imgs/achievements/icons/" + id + ".png".
  std::string icon() const;
};

class List {
 public:
  explicit List(std::vector<Row> rows) : rows_(std::move(rows)) {}
  // The row with that id, or an empty row (no id, no title, no checker).
  const Row& getItem(const std::string& id) const;
  std::size_t size() const { return rows_.size(); }
  const Row& operator[](std::size_t i) const { return rows_.at(i); }
  std::vector<Row>::const_iterator begin() const { return rows_.begin(); }
  std::vector<Row>::const_iterator end() const { return rows_.end(); }

 private:
  std::vector<Row> rows_;
};

// The 27 rows in their fixed order: the screen's order, the order in which
// one check grants them and the order of their banners.
const List& LIST();

// The layer the banners show in, above every scene and popup. Start-up
// creates it and places it over the scene manager's view.
extern std::shared_ptr<eng::Group> dgroup;

// Unlocks, grants, reports, posts and queues; saves once when it unlocked
// anything. A check asked for inside a check does nothing.
void checkForAchievements();
bool isUnlocked(const std::string& id);
// The id the game services know a row by on this device: its android_id on
// Android, its id on iOS.
std::string reportId(const Row& row);
// How many of the 27 are unlocked; ids in `list` that name no row do not
// count.
int totalAchievementsUnlocked();
// Creates the saved record (and its two maps) when missing.
void assertTable();
// Shows one banner; does nothing while one shows. The queue driver calls it.
void showPopup(const std::string& id);
bool isShowingPopup();
// The ids waiting for their banner, oldest first.
const std::deque<std::string>& queue();

// Starts the queue driver, a per-frame listener of the module's own that
// runs for the rest of the run.
void startQueueDriver();
// Removes the queue driver.
void cleanUp();

// The social network as the report pass sees it. The real manager by
// default; tests set a fake.
struct Social {
  std::function<bool()> isLoggedIn;
  std::function<void(std::function<void(const nlohmann::json&)>, const nlohmann::json&)>
      postAchievement;
};
void setSocial(Social social);

// Back to the state at load: no queue, no banner, no driver, the real social
// manager.
void reset();

// --- for tests

int checkCount();
void clearChecks();
// Runs at the start of every check (empty: none).
void onCheck(std::function<void()> observer);

}  // namespace achievements
