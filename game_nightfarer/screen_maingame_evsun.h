// The Vovaz Ozude game screen: the player tilts the device to steer the light
// through a dark world two visible screens wide and two high, the view follows
// it, Darkmites close in and die to taps, light motes feed the light and
// totems drop into the world. Start-up reopens the screen with {skr = the
// restore record} after a run that ended on its game-over screen.
//
// The scene group is the owner (`lgref`) of every gameplay object it makes.
// The world group is the Normal field's PlayField group, moved by the camera;
// the HUD is the game screens' shared one. Pause, the back key and the
// suspend are the shared pause flow's; crediting, the game-over step and the
// panel are the shared end of a game's, both with this mode's options. The
// totems, their effects, the auras' rules and the aura sound loops are the
// totem kit's, hosted by evsun_totems; the passes below call its steps in
// frame order.
//
// Two clocks, as on every game screen: game time moves only on running
// frames; tweens and delays run on the engine clock and belong either to the
// run (ended by reset) or to the visit (ended by clean).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/shapes.h"
#include "foundation/popup_confirm.h"
#include "foundation/rtimer.h"
#include "foundation/stagehand.h"
#include "foundation/vector2.h"
#include "game_normal/game_end.h"
#include "game_normal/game_hud.h"
#include "game_normal/ingame_counters.h"
#include "game_normal/pause_flow.h"
#include "game_normal/play_field.h"
#include "gameplay/entity.h"
#include "gameplay/totem.h"

namespace screen_maingame_evsun {

inline constexpr const char* NAME = "screen_maingame_evsun";
inline constexpr const char* MODE_KEY = "evsun";
inline constexpr const char* DISPLAY_NAME = "Vovaz Ozude";
std::unique_ptr<SceneModule> makeModule();

inline constexpr const char* PARALLAX_IMAGE = "imgs/evsun/bg_2.png";
inline constexpr const char* CORNER_IMAGE = "imgs/evsun/bg_1_corner.png";

// The world: 2 × 2 visible screens, origin at its centre.
struct Bounds {
  double left = 0, right = 0, top = 0, bottom = 0;
  bool contains(const vector2& p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
  vector2 clamp(const vector2& p) const;
};
Bounds world();
Bounds totemArea();

// The rules a variant of this screen may replace.
struct Rules {
  // The radius a harmful contact leaves, from the radius before it.
  std::function<double(double r, int darkresistance)> contactDamage;
  // What one absorbed mote adds at game time t.
  std::function<double(double t)> moteGrowth;
  // The run's counter record.
  ingame_counters::Schema counterSchema = ingame_counters::evsunSchema();
  // The tutorial cards opened 50 ms into the first run.
  std::vector<std::string> tutorialSequence;
  // Reaches and looks.
  double tapReach = 64;
  double darkmiteRadius = 16;
  std::string parallaxImage = PARALLAX_IMAGE;
  std::string cornerImage = CORNER_IMAGE;
  static Rules evsun();
};

// A queued blast: what it froze dies at the first running frame after it.
struct DeferredExplosion {
  vector2 center;
  double radius = 0;
  std::string type = "ring";
};

class EvsunTotems;

// One finger on the world: the hold zone's part, and its path. Taps kill on
// the start; the path is kept as on the Normal field, though nothing is cut.
struct TouchRecord : pause_flow::Hold {
  std::optional<vector2> prevTouch;
  double swipeDist = 0;
  bool swipeGood = false;
  std::deque<vector2> endPoints;  // newest first, at most 5
};

// The pause flow's and the end of a game's options for this mode.
pause_flow::Options evsunPauseOptions();
game_end::Rules evsunEndRules();

class EvsunGame : public Scene,
                  public entity::Owner,
                  public pause_flow::Host,
                  public game_end::ScreenHost<EvsunGame> {
 public:
  static std::shared_ptr<EvsunGame> create(const nlohmann::json& params,
                                           Rules rules = Rules::evsun());
  ~EvsunGame() override;

  void frameLoop();
  bool running() const;
  bool dead() const { return dead_; }
  bool paused() const { return pauseLayer && pauseLayer->isVisible; }

  // --- pause (the flow itself lives in pause_flow)
  void showPause(popup_pause::ShowOptions opts = {});
  void hidePause();
  // The rings of holds in progress.
  int holdRings() const;

  // Tilt: accelDir = (-yGravity, -xGravity), the latest event wins.
  void onAccelerometer(const eng::AccelEvent& ev);
  void onSystemEvent(eng::SystemEvent ev);
  void backgroundTouch(const eng::TouchEvent& ev);

  // --- scoring and the light (owner operations)
  void registerKill(const std::string& kind, std::optional<int> lvl) override;
  bool hasRegisterKill() const override { return true; }
  void addMultPoint(double n) { addPoints(n); }
  void addPoints(double n);
  void addPhotons(int n) override;
  void playerGainLife(double n) override;
  void playerShowAbsorbEffect(const entity::AbsorbOptions& opts) override;
  void setPlayerRadius(double r);
  void createGlowBullet(const vector2& pos) override;
  bool hasEnemyTapShoot() const override { return true; }
  void enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) override;
  // What the light's auras, the turrets and the bombs ask of the field goes
  // to the totem kit.
  void callExplosion(const entity::ExplosionRequest& req) override;
  void pushDeferredExplosionCalc(const entity::DeferredExplosion& req) override;
  void shootFlames(const entity::FlameRequest& req) override;
  void createProximityBomb(const entity::BombRequest& req) override;
  void explodeProximityBomb(const vector2& at) override;
  void flashScreen() override;
  void daybreakFlashScreen();
  // The totem loops hold still while the game is paused.
  void pauseLoops() override;
  void resumeLoops() override;
  void vibrateScreen(double ms);
  entity::TutorialHost* tutorialHost() override { return &tutorial_; }

  // --- the end of a run
  // The contact pass put the light out: the death moment.
  void lightWentOut();
  // The crediting of the run, once whatever ends it.
  void recordCounters();
  bool credited() const { return gameEnd.credited; }
  // The panel's Restart: a new run where the light went out.
  void restartGame() override;
  void reset();
  // The counting steps the game-over panel has done (0 while none is open).
  int panelStep() const;
  void clean() override;

  // The checks' lines.
  std::optional<std::string> place(const nlohmann::json& line);
  nlohmann::ordered_json gameRecord() const;
  nlohmann::ordered_json dumpRecord() const;

  // ---------------------------------------------------------------------
  Rules rules;
  nlohmann::json params;
  double points = 0;
  double currentTime = 0;
  double deathTime = -1;
  double pendingLifeGain = 0;
  double photonsGained = 0;
  std::optional<std::string> last_kill;
  int last_kill_count = 0;
  ingame_counters::IngameCounters ingame_counters{ingame_counters::evsunSchema()};
  std::vector<std::string> gesture_history;
  // The totem kit: the totems in the world, their effects, fields and loops.
  std::unique_ptr<EvsunTotems> totems;
  std::vector<eng::TouchEvent> deferredTouchEvents;
  // The light's hit-ring blasts; the totems' blasts wait in the kit.
  std::vector<DeferredExplosion> deferredExplosionCalc;
  vector2 accelDir;
  std::map<int, TouchRecord> swipeInfo;
  bool inGameOverMode = false;
  std::optional<rtimer> vibrateTimer;
  // The pause popup, the countdown, the hold zone and the back key.
  std::unique_ptr<pause_flow::PauseFlow> pause;
  // Set by the end of a run; play halts while they are present.
  std::shared_ptr<Popup> popup_gameover, popup_missions;
  // The crediting of the run and its missions snapshot.
  game_end::Record gameEnd;
  bool showingInstructions = false;
  int darkresistance = 0, luminescence = 0, lightsummoner = 0, maxTotemCount = 4;

  rtimer totemTimer = rtimer::create(10000);
  rtimer spawnAroundTimer = rtimer::create(18000);
  rtimer spawnMapTimer = rtimer::create(50000);
  rtimer trailTimer = rtimer::create(100);
  rtimer tutorialTimer = rtimer::create(50);
  bool tickTutorial = false;
  double trickleCarry = 0;  // Darkmites owed to the trickle, fractional

  // Layers, bottom to top.
  std::shared_ptr<eng::Rect> background;
  std::shared_ptr<eng::Image> parallax;
  std::vector<std::shared_ptr<eng::Image>> corners;
  std::shared_ptr<eng::Rect> flashRect, daybreakRect;
  std::shared_ptr<eng::Group> backEffects;
  std::unique_ptr<play_field::PlayField> field;  // its group is the world group
  std::shared_ptr<eng::Group> groundLayer;
  std::shared_ptr<eng::Group> darkness;
  std::shared_ptr<eng::Image> vignette;
  std::shared_ptr<eng::Rect> darknessCover;
  std::shared_ptr<eng::Group> effects, interface, pauseLayer, gameOverLayer, hudLayer;
  game_hud::Hud hud;

  eng::Group& worldGroup() const { return *field->field; }
  vector2 lightPos() const { return field->lightPosition(); }
  entity::Lifetime& runLife() { return *runLife_; }
  entity::Lifetime& visitLife() { return visitLife_; }
  entity::TutorialHost& tutorial() { return tutorial_; }
  bool cleaned() const { return cleaned_; }

  // --- what the end of a game needs of this screen beyond its shared fields
  const game_end::Rules& endRules() const override { return endRules_; }
  void setCounter(const std::string& name, double value) override;
  bool lightOut() const override { return dead_; }
  void fadeEnemies() override;

  // --- what the pause flow needs of this screen
  eng::Group& interfaceGroup() override { return *interface; }
  eng::Group& pauseGroup() override { return *pauseLayer; }
  ingame_counters::IngameCounters& pauseCounters() override { return ingame_counters; }
  popup_pause::ShowOptions pauseLook() const override { return {}; }
  void pauseCreatureSprites() override;
  void resumeCreatureSprites() override;
  // Never asked here (the menu leaves a live run uncredited), but the run's
  // one crediting all the same if the options ever ask it.
  void creditGame() override { recordCounters(); }
  entity::Lifetime& pauseLife() override { return visitLife_; }
  void pauseEvent(const std::string& name) override;

 private:
  EvsunGame() = default;
  void build(const nlohmann::json& params);
  void buildBackground();
  void buildWorld(int shields);
  void buildDarkness();
  void restoreFrom(const nlohmann::json& skr);
  void runFrame(double dt);
  void steer(double dt);
  void placeParallax();
  void growLight();
  void placeDarkness();
  void placeCamera();
  void runEffects(double dt);
  void runTutorial(double dt);
  void recordRadius();
  void tickTrail(double dt);
  void noteTimeWithoutMote();
  void updateHud();

  game_end::Rules endRules_ = evsunEndRules();
  bool dead_ = false;
  bool cleaned_ = false;
  double lastFrameMs_ = 0;
  vector2 worldRest_;
  entity::TutorialHost tutorial_;
  entity::Lifetime visitLife_;
  std::unique_ptr<entity::Lifetime> runLife_ = std::make_unique<entity::Lifetime>();
  eng::ListenerId frameListener_ = 0, systemListener_ = 0, accelListener_ = 0;
};

// The checks' `set_light` line: {"set_light": [x, y]}, world coordinates.
std::optional<std::string> checkSetLightLine(const nlohmann::json& line);
// The `place` line here: world coordinates, kinds enemy_tap, bullet, glowbullet.
std::optional<std::string> checkPlaceLine(const nlohmann::json& line);

}  // namespace screen_maingame_evsun
