// The end of a single-player game, shared by the game screens: the crediting
// of a game to the player's record (photons with the upgrade bonus, lifetime
// totals, graveyard corpses, flags, missions, one saving write at the end)
// and the once-per-death game-over step (bests, leaderboards, the social post
// of a new best time, the achievement check, the restore record, the
// game-over panel and the missions popup).
//
// A screen describes how its mode differs in a Rules record and lends the
// step its state and its own visual parts through the Host interface (the
// game-screen core implements it); the order of the steps lives here only. A game is credited
// exactly once: every path that ends a game (the death, leaving through the pause menu, the
// application's exit) calls recordCounters, which does nothing the second
// time until the screen starts a new game with Record::newGame().
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/node.h"
#include "foundation/popup_confirm.h"

namespace game_end {

// `photoabsorption` levels 1 to 5 multiply the collected photons by these
// percentages; level 0 adds nothing.
inline constexpr int PHOTON_BONUS_PERCENT[] = {100, 110, 125, 140, 175, 200};
inline constexpr double FIVEMOREMINUTES_MS = 1800000;
inline constexpr double KILLINGSPREE_KILLS = 4444;
inline constexpr double DEATHBRINGER_KILLS = 30;
inline constexpr double DARKNESS_FADE_MS = 350;

// The photons a game credits: floor(n x percent / 100) in whole numbers.
// Levels outside 1..5 and amounts of 0 or less credit n itself.
long long photonAmount(long long collected, int photoabsorption);

// One lifetime total fed at the crediting: misc `key` += the counter named
// `counter`, or += 1 when `counter` is empty.
struct Addition {
  std::string key;
  std::string counter;
};

// A lifetime best raised to a game's value: misc `key` := counter `counter`
// when that is larger.
struct Raise {
  std::string key;
  std::string counter;
};

struct Rules {
  // The key of the bests (hs.score/time/kills), the restore record's `from`
  // and the leaderboards' prefix ("normal", "frenzy", "evsun").
  std::string modeKey;
  // The display name the panel and the posts use.
  std::string modestr;
  // The leaderboards: every game over posts both, or (false) each is posted
  // only when its best is beaten, just before the best is stored.
  bool postBoardsEveryGame = true;
  // Lifetime bests raised at the crediting (without saving).
  std::vector<Raise> raises;
  // `pacifist` (an untouched field when the light went out) and
  // `deathbringer` (30 level-4 kills of each kind) are checked.
  bool pacifistAndDeathbringer = true;
  // The totals added at the end of the crediting, in order; every one but
  // the last without saving, the last with saving.
  std::vector<Addition> additions;
  // The main menu's `startidx` when the panel leaves for it.
  int menuStartIdx = 1;
  // The visit's time over every game (`total_consecutive_time`, `ctime`,
  // the `fivemoreminutes` flag) is kept.
  bool countsVisitTime = true;
  // The crediting moves the missions, and the missions popup may follow
  // the panel.
  bool updatesMissions = true;
  // A new best time goes to the social network when posting is on.
  bool postsNewBestTime = true;
  // The restore record brings the next start back to the panel.
  bool writesRestoreRecord = true;
};

// The Normal (false) and Virev Erez (true) game's rules.
Rules normalRules(bool virevErez);

// The per-game state of the end of a game, kept by the screen.
struct Record {
  bool credited = false;
  bool r_showMissionsPopup = false;
  nlohmann::json m_oldData;
  // A new game: the next crediting counts. The missions fields stay until
  // the next crediting overwrites them.
  void newGame() { credited = false; }
};

// What a screen lends the end of its game.
class Host {
 public:
  virtual ~Host() = default;
  virtual const Rules& endRules() const = 0;
  virtual Record& endRecord() = 0;

  // The game's counter record in its JSON form (every field by name), and a
  // write of one of its numeric fields (`total_consecutive_time`, `ctime`,
  // `photons_gained_base`, `photons_gained_bonus`).
  virtual nlohmann::json countersJson() const = 0;
  virtual void setCounter(const std::string& name, double value) = 0;
  virtual double gamePoints() const = 0;
  virtual double gameTime() const = 0;  // ms
  virtual double photonsCollected() const = 0;
  virtual bool lightOut() const = 0;

  // The screen's own parts of the game-over step.
  virtual void fadeDarknessOut() = 0;
  // The layer the game-over panel goes into, and the group above everything
  // that takes the missions popup.
  virtual eng::Group& panelLayer() = 0;
  virtual eng::Group& aboveAll() = 0;
  // Where the screen keeps its open panels (cleared by their destroyFunc).
  virtual std::shared_ptr<Popup>& gameOverPanel() = 0;
  virtual std::shared_ptr<Popup>& missionsPopup() = 0;
  virtual void fadeEnemies() = 0;
  virtual void raiseHud() {}
  // The panel's Restart: the screen's restartGame.
  virtual void restartGame() = 0;
  // Holds the screen alive while a panel callback runs, and tells whether it
  // still is.
  virtual std::weak_ptr<eng::Node> hostNode() = 0;
};

// Credits the game; true when this call did (false once it was credited).
bool recordCounters(Host& host);

// The game-over step. The missions popup opens only when this game's
// crediting moved a mission, so never for a screen opened from a restore
// record.
void gameOverSequence(Host& host);

// The missions popup over everything, with the snapshot the crediting took;
// the game-over panel steps aside until it closes.
void openMissionsPopup(Host& host);
// A panel laid over or no longer over another: the one beneath hides.
void standAside(const std::shared_ptr<Popup>& panel, bool aside);

// The restore record of the game as the file keeps it.
nlohmann::json restoreRecord(const Host& host);

// The hop out of a game screen: through the loading scene, crossfading.
void hopTo(const std::string& scene, const nlohmann::json& params = nullptr);

}  // namespace game_end
