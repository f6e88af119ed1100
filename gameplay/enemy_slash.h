// The Tendril: a tentacle of 25 segments that slides in from a point on the
// screen edge toward the light, waving. A swipe across it cuts it at a
// segment; depending on its level it dies and withdraws, grows the lost part
// back, or sends the severed part flying into two new one-life Tendrils that
// grow in from the screen edges. Its whole shape and state machine run in
// update(); the owner places it, updates it, tests swipes with
// checkClosestSeg, decides the kill and makes the children on request.
//
// The chain helpers at the end lay any row of segment images along a row of
// points; the Warpod's tentacles use them too.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "engine/image.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "gameplay/entity.h"

namespace enemy_slash {

// Points and segments, numbered 1 (the root) to 25 (the tip).
inline constexpr int numpts = 25;
// A swipe point this close to a point of the tentacle cuts it there.
inline constexpr double CATCH_DISTANCE = 10;
// The owners test a swipe only once it has travelled this far.
inline constexpr double SWIPE_MIN_TRAVEL = 30;
// Growth times the owners give: the game screens and the almanac's samples.
inline constexpr double OWNER_GROWTH_MS = 8000;
inline constexpr double ALMANAC_GROWTH_MS = 11500;
inline constexpr double DEFAULT_GROWTH_MS = 1000;
inline constexpr double DEAD_PAUSE_MS = 100;
inline constexpr double FLAY_MS = 500;
inline constexpr double REGROWTH_FADE_MS = 500;
inline constexpr double REGROWTH_MS_PER_SEGMENT = 100;
inline constexpr double REVERSE_GROWTH_MS = numpts * 30;
inline constexpr double SWAY_MS = 8000;
inline constexpr double SWAY_RETURN_MS = 8000;
// Where a swaying tentacle holds: 70 % of the way, upright 40 %.
inline constexpr double SWAY_HOLD = 0.7;
inline constexpr double SWAY_HOLD_UPRIGHT = 0.4;
// The two children of a split grow in along rays this far to either side.
inline constexpr double SPLIT_RAY_DEG = 20;
// A child starts this far behind the parent's growth.
inline constexpr double CHILD_LAG_MS = 2000;
inline constexpr double CHILD_GROWTH_MS = 8000;
// The place of the canvas centre, where a lone root segment points.
inline constexpr double CENTER_X = 320, CENTER_Y = 480;

class SlashEnemy;
using SlashRecord = entity::EnemyList<SlashEnemy>;

// One segment image and its state. The image carries the back-reference
// (obj = the enemy, rparent = the enemy's group, ridx = the index).
struct Segment {
  std::shared_ptr<eng::Image> image;
  int ridx = 0;
  bool isDead = false;    // cut off
  bool doRemove = false;  // removed at the next placing
  // The flight of a cut-off segment to a split child's segment.
  std::optional<vector2> dead_startPos, dead_goalPos;
  // A child's segment that receives a flying segment: the reveal never hides it.
  bool alwaysShown = false;
};

// One point of the shape and its backward shift along the line.
struct Point {
  vector2 pos;
  vector2 prevRev;
};

enum class Mode { alive, sway, swayreturn, flay, regrow_fade2, regrow2, regrow4, reverseGrowth };

struct PositionOptions {
  Mode mode = Mode::alive;
  double ratio = 0;
  double maxtime = 0;  // the regrowth's total time
};

struct NewOptions {
  vector2 start;
  vector2 goal;
  double time = DEFAULT_GROWTH_MS;
  entity::Owner* lgref = nullptr;
  std::weak_ptr<rveyra_particles::ParticleLayer> psystem;
  int lvl = 1;
  std::optional<int> lives;
  bool sway = false;
  bool vertical = false;
  // Where the group goes; none leaves the insertion to the owner.
  eng::Group* parent = nullptr;
};

struct KillOptions {
  bool fullDeath = false;
  bool collided = false;
  bool exploded = false;
};

// The image of segment i at a look level.
std::string segmentImage(int i, int lookLevel);
// The amplitude of the wave at point i, and the larger one of the flay.
double waveAmplitude(int i);
double flayAmplitude(int i);

class SlashEnemy : public entity::Entity {
 public:
  SlashEnemy() = default;
  ~SlashEnemy() override;

  // Default lives, empty shape, growth restarted, the 25 segments of the
  // tentacle's level. Nothing after r_destroy.
  void init();
  void update(double dt);
  void updatePositions(const PositionOptions& opts);
  // The cut index (1..24) of a swipe from a to b, or none.
  std::optional<int> checkClosestSeg(const vector2& a, const vector2& b) const;
  // The middle of the first run of points within reach of p, or none.
  std::optional<int> checkClosest(const vector2& p) const;
  void kill(int c, const KillOptions& opts = {});
  void beginReverseGrowthAnimation();
  // The tip segment, or null while it is missing.
  Segment* getFront();
  // Segment i's position; none while its slot is empty.
  std::optional<vector2> getPosition(int i) const;
  // Segment i, or null while its slot is empty.
  Segment* getSegmentAt(int i);
  // Pushes the tentacle back (or forward) so that its head lies as far from
  // the start as p.
  void setHeadPos(const vector2& p);

  vector2 spos, epos;
  rtimer timer = rtimer::create(DEFAULT_GROWTH_MS);
  std::optional<int> livesOption;
  bool sway = false;
  bool vertical = false;
  // The shape: empty until the first one is computed, then 25 points.
  std::vector<Point> points;
  // Slot i - 1 holds segment i; null while it is cut off and not regrown.
  std::array<std::shared_ptr<Segment>, numpts> dobjs;
  bool regrowing = false;
  bool reverseGrowing = false;
  bool hidden = false;
  std::optional<rtimer> deadPauseTimer, deadFlayingTimer;
  std::optional<rtimer> regrowthFadeTimer, regrowthTimer;
  std::optional<rtimer> reverseGrowthTimer;
  std::optional<rtimer> swaytimer, swayreturn_timer;
  // The split children waiting for this tentacle's animation to end. Weak:
  // the owner's list holds them and may destroy them first.
  std::vector<std::weak_ptr<SlashEnemy>> e_children;
  // The owner's, handed on to split children.
  std::optional<double> move_speed;
  bool tobhole = false;
  // Owner fields: the Normal screen's number, a sent creature's countdown.
  std::optional<int> r_id;
  std::optional<double> deleteTimer;

 protected:
  void destroyParts() override;

 private:
  // The straight line from spos to epos that every shape is built on.
  struct Line {
    vector2 D, N;               // its direction, and that turned by 90 degrees
    double L = 0;               // its length
    vector2 base(int i) const;  // point i's place on the line, from spos
  };
  Line line() const;
  void makeSegment(int i, int lookLevel);
  void cutFrom(int c);
  void riseDust(const Segment& s);
  void split(int c);
  void adoptChild(SlashEnemy& child);
  void revealChildren(bool release);
  // Points on the line, waved with `phase` and shifted back by `back` lengths.
  void shapeWave(double phase, double back);
  void shapeAlive(double r);
  void shapeSway(double r);
  void shapeSwayReturn(double r);
  void applyAliveAlpha(double r);
  // "flay" when `flay`, else "regrow_fade2".
  void flaySegments(double r, bool flay);
  void regrowSegments(double r, double maxtime, int lookLevel);
  void showForReveal(double r);
  void placeSegments();
  // Ticks a timer that has not finished yet; false when there was none to tick.
  static bool runs(std::optional<rtimer>& t, double dt);
  void updateDying(double dt);
  void updateRegrowing(double dt);
  void updateGrowing(double dt);

  bool ownerDeleteCalled_ = false;
};

std::shared_ptr<SlashEnemy> create(const NewOptions& opts = {});

// ---------------------------------------------------------------------------
// Chain helpers, shared with the Warpod's tentacles

// The angle of v in degrees, 0 along +x, clockwise on the screen.
double angleDeg(const vector2& v);
// How thick segment i of n is drawn: 2 at the root, thinning toward the tip.
double segmentThickness(int i, int n);
// The point 10 units past p along the direction from prev to p, where a
// segment with nothing after it ends.
vector2 extendPast(const vector2& prev, const vector2& p);
// Lays a segment image from `from` to `to`: rotated along the span, centred
// on its middle, 10 image units to each span unit across; `beforeTip` adds
// the half unit that reaches under the tip.
void laySegment(eng::Node& seg, const vector2& from, const vector2& to, bool beforeTip);

}  // namespace enemy_slash
