// The Warpod: a large crawler, a head with a fan of waving tentacles, that
// creeps toward the goal its owner sets and dies to a circle drawn around it.
// An adult has five lives: each circle that does not finish it throws it to
// the far side of its goal and calls two babies into the world; a baby has
// one life. It fades out on its last life or when an explosion takes it.
//
// The module keeps a registry of live Warpods for pausing and resuming their
// head animation; it holds no ownership.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"

namespace enemy_ender {

inline constexpr int ADULT_LIVES = 5;
inline constexpr int BABY_LEGS = 3;
inline constexpr double CRAWL_SPEED = 25;  // units per second
inline constexpr double STUN_MS = 2000;
inline constexpr double FADE_MS = 350;
inline constexpr double GROUP_SCALE = 0.8;
// Owners draw a baby's group at this scale.
inline constexpr double BABY_SCALE = 0.3;
// The circle test: the smallest circle that counts, how near its centre must
// lie to a test point (times its radius), and the body point behind the head.
inline constexpr double MIN_CIRCLE = 40;
inline constexpr double CIRCLE_REACH = 0.75;
inline constexpr double BODY_POINT = 100;
// The teleport: the turn about the goal (whole degrees), the distance
// change (nearer by 20, or 200 farther after a collision), and the almanac's.
inline constexpr int TELEPORT_TURN_MIN = 135, TELEPORT_TURN_MAX = 225;
inline constexpr double TELEPORT_DISTANCE = -20;
inline constexpr double COLLIDED_DISTANCE = 200;
inline constexpr int ALMANAC_TURN = 15;
inline constexpr double ALMANAC_DISTANCE = 500;
inline constexpr double CENTER_X = 320, CENTER_Y = 480;
inline constexpr double WAVE_MIN_MS = 1500, WAVE_MAX_MS = 3000;

class Ender;
using EnderRecord = entity::EnemyList<Ender>;

// One tentacle's place in the body and its length range.
struct LegLayout {
  double x, y, rotation;
  int minLen, maxLen;
};
// The five legs of an adult (23 segments each) or the three of a baby (12).
const std::vector<LegLayout>& legLayout(bool baby);
int segmentsPerLeg(bool baby);
// The image of segment j of n: the Tendril's tip, its level-1 look near the
// root, its level-4 look beyond.
std::string legSegmentImage(int j, int n);

// One tentacle. Its segments' back-references point to this record.
struct Tentacle {
  std::vector<vector2> points;  // in the tentacle's own coordinates
  std::shared_ptr<eng::Group> dgroup;
  rtimer timer;  // the wave, restarting
  double len = 0;
  std::vector<std::shared_ptr<eng::Image>> segments;
};

struct CreateOptions {
  int lives = ADULT_LIVES;
  EnderRecord* arr = nullptr;
  entity::Owner* lgref = nullptr;
  vector2 spos;
  std::optional<int> legs;
  // Where the group goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

struct KillOptions {
  bool exploded = false;
  bool collided = false;
};

struct TeleportOptions {
  double distance = TELEPORT_DISTANCE;
};

class Ender : public entity::Entity {
 public:
  Ender() = default;
  ~Ender() override;

  // Builds the head and the tentacles; runs once (create calls it).
  void init();
  void update(double dt);
  void stun();
  bool encircledBy(double x, double y, double r) const;
  void kill(const KillOptions& opts = {});
  void teleport(const TeleportOptions& opts = {});
  void beginFadeDeath();
  // actualpos, or the group's position before the first update.
  vector2 position() const;

  // The owner's Warpod list, whose checkDelFlag the death sets; null once
  // that list is gone.
  EnderRecord* arr() const;
  void setArr(EnderRecord* record);

  vector2 spos;
  std::optional<int> legs;
  bool isBaby = false;
  std::shared_ptr<eng::Sprite> head;
  std::vector<std::shared_ptr<Tentacle>> tentacles;
  std::optional<vector2> goal;
  std::optional<vector2> actualpos;
  std::optional<rtimer> stunTimer;
  bool is_encyclopedia_mode = false;
  // Owner field: the almanac's selector.
  bool is_selector = false;

  bool fadeStarted() const { return fadeStarted_; }

 protected:
  void destroyParts() override;

 private:
  void buildTentacle(const LegLayout& at, int n);
  void wave(Tentacle& t, double w, double sign);
  void moveTo(const vector2& p);

  bool inited_ = false;
  bool fadeStarted_ = false;
  EnderRecord* arr_ = nullptr;
  std::weak_ptr<void> arrAlive_;
};

std::shared_ptr<Ender> create(const CreateOptions& opts = {});
void pauseAllSprites();
void resumeAllSprites();
// Forgets every registered Warpod; destroys nothing.
void clean();
// The registered Warpods, oldest first.
const std::vector<Ender*>& registered();

}  // namespace enemy_ender
