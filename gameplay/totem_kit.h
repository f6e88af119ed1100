// The totem kit: everything a play field needs to run tapped totems, their
// field effects, the explosions that do their killing, the aura rules its
// passes apply and the four aura sound loops. Two play fields use it: the
// Vovaz Ozude game screen and the almanac's Totems page. Each implements the
// small Host interface (its arena, its creatures, its light, its layers, its
// scoring) and picks a Config; the kit holds the rest of the state.
//
// The kit's own operations live in the modules named after what they do
// (totem_effects, totem_explosions, totem_fields, totem_loops,
// totem_aura_rules). This module holds the state they share and its life:
// every tween and delayed call the kit starts belongs to the current run, and
// reset() (a restart) and clean() (leaving the field) cancel them, so nothing
// of an old run ever lands in a new one or on a field that is gone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/geom.h"
#include "engine/image.h"
#include "engine/node.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/entity.h"
#include "gameplay/glow.h"
#include "gameplay/proximity.h"
#include "gameplay/rveyra_particles.h"
#include "gameplay/totem.h"
#include "gameplay/turret.h"

namespace totem_kit {

// Lengths in canvas units, times in ms.
inline constexpr double TAP_REACH = 64;
inline constexpr double DEFAULT_EFFECT_REACH = 350;
inline constexpr double CIRCLE_OF_PROTECTION_FIELD_R = 350;
inline constexpr double TOTEM_POINTS = 10000;
inline constexpr double FLAME_DARKMITE_POINTS = 10;
inline constexpr double FLAME_BULLET_POINTS = 3;
inline constexpr double PROTECTED_DARKMITE_POINTS = 10;
inline constexpr double PROTECTED_BULLET_POINTS = 3;
inline constexpr double FLASH_MS = 350;
inline constexpr double FLASH_PEAK_ALPHA = 0.5;
inline constexpr double FADE_MS = 350;

// An effect ring: its picture, the picture's size the scales are measured
// against, and its scale (times the reach over that size) at the start,
// after the first tween and at the end.
struct RingLook {
  const char* image = "";
  double base = 384;
  double start = 0, mid = 0, end = 0;
};

inline constexpr RingLook ELECTRIC_FIELD_RING{"imgs/totems/electric_field_ring.png", 384, 0.3, 1.2,
                                              2};
inline constexpr RingLook EMBER_SOUL_RING{"imgs/totems/ember_soul_ring.png", 384, 1.2, 4.8, 8};
inline constexpr RingLook DAYBREAK_RING{"imgs/totems/daybreak_ring.png", 369, 0.3, 1.5, 2.3};
// The variant screen draws the daybreak ring at the electric field's sizes.
inline constexpr RingLook DAYBREAK_RING_AS_ELECTRIC{"imgs/totems/daybreak_ring.png", 384, 0.3, 1.2,
                                                    2};

// What differs between the play fields that use the kit.
struct Config {
  // The almanac page resolves an explosion the moment it is pushed; the game
  // screen queues it for the next running frame.
  bool resolveAtOnce = false;
  // Kills by explosions, flames and the protected light score points (and
  // explosions count kills); the almanac page scores nothing.
  bool scored = true;
  // Explosion victims are marked dead at once, so nothing counts them twice.
  // The almanac page leaves them walking while they shrink away.
  bool explosionMarksDead = true;
  // A moving bomb goes off when a Darkmite comes this near.
  double bombTrigger = 25;
  // A turret's bomb starts this far ahead of it.
  double turretMuzzle = 20;
  // A turret's first aim starts from 180 and turns there over firstTurnMs;
  // without it, turrets face their target at once.
  bool turretFirstTurn = true;
  double firstTurnMs = 600;
  double turnMs = 900;
  // Every bomb at this size whatever its maker asks; none keeps the asked size.
  std::optional<double> forcedBombSize;
  RingLook daybreakRing = DAYBREAK_RING;
  // Bomb blasts draw the chakra ring (added light, 400 ms growth); without
  // it they draw the nova glow like every other blast.
  bool chakraBlastLook = true;
  // A tapped Chakra totem acts at once and goes without its pop; without
  // it, it pops and acts at the top of the swell like every other kind.
  bool chakraTapAtOnce = true;
  // Enemy bullets home on the light at this speed, units a second.
  double bulletSpeed = 100;
  // What each period of the Raspcore aura adds to the radius.
  double raspcoreGrowth = 2;

  static Config evsun() { return {}; }
  static Config almanac();
  static Config variant();
};

// A record of the effect queue.
struct TotemEffect {
  int type = 0;
  double x = 0, y = 0;
  double r = DEFAULT_EFFECT_REACH;
};

// A record of the explosion queue.
struct ExplosionRecord {
  vector2 c;
  double r = 0;
  bool f = false;               // full screen
  std::string ft{};             // "tap" or "all"
  std::string type = "normal";  // "normal", "ember", "daybreak", "chain"
};

// What callExplosion takes.
struct ExplosionOptions {
  double x = 0, y = 0;
  double radius = 300;
  std::string etype;  // "ring", "chakra", or any other look
};

// An enemy bullet, as the host keeps them.
struct Bullet {
  std::shared_ptr<eng::Image> image;
  vector2 r_vel;
  bool isDead = false;
  // Held by the vortex aura: the light's position minus the bullet's.
  std::optional<vector2> stuckDir;
  vector2 position() const { return image ? vector2(image->x, image->y) : vector2(); }
  void setPosition(const vector2& p) {
    if (image) image->x = p.x, image->y = p.y;
  }
};

struct CircleField {
  std::shared_ptr<eng::Group> group;
  std::shared_ptr<eng::Image> throb;
  double baseScale = 3;
  rtimer timer = rtimer::create(totem::TOTEM_CONSTANTS::CIRCLE_OF_PROTECTION_ALIVE_TIME);
  bool deleteFlag = false;
  vector2 center() const { return group ? vector2(group->x, group->y) : vector2(); }
};

struct VortexHole {
  std::shared_ptr<eng::Image> image;
  rtimer timer = rtimer::create(totem::TOTEM_CONSTANTS::VORTEX_ALIVE_TIME);
  double radius = 0;
  bool deleteFlag = false;
  vector2 center() const { return image ? vector2(image->x, image->y) : vector2(); }
};

struct EmberFlame {
  std::shared_ptr<eng::Sprite> sprite;
  double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  rtimer timer;
  bool deleteFlag = false;
  // The box it burns: centred on it, as wide and high as its drawn bounds.
  eng::Box box() const;
};

// What a play field gives the kit. Positions are in the field's world
// coordinates (the coordinates of the two layers).
class Host {
 public:
  virtual ~Host() = default;
  // A moving bomb that leaves it goes off: the world on the game screen,
  // the visible screen on the almanac page.
  virtual eng::Box arena() const = 0;
  virtual enemy_tap::TapRecord& darkmites() = 0;
  // The enemy bullets; none on a field without them.
  virtual std::vector<Bullet>* bullets() { return nullptr; }
  // A bullet was marked dead: the host's sweep should drop it.
  virtual void bulletsDied() {}
  // Null while the field has no light.
  virtual glow::Light* light() = 0;
  // The steering vector (the tilt); (0, 0) when none.
  virtual vector2 steering() const { return {}; }
  // Rings, blasts, circle fields, turrets and bombs.
  virtual eng::Group& effectsLayer() = 0;
  // Vortex holes and ember flames, below the creatures.
  virtual eng::Group& groundLayer() = 0;
  // The owner given to turrets and bombs (their callExplosion comes back
  // through it).
  virtual entity::Owner& owner() = 0;
  // Play runs (not paused, not dead, no card): explosions queued by the
  // kit wait for such a frame.
  virtual bool playRunning() const = 0;
  // A light mote at the point (the screen's createGlowBullet); returns its
  // picture, or null.
  virtual std::shared_ptr<eng::Node> createMote(const vector2& at) = 0;
  // A mote thrown by a burst does not drift until it lands.
  virtual void setMoteAnimating(const eng::Node& /*mote*/, bool /*on*/) {}
  // Scoring hooks; the defaults score nothing.
  virtual void addPoints(double /*n*/) {}
  // A kill for the screen's registerKill("tap", lvl): with the level for a
  // Darkmite, without for a bullet.
  virtual void registerTapKill(std::optional<int> /*lvl*/) {}
  // Raises a counter of the run by 1 ("t_totems", "t_vortex", "a_totems", ...).
  virtual void countTotem(const std::string& /*counter*/) {}
  virtual void vibrateScreen(double /*ms*/) {}
  // The two flash rectangles; null where the field has none.
  virtual eng::Node* whiteFlash() { return nullptr; }
  virtual eng::Node* daybreakFlash() { return nullptr; }
  // The player's effects volume, 0 to 1 (the saved `audio_sfx_level`).
  virtual double sfxLevel() const;
  // Where impact dust goes; none for no dust.
  virtual rveyra_particles::ParticleLayer* particles() { return nullptr; }
};

class TotemKit {
 public:
  explicit TotemKit(Host& host, Config config = {});
  ~TotemKit();
  TotemKit(const TotemKit&) = delete;
  TotemKit& operator=(const TotemKit&) = delete;

  Host& host;
  Config config;

  std::vector<std::shared_ptr<totem::Totem>> powerup_totems;
  bool powerup_totems_checkDelFlag = false;
  std::vector<TotemEffect> totemEffectQueue;
  std::vector<ExplosionRecord> deferredExplosionCalc;
  std::vector<std::shared_ptr<CircleField>> powerup_circleofprotections;
  std::vector<std::shared_ptr<VortexHole>> powerup_vortices;
  std::vector<std::shared_ptr<EmberFlame>> powerup_emberflames;
  std::vector<std::shared_ptr<proximity::Bomb>> powerup_proximities;
  std::vector<std::shared_ptr<turret::Turret>> powerup_turrets;
  std::optional<rtimer> flashTimer, daybreakFlashTimer;
  // Made once with the field; a restart keeps its progress.
  rtimer raspcoreTimer = rtimer::create(1000);
  // The Luminescence level (0 to 5) sets the raspcore growth period.
  void useLuminescence(int level);
  // The volumes the loops were last given, channels 6 to 9.
  double loopVolume[4] = {0, 0, 0, 0};

  // Bumped by every reset and clean.
  int runId() const { return runId_; }
  // The tweens and delayed calls of the current run.
  entity::Lifetime& run() { return *run_; }
  // fn, run only while the current run lasts.
  std::function<void()> guardRun(std::function<void()> fn);

  // A restart: the pending work of the run is cancelled, both queues are
  // emptied, every field object is removed and every totem destroyed. The
  // flashes end. The raspcore timer keeps its progress.
  void reset();
  // Leaving the field: reset, and the loops silenced and stopped. Safe twice;
  // the destructor runs it.
  void clean();
  bool cleaned() const { return cleaned_; }

  // Every field object removed and every totem destroyed, their lists
  // emptied; the queues, the flashes and the run's pending work stay.
  void removeFieldObjects();

  // The ember flame sheet, made on first use.
  std::shared_ptr<eng::ImageSheet> emberSheet();
  // Pictures that only play out (rings, blasts): removed by reset.
  void keepTransient(const std::shared_ptr<eng::Node>& node);

 private:
  int runId_ = 1;
  std::shared_ptr<eng::ImageSheet> emberSheet_;
  std::vector<std::weak_ptr<eng::Node>> transients_;
  bool cleaned_ = false;
  bool destroying_ = false;
  std::unique_ptr<entity::Lifetime> run_;
};

// Darkmites the kit may still touch: alive, not dying, not gone.
bool liveDarkmite(const enemy_tap::Darkmite& e);
// Bearing of v in degrees (0 along +x, as vector2::rotate turns).
double bearingDeg(const vector2& v);
// Raspcore growth period for a Luminescence level.
double raspcorePeriod(int luminescence);
// The point of the circle around `centre` on p's side (left of the centre
// for p at the centre).
vector2 pointOnCircle(const vector2& centre, const vector2& p, double r);
// Moves the node to the goal over ms, easing out, as part of the current run.
void throwTo(TotemKit& kit, const std::shared_ptr<eng::Node>& node, const vector2& goal, double ms,
             std::function<void()> landed = {});
// Plays an effect once, when the game's sound module runs.
void playSound(const char* key);

}  // namespace totem_kit
