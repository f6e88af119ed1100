// The Normal and Virev Erez game screen: the game-screen core (GameScreen)
// with every Normal pass (touches, combat, spawning and waves, power-ups) on
// its mode's options, and its own parts (the mode and its music, the counter
// record, the light's regrowth, the tutorial timers). One visit holds any
// number of games: a lost game can be restarted in place with reset().
//
// The frame runs in a fixed order (onFrame): queued touches, dt, the open
// popups, then, while play runs, the running steps from the clock to the hold
// zones, then the HUD, the once-per-death game-over step, the panel timer,
// the pause popup, the tutorial card and the particles. Each running step is
// a named operation; the ones that later parts of the game fill (spawning,
// waves, power-ups, pause, the end of a game) are marked as such.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"
#include "foundation/rtimer.h"
#include "foundation/shiftingbg.h"
#include "foundation/vector2.h"
#include "game_normal/game_screen.h"
#include "game_normal/ingame_counters.h"
#include "game_normal/maingame_combat.h"
#include "game_normal/maingame_touch.h"
#include "gameplay/entity.h"
#include "gameplay/play_field.h"

namespace lib_gesture {
struct Result;
}

namespace maingame {

inline constexpr const char* MODE_NORMAL = "normal";
inline constexpr const char* MODE_FRENZY = "frenzy";
inline constexpr double ENEMY_TUTORIAL_MS = 50;
inline constexpr double ENDER_TUTORIAL_MS = 46000;

class MainGame : public game_screen::GameScreen {
 public:
  // Builds the screen for scene parameters {mode, multiplayer, skr}.
  static std::shared_ptr<MainGame> create(const nlohmann::json& params);
  ~MainGame() override;

  // --- the frame
  void onFrame(double dt) override;

  // --- the resume countdown and the power-up panel's slide (the flow itself
  // lives in pause_flow)
  void showCountdownTimer();
  void hideCountdownTimer();
  void showPauseBtn();
  void hidePauseBtn();
  // The power-up panel stands at its shown place.
  bool panelShown() const;

  // --- touches (the pipeline lives in maingame_touch)
  void backgroundTouch(const eng::TouchEvent& ev);
  bool flickTouch(const eng::TouchEvent& ev);
  void calcEnderEncircle(double x, double y, double r);

  // --- explosions and effects (the passes live in maingame_combat)
  void callExplosion(const ExplosionCall& opts);
  void callExplosion(const entity::ExplosionRequest& req) override;
  void pushDeferredExplosionCalc(const vector2& center, double radius, bool fullscreen,
                                 const std::string& fullscreenType, bool playerExplode,
                                 int generation);
  void pushDeferredExplosionCalc(const entity::DeferredExplosion& req) override;

  // --- what creatures ask of their owner
  void spawnBabyEnders(const vector2& pos) override;
  // The Flares of the level-0 carriers (game_normal/powerups_play).
  void callWipeoutTapE() override;
  void callWipeoutFlickE() override;
  void callWipeoutSlashE() override;

  // --- a new game
  void reset() override;

  // --- checks
  std::optional<std::string> place(const nlohmann::json& line) override;
  // The GAME record of the checks and traces, and with `creatures` the dump.
  nlohmann::ordered_json gameRecord() const override;
  nlohmann::ordered_json creaturesRecord() const;

  // ---------------------------------------------------------------------
  // The screen's fields, read and written by the passes and by later parts.
  std::string mode = MODE_NORMAL;
  bool virevErez = false;
  ingame_counters::IngameCounters ingame_counters;
  rtimer enemyTutorialTimer = rtimer::create(ENEMY_TUTORIAL_MS);
  bool tickEnemyTutorial = true;
  std::optional<rtimer> enderTutorialTimer;
  bool tickEnderTutorial = false;

 private:
  MainGame() = default;
  void build(const nlohmann::json& params);

  // The running steps, in frame order.
  void runFrame(double dt);
  void advanceClock(double dt);
  void tickPowerupOrbs(double dt);
  void spawnEnemies(double dt, double t);
  void runDropTimers(double dt);
  void runWaveLogic(double dt);
  void runTutorialTimers(double dt);
  void runFormationsAndFogs(double dt);
  // Steps of every frame, running or not.
  void runPauseButtonTimer(double dt);

  // What the core asks of this screen.
  const char* sceneName() const override;
  std::optional<long long> hudWave() const override {
    return static_cast<long long>(ingame_counters.get("wave_number"));
  }
  void restoreCounters(const nlohmann::json& ctrs) override;
  nlohmann::json countersJson() const override { return ingame_counters.toJson(); }
  void setCounter(const std::string& name, double value) override;
  void raiseHud() override;
  ingame_counters::IngameCounters& pauseCounters() override { return ingame_counters; }
  popup_pause::ShowOptions pauseLook() const override;
  void showPowerupPanel() override { showPauseBtn(); }
  void startMusic();
};

}  // namespace maingame
