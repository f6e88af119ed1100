// The Vovaz Ozude game screen: the player tilts the device to steer the light
// through a dark world two visible screens wide and two high, the view follows
// it, Darkmites close in and die to taps, light motes feed the light and
// totems drop into the world. Start-up reopens the screen with {skr = the
// restore record} after a run that ended on its game-over screen.
//
// The screen is the game-screen core (GameScreen) with this mode's parts. The
// world group is the core's PlayField group, moved by the camera; the HUD is
// the core's. Pause, the back key and the suspend are the shared pause
// flow's; crediting, the game-over step and the panel are the shared end of
// a game's, both with this mode's options. The
// totems, their effects, the auras' rules and the aura sound loops are the
// totem kit's, hosted by evsun_totems; the passes below call its steps in
// frame order.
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
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "game_normal/game_end.h"
#include "game_normal/game_screen.h"
#include "game_normal/ingame_counters.h"
#include "game_normal/pause_flow.h"
#include "gameplay/entity.h"
#include "gameplay/play_field.h"
#include "gameplay/totem.h"
#include "gameplay/totem_kit.h"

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

class EvsunGame;
class EvsunTotems;

// The pause flow's and the end of a game's options for this mode.
pause_flow::Options evsunPauseOptions();
game_end::Rules evsunEndRules();

// Tutorial cards on a schedule of their own, in place of the sequence: made
// as the scene is built (so it reads the seen-flags then) and ticked by the
// dt of every running frame.
class TutorialPlan {
 public:
  virtual ~TutorialPlan() = default;
  virtual void tick(EvsunGame& g, double dt) = 0;
};

// The rules a variant of this screen may replace. The screen copies them
// once, when it is made, and reads its fields where it would otherwise hold
// a constant.
struct Rules {
  // The radius a harmful contact leaves, from the radius before it.
  std::function<double(double r, int darkresistance)> contactDamage;
  // What one absorbed mote adds at game time t.
  std::function<double(double t)> moteGrowth;
  // The run's counter record.
  ingame_counters::Schema counterSchema = ingame_counters::evsunSchema();
  // The tutorial cards opened 50 ms into the first run.
  std::vector<std::string> tutorialSequence;
  // When set, the cards come on this plan's schedule instead.
  std::function<std::unique_ptr<TutorialPlan>()> tutorialPlan;
  // Reaches and looks.
  double tapReach = 64;
  double darkmiteRadius = 16;
  std::string parallaxImage = PARALLAX_IMAGE;
  std::string cornerImage = CORNER_IMAGE;
  // A level-0 Darkmite that reaches the light feeds it (16 radius, its
  // absorb swell, 8 photons, shields or not) instead of hurting it.
  bool level0Feeds = false;
  // playerGainLife queues growth for the next running frame.
  bool gainsLife = true;
  // A contact pass that changed the light's radius or shields ends by
  // putting the radius back to what it was once the ring blast had gone off.
  bool restoreRadiusAfterContact = false;
  // The trickle of Darkmites behind the light and the light motes kept in
  // stock; without them only the waves, the splits and the totems bring
  // anything in.
  bool trickles = true;
  // The row of seven buttons that each put down a totem of their kind.
  bool debugTotemRow = false;
  // The scene's params are read: {skr} reopens a lost run on its panel.
  bool readsParams = true;
  // The time text and the texts' places follow every frame; false: only the
  // frames in which play runs.
  bool hudEveryFrame = true;
  // The trail dust takes the light's glow colour; false: plain white.
  bool tintedTrail = true;
  totem_kit::Config kit = totem_kit::Config::evsun();
  pause_flow::Options pause = evsunPauseOptions();
  game_end::Rules end = evsunEndRules();
  static Rules evsun();
};

// A queued blast: what it froze dies at the first running frame after it.
struct DeferredExplosion {
  vector2 center;
  double radius = 0;
  std::string type = "ring";
};

// Fingers on the world are the core's records: taps kill on the start; the
// path is kept as on the Normal field, though nothing is cut.
class EvsunGame : public game_screen::GameScreen {
 public:
  static std::shared_ptr<EvsunGame> create(const nlohmann::json& params,
                                           Rules rules = Rules::evsun());
  ~EvsunGame() override;

  void onFrame(double dt) override;

  // Tilt: accelDir = (-yGravity, -xGravity), the latest event wins.
  void onAccelerometer(const eng::AccelEvent& ev);
  void backgroundTouch(const eng::TouchEvent& ev);

  // --- scoring and the light (owner operations)
  void registerKill(const std::string& kind, std::optional<int> lvl) override;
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
  // The field shakes; the device stays still.
  void vibrateScreen(double ms) override;
  // Growth for the next running frame, where the rules let the light grow.
  void playerGainLife(double n) override;

  // --- a new run where the light went out
  void reset() override;

  // The checks' lines.
  std::optional<std::string> place(const nlohmann::json& line) override;
  nlohmann::ordered_json gameRecord() const override;
  nlohmann::ordered_json dumpRecord() const;

  // ---------------------------------------------------------------------
  Rules rules;
  nlohmann::json params;
  std::optional<std::string> last_kill;
  int last_kill_count = 0;
  ingame_counters::IngameCounters ingame_counters{ingame_counters::evsunSchema()};
  // The totem kit: the totems in the world, their effects, fields and loops.
  std::unique_ptr<EvsunTotems> totems;
  // The light's hit-ring blasts; the totems' blasts wait in the kit.
  std::vector<DeferredExplosion> ringBlasts;
  vector2 accelDir;
  int lightsummoner = 0, maxTotemCount = 4;

  rtimer totemTimer = rtimer::create(10000);
  rtimer spawnAroundTimer = rtimer::create(18000);
  rtimer spawnMapTimer = rtimer::create(50000);
  rtimer trailTimer = rtimer::create(100);
  rtimer tutorialTimer = rtimer::create(50);
  bool tickTutorial = false;
  std::unique_ptr<TutorialPlan> tutorialPlan;
  // The totem debug row's group; none without the row.
  std::shared_ptr<eng::Group> debugRow;
  double trickleCarry = 0;  // Darkmites owed to the trickle, fractional

  // This mode's layers: the backdrop, the parallax and the corners under the
  // core's, the daybreak flash over its flash, the ground under the world's
  // (the core's field group) creatures. The darkness moves with the light
  // inside the world.
  std::shared_ptr<eng::Rect> backdrop;
  std::shared_ptr<eng::Image> parallax;
  std::vector<std::shared_ptr<eng::Image>> corners;
  std::shared_ptr<eng::Rect> daybreakRect;
  std::shared_ptr<eng::Group> groundLayer;

  eng::Group& worldGroup() const { return *field->field; }
  vector2 lightPos() const { return field->lightPosition(); }

  // --- what the core needs of this screen beyond its shared fields
  nlohmann::json countersJson() const override { return ingame_counters.toJson(); }
  void setCounter(const std::string& name, double value) override;
  ingame_counters::IngameCounters& pauseCounters() override { return ingame_counters; }
  popup_pause::ShowOptions pauseLook() const override { return {}; }

 private:
  EvsunGame() = default;
  void build(const nlohmann::json& params);
  void buildBackground();
  void buildWorld(int shields);
  void buildDarkness();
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
  const char* sceneName() const override { return NAME; }
  double maxRadius() const override;
  void restoreCounters(const nlohmann::json& ctrs) override;
  void cleanOwnParts() override;

  vector2 worldRest_;
  eng::ListenerId accelListener_ = 0;
};

// The checks' `set_light` line: {"set_light": [x, y]}, world coordinates.
std::optional<std::string> checkSetLightLine(const nlohmann::json& line);
// The `place` line here: world coordinates, kinds enemy_tap, bullet, glowbullet.
std::optional<std::string> checkPlaceLine(const nlohmann::json& line);

}  // namespace screen_maingame_evsun
