/*
 * Plans a wave of fog clouds and puts them on the field. For each cloud, planWave draws a target
 * and a lifetime, and cloudToward turns them into a start on the screen's edge and a sweep inward.
 * The plan is complete before sendWave creates the first cloud.
 */
#include "gameplay/fog_wave.h"

#include <cmath>
#include <cstdint>
#include <optional>

#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/utils.h"

namespace fog_wave {

namespace {

// Rounds inward, so 2.2 to 5.8 draws from 3 to 5. If no whole number fits, as in 2.2 to 2.8, it
// returns the rounded-up low end, 3.
double wholeBetween(double lo, double hi) {
  const auto a = static_cast<std::int64_t>(std::ceil(lo));
  const auto b = static_cast<std::int64_t>(std::floor(hi));
  return static_cast<double>(b < a ? a : eng::rng().integer(a, b));
}

}  // namespace

vector2 drawTarget(const vector2& centre, double clearReach) {
  vector2 p;
  for (int draw = 0; draw < TARGET_DRAWS; ++draw) {
    const double x = wholeBetween(magicres::left(), magicres::right());
    const double y = wholeBetween(magicres::top(), magicres::bottom());
    p = {x, y};
    // Compares squares to spare a root; a point exactly at clearReach is drawn again.
    if (p.subtract(centre).sqrMagnitude() > clearReach * clearReach) break;
  }
  return p;
}

play_field::FogOptions cloudToward(const vector2& centre, const vector2& target, double lifetime,
                                   double delay) {
  play_field::FogOptions o;
  o.x = target.x;
  o.y = target.y;
  o.lifetime = lifetime;
  o.delay = delay;
  o.do_animation = true;
  const vector2 toTarget = target.subtract(centre);
  std::optional<vector2> start;
  // A zero vector cannot be normalized, so start stays empty and the edge fallback below takes
  // over.
  if (toTarget.sqrMagnitude() > 0) {
    o.sdir = toTarget.normalized().rotate(START_TURN_DEG);
    start = utils::getWallIntersection(centre, o.sdir);
  }
  if (!start) {
    // No direction to turn (or a light off the screen): come in from
    // anywhere on the edge, aiming the sweep from there.
    start = magicres::createRandomEdgePosition();
    o.sdir = start->subtract(centre).normalized();
  }
  o.spos = *start;
  // The sweep closes in from the start's distance to the target's; for a target at the centre
  // anim_b is 0.
  o.anim_a = start->subtract(centre).magnitude();
  o.anim_b = toTarget.magnitude();
  return o;
}

std::vector<play_field::FogOptions> planWave(const vector2& centre, double clearReach) {
  std::vector<play_field::FogOptions> wave;
  wave.reserve(CLOUDS);
  for (int i = 1; i <= CLOUDS; ++i) {
    const vector2 target = drawTarget(centre, clearReach);
    const auto lifetime = static_cast<double>(eng::rng().integer(LIFETIME_MIN_MS, LIFETIME_MAX_MS));
    // Counting from 1 makes the first cloud wait 50 ms and the seventieth 3500 ms.
    wave.push_back(cloudToward(centre, target, lifetime, DELAY_STEP_MS * i));
  }
  return wave;
}

void sendWave(play_field::PlayField& field, const vector2& centre, double clearReach) {
  for (const play_field::FogOptions& o : planWave(centre, clearReach)) field.createFog(o);
}

}  // namespace fog_wave
