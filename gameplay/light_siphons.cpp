/*
 * Decides which absorber a stroke breaks and how motes move while absorbers stand. The caller owns
 * the slots and passes in the time; an empty slot means no absorber there, and the walks over the
 * slots skip it. strokeAgainst compares stroke names without checking them, so isStraightStroke
 * has to be asked first. For a mote, pullStep gives the frame's move and catcher tells from a
 * position whether an absorber takes it.
 */
#include "gameplay/light_siphons.h"

#include <algorithm>

#include "foundation/magicres.h"
#include "gameplay/enemy_slash.h"

namespace light_siphons {

std::array<vector2, SLOTS> absorberPlaces() {
  const double l = magicres::left() + CORNER_INSET, r = magicres::right() - CORNER_INSET;
  const double t = magicres::top() + CORNER_INSET, b = magicres::bottom() - CORNER_INSET;
  return {vector2(l, t), vector2(r, t), vector2(l, b), vector2(r, b)};
}

double absorberRotation(const vector2& at) {
  return enemy_slash::angleDeg(at.subtract(vector2(magicres::CENTER_X, magicres::CENTER_Y))) - 90;
}

bool isStraightStroke(const std::string& gesture) {
  static const char* const kStraight[] = {"SwipeR", "SE", "SwipeD", "SW",
                                          "SwipeL", "NW", "I",      "NE"};
  return std::any_of(std::begin(kStraight), std::end(kStraight),
                     [&](const char* g) { return gesture == g; });
}

std::optional<std::size_t> strokeAgainst(Slots& slots, const vector2& at,
                                         const std::string& gesture, double now) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    Absorber& a = *slots[i];
    // A repeat in the same direction does not renew the arming: after SwipeR at 0 and again at
    // 1000 the window still ends at 1500, so SwipeD at 1600 re-arms the absorber instead of
    // breaking it.
    if (a.prevG && a.prevTime && now - *a.prevTime <= ARMED_MS) {
      if (gesture != *a.prevG && at.subtract(a.at).sqrMagnitude() <= BREAK_REACH * BREAK_REACH) {
        slots[i].reset();
        // Returning here also leaves the later slots unarmed by this stroke.
        return i;
      }
      continue;
    }
    a.prevG = gesture;
    a.prevTime = now;
  }
  return std::nullopt;
}

bool anyLeft(const Slots& slots) {
  return std::any_of(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); });
}

std::optional<std::size_t> nearest(const Slots& slots, const vector2& at) {
  std::optional<std::size_t> best;
  double bestD = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i]) continue;
    const double d = slots[i]->at.subtract(at).sqrMagnitude();
    if (!best || d < bestD) {
      best = i;
      bestD = d;
    }
  }
  return best;
}

vector2 pullStep(const Slots& slots, const vector2& at, vector2& r_vel, double dt) {
  const auto i = nearest(slots, at);
  if (!i) return r_vel.cmult(dt / 1000);
  const vector2 toward = slots[*i]->at.subtract(at);
  const double d = toward.magnitude();
  // At 160 units k is 0.5, so the pull is 120 × 0.25 = 30 units per second.
  const double k = 1 - d / PULL_REACH;
  const double s = d == 0 ? PULL_SPEED : PULL_SPEED * k * k;
  // Worked out before r_vel turns, so this frame's move still uses the old course.
  const vector2 u = toward.normalized().cmult(s).subtract(r_vel);
  const vector2 turn = u.subtract(r_vel);
  // A mote the pull holds exactly against its course keeps that course.
  if (turn.sqrMagnitude() > 0) r_vel = turn.normalized().cmult(-MOTE_COURSE_SPEED);
  return u.cmult(dt / 1000);
}

std::optional<std::size_t> catcher(const Slots& slots, const vector2& at) {
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i] && slots[i]->at.subtract(at).sqrMagnitude() <= CATCH_REACH * CATCH_REACH) return i;
  return std::nullopt;
}

}  // namespace light_siphons
