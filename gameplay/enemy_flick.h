// The Specter: hops toward the light and dies to being flung. A finger grabs
// it and throws it; each fling costs a life and throws it against the screen
// edge, from where it hops back with a more damaged head, and the last one
// sends it flying off the screen. A level-0 Specter carries the flick wipeout
// and fires it at the end of its throw.
//
// The owner calls update() every running frame with the point to walk to and
// gives the Specter its touch handler; every owner uses the same grab-and-
// fling rule, grabAndFling() below (or the ready listener of makeGrabHandler).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/input.h"
#include "engine/shapes.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"

namespace enemy_flick {

inline constexpr double HOP_SPEED = 150;         // units per second at a hop's start
inline constexpr double HOP_DECELERATION = 100;  // units per second, each second
inline constexpr double REST_SPEED = 0.01;       // slower than this is at rest
inline constexpr double CATCHER_IPAD = 1.3;
inline constexpr double CATCHER_OTHER = 1.6;
inline constexpr double THROW_MS = 300;
inline constexpr double LEVEL0_THROW = 356;
inline constexpr double DEATH_FLIGHT = 4000;  // times the fling velocity
inline constexpr double DEATH_FLIGHT_MS = 6000;
inline constexpr double FALLBACK_THROW = 1000;  // times the fling velocity
inline constexpr double SMOKE_FADE_IN_MS = 800;
inline constexpr double SMOKE_HOLD_MS = 600;
inline constexpr double SMOKE_FADE_OUT_MS = 150;
inline constexpr double FEET_MS = 1000;
inline constexpr double CURL_MS = 650;
inline constexpr double SMOKE_MS = 600;
// The grab-and-fling rule: the samples kept, and the release speed (units
// per millisecond) above which a release is a fling.
inline constexpr std::size_t FLING_SAMPLES = 5;
inline constexpr double FLING_SPEED = 0.35;
inline constexpr double START_X = 320, START_Y = 480;

class FlickEnemy;
using FlickRecord = entity::EnemyList<FlickEnemy>;

// A sprite sheet and the frames one play shows.
struct SpriteLook {
  const char* sheet;
  int frameW, frameH, numFrames;
  std::vector<int> frames;
  double timeMs;
};
SpriteLook feetLook(int lvl);
SpriteLook curlLook(int lvl);
SpriteLook smokeLook();
// "imgs/e_flick/level_L.png", and the damaged head for `lives` left.
std::string headImage(int lvl);
std::string damagedHeadImage(int lvl, int lives);

struct NewOptions {
  int lvl = 1;
  entity::Owner* lgref = nullptr;
  // Where the group goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

struct InitOptions {
  vector2 start;
  vector2 goal;
  eng::TouchListener handleTouch;
  double time_factor = 1;
};

struct DeathOptions {
  FlickRecord* arr = nullptr;  // the owner's flick list
  vector2 dir;                 // the fling velocity, units per millisecond
};

// One grab sample: a point of the held Specter and the clock.
struct TouchSample {
  double x = 0, y = 0;
  double time = 0;
};

class FlickEnemy : public entity::Entity {
 public:
  FlickEnemy() = default;
  ~FlickEnemy() override;

  // Builds the drawing; runs once (new calls it).
  void build();
  void init(const InitOptions& opts);
  void update(double dt, const vector2& goal);
  void playHeld();
  double getHeadRadius() const;
  void updateHead();
  void degenerateHead();
  void beginDeathAnimationSequence(const DeathOptions& opts);
  // Where the ray from the Specter along dir leaves the visible screen.
  std::optional<vector2> getWallIntersection(const vector2& dir) const;
  vector2 position() const;

  std::shared_ptr<eng::Image> head;
  std::shared_ptr<eng::Rect> evcatcher;
  std::shared_ptr<eng::Sprite> feet, curl, smoke;
  vector2 spos;
  vector2 epos{START_X, START_Y};
  vector2 vel;
  double time_factor = 1;
  eng::TouchListener handleTouch;
  bool held = false;
  std::optional<int> touch_id;
  bool isFlicked = false;
  vector2 deathEndPos;
  bool r_destroyed = false;
  // Owner fields: the grab samples, a sent or retired creature's countdown
  // and its progress.
  std::vector<TouchSample> touches;
  std::optional<double> deleteTimer;
  std::optional<double> s_ratio;

 protected:
  void destroyParts() override;

 private:
  void showHead(const std::string& path);
  void startHop(const vector2& u);
  void throwTo(const vector2& target, double alpha, FlickRecord* arr);
  void flyAway(const vector2& dir, FlickRecord* arr);
  static void flagDone(FlickEnemy& e, FlickRecord* arr, const std::weak_ptr<void>& arrAlive);

  bool built_ = false;
  eng::ListenerId touchListener_ = 0;
  std::vector<eng::TweenId> smokeTweens_;
};

std::shared_ptr<FlickEnemy> create(const NewOptions& opts = {});

// ---------------------------------------------------------------------------
// The owners' grab-and-fling rule

struct FlingHooks {
  // Runs when a release is a fling, before the throw starts: a game screen
  // counts the kill and scores it here.
  std::function<void(FlickEnemy&)> onFling;
};

// Applies one touch event of the Specter's catcher: a grab on a free
// Specter, the hold while the finger moves, and the release that flings it
// or drops it. Returns true when the event was taken.
bool grabAndFling(FlickEnemy& e, const eng::TouchEvent& ev, FlickRecord& arr,
                  const FlingHooks& hooks = {});
// The Specter behind a catcher or head, through its back-references.
std::shared_ptr<FlickEnemy> enemyOf(const eng::Node* node);
// A touch listener for init's handleTouch that finds its Specter through the
// touched catcher and applies grabAndFling. It does nothing once the record
// is gone.
eng::TouchListener makeGrabHandler(FlickRecord& arr, FlingHooks hooks = {});

}  // namespace enemy_flick
