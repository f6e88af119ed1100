// The Normal and Virev Erez game screen: the scene group that holds the play
// field, the light and the heads-up display, runs the game frame by frame,
// and owns (`lgref`) every gameplay object on the field. One visit holds any
// number of games: a lost game can be restarted in place with reset().
//
// The frame runs in a fixed order (onFrame): queued touches, dt, the open
// popups, then, while play runs, the running steps from the clock to the hold
// zones, then the HUD, the once-per-death game-over step, the panel timer,
// the pause popup, the tutorial card and the particles. Each running step is
// a named operation; the ones that later parts of the game fill (spawning,
// waves, power-ups, pause, the end of a game) are marked as such.
//
// Two clocks: game time (`currentTime` and every rtimer) moves only by the dt
// of running frames; tweens and delayed calls run on the engine's clock, also
// while play stands still. Every tween and delayed call the screen starts
// belongs to one of its two lifetimes: one per game (ended by reset) and one
// for the visit (ended by clean).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/popup_confirm.h"
#include "foundation/rtimer.h"
#include "foundation/shiftingbg.h"
#include "foundation/stagehand.h"
#include "foundation/vector2.h"
#include "game_normal/game_end.h"
#include "game_normal/ingame_counters.h"
#include "game_normal/pause_flow.h"
#include "game_normal/powerups_play.h"
#include "game_normal/spawner.h"
#include "gameplay/entity.h"
#include "gameplay/field_blasts.h"
#include "gameplay/play_field.h"

namespace lib_gesture {
struct Result;
}

namespace maingame {

// Module constants the hold zones and the Vovaz Ozude screens read.
inline constexpr const char* FILLBAR_SHEET = "imgs/ingame/fillbar.png";
inline constexpr int FILLBAR_FRAME = 55;
inline constexpr int FILLBAR_FRAMES = 10;
inline constexpr double FILLBAR_MS = 1000;
inline constexpr double TIME_TIL_PAUSE_TRIGGER = 300;
inline constexpr double TIME_TIL_POWERUPS_TRIGGER = 200;

inline constexpr const char* MODE_NORMAL = "normal";
inline constexpr const char* MODE_FRENZY = "frenzy";
inline constexpr double ENEMY_TUTORIAL_MS = 50;
inline constexpr double ENDER_TUTORIAL_MS = 46000;
inline constexpr double HIDE_PAUSE_BTN_MS = 3000;
inline constexpr double DEATH_DARKEN_MS = 1000;
inline constexpr double DEATH_MUSIC_FADE_MS = 1500;
inline constexpr double RESTART_FADE_MS = 350;

inline constexpr const char* VIGNETTE_IMAGE = "imgs/gameover.png";
inline constexpr const char* NOVA_GLOW_IMAGE = "imgs/nova_glow.png";
inline constexpr const char* TIME_ICON = "imgs/ingame/time_icon.png";
inline constexpr const char* PHOTON_ICON = "imgs/inapp/photons_icon.png";
inline constexpr double HUD_FONT_SIZE = 18;
inline constexpr double HUD_ALPHA = 0.6;
inline constexpr double PHOTON_ICON_SCALE = 0.7;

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

// One finger on the play field; its start, start time and hold are the
// hold zones' part (pause_flow::Hold).
struct SwipeInfo : pause_flow::Hold {
  std::optional<vector2> prevTouch;
  double swipeDist = 0;
  bool swipeGood = false;
  std::deque<vector2> endPoints;  // newest first, at most 5
  int kills = 0;
};

class MainGame : public Scene,
                 public entity::Owner,
                 public pause_flow::Host,
                 public game_end::ScreenHost<MainGame> {
 public:
  // Builds the screen for scene parameters {mode, multiplayer, skr}.
  static std::shared_ptr<MainGame> create(const nlohmann::json& params);
  ~MainGame() override;

  // --- the frame, dt ms after the last, and the back key (the pause flow's)
  void onFrame(double dt) override;
  bool onBack() override { return pause->onBack(); }
  // Play runs: the light burns, no pause, countdown, card or game-over panel.
  bool running() const;
  bool dead() const { return dead_; }
  bool paused() const { return pauseLayer && pauseLayer->isVisible; }

  // --- pause, the resume countdown and the power-up panel's slide (the
  // flow itself lives in pause_flow)
  void showPause(popup_pause::ShowOptions opts = {});
  void hidePause();
  void showCountdownTimer();
  void hideCountdownTimer();
  void showPauseBtn();
  void hidePauseBtn();
  // The power-up panel stands at its shown place.
  bool panelShown() const;
  // The rings of holds in progress.
  int holdRings() const;

  // --- touches (the pipeline lives in maingame_touch)
  void backgroundTouch(const eng::TouchEvent& ev);
  bool flickTouch(const eng::TouchEvent& ev);
  void calcEnderEncircle(double x, double y, double r);

  // --- scoring
  void registerKill(const std::string& kind, std::optional<int> lvl) override;
  bool hasRegisterKill() const override { return true; }
  void addMultPoint(double n);
  void addPoints(double n);
  void addPhotons(int n) override;

  // --- the light
  void setPlayerRadius(double r);
  void playerGainLife(double n) override;
  void playerShowAbsorbEffect(const entity::AbsorbOptions& opts) override;

  // --- explosions and effects (the passes live in maingame_combat)
  void callExplosion(const ExplosionCall& opts);
  void callExplosion(const entity::ExplosionRequest& req) override;
  void pushDeferredExplosionCalc(const vector2& center, double radius, bool fullscreen,
                                 const std::string& fullscreenType, bool playerExplode,
                                 int generation);
  void pushDeferredExplosionCalc(const entity::DeferredExplosion& req) override;
  void vibrateScreen(double ms);
  void flashScreen() override;
  void flashTeleport() override;
  void onDelete(const std::string& type) override;
  bool hasEnemyTapShoot() const override { return true; }
  void enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) override;
  void createGlowBullet(const vector2& pos) override;

  // --- what creatures ask of their owner
  void createFog(const vector2& at) override;
  enemy_slash::SlashEnemy* createSlashEinner(const entity::SlashChildOptions& opts) override;
  void spawnBabyEnders(const vector2& pos) override;
  // The Flares of the level-0 carriers (game_normal/powerups_play).
  void callWipeoutTapE() override;
  void callWipeoutFlickE() override;
  void callWipeoutSlashE() override;
  entity::TutorialHost* tutorialHost() override { return &tutorial_; }

  // --- the end of a game, and a new one
  // The contact pass put the light out: the dead flag and the death moment
  // (the darkness closes, the music stops, the game is credited).
  void lightWentOut();
  // The crediting of the game. Counted once per game, whatever ends it.
  void recordCounters();
  bool credited() const { return gameEnd.credited; }
  void reset();
  // The panel's Restart: the darkness closes again while a new game starts.
  void restartGame() override;
  // The counting steps the game-over panel has done (0 while none is open).
  int panelStep() const;
  void clean() override;

  // --- checks: a creature placed through the factories, as a script asks.
  // Returns an error text, or nothing when it was placed.
  std::optional<std::string> place(const nlohmann::json& line);

  // The GAME record of the checks and traces, and with `creatures` the dump.
  nlohmann::ordered_json gameRecord() const;
  nlohmann::ordered_json creaturesRecord() const;

  // ---------------------------------------------------------------------
  // The screen's fields, read and written by the passes and by later parts.
  std::string mode = MODE_NORMAL;
  bool virevErez = false;
  double points = 0;
  double currentTime = 0;
  double deathTime = -1;
  double photonsGained = 0;
  double pendingLifeGain = 0;
  bool usedAPowerup = false;
  std::map<std::string, double> powerup_last_use;
  ingame_counters::IngameCounters ingame_counters;
  std::vector<std::string> gesture_history;
  std::vector<ExplosionRecord> deferredExplosionCalc;
  std::vector<eng::TouchEvent> deferredTouchEvents;
  std::map<int, SwipeInfo> swipeInfo;
  bool inGameOverMode = false;
  rtimer enemyTutorialTimer = rtimer::create(ENEMY_TUTORIAL_MS);
  bool tickEnemyTutorial = true;
  std::optional<rtimer> enderTutorialTimer;
  bool tickEnderTutorial = false;
  rtimer hidePauseBtnTimer = rtimer::create(HIDE_PAUSE_BTN_MS);
  bool frenzyMode = false;
  bool enderMode = false;
  std::optional<rtimer> vibrateTimer, flashTimer, flashTeleportTimer;
  rtimer growthTimer;
  // The wave clocks and the power-ups of the running game.
  spawner::State waves;
  powerups_play::State powerups;
  // Never set by this game: the instructions overlay is not part of it.
  bool showingInstructions = false;
  // The pause popup, the countdown, the hold zones and the back key.
  std::unique_ptr<pause_flow::PauseFlow> pause;
  // Set by the end of a game; play halts while they are present.
  std::shared_ptr<Popup> popup_gameover, popup_missions;
  int darkresistance = 0, luminescence = 0;
  // The crediting of the game and its missions snapshot.
  game_end::Record gameEnd;

  // Layers, bottom to top.
  std::shared_ptr<shiftingbg::Background> background;
  std::shared_ptr<eng::Rect> flashRect;
  std::shared_ptr<eng::Group> backEffects;
  std::unique_ptr<play_field::PlayField> field;
  std::shared_ptr<eng::Group> darkness;
  std::shared_ptr<eng::Image> vignette;
  std::shared_ptr<eng::Rect> darknessRect;
  std::shared_ptr<eng::Group> effects, interface, pauseLayer, gameOverLayer, hud;
  std::shared_ptr<eng::Image> timeIcon, photonIcon;
  std::shared_ptr<eng::Text> timeText, pointsText, photonsText, waveText;

  // The game the screen is on; bumped by reset.
  int generation() const { return generation_; }
  // The tweens and delayed calls of the current game, and of the visit.
  entity::Lifetime& gameLife() { return *gameLife_; }
  entity::Lifetime& visitLife() { return visitLife_; }
  entity::TutorialHost& tutorial() { return tutorial_; }

 private:
  MainGame() = default;
  void build(const nlohmann::json& params);
  void buildLayers();
  void frameVignette();
  void buildHud();
  void restoreFrom(const nlohmann::json& skr);

  // The running steps, in frame order.
  void runFrame(double dt);
  void advanceClock(double dt);
  void recordNoPowerup();
  void growLight(double dt);
  void tickLightAndBackground(double dt);
  void tickPowerupOrbs(double dt);
  void spawnEnemies(double dt, double t);
  void runDropTimers(double dt);
  void runWaveLogic(double dt);
  void runTutorialTimers(double dt);
  void recordMaxRadius();
  void runFormationsAndFogs(double dt);
  void holdZones(double dt);
  // Steps of every frame, running or not.
  void tickOpenPopups(double dt);
  void updateHud();
  void gameOverSequence();
  void runPauseButtonTimer(double dt);
  void tickPausePopup(double dt);

  // What the end of a game asks of this screen beyond its shared fields.
  const game_end::Rules& endRules() const override { return endRules_; }
  void setCounter(const std::string& name, double value) override;
  bool lightOut() const override { return dead_; }
  void fadeEnemies() override;
  void raiseHud() override;
  // The test seam `set`: fields of the running game.
  void applySetLine(const nlohmann::json& line);

  void onSystemEvent(eng::SystemEvent ev);
  // What the pause flow asks of the screen (lightOut serves it and the end of
  // the game alike).
  eng::Group& interfaceGroup() override { return *interface; }
  eng::Group& pauseGroup() override { return *pauseLayer; }
  ingame_counters::IngameCounters& pauseCounters() override { return ingame_counters; }
  popup_pause::ShowOptions pauseLook() const override;
  void pauseCreatureSprites() override;
  void resumeCreatureSprites() override;
  std::size_t liveEnemyCount() const override;
  void creditGame() override { recordCounters(); }
  void showPowerupPanel() override { showPauseBtn(); }
  entity::Lifetime& pauseLife() override { return visitLife_; }
  void pauseEvent(const std::string& name) override;
  void startMusic();

  bool dead_ = false;
  game_end::Rules endRules_;
  int generation_ = 0;
  entity::TutorialHost tutorial_;
  entity::Lifetime visitLife_;
  std::unique_ptr<entity::Lifetime> gameLife_ = std::make_unique<entity::Lifetime>();
  eng::ListenerId systemListener_ = 0;
  bool cleaned_ = false;
};

// The checks' script lines. Each returns what is wrong with the line, or
// nothing when it is sound: `place` names one of PLACE_KINDS, with numbers
// x and y, a whole `level` 0 to 4 (Darkmites, Specters, Tendrils), `fog`
// (Darkmites), `baby` (Warpods) and a `speed` above 0 in units per second
// (all but Warpods); `set_radius` is a number of 0 or more.
inline const std::vector<std::string> PLACE_KINDS = {"enemy_tap",   "enemy_flick", "enemy_slash",
                                                     "enemy_ender", "bullet",      "glowbullet",
                                                     "nova",        "supernova"};
std::optional<std::string> checkPlaceLine(const nlohmann::json& line);
std::optional<std::string> checkSetRadiusLine(const nlohmann::json& line);
// `set`: a record of fields of the running game, each optional: `points`,
// `currentTime` and `photonsGained` numbers of 0 or more, `ingame_counters`
// a record of counter names and numbers of 0 or more.
std::optional<std::string> checkSetLine(const nlohmann::json& line);

// The GAME and EVENT lines of `--trace game`.
void setGameTrace(bool on);
bool gameTraceOn();
void traceEvent(const std::string& name, double currentTime);

}  // namespace maingame
