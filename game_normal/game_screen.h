// The game-screen core that every game screen stands on: the scene group that
// owns (`lgref`) the gameplay objects of one play field, with the figures of
// the game (points, game time, photons), the layers, the pause flow, the end
// of a game, the HUD and the open panels; the scene manager brings its frames
// and the back key.
//
// A game screen derives from GameScreen, chooses the Normal passes' options
// (`passes`), its pause flow's options and its end-of-game rules, runs the
// passes it needs in its own frame, and adds its own parts (the Normal screen
// its mode and tutorial timers, the Vovaz Ozude screen its world and totems).
// The state the Normal passes act on (waves, power-ups, explosions, flashes)
// is the core's, so any screen on it can run them. What the screens do alike is written here
// once: the running test, the death moment, the crediting, the game-over step
// and the restart, the application's events and the sweep of a visit.
//
// Two clocks, as on every game screen: game time (`currentTime` and every
// rtimer) moves only by the dt of running frames; tweens and delayed calls run
// on the engine's clock, also while play stands still, and belong to one of
// two lifetimes: one per game (ended by a restart) and one for the visit
// (ended by clean).
#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/listeners.h"
#include "engine/shapes.h"
#include "foundation/popup_confirm.h"
#include "foundation/rtimer.h"
#include "foundation/shiftingbg.h"
#include "foundation/stagehand.h"
#include "foundation/vector2.h"
#include "game_normal/game_end.h"
#include "game_normal/game_hud.h"
#include "game_normal/pause_flow.h"
#include "game_normal/play_options.h"
#include "game_normal/powerups_play.h"
#include "game_normal/spawner.h"
#include "gameplay/entity.h"
#include "gameplay/field_blasts.h"
#include "gameplay/play_field.h"

namespace game_screen {

// The darkness around the light.
inline constexpr const char* VIGNETTE_IMAGE = "imgs/gameover.png";
// The darkness closes over a light that went out, the music fades, and a
// restart brings the darkness back in.
inline constexpr double DEATH_DARKEN_MS = 1000;
inline constexpr double DEATH_MUSIC_FADE_MS = 1500;
inline constexpr double RESTART_FADE_MS = 350;

// A queued explosion: freeze now, kill at the next running frame after its
// delay. Records remember the game they belong to; a restart drops the old
// game's.
struct ExplosionRecord : field_blasts::Blast {
  int generation = 0;
};

struct ExplosionCall {
  double x = 0, y = 0;
  std::optional<double> radius;  // 300 when absent
  std::string etype;             // "ring" around a hit light; anything else glows
  bool player_explode = false;
};

// One finger on the play field: the hold zones' part (start, start time,
// hold), and its path.
struct SwipeInfo : pause_flow::Hold {
  std::optional<vector2> prevTouch;
  double swipeDist = 0;
  bool swipeGood = false;
  std::deque<vector2> endPoints;  // newest first, at most 5
  int kills = 0;                  // what this finger's cut has killed
};

class GameScreen : public Scene,
                   public entity::Owner,
                   public pause_flow::Host,
                   public game_end::Host {
 public:
  ~GameScreen() override;

  // --- the frame, dt ms after the last (the scene manager's), and the back
  // key, which the pause flow takes
  void onFrame(double dt) override = 0;
  bool onBack() override { return pause->onBack(); }
  // Play runs: the light burns, no pause, countdown, card or game-over panel,
  // and nothing of the screen's own halts it.
  bool running() const;
  bool dead() const { return dead_; }
  bool paused() const { return pauseLayer && pauseLayer->isVisible; }

  // The application's events: an exit credits a live game, a suspend pauses
  // it.
  virtual void onSystemEvent(eng::SystemEvent ev);

  // --- pause (the flow itself lives in pause_flow)
  void showPause(popup_pause::ShowOptions opts = {});
  void hidePause();
  // The rings of holds in progress.
  int holdRings() const;

  // --- scoring and the light (owner operations)
  bool hasRegisterKill() const override { return true; }
  // A kill the passes made: the owner's registerKill, then the options' hook.
  void noteKill(const std::string& kind, std::optional<int> lvl);
  // The points of a kill worth n (the options' killPoints, by default the
  // light's radius × n, rounded down).
  void addMultPoint(double n);
  void addPoints(double n);
  void addPhotons(int n) override;
  // Each kill in the pass counters (and the flags it may earn).
  void registerKill(const std::string& kind, std::optional<int> lvl) override;
  // A white flash, unless one runs; the background's teleport flash.
  void flashScreen() override;
  void flashTeleport() override;
  // A Tendril marked itself for the sweep.
  void onDelete(const std::string& type) override;
  // What the Normal creatures ask of the field.
  void createFog(const vector2& at) override;
  enemy_slash::SlashEnemy* createSlashEinner(const entity::SlashChildOptions& opts) override;
  void playerGainLife(double n) override;
  void playerShowAbsorbEffect(const entity::AbsorbOptions& opts) override;
  bool hasEnemyTapShoot() const override { return true; }
  void enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) override;
  void createGlowBullet(const vector2& pos) override;
  // The light grows or shrinks toward r, never past the mode's largest radius.
  void setPlayerRadius(double r);
  // The field shakes for ms; the device vibrates with it.
  virtual void vibrateScreen(double ms);
  entity::TutorialHost* tutorialHost() override { return &tutorial_; }

  // --- the end of a game, and a new one
  // The contact pass put the light out: the dead flag and the death moment
  // (the darkness closes, the music stops, the game is credited).
  void lightWentOut();
  // The crediting of the game. Whichever of the death, the pause menu or the
  // application's exit ends a game, only the first call credits it.
  void recordCounters();
  bool credited() const { return gameEnd.credited; }
  // The panel's Restart: the darkness closes again while a new game starts.
  void restartGame() override;
  // A new game on the same visit.
  virtual void reset() = 0;
  // The checks' `light_out` line asked for the light to go out: true once,
  // at the running frame's contact step that takes it.
  bool takeLightOut();
  // The counting steps the game-over panel has done (0 while none is open).
  int panelStep() const;
  void clean() override;

  // The GAME record of the checks and traces.
  virtual nlohmann::ordered_json gameRecord() const = 0;
  // A creature placed through the factories, as a script asks. Returns an
  // error text, or nothing when it was placed.
  virtual std::optional<std::string> place(const nlohmann::json& line) = 0;

  // A screen with an attack meter (versus) takes the checks' `set` of
  // `meter_level`, a whole number 0 to game_trace::METER_CAP; the others
  // refuse the line.
  virtual bool hasAttackMeter() const { return false; }
  virtual void setMeterLevel(int /*level*/) {}

  // The counter record of the Normal passes (the options' one).
  ingame_counters::IngameCounters& passCounters() { return *passes.counters; }
  // The game the screen is on; bumped by every new game.
  int generation() const { return generation_; }

  // ---------------------------------------------------------------------
  // The screen's fields, read and written by the passes.
  // How the screen runs the Normal passes.
  play_options::Options passes;
  double points = 0;
  double currentTime = 0;
  double deathTime = -1;
  double photonsGained = 0;
  double pendingLifeGain = 0;
  std::vector<eng::TouchEvent> deferredTouchEvents;
  std::map<int, SwipeInfo> swipeInfo;
  // The last ten recognised strokes.
  std::vector<std::string> gesture_history;
  bool inGameOverMode = false;
  // A frenzy wave or an ender wave runs (the looks, speeds and rates).
  bool frenzyMode = false, enderMode = false;
  // The wave clocks and the power-ups of the running game.
  spawner::State waves;
  powerups_play::State powerups;
  bool usedAPowerup = false;
  std::map<std::string, double> powerup_last_use;
  // The power-up panel slides out after this timer, also while paused.
  rtimer hidePauseBtnTimer = rtimer::create(powerups_play::PANEL_HIDE_MS);
  // One unit of regrowth a period (the luminescence upgrade's).
  rtimer growthTimer;
  // The explosions waiting for their running frame.
  std::vector<ExplosionRecord> deferredExplosionCalc;
  std::optional<rtimer> flashTimer, flashTeleportTimer;
  std::optional<rtimer> vibrateTimer;
  // Never set by these games: the instructions overlay is not part of them.
  bool showingInstructions = false;
  int darkresistance = 0, luminescence = 0;
  // The pause popup, the countdown, the hold zones and the back key.
  std::unique_ptr<pause_flow::PauseFlow> pause;
  // Set by the end of a game; play halts while they are present.
  std::shared_ptr<Popup> popup_gameover, popup_missions;
  // The crediting of the game and its missions snapshot.
  game_end::Record gameEnd;

  // Layers, bottom to top, that every game screen has; a screen may lay its
  // own background under them, and its own layers between.
  // The shifting background the waves recolour (none where a screen has
  // its own).
  std::shared_ptr<shiftingbg::Background> background;
  std::shared_ptr<eng::Rect> flashRect;
  std::shared_ptr<eng::Group> backEffects;
  std::unique_ptr<play_field::PlayField> field;
  std::shared_ptr<eng::Group> darkness;
  std::shared_ptr<eng::Image> vignette;
  std::shared_ptr<eng::Rect> darknessRect;  // closes over a light that went out
  std::shared_ptr<eng::Group> effects, interface, pauseLayer, gameOverLayer, hudLayer;
  game_hud::Hud hud;

  // The tweens and delayed calls of the current game, and of the visit.
  entity::Lifetime& gameLife() { return *gameLife_; }
  entity::Lifetime& visitLife() { return visitLife_; }
  entity::TutorialHost& tutorial() { return tutorial_; }
  bool cleaned() const { return cleaned_; }

  // --- what the end of a game needs of the screen
  const game_end::Rules& endRules() const override { return endRules_; }
  game_end::Record& endRecord() override { return gameEnd; }
  double gamePoints() const override { return points; }
  double gameTime() const override { return currentTime; }
  double photonsCollected() const override { return photonsGained; }
  bool lightOut() const override { return dead_; }
  void fadeDarknessOut() override;
  eng::Group& panelLayer() override { return *gameOverLayer; }
  eng::Group& aboveAll() override { return *this; }
  std::shared_ptr<Popup>& gameOverPanel() override { return popup_gameover; }
  std::shared_ptr<Popup>& missionsPopup() override { return popup_missions; }
  // They stay where they are, and in their lists, until a restart.
  void fadeEnemies() override;
  std::weak_ptr<eng::Node> hostNode() override { return weak_from_this(); }

  // --- what the pause flow needs of the screen
  eng::Group& interfaceGroup() override { return *interface; }
  eng::Group& pauseGroup() override { return *pauseLayer; }
  void pauseCreatureSprites() override;
  void resumeCreatureSprites() override;
  std::size_t liveEnemyCount() const override;
  void creditGame() override { recordCounters(); }
  entity::Lifetime& pauseLife() override { return visitLife_; }
  void pauseEvent(const std::string& name) override;

 protected:
  GameScreen() = default;

  // The parts of building that every game screen shares, called from its
  // build in its own order.
  // The white flash over the whole screen.
  void buildFlash();
  // The darkness around a light at the canvas centre: the vignette, black
  // beyond it, and the rectangle that closes over a light that went out.
  void buildCentreDarkness();
  // The layers above the field: effects, interface, pause (hidden), game
  // over and HUD.
  void buildUpperLayers();
  // The pause flow with the mode's options, built into the pause layer.
  void buildPause(pause_flow::Options options);
  // The HUD in its layer, written once.
  void buildHud(bool withWave);
  // Touches on the background and the Specters go to the Normal touch
  // passes (queued for the next frame, strokes read at once).
  void takeNormalTouches();
  // The application's listener and the checks' `place`, `set` and
  // `set_radius` lines come in.
  void listen();
  // The checks' `place` on the Normal field: a creature, bullet, mote or
  // orb made through the field's factories at a point of the screen.
  std::optional<std::string> placeOnField(const nlohmann::json& line);
  // The checks' `set`: fields of the running game, its counters by name.
  virtual void applySetLine(const nlohmann::json& line);
  // A game that ended on its game-over screen opens in that state, already
  // credited (the record comes from the saved file: anything in it may be
  // damaged).
  void restoreFrom(const nlohmann::json& skr);

  // Running steps the game screens share.
  // Without a power-up used, the game's time so far is its longest without.
  void recordNoPowerup();
  // One unit of regrowth each growth period, and what owners gave the light.
  // `drain` may take from the radius to be before the gifts are added (the
  // versus siphons).
  void growLight(double dt, const std::function<void(double& target)>& drain = nullptr);
  void tickLightAndBackground(double dt);
  void recordMaxRadius();
  // The game-over and missions panels come with the end of a game.
  void tickOpenPopups(double dt);
  void updateHud(game_hud::Refresh what = game_hud::Refresh::All);
  // Once per death, on the first frame the light is out: the bests, boards,
  // restore record and panels. A running frame clears the mark.
  void gameOverOnce();
  // Each finger's hold in the corner zones: the last running step.
  void holdZones();
  // A new game's share of the screen core: the figures, the explosions and
  // delays of the old game, the crediting.
  void resetCore();
  // The first steps of a new Normal-rules game: the counters and the
  // per-game state cleared, an empty field back in view, a fresh light.
  void resetNormalField();
  // The field, the light and the darkness come back into view.
  void bringFieldBack();

  // What differs from screen to screen.
  // The scene's name in the checks' refusals.
  virtual const char* sceneName() const = 0;
  // The wave number on the HUD, where the mode has waves.
  virtual std::optional<long long> hudWave() const { return std::nullopt; }
  // The largest radius a script's `set_radius` may give the light.
  virtual double maxRadius() const { return std::numeric_limits<double>::infinity(); }
  // The counter record takes the restore record's counters (and the visit's
  // time starts anew); the photons it collected come back.
  virtual void restoreCounters(const nlohmann::json& ctrs) = 0;
  // What the screen's clean adds before the shared sweep.
  virtual void cleanOwnParts() {}
  // What besides the core's conditions holds play still (an overlay, a
  // dialog of the screen's own).
  virtual bool haltedByScreen() const { return false; }

  game_end::Rules endRules_;
  bool dead_ = false;
  bool cleaned_ = false;
  bool lightOutAsked_ = false;
  entity::TutorialHost tutorial_;
  entity::Lifetime visitLife_;
  std::unique_ptr<entity::Lifetime> gameLife_ = std::make_unique<entity::Lifetime>();
  eng::ListenerId systemListener_ = 0;
  int generation_ = 0;

 private:
  void frameVignette();
};

}  // namespace game_screen
