// What stands on a play field: the field group and its four layers, the
// light, the particle layer, the four creature lists, the enemy bullets, the
// light motes and the fog clouds. It makes creatures through the game's
// factories, moves everything one frame at a time, and sweeps what has
// finished dying. The game screens host one (on Vovaz Ozude it is the world
// group), and so can a page that shows live creatures. It decides no kill
// and keeps no score: the host does, and is the owner (`lgref`) of
// everything made here.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "engine/node.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "gameplay/enemy_ender.h"
#include "gameplay/enemy_flick.h"
#include "gameplay/enemy_slash.h"
#include "gameplay/enemy_tap.h"
#include "gameplay/entity.h"
#include "gameplay/glow.h"
#include "gameplay/light_siphons.h"
#include "gameplay/rveyra_particles.h"

namespace play_field {

inline constexpr const char* BULLET_IMAGE = "imgs/e_tap/bullet.png";
inline constexpr const char* MOTE_IMAGE = "imgs/smallglow.png";
inline constexpr const char* FOG_IMAGE = "imgs/e_tap/fog.png";
inline constexpr double FOG_MS = 8500;
inline constexpr double FOG_FADE_MS = 350;
inline constexpr double DARKMITE_RADIUS = 16;
inline constexpr double SLASH_GROWTH_MS = 8000;
inline constexpr double SPECTER_SCALE = 0.75;
// A split: the children of a dying Darkmite of level 2, 3 and 4.
inline constexpr double SPLIT_REACH = 50;
inline constexpr double SPLIT_GLIDE_MS = 300;
// Babies of a teleporting Warpod: how far out, and the jitter of their line.
inline constexpr double BABY_DISTANCE = 200;
inline constexpr int BABY_JITTER_DEG = 15;

// An enemy bullet or a light mote: a picture flying at a fixed velocity.
struct Shot {
  std::shared_ptr<eng::Image> image;
  vector2 r_vel;               // units per second
  double move_multiplier = 1;  // motes rush at 15 after a tap near them
  bool isDead = false;
  bool stopped = false;  // frozen by an explosion; a frozen bullet still flies
  vector2 position() const { return image ? vector2(image->x, image->y) : vector2(); }
};

// How a fog cloud comes: it fades in after `delay` and lives `lifetime` ms
// from its making, the delay included. An animated cloud starts unseen at
// `spos` and, after the delay, sweeps 220 degrees clockwise round the canvas
// centre from the direction `sdir` over 2000 ms (easing out), its distance
// from the centre going from `anim_a` to `anim_b` with the angle; then it
// rests.
struct FogOptions {
  double x = 0, y = 0;
  double delay = 1;
  double lifetime = FOG_MS;
  bool do_animation = false;
  vector2 spos, sdir;
  double anim_a = 0, anim_b = 0;
};
inline constexpr double FOG_SWEEP_DEG = 220;
inline constexpr double FOG_SWEEP_MS = 2000;

struct Fog {
  std::shared_ptr<eng::Image> image;
  vector2 target;  // where it was made for; an animated cloud rests off it
  rtimer timer = rtimer::create(FOG_MS);
  double delay = 0;
  double angle = 0;
  vector2 sdir;
  double anim_a = 0, anim_b = 0;
  bool doUpdate = false;
};
// Where an animated cloud stands at sweep angle `angle`.
vector2 fogSweepPoint(const Fog& f, double angle);

inline bool within(const vector2& a, const vector2& b, double reach) {
  return a.subtract(b).sqrMagnitude() <= reach * reach;
}

// A Darkmite that can still be hit, tapped or blown up. One that an
// explosion took is not marked dead (it walks on while it shrinks away), but
// its death has begun and nothing may count it again.
inline bool canBeHit(const enemy_tap::Darkmite& e) {
  return !e.isDead && !e.deathStarted() && !e.destroyed();
}

// The tip of a Tendril that can be touched or caught in a blast: shown, not
// regrowing, with a drawn tip.
inline std::optional<vector2> tendrilTip(enemy_slash::SlashEnemy& e) {
  if (e.isDead || e.destroyed() || e.hidden || e.regrowing) return std::nullopt;
  const enemy_slash::Segment* tip = e.getFront();
  if (!tip || !tip->image) return std::nullopt;
  return vector2(tip->image->x, tip->image->y);
}

// A creature sent off the field (a Teleport Flash) stands frozen while its
// `deleteTimer` runs out: a Darkmite or Specter keeps its size for the first
// 100 ms and then shrinks to nothing, a Tendril fades; at 0 it is flagged
// for the sweep. The countdown runs in moveEnemies, at the field's pace.
inline constexpr double SENT_SHRINK_MS = 500;
inline constexpr double SENT_FADE_MS = 600;
// Takes dt off a running countdown; true once it has run out.
bool countDown(std::optional<double>& deleteTimer, double dt);
// The size (Darkmite, Specter) and alpha (Tendril) of a sent creature.
inline double sentScale(double left) {
  return std::min(1.0, 0.001 + left / SENT_SHRINK_MS);
}
inline double sentAlpha(double left) {
  return std::min(1.0, 0.001 + left / SENT_FADE_MS);
}

// The level a creature is made at: the given one, or a draw.
struct CreatureOptions {
  std::optional<int> forceLevel;
  bool isFog = false;
};

class PlayField {
 public:
  // Builds the field group (enemy, particle, light and fog layers) inside
  // `parent`, the light at the canvas centre and the particle layer.
  PlayField(eng::Group& parent, entity::Owner& owner, int shieldCount);
  ~PlayField();
  PlayField(const PlayField&) = delete;
  PlayField& operator=(const PlayField&) = delete;

  // The level of a creature made without a forced level. Spawning brings the
  // game's level table; until then every such creature is level 1.
  std::function<int()> drawLevel;
  // Told of every creature the field makes on its own (split children,
  // baby Warpods, Tendril children): kind, level, point, speed and maker.
  std::function<void(const char*, std::optional<int>, const vector2&, std::optional<double>,
                     const char*)>
      onSpawn;
  // The touch handler every Specter gets.
  eng::TouchListener flickTouch;
  // A split makes no more children than bring the Darkmite list to this.
  std::optional<std::size_t> splitCap;
  // Whether the Tendrils a split grows sway as they grow (the almanac's do).
  bool swayingChildren = false;
  // The light siphons standing on this field (a drained versus screen's),
  // or none: while any stands the motes fly to them, not to the light, and
  // the contact pass hands them over instead of feeding the light.
  const light_siphons::Slots* siphons = nullptr;
  bool siphoning() const { return siphons && light_siphons::anyLeft(*siphons); }

  // --- factories: each makes a creature in the enemy layer; the caller
  // appends it to its list and places it.
  std::shared_ptr<enemy_tap::Darkmite> createTapE(const CreatureOptions& opts = {});
  std::shared_ptr<enemy_flick::FlickEnemy> createFlickE(const CreatureOptions& opts = {});
  // Grows from (0, 0) toward the light until the caller gives it its root.
  std::shared_ptr<enemy_slash::SlashEnemy> createSlashE(const CreatureOptions& opts = {});
  std::shared_ptr<enemy_ender::Ender> createEnderE(const vector2& spos, int lives);
  // A Tendril child of a split: made, initialised and appended.
  enemy_slash::SlashEnemy* createSlashEinner(const entity::SlashChildOptions& opts);
  // Replaces a dying Darkmite of level 2 to 4 by its children.
  void createSplitEffect(enemy_tap::Darkmite& parent);
  // Two babies across the line from a teleported Warpod to the light.
  void spawnBabyEnders(const vector2& pos);
  // The still cloud a Fogmite leaves, at once.
  void createFog(const vector2& at);
  Fog& createFog(const FogOptions& opts);

  // Placed and started like the spawner's creatures.
  void startSpecter(enemy_flick::FlickEnemy& e, const vector2& at);
  void startTendril(enemy_slash::SlashEnemy& e, const vector2& root);
  void faceLight(enemy_tap::Darkmite& e) const;
  void faceLight(enemy_ender::Ender& e) const;

  // An enemy bullet (80 units per second) or a light mote (30) flying at the
  // light from `at`.
  Shot& addBullet(const vector2& at);
  Shot& addMote(const vector2& at);

  // --- one frame
  // Moves and ticks every creature, bullet and mote; `frenzy` speeds the
  // whole field up. Nothing moves while the light flashes.
  void moveEnemies(double dt, bool frenzy);
  // Ages the fog clouds, sweeps the animated ones and removes the ones whose
  // time is up.
  void tickFogs(double dt);
  // Drops what finished dying, list by list in the fixed order.
  void sweepDeleted();

  // --- a new game, and the end of the screen
  void removeAllCreatures();
  void removeShots();
  void removeFogs();
  // Cancels the tweens the field started (fog fade-ins).
  void endPendingWork() { life_.end(); }

  vector2 lightPosition() const { return {light->x, light->y}; }
  // The host, the owner of everything on the field.
  entity::Owner& owner() const { return owner_; }
  bool bulletsCheckDelFlag = false, glowbulletsCheckDelFlag = false;

  // Layers, bottom to top inside `field`.
  std::shared_ptr<eng::Group> field, enemyLayer, particleLayer, lightLayer, fogLayer;
  std::shared_ptr<rveyra_particles::ParticleLayer> psystem;
  std::shared_ptr<glow::Light> light;

  enemy_tap::TapRecord tap;
  enemy_flick::FlickRecord flick;
  enemy_slash::SlashRecord slash;
  enemy_ender::EnderRecord ender;
  std::vector<Shot> bullets;
  std::vector<Shot> glowbullets;
  std::vector<Fog> fogs;
  // The running number each new Tendril gets.
  int slash_e_counter = 0;

 private:
  int levelFor(const CreatureOptions& opts) const;
  Shot makeShot(const char* image, const vector2& at, double speed);
  void moveDarkmites(double dt);
  entity::Owner& owner_;
  // Guards the tweens started on the field's behalf.
  entity::Lifetime life_;
};

}  // namespace play_field
