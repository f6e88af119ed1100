/*
 * Runs a tentacle of numpts segments as a state machine driven by update(): it grows, may sway,
 * regrows a cut part or dies. The current state turns its timer into a ratio and passes it to
 * updatePositions, where a shape function writes points or segment flags and placeSegments turns
 * those into image transforms. kill() marks segments and starts timers, so a cut plays out over
 * later updates. create() returns an object without segments, and init() has to build them. Calls
 * to the owner may destroy the object midway, so destroyed() is tested again before work
 * continues.
 */
#include "gameplay/enemy_slash.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/rng.h"
#include "foundation/utils.h"
#include "gameplay/rveyra_particles.h"

namespace enemy_slash {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kSegmentSpan = 10;  // image units across one span unit
constexpr double kBeforeTipReach = 0.5;
constexpr double kFlightWave = 20;
constexpr double kFlightEase = 0.35;
constexpr double kDustRadius = 20;
constexpr int kDustSpecks = 3;
constexpr int kDustOdds = 3;  // one cut-off segment in three leaves dust
constexpr double kGainLife = 16;

bool valid(int i) {
  return i >= 1 && i <= numpts;
}

// The shared wave phase of point i.
double rootPhase(int i) {
  // The square root makes neighbours differ less toward the tip: points 1 and 2 are a full turn
  // apart, points 24 and 25 only about a tenth of one, so the waves are tight at the root and long
  // at the head.
  return kTwoPi * std::sqrt(static_cast<double>(i - 1));
}

}  // namespace

std::string segmentImage(int i, int lookLevel) {
  if (i == numpts) return lookLevel == 0 ? "imgs/e_slash/tip_0.png" : "imgs/e_slash/tip.png";
  const std::string lvl = std::to_string(lookLevel);
  if (lookLevel <= 3) return "imgs/e_slash/lvl_" + lvl + ".png";
  return "imgs/e_slash/lvl_" + lvl + (i % 2 == 0 ? "a" : "b") + ".png";
}

double waveAmplitude(int i) {
  // Falls from 48 at the root (24 / 2.5 * 5) to a floor of 10, reached at point 20, so the head
  // still waves a little.
  return 5 * std::max(2.0, (numpts - i) / 2.5);
}

double flayAmplitude(int i) {
  return 15 * std::max(2.0, (numpts - i) / 2.5);
}

// ---------------------------------------------------------------------------
// Chain helpers

double angleDeg(const vector2& v) {
  return std::atan2(v.y, v.x) * 180 / kPi;
}

double segmentThickness(int i, int n) {
  const double f = static_cast<double>(n - i + 1) / n;
  // f runs from 1 at the root to 1 / n at the tip. For n = 25 the result goes from 2 down to about
  // 0.71, and the square keeps most of the loss near the tip.
  return 0.6 + 1.4 * (1 - (1 - f) * (1 - f));
}

vector2 extendPast(const vector2& prev, const vector2& p) {
  return p.add(p.subtract(prev).normalized().cmult(kSegmentSpan));
}

void laySegment(eng::Node& seg, const vector2& from, const vector2& to, bool beforeTip) {
  const vector2 d = to.subtract(from);
  seg.rotation = angleDeg(d);
  seg.x = from.x + d.x / 2;
  seg.y = from.y + d.y / 2;
  // A span of 15 units gives a scale of 1.5, or 2 when the segment also has to reach under the
  // tip.
  seg.xScale = d.magnitude() / kSegmentSpan + (beforeTip ? kBeforeTipReach : 0);
}

// ---------------------------------------------------------------------------
// Module

std::shared_ptr<SlashEnemy> create(const NewOptions& opts) {
  auto e = std::make_shared<SlashEnemy>();
  e->spos = opts.start;
  e->epos = opts.goal;
  e->timer = rtimer::create(opts.time);
  e->lgref = opts.lgref;
  e->psystem = opts.psystem;
  e->lvl = std::clamp(opts.lvl, 0, 4);
  e->livesOption = opts.lives;
  if (opts.lives) e->lives = *opts.lives;
  e->sway = opts.sway;
  e->vertical = opts.vertical;
  e->dgroup = std::make_shared<eng::Group>();
  // The back-reference needs a weak pointer to the enemy, so it can only be set once make_shared
  // owns the object.
  entity::backRef(*e->dgroup).rparent_entity = e->weakAs<entity::Entity>();
  e->dgroup->tag = "enemy_slash";
  if (opts.parent) opts.parent->insert(e->dgroup);
  return e;
}

// ---------------------------------------------------------------------------
// SlashEnemy

SlashEnemy::~SlashEnemy() {
  r_destroy();
}

vector2 SlashEnemy::Line::base(int i) const {
  return D.cmult(L * i / numpts);
}

SlashEnemy::Line SlashEnemy::line() const {
  const vector2 span = epos.subtract(spos);
  Line l;
  l.L = span.magnitude();
  l.D = span.normalized();
  l.N = l.D.rotate(90);
  return l;
}

void SlashEnemy::init() {
  if (destroyed() || !dgroup) return;
  lives = livesOption ? *livesOption : (lvl <= 1 ? 1 : 2);
  points.clear();
  for (auto& s : dobjs) {
    // The image has to leave its group before the slot lets go of it, because clearing the slot
    // alone would not take it off the display.
    if (s && s->image) s->image->removeSelf();
    s.reset();
  }
  // This restarts the growth timer itself, while the reset() calls on the optional timers below
  // empty them, which the update functions read as "not started".
  timer.reset();
  isDead = false;
  deadPauseTimer.reset();
  deadFlayingTimer.reset();
  regrowing = false;
  regrowthFadeTimer.reset();
  regrowthTimer.reset();
  ownerDeleteCalled_ = false;
  for (int i = 1; i <= numpts; ++i) makeSegment(i, lvl);
}

void SlashEnemy::makeSegment(int i, int lookLevel) {
  auto seg = std::make_shared<Segment>();
  seg->ridx = i;
  seg->image = eng::Image::make(dgroup.get(), segmentImage(i, lookLevel));
  // Paint order follows the index, root first, also for a regrown segment.
  std::size_t below = 0;
  // Counts the filled slots below i, which is the paint position of the new image. With segments 1
  // to 11 standing, segment 12 goes in at index 11, under any later segment still present.
  for (int k = 1; k < i; ++k) below += dobjs[k - 1] ? 1 : 0;
  dgroup->insert(below, seg->image);
  if (i == numpts) {
    if (lookLevel != 0) seg->image->anchorX = 0;
  } else {
    seg->image->yScale = segmentThickness(i, numpts);
  }
  entity::BackRef& ref = entity::backRef(*seg->image);
  ref.obj = weakAs<entity::Entity>();
  ref.rparent = dgroup;
  ref.ridx = i;
  dobjs[i - 1] = std::move(seg);
}

void SlashEnemy::destroyParts() {
  for (auto& s : dobjs) {
    if (s && s->image) s->image->removeSelf();
    s.reset();
  }
}

// ---------------------------------------------------------------------------
// Shapes

void SlashEnemy::shapeWave(double phase, double back) {
  const Line l = line();
  points.resize(numpts);
  // At back = -1 the whole line is pulled behind the start and the tip sits on spos. At back = 0
  // the tip lies on epos, apart from the wave.
  const vector2 shift = l.D.cmult(l.L * back);
  for (int i = 1; i <= numpts; ++i) {
    Point& p = points[i - 1];
    p.pos = spos.add(l.base(i))
                .add(l.N.cmult(waveAmplitude(i) * std::sin(rootPhase(i) + phase)))
                .add(shift);
    // Kept so that a later flay withdraws from where the tentacle stood, not from its full length.
    p.prevRev = shift;
  }
}

void SlashEnemy::applyAliveAlpha(double r) {
  for (int i = 1; i <= numpts; ++i) {
    auto& s = dobjs[i - 1];
    if (!s) continue;
    // Hides segments still behind the start, with a margin of one and a half points. At r = 0 only
    // segments 24 and 25 show, at r = 0.5 those from 11 on, and from r = 0.9 all of them.
    s->image->alpha = (numpts - i - 1.5) / numpts <= r ? 1 : 0;
  }
}

void SlashEnemy::shapeAlive(double r) {
  // A swaying tentacle uses a linear phase because shapeSway takes over from it: at r = 0.7 both
  // give 35 pi, so the handover does not jump. Without sway the wave speeds up as it grows, ending
  // at 75 pi.
  const double phase = sway ? 50 * r * kPi : r * (50 + 25 * r) * kPi;
  shapeWave(phase, r - 1);
  applyAliveAlpha(r);
}

void SlashEnemy::shapeSway(double r) {
  // Over one run the upright phase goes from 20 pi to 40 pi, ten whole turns, so ratio 1 has the
  // same shape as ratio 0 and the sway can repeat without a jump.
  const double w = vertical ? SWAY_HOLD_UPRIGHT + SWAY_HOLD_UPRIGHT * r : SWAY_HOLD + SWAY_HOLD * r;
  const double back = vertical ? SWAY_HOLD_UPRIGHT - 1 : SWAY_HOLD - 1;
  shapeWave(50 * w * kPi, back);
  applyAliveAlpha(SWAY_HOLD);
}

void SlashEnemy::shapeSwayReturn(double r) {
  // Called with r falling from 0.7 to 0. It starts at phase 70 pi, where the sideways sway ended,
  // and then waves backward while the line slides back behind the start.
  shapeWave(50 * (r + SWAY_HOLD) * kPi, r - 1);
  applyAliveAlpha(r);
}

void SlashEnemy::flaySegments(double r, bool flay) {
  const Line l = line();
  const double rc = std::clamp(r, 0.0, 1.0);
  for (int i = 1; i <= numpts; ++i) {
    auto& s = dobjs[i - 1];
    if (!s) continue;
    eng::Image& img = *s->image;
    if (!s->isDead) {
      img.alpha = 1;
      if (flay && static_cast<int>(points.size()) == numpts) {
        Point& p = points[i - 1];
        // Rebuilt each frame from the line and the unchanged prevRev, so errors do not add up. The
        // r * r term makes the withdrawal start slowly and cover one full length by r = 1.
        p.pos = spos.add(l.base(i))
                    .add(l.N.cmult(flayAmplitude(i) * std::sin(rootPhase(i) + 5 * r * kPi)))
                    .add(p.prevRev)
                    .add(l.D.cmult(-r * r * l.L));
      }
      continue;
    }
    if (s->doRemove) continue;
    if (s->dead_startPos && s->dead_goalPos) {
      const vector2& a = *s->dead_startPos;
      const vector2 travel = s->dead_goalPos->subtract(a);
      const vector2 side = travel.normalized().rotate(90);
      // An exponent below 1 makes the flight fast at first: a tenth of the time covers about 45 %
      // of the way. The sideways swing is zero at both ends, so the segment leaves and lands
      // exactly on its two points.
      const double e = std::pow(rc, kFlightEase);
      const vector2 at =
          a.add(travel.cmult(e)).add(side.cmult((1 - e) * kFlightWave * std::sin(kTwoPi * e)));
      img.x = at.x;
      img.y = at.y;
      // During a flay a flying segment stays opaque to the end. During a regrowth it has to vanish
      // at r = 1, which frees its slot for the new segment.
      img.alpha = !flay && r >= 1 ? 0 : 1;
    } else {
      img.alpha = std::pow(1 - r, 3);
    }
    // Also catches a ratio beyond 1, where the cube turns negative. The flag only marks the
    // segment, and placeSegments empties the slot afterwards.
    if (img.alpha <= 0) {
      img.alpha = 0;
      s->doRemove = true;
    }
  }
}

void SlashEnemy::regrowSegments(double r, double maxtime, int lookLevel) {
  const int m = static_cast<int>(std::lround(maxtime / REGROWTH_MS_PER_SEGMENT));
  // The small addend keeps a product such as 2.9999999999 from being floored to 2, which would
  // show a segment one frame late.
  const double grown = std::floor(std::clamp(r, 0.0, 1.0) * m + 1e-9);
  const int missing = m - static_cast<int>(grown);
  // For a cut at 16, maxtime is 1000 and m is 10. At r = 0.3 three have grown and seven are
  // missing, so slots 16 to 18 are filled. Occupied slots are skipped, so a long frame can add
  // several segments and a repeated call adds none.
  for (int i = 1; i < numpts - missing + 1; ++i)
    if (!dobjs[i - 1]) makeSegment(i, lookLevel);
}

void SlashEnemy::showForReveal(double r) {
  // Rounds to the nearest count and reveals from the tip backward: r = 0.5 gives k = 13 and shows
  // segments 14 to 25.
  const int k = static_cast<int>(std::floor(numpts * r + 0.5));
  for (int i = 1; i <= numpts; ++i) {
    auto& s = dobjs[i - 1];
    if (s) s->image->isVisible = i > numpts + 1 - k || s->alwaysShown;
  }
}

void SlashEnemy::placeSegments() {
  // Removal comes first, so the loop below sees the emptied slots and ends the last standing
  // segment freely instead of joining it to a removed one.
  for (auto& s : dobjs) {
    if (s && s->isDead && s->doRemove) {
      s->image->removeSelf();
      s.reset();
    }
  }
  if (static_cast<int>(points.size()) == numpts) {
    for (int i = 1; i <= numpts; ++i) {
      auto& s = dobjs[i - 1];
      if (!s || s->isDead) continue;
      const vector2& p = points[i - 1].pos;
      // Index i here is the segment after i, since the slots are zero-based. If it is cut or
      // missing, its point may be stale and is not used: the segment is extended along its own
      // direction, or toward the canvas centre for a lone root.
      const bool nextStands = i < numpts && dobjs[i] && !dobjs[i]->isDead;
      vector2 next;
      if (nextStands)
        next = points[i].pos;
      else if (i == 1)
        next = p.add(vector2(CENTER_X, CENTER_Y).subtract(p).normalized().cmult(kSegmentSpan));
      else
        next = extendPast(points[i - 2].pos, p);
      laySegment(*s->image, p, next, i == numpts - 1);
    }
  }
  if (dgroup) dgroup->isVisible = !hidden;
}

void SlashEnemy::updatePositions(const PositionOptions& opts) {
  if (destroyed() || !dgroup) return;
  const double r = opts.ratio;
  switch (opts.mode) {
    case Mode::alive:
      shapeAlive(r);
      break;
    case Mode::sway:
      shapeSway(r);
      break;
    case Mode::swayreturn:
      shapeSwayReturn(r);
      break;
    case Mode::flay:
      flaySegments(r, true);
      break;
    case Mode::regrow_fade2:
      flaySegments(r, false);
      break;
    case Mode::regrow2:
      regrowSegments(r, opts.maxtime, 1);
      break;
    case Mode::regrow4:
      regrowSegments(r, opts.maxtime, 4);
      break;
    case Mode::reverseGrowth:
      showForReveal(r);
      break;
  }
  // Runs last for every mode, because it reads the points and removal flags the shape functions
  // have just written.
  placeSegments();
}

// ---------------------------------------------------------------------------
// Update

bool SlashEnemy::runs(std::optional<rtimer>& t, double dt) {
  if (!t || t->isFinished()) return false;
  t->tick(dt);
  return true;
}

void SlashEnemy::update(double dt) {
  if (destroyed() || hidden || deleteFlag) return;
  // Holds the object through owner callbacks that may drop the last reference. Unlike
  // shared_from_this(), this gives null instead of throwing when no shared pointer owns the
  // object.
  const auto keep = weak_from_this().lock();
  if (isDead) {
    updateDying(dt);
  } else if (regrowing) {
    updateRegrowing(dt);
  } else if (reverseGrowing) {
    if (!reverseGrowthTimer) reverseGrowthTimer = rtimer::create(REVERSE_GROWTH_MS);
    reverseGrowthTimer->tick(dt);
    const double r = reverseGrowthTimer->getRatio();
    updatePositions({Mode::reverseGrowth, r});
    if (r >= 1) {
      reverseGrowing = false;
      reverseGrowthTimer.reset();
    }
  } else {
    updateGrowing(dt);
  }
}

// The pause comes first and takes whole frames: 100 ms of updates, then the
// flay, so the death ends exactly 600 ms after the kill at any frame rate
// that divides those times.
void SlashEnemy::updateDying(double dt) {
  if (runs(deadPauseTimer, dt)) return;
  if (!deadFlayingTimer) deadFlayingTimer = rtimer::create(FLAY_MS);
  deadFlayingTimer->tick(dt);
  const double r = deadFlayingTimer->getRatio();
  if (r < 1) {
    updatePositions({Mode::flay, r});
    return;
  }
  deleteFlag = true;
  // The children are shown before the owner is told, since onDelete may end this object. The flag
  // below keeps that call to one for each init().
  revealChildren(false);
  if (destroyed() || ownerDeleteCalled_) return;
  ownerDeleteCalled_ = true;
  owner().onDelete("slash");
}

void SlashEnemy::updateRegrowing(double dt) {
  if (runs(deadPauseTimer, dt)) return;
  if (regrowthFadeTimer) {
    regrowthFadeTimer->tick(dt);
    const double r = regrowthFadeTimer->getRatio();
    updatePositions({Mode::regrow_fade2, r});
    // The last fade step has already emptied the cut slots, so regrowth can fill them from the
    // next update on. Releasing the children here keeps a later death from restarting their
    // reveal.
    if (r >= 1) {
      regrowthFadeTimer.reset();
      revealChildren(true);
    }
    return;
  }
  if (!regrowthTimer) {
    regrowing = false;
    return;
  }
  regrowthTimer->tick(dt);
  const double r = regrowthTimer->getRatio();
  updatePositions({lvl == 4 ? Mode::regrow4 : Mode::regrow2, r, regrowthTimer->maxtime});
  if (r >= 1) {
    regrowing = false;
    regrowthTimer.reset();
  }
}

void SlashEnemy::updateGrowing(double dt) {
  // Keeps ticking during the sway as well, so curtime can run past the hold point. adoptChild caps
  // it for that reason.
  timer.tick(dt);
  const double r = timer.getRatio();
  if (!sway) {
    updatePositions({Mode::alive, std::min(r, 1.0)});
    return;
  }
  if (!swaytimer) {
    const double hold = vertical ? SWAY_HOLD_UPRIGHT : SWAY_HOLD;
    if (r < hold) {
      updatePositions({Mode::alive, r});
      return;
    }
    // The sway starts from the very shape the growth has reached.
    swaytimer = rtimer::create(SWAY_MS);
    updatePositions({Mode::sway, 0});
    return;
  }
  if (vertical) {
    swaytimer->tick(dt, true);
    updatePositions({Mode::sway, swaytimer->getRatio()});
    return;
  }
  if (!swaytimer->isFinished()) {
    swaytimer->tick(dt);
    updatePositions({Mode::sway, swaytimer->getRatio()});
    return;
  }
  if (!swayreturn_timer) swayreturn_timer = rtimer::create(SWAY_RETURN_MS);
  swayreturn_timer->tick(dt);
  updatePositions({Mode::swayreturn, SWAY_HOLD - SWAY_HOLD * swayreturn_timer->getRatio()});
  if (swayreturn_timer->isFinished()) deleteFlag = true;
}

void SlashEnemy::revealChildren(bool release) {
  // Works on a copy because a release empties the member list before the loop.
  std::vector<std::weak_ptr<SlashEnemy>> children = e_children;
  if (release) e_children.clear();
  for (auto& w : children) {
    auto child = w.lock();
    if (!child || child->destroyed()) continue;
    // Must come before the reveal starts, which sets the group's visibility from this flag.
    child->hidden = false;
    child->beginReverseGrowthAnimation();
  }
}

void SlashEnemy::beginReverseGrowthAnimation() {
  if (destroyed()) return;
  reverseGrowing = true;
  reverseGrowthTimer = rtimer::create(REVERSE_GROWTH_MS);
  for (auto& s : dobjs)
    if (s) s->image->isVisible = s->alwaysShown;
  if (dgroup) dgroup->isVisible = !hidden;
}

// ---------------------------------------------------------------------------
// Cuts

std::optional<int> SlashEnemy::checkClosestSeg(const vector2& a, const vector2& b) const {
  if (destroyed() || stopped || regrowing || hidden || reverseGrowing || isDead) return {};
  if (static_cast<int>(points.size()) != numpts) return {};
  const double reach = CATCH_DISTANCE * CATCH_DISTANCE;
  // Searches from the root, so a swipe that crosses several bends cuts at the lowest one. Each
  // step tests the crossing of the stretch from i to i + 1, then whether the swipe's end b lies
  // within reach of point i.
  for (int i = 1; i < numpts; ++i) {
    const vector2& p = points[i - 1].pos;
    const vector2& q = points[i].pos;
    if (utils::segToSegIntersection(a.x, a.y, b.x, b.y, p.x, p.y, q.x, q.y)) return i;
    if (p.subtract(b).sqrMagnitude() <= reach) return i;
  }
  return {};
}

std::optional<int> SlashEnemy::checkClosest(const vector2& p) const {
  if (static_cast<int>(points.size()) != numpts) return {};
  const double reach = CATCH_DISTANCE * CATCH_DISTANCE;
  auto near = [&](int i) { return points[i - 1].pos.subtract(p).sqrMagnitude() <= reach; };
  for (int i = 1; i <= numpts; ++i) {
    if (!near(i)) continue;
    int last = i;
    while (last < numpts && near(last + 1)) ++last;
    // Halving rounds toward the root: a run from 10 to 13 gives 11.
    return i + (last - i) / 2;
  }
  return {};
}

void SlashEnemy::cutFrom(int c) {
  for (int i = c; i <= numpts; ++i)
    if (dobjs[i - 1]) dobjs[i - 1]->isDead = true;
}

void SlashEnemy::riseDust(const Segment& s) {
  auto layer = psystem.lock();
  if (!layer) return;
  rveyra_particles::RemainsSpec d;
  d.x = s.image->x;
  d.y = s.image->y;
  d.r = kDustRadius;
  d.num = kDustSpecks;
  d.goaly_off = static_cast<double>(eng::rng().integer(-130, -90));
  layer->createBlackDustRemains(d);
}

void SlashEnemy::kill(int c, const KillOptions& opts) {
  if (destroyed() || isDead) return;
  // The owner's callbacks below may end this tentacle (a restart from inside
  // a wipeout): it stays in memory until the end, and each step checks.
  const auto keep = weak_from_this().lock();
  c = std::clamp(c, 1, numpts);
  --lives;
  // With two lives the first cut goes on to the level's own reaction below, and the second ends
  // here. fullDeath skips the remaining lives.
  if (lives <= 0 || opts.fullDeath) {
    isDead = true;
    for (int i = c; i <= numpts; ++i) {
      auto& s = dobjs[i - 1];
      if (!s) continue;
      s->isDead = true;
      if (eng::rng().integer(1, kDustOdds) == 1) riseDust(*s);
    }
    deadPauseTimer = rtimer::create(DEAD_PAUSE_MS);
    deadFlayingTimer = rtimer::create(FLAY_MS);
    // All death state is set before the owner is called, so a callback that restarts the game or
    // kills again finds this tentacle already dead.
    if (lvl != 0) return;
    if (opts.collided) {
      owner().playerGainLife(kGainLife);
      if (destroyed()) return;
      owner().playerShowAbsorbEffect({});
    } else if (!opts.exploded) {
      owner().callWipeoutSlashE();
    }
    return;
  }
  auto beginRegrowth = [&] {
    cutFrom(c);
    deadPauseTimer = rtimer::create(DEAD_PAUSE_MS);
    regrowing = true;
    // A cut at 20 loses six segments and takes 600 ms to regrow, after the 100 ms pause and the
    // 500 ms fade.
    regrowthTimer = rtimer::create((numpts - c + 1) * REGROWTH_MS_PER_SEGMENT);
    regrowthFadeTimer = rtimer::create(REGROWTH_FADE_MS);
  };
  switch (lvl) {
    case 2:
      beginRegrowth();
      break;
    case 3:
      // This level dies at its first cut even with a life left, and the lost part lives on in the
      // children.
      isDead = true;
      deadPauseTimer = rtimer::create(DEAD_PAUSE_MS);
      deadFlayingTimer = rtimer::create(FLAY_MS);
      split(c);
      break;
    case 4:
      beginRegrowth();
      split(c);
      break;
    default:
      break;  // the life is simply lost
  }
}

void SlashEnemy::adoptChild(SlashEnemy& child) {
  // Negative while the parent is less than the lag into its growth, so such a child first has to
  // catch up to zero.
  double cur = timer.curtime - CHILD_LAG_MS;
  if (sway) cur = std::min(cur, SWAY_HOLD * timer.maxtime);
  child.timer.curtime = cur;
  // A hidden child skips update() but not updatePositions, and split needs the positions set here
  // as landing places.
  child.hidden = true;
  child.updatePositions({swaytimer ? Mode::sway : Mode::alive, child.timer.getRatio()});
}

void SlashEnemy::split(int c) {
  // Points from the goal back to the start. The two rays fan out around it, so the children come
  // in on either side of the parent's path toward the same goal.
  const vector2 back = spos.subtract(epos);
  const auto wallA = utils::getWallIntersection(epos, back.rotate(SPLIT_RAY_DEG));
  const auto wallB = utils::getWallIntersection(epos, back.rotate(-SPLIT_RAY_DEG));
  if (!wallA || !wallB) return;

  entity::SlashChildOptions o;
  o.goal = epos;
  o.time = CHILD_GROWTH_MS;
  o.lgref = lgref;
  o.lvl = lvl;
  o.lives = 1;
  o.move_speed = move_speed;
  o.tobhole = tobhole;
  // Only a child the owner holds in its list is kept, and only weakly.
  auto ask = [&](const vector2& wall) -> std::shared_ptr<SlashEnemy> {
    // Both requests share one options object, and only the start differs. The single life matters:
    // a child's first cut is fatal, so children never split again.
    o.start = wall;
    SlashEnemy* made = owner().createSlashEinner(o);
    if (!made || made == this) return nullptr;
    return made->weakAs<SlashEnemy>().lock();
  };
  const auto a = ask(*wallA);
  if (destroyed()) return;
  const auto b = ask(*wallB);
  if (destroyed()) return;
  for (const auto& child : {a, b})
    if (child && !child->destroyed()) adoptChild(*child);
  e_children.clear();
  for (const auto& child : {a, b})
    if (child) e_children.push_back(child);

  for (int i = c; i <= numpts; ++i) {
    auto& s = dobjs[i - 1];
    if (!s) continue;
    s->isDead = true;
    // Odd segments fly to b and even ones to a. After a cut at 20, segments 21, 23 and 25 go to b.
    // Without a landing segment no flight is set, and the piece fades where it is.
    const auto& to = i % 2 == 1 ? b : a;
    Segment* landing = to && !to->destroyed() ? to->getSegmentAt(i) : nullptr;
    if (!landing) continue;
    s->dead_startPos = vector2(s->image->x, s->image->y);
    s->dead_goalPos = vector2(landing->image->x, landing->image->y);
    // Stays visible during the child's reveal, so the arriving piece seems to become part of it.
    landing->alwaysShown = true;
  }
}

// ---------------------------------------------------------------------------
// Queries

Segment* SlashEnemy::getFront() {
  return getSegmentAt(numpts);
}

Segment* SlashEnemy::getSegmentAt(int i) {
  return valid(i) ? dobjs[i - 1].get() : nullptr;
}

std::optional<vector2> SlashEnemy::getPosition(int i) const {
  if (!valid(i) || !dobjs[i - 1]) return {};
  const eng::Image& img = *dobjs[i - 1]->image;
  return vector2(img.x, img.y);
}

void SlashEnemy::setHeadPos(const vector2& p) {
  const double L = epos.subtract(spos).magnitude();
  // Written this way round to reject a NaN length as well as zero, before the division.
  if (!(L > 0)) return;
  // Uses distance only, not direction. With L = 600 and p 300 units from the start, the ratio is
  // 0.5 and the growth shape puts the head halfway.
  timer.setRatio(p.subtract(spos).magnitude() / L);
}

}  // namespace enemy_slash
