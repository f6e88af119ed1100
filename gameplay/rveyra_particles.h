// The particle layer: the specks of dust and sparks that give the play field
// its feedback. Each owner makes one layer, inserts it into its own display
// tree, hands it to its creatures and its light as their `psystem` and ticks
// it once per frame.
//
// A particle is a plain square or circle with normal blending. Nothing has a
// velocity: each particle runs in a straight line from its birth point to a
// goal fixed at birth, fading on the way.
//
// Two kinds:
// - Tweened particles ride the engine's tweens, which go on while the owner
//   does not tick. The impact dust is tracked (listed in `particles`, flagged
//   by its last tween, swept by the next tick); the swiper dust and the
//   fountains are never listed and remove themselves.
// - Timed particles (trail dust, dust remains, red sparks) are always tracked
//   and only tick() moves and fades them.
//
// At most kMaxTracked particles are tracked per layer; an emitter checks the
// count before each particle it makes (flagged ones still count until swept)
// and drops the rest of its burst once the layer is full.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "engine/node.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/vector2.h"

namespace rveyra_particles {

inline constexpr std::size_t kMaxTracked = 400;

// Impact dust: the burst where a creature or a bullet strikes the light.
inline constexpr int kImpactCount = 22;
inline constexpr double kImpactSize = 4;
inline constexpr int kImpactFanDeg = 60;
inline constexpr int kImpactMinTravel = 40, kImpactMaxTravel = 70;
// Swiper dust: thrown along a stroke that cut a Tendril.
inline constexpr int kSwiperCount = 22;
inline constexpr double kSwiperSize = 6;
inline constexpr int kSwiperFanDeg = 60;
inline constexpr int kSwiperMinTravel = 50, kSwiperMaxTravel = 100;
// Both bursts move over 300 ms and then fade over 300 ms.
inline constexpr double kBurstMoveMs = 300;
inline constexpr double kBurstFadeMs = 300;
// Fountains: the sliding end of a progress bar.
inline constexpr int kFountainCount = 6;
inline constexpr double kFountainSize = 2;
inline constexpr int kFountainFanDeg = 30;
inline constexpr int kFountainMinTravel = 10, kFountainMaxTravel = 50;
inline constexpr double kFountainMoveMs = 150;
inline constexpr double kFountainFadeMs = 300;

// Timed particles.
inline constexpr double kTimedMotionMs = 1000;
inline constexpr double kTimedPauseMs = 300;
inline constexpr double kSparkPauseMs = 100;
inline constexpr double kFadeStartRatio = 0.5;
inline constexpr int kGoalJitter = 8;
inline constexpr double kTrailDriftScale = 100;
inline constexpr double kSparkSpread = 10;
inline constexpr double kSparkThrow = 40;
inline constexpr double kRemainsRise = -100;

// A colour in the game's 0..255 components.
struct Rgb {
  double r = 255, g = 255, b = 255;
  bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kSparkRed{255, 0, 0};

// Where the trail behind the moving light starts: the light's centre, its
// drawn radius and its glow colour (white when absent).
struct TrailSpot {
  double x = 0, y = 0;
  double r = 1;
  std::optional<Rgb> color;
};

// Dark remains of a dead creature or a sliced corpse.
struct RemainsSpec {
  double x = 0, y = 0;
  double r = 1;
  Rgb color = kBlack;
  int num = 4;
  double goaly_off = kRemainsRise;  // negative rises up the screen
};

// One tracked particle. `timed` stands for the presence of `stime`: only
// timed particles are moved by tick().
struct Particle {
  std::shared_ptr<eng::Shape> shape;
  bool timed = false;
  double stime = 0;
  double etime = kTimedMotionMs;
  double pausetime = kTimedPauseMs;
  double startx = 0, starty = 0;
  double goalx = 0, goaly = 0;
  bool flags_moveX = true, flags_moveY = true;
  double fade_startRatio = kFadeStartRatio;
  bool deleteFlag = false;
};

// The alpha of a timed particle at `ratio` of its motion: opaque up to
// `fadeStart`, then falling linearly to 0 at the end.
double timedAlpha(double ratio, double fadeStart);

// The whole upper bound of random(1, r) for a spread radius: the radius
// rounded down, and never below 1, so no draw gets an inverted range.
int spreadBound(double r);

class ParticleLayer : public eng::Group {
 public:
  ParticleLayer() = default;

  // Tracked particles in the order of their making (also their paint order).
  std::vector<std::shared_ptr<Particle>> particles;

  // 22 tracked 4 x 4 squares in `colour`, thrown 40..70 units into a 120
  // degree fan around `dir` (accelerating, 300 ms), then faded over 300 ms.
  void createImpactDust(const vector2& point, const vector2& dir, Rgb colour = kWhite);
  // 22 untracked black 6 x 6 squares, 50..100 units into a fan around `dir`.
  void createSwiperDust(const vector2& point, const vector2& dir);
  // 6 untracked 2 x 2 squares sent 10..50 units up, within 30 degrees of
  // straight up (linear, 150 ms), then faded over 300 ms.
  void spewFountain(double x, double y, Rgb colour = kWhite);
  // 3 or 4 timed specks of radius 1..2 within spot.r, drifting 100 units
  // against `drift`.
  void createWhiteTrailDust(const TrailSpot& spot, const vector2& drift);
  // `num` timed specks of radius 2..4 within dust.r, rising by goaly_off.
  void createBlackDustRemains(const RemainsSpec& dust);
  // One timed red speck near `point`, thrown 40 units along `dir`. `dir` is
  // normalised and scaled to 40 in place: callers pass a fresh vector.
  void ejectRedSparks(const vector2& point, vector2& dir);

  // Sweeps the flagged particles, then moves and fades the timed ones by dt
  // milliseconds.
  void tick(double dt);

  bool full() const { return particles.size() >= kMaxTracked; }

 private:
  void prefetchAhead(std::size_t i) const;
  enum class Tracking { Tracked, Untracked };
  struct Burst {
    int count;
    double size;
    int fanDeg;
    int minTravel, maxTravel;
    double moveMs, fadeMs;
    eng::Ease ease;
    Tracking tracking;
  };
  void emitBurst(const Burst& burst, const vector2& point, const vector2& dir, Rgb colour);
  struct TimedLook {
    int minRadius, maxRadius;
    Rgb colour;
    double pauseMs;
  };
  // A timed circle spread within `spread` of (cx, cy); the caller sets its
  // goal. Null when the layer is full, and then nothing is drawn from the
  // generator.
  std::shared_ptr<Particle> emitTimed(double cx, double cy, double spread, const TimedLook& look);
  static void advance(Particle& p, double dt);
  // The shapes a tick takes off the layer, kept for the list's capacity.
  std::vector<std::shared_ptr<eng::Node>> gone_;
};

// A new, empty layer; the owner inserts it where it belongs.
std::shared_ptr<ParticleLayer> create();

}  // namespace rveyra_particles
