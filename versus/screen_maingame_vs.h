// The versus game screen: one device's own game under the Normal rules while
// it is linked to another device that plays its own. It is the game-screen
// core (GameScreen) running the Normal passes with the versus options (no
// drops, stock panel, waves or formations; kills feed the attack meter), the
// shared pause flow and the shared crediting, with its own parts on top: the
// begin dialog, the overlay shown while the opponent reads a tutorial card,
// the state message every 300 ms, its own game-over step and the match flow
// (vs_match) that keeps the two games in step.
//
// Both devices open it with {mode = "versus", multiplayer = 2}; the host is
// the device whose lobby made the link's server. Without `multiplayer` (or
// once the peer is gone) every handshake completes locally.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/listeners.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/rtimer.h"
#include "foundation/stagehand.h"
#include "game_normal/game_end.h"
#include "game_normal/game_screen.h"
#include "game_normal/ingame_counters.h"
#include "game_normal/pause_flow.h"
#include "game_normal/play_options.h"
#include "gameplay/attack_looks.h"
#include "versus/attack_column.h"
#include "versus/screen_attacks.h"
#include "versus/tugofbar.h"
#include "versus/vs_match.h"

namespace screen_maingame_vs {

inline constexpr const char* NAME = "screen_maingame_vs";
inline constexpr const char* MODE_KEY = "versus";
std::unique_ptr<SceneModule> makeModule();

inline constexpr const char* BEGIN_TEXT = "Press start to begin the game";
inline constexpr const char* INTUT_TEXT =
    "Your opponent is currently reading a\ntutorial. The game will resume once the\ntutorial has "
    "been closed.";
inline constexpr double INTUT_ALPHA = 0.6, INTUT_TEXT_SIZE = 30, INTUT_FADE_MS = 350;
inline constexpr double STATE_MS = 300;
inline constexpr double ENEMY_TUTORIAL_MS = 50;
// An opponent that has not reported yet counts as a light of this radius.
inline constexpr double UNREPORTED_RADIUS = 32;
// The bar under the field stands this far above the visible bottom.
inline constexpr double BAR_ABOVE_BOTTOM = 20;
inline constexpr int MENU_FROM_GAME = 1, MENU_FROM_BEGIN_DIALOG = 2;

// The versus passes: the Normal ones without drops, stock panel, waves or
// formations. The attacks (screen_attacks) add their hooks on top: hand
// kills fill the meter, siphons take motes, frenzies end on their timer.
play_options::Options versusPasses(ingame_counters::IngameCounters& counters);
pause_flow::Options versusPauseOptions();
// The crediting of the Normal game, with the versus bests and no restore
// record, best-time post or leaderboards.
game_end::Rules versusEndRules();

// The column's panel stands this far in from the visible right edge, at
// mid-height.
inline constexpr double PANEL_IN_FROM_RIGHT = 39;

class VsGame : public game_screen::GameScreen {
 public:
  static std::shared_ptr<VsGame> create(const nlohmann::json& params);
  ~VsGame() override;

  void onFrame(double dt) override;
  bool onBack() override;
  void onSystemEvent(eng::SystemEvent ev) override;

  // The attack meter (the attacks' one), never past its top.
  void addMeter(int n);
  int meterLevel() const;

  // --- the match's own parts
  // The begin dialog over everything; while it stands play waits.
  void showBeginGamePopup();
  void hideBeginGamePopup();
  // The opponent-is-reading overlay in the top layer.
  void showInTutPopup();
  void closeInTutPopup();
  // This game's end: the panel with the result.
  void showGameoverPopup(bool win);
  // The panel's Restart: the restart handshake.
  void restartGame() override;
  // A new game of the match.
  void reset() override;
  // The opponent's GAMEOVER ended this game as a win (credited at once).
  void endAsWin();
  // A local pause: the back key or the application's suspend. It tells the
  // opponent nothing, and its resume resumes here alone.
  void pauseLocally();
  // Leaves for the main menu (after QUIT to the peer, when linked).
  void leaveForMenu(int startidx, const char* effect);
  // The pause menu without resume: the match is over for this device.
  void showPauseWithoutResume();

  // --- checks
  std::optional<std::string> place(const nlohmann::json& line) override;
  nlohmann::ordered_json gameRecord() const override;

  // ---------------------------------------------------------------------
  ingame_counters::IngameCounters ingame_counters{ingame_counters::versusSchema()};
  // The five attacks, their meter and the link's side of them; built after
  // the field, gone before it.
  std::unique_ptr<screen_attacks::ScreenAttacks> attacks;
  // The panel at the right edge holding the attack column.
  std::shared_ptr<eng::Group> powerupPanel;
  attack_column::Column column;
  // Names each priority send the opponent made, copies alike.
  vs_match::SendIds sendIds;
  // The screen's copy of the scene's flag: linked to a peer.
  bool multiplayer = false;
  vs_match::MatchState multiplayer_state;
  vs_match::Guards guards;
  bool localPause = false;
  rtimer stateTimer = rtimer::create(STATE_MS);
  rtimer enemyTutorialTimer = rtimer::create(ENEMY_TUTORIAL_MS);
  bool tickEnemyTutorial = true;
  // The game-over step has sent this game's GAMEOVER.
  bool gameoverSent = false;
  bool leaving = false;
  // The link listeners this screen recorded, by event name.
  std::vector<std::pair<std::string, eng::ListenerId>> linkListeners;

  std::shared_ptr<popup_confirm::Dialog> begin_game_popup;
  bool hidingBGP = false;
  std::shared_ptr<eng::Group> intut_popup;
  attack_looks::BackfireOverlay backfireOverlay;
  std::shared_ptr<eng::Group> layer_intut;
  // The tug-of-war bar under the field.
  std::shared_ptr<tugofbar::Bar> bar;

  nlohmann::json countersJson() const override { return ingame_counters.toJson(); }
  void setCounter(const std::string& name, double value) override;
  bool hasAttackMeter() const override { return true; }
  void setMeterLevel(int level) override;
  ingame_counters::IngameCounters& pauseCounters() override { return ingame_counters; }
  popup_pause::ShowOptions pauseLook() const override;
  void pauseByHold() override;
  // The bar's share: 2r / (r + o) - 1 with o the opponent's radius.
  double barRatio() const;

 private:
  VsGame() = default;
  void build(const nlohmann::json& params);
  void buildField(int shields);
  void buildAttacks();
  void showSiphonCard(bool drainer);
  void showBackfire();
  void wirePauseMenu();
  void runFrame(double dt);
  void runTutorialTimer(double dt);
  void sendStateEvery(double dt);
  void gameOverStep();
  void startMusic();
  bool haltedByScreen() const override;
  const char* sceneName() const override { return NAME; }
  void restoreCounters(const nlohmann::json& ctrs) override;
  void cleanOwnParts() override;
};

}  // namespace screen_maingame_vs
