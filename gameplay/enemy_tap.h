// The Darkmite, the small walker of every level, and its fog variant the
// Fogmite. The owner moves it and decides its death; the Darkmite draws itself
// (head, looping legs, fog aura, the orbiting bullets of level 4), plays its
// spawn and death, asks the owner for split children, fog and glow motes, and
// hands its bullets over to be shot.
//
// The module keeps a registry of live Darkmites for pausing and resuming their
// legs; it holds no ownership.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"

namespace enemy_tap {

inline constexpr double _BULLET_RADIUS = 50;
inline constexpr int _BULLET_COUNT = 4;
// One turn of the bullet ring.
inline constexpr double BULLET_TURN_MS = 3000;
inline constexpr double SHOT_INTERVAL_MS = 4000;
inline constexpr int CURVE_STEPS = 30;
inline constexpr double DEATH_MS = 300;
inline constexpr double SPAWN_MS = 500;

// The legs of one level: sheet, frame size, scale and the lift of level 0.
struct LegsLook {
  const char* sheet;
  int frameW, frameH;
  double scale;
  double lift;
};
LegsLook legsLook(int lvl);
std::string headImage(int lvl);

class Darkmite;

// The owner's Darkmite list; the owner fills in createSplitEffect, which
// makes, places and appends the children of a dying Darkmite of level 2 to 4.
struct TapRecord : entity::EnemyList<Darkmite> {
  std::function<void(Darkmite&)> createSplitEffect;
};

struct CreateOptions {
  int lvl = 1;
  double radius = 16;
  entity::Owner* lgref = nullptr;
  std::weak_ptr<rveyra_particles::ParticleLayer> psystem;
  bool isFog = false;
  // Where the group goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

struct SpawnOptions {
  bool visible = false;  // start at full size
  double t = SPAWN_MS;
};

struct DeathOptions {
  bool ignoreSplit = false;
  bool collided = false;
  bool burnt = false;
  bool daybreak = false;
  double daybreakChance = 100;
};

struct MoveBehavior {
  bool circling = false;
  double circling_speed = 0;
  double circling_angle = 0;
  double minimum_dist = 0;
};

class Darkmite : public entity::Entity {
 public:
  Darkmite() = default;
  ~Darkmite() override;

  // Builds the group; runs once (create calls it).
  void init();
  void beginSummoningSicknessAnimation(const SpawnOptions& opts = {});
  void cancelSummoningSickness();
  void commitXYRotToDgroup();
  // The displayed position (it differs from x, y while a tween carries the
  // group).
  vector2 getPosition() const;
  // The owner has set isDead and counted the kill. Starts once: later calls,
  // and calls after r_destroy, do nothing.
  void beginDeathSequence(TapRecord& record, const DeathOptions& opts = {});
  // Hands the last orbiting bullet to the owner, when it takes bullets.
  void doShoot();
  // Samples `curve` once.
  void initCurve();
  // The point at ratio t along the sampled curve; (0, 0) without a curve.
  vector2 getCurve(double t);
  void tick(double dt);
  void setAlpha(double a);

  double r_radius = 16;
  bool isFog = false;
  std::shared_ptr<eng::Sprite> feet;
  std::shared_ptr<eng::Image> head;
  std::shared_ptr<eng::Image> img_fog;
  // Level 4: the remaining bullets; bullet i keeps slot i of the ring.
  std::vector<std::shared_ptr<eng::Image>> bullets;
  // Level 4, until the last shot.
  std::optional<rtimer> bulletTimer;
  double aliveTime = 0;

  // Written by the owner.
  double x = 0, y = 0, rotation = 0;
  std::optional<double> move_speed;  // owners use 5 when absent
  std::optional<MoveBehavior> move_behavior;
  std::optional<vector2> stuckDir;  // held by the vortex aura: no shots
  bool inVortex = false;            // being drawn into a vortex hole
  bool is_selector = false;         // almanac selector: double aura, no fog
  std::optional<vector2> dir;       // the intro scenes' walking direction
  // A sent creature's countdown to removal (versus), in ms.
  std::optional<double> deleteTimer;
  // The almanac's path: t from 0 to 1 to a point, its ends and walk timer.
  std::function<vector2(double)> curve;
  std::optional<vector2> startPos, endPos;
  std::optional<rtimer> timer;

  bool deathStarted() const { return deathStarted_; }
  // How often `curve` has been evaluated.
  int curveEvaluations() const { return curveEvaluations_; }

 protected:
  void destroyParts() override;

 private:
  void placeBullets();
  void riseDust(bool burnt);
  void leaveFog();
  void dropGlowMote(const DeathOptions& opts);

  bool inited_ = false;
  bool deathStarted_ = false;
  eng::TweenId spawnTween_ = 0;
  std::vector<vector2> samples_;
  int curveEvaluations_ = 0;
};

std::shared_ptr<Darkmite> create(const CreateOptions& opts = {});
void pauseAllSprites();
void resumeAllSprites();
// Forgets every registered Darkmite; destroys nothing.
void clean();
// The registered Darkmites, oldest first.
const std::vector<Darkmite*>& registered();

}  // namespace enemy_tap
