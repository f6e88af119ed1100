/*
 * Draws a whole wave in advance as a list of fog options, which send() then creates on the field.
 * The staggered delays, not repeated calls, spread the clouds over time.
 */
#include "versus/fog_wave.h"

#include <cmath>

#include "foundation/magicres.h"
#include "foundation/utils.h"

namespace fog_wave {

namespace {

double wholeWithin(double lo, double hi, eng::Rng& rng) {
  auto a = static_cast<std::int64_t>(std::ceil(lo));
  auto b = static_cast<std::int64_t>(std::floor(hi));
  // A range holding no whole number, such as 2.3 to 2.7, would give 3 to 2; it becomes 3 to 3.
  if (b < a) b = a;
  return static_cast<double>(rng.integer(a, b));
}

vector2 target(const vector2& light, double clear, eng::Rng& rng) {
  vector2 p;
  for (int i = 0; i < TARGET_DRAWS; ++i) {
    p = {wholeWithin(magicres::left(), magicres::right(), rng),
         wholeWithin(magicres::top(), magicres::bottom(), rng)};
    // When all five draws fall inside the clear ring, the last one is used anyway.
    if (!play_field::within(p, light, clear)) break;
  }
  return p;
}

}  // namespace

std::vector<play_field::FogOptions> clouds(const vector2& light, double radius, eng::Rng& rng) {
  std::vector<play_field::FogOptions> out;
  const double clear = radius + CLEAR_MARGIN;
  for (int i = 1; i <= CLOUDS; ++i) {
    const vector2 to = target(light, clear, rng);
    play_field::FogOptions o;
    o.x = to.x;
    o.y = to.y;
    o.lifetime = static_cast<double>(rng.integer(LIFE_MIN_MS, LIFE_MAX_MS));
    // The first cloud waits 50 ms and the last 3500.
    o.delay = CLOUD_GAP_MS * i;
    o.do_animation = true;
    o.sdir = to.subtract(light).normalized().rotate(START_TURN_DEG);
    // Without a wall crossing the cloud starts at its target distance.
    o.spos = utils::getWallIntersection(light, o.sdir).value_or(to);
    o.anim_a = o.spos.subtract(light).magnitude();
    o.anim_b = to.subtract(light).magnitude();
    out.push_back(o);
  }
  return out;
}

void send(play_field::PlayField& f, eng::Rng& rng) {
  for (const auto& o : clouds(f.lightPosition(), f.light->r_radius, rng)) f.createFog(o);
}

}  // namespace fog_wave
