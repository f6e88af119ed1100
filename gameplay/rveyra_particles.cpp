#include "gameplay/rveyra_particles.h"

#include <algorithm>
#include <cmath>

#include "engine/rng.h"
#include "engine/tween.h"

namespace rveyra_particles {

namespace {

// A whole number lo..hi from the engine's generator. A range of one value
// draws nothing, so scripted draws in tests line up with the real choices.
int draw(int lo, int hi) {
  if (hi <= lo) return lo;
  return static_cast<int>(eng::rng().integer(lo, hi));
}

// A birth point within `spread` of (cx, cy): a whole distance 1..spread in
// one of 360 whole-degree directions.
vector2 spreadPoint(double cx, double cy, double spread) {
  const int dist = draw(1, spreadBound(spread));
  const int deg = draw(1, 360);
  return vector2(0, dist).rotate(deg).add(vector2(cx, cy));
}

void fill(eng::Shape& shape, Rgb c) {
  shape.setFillColor(c.r, c.g, c.b);
}

eng::TweenOpts timing(double time, double delay, eng::Ease ease) {
  eng::TweenOpts o;
  o.time = time;
  o.delay = delay;
  o.ease = ease;
  return o;
}

}  // namespace

double timedAlpha(double ratio, double fadeStart) {
  if (ratio < fadeStart) return 1;
  // A fade that starts at the very end is a cut from opaque to nothing.
  if (fadeStart >= 1) return ratio >= 1 ? 0 : 1;
  return std::clamp(1 - (ratio - fadeStart) / (1 - fadeStart), 0.0, 1.0);
}

int spreadBound(double r) {
  if (!std::isfinite(r) || r < 1) return 1;
  // Radii beyond any screen would only make the distance draw meaningless.
  return static_cast<int>(std::floor(std::min(r, 1e6)));
}

std::shared_ptr<ParticleLayer> create() {
  return std::make_shared<ParticleLayer>();
}

void ParticleLayer::emitBurst(const Burst& burst, const vector2& point, const vector2& dir,
                              Rgb colour) {
  for (int i = 0; i < burst.count; ++i) {
    const bool tracked = burst.tracking == Tracking::Tracked;
    if (tracked && full()) return;
    auto square = eng::Rect::make(this, point.x, point.y, burst.size, burst.size);
    fill(*square, colour);
    std::shared_ptr<Particle> p;
    if (tracked) {
      p = std::make_shared<Particle>();
      p->shape = square;
      particles.push_back(p);
    }
    const int deg = draw(-burst.fanDeg, burst.fanDeg);
    const int travel = draw(burst.minTravel, burst.maxTravel);
    const vector2 goal = dir.rotate(deg).s_normalized().s_cmult(travel).s_add(point);

    eng::TweenProps move;
    move.x = goal.x;
    move.y = goal.y;
    move.rotation = deg;
    eng::tweenTo(square, move, timing(burst.moveMs, 0, burst.ease));

    eng::TweenProps fade;
    fade.alpha = 0;
    eng::TweenOpts fadeOpts = timing(burst.fadeMs, burst.moveMs, eng::Ease::Linear);
    if (tracked) {
      // The sweep of the next tick removes it; a particle already dropped
      // with its layer is not touched.
      fadeOpts.onComplete = [w = std::weak_ptr<Particle>(p)] {
        if (auto q = w.lock()) q->deleteFlag = true;
      };
    } else {
      fadeOpts.onComplete = [w = std::weak_ptr<eng::Rect>(square)] {
        if (auto s = w.lock()) s->removeSelf();
      };
    }
    eng::tweenTo(square, fade, std::move(fadeOpts));
  }
}

void ParticleLayer::createImpactDust(const vector2& point, const vector2& dir, Rgb colour) {
  emitBurst({kImpactCount, kImpactSize, kImpactFanDeg, kImpactMinTravel, kImpactMaxTravel,
             kBurstMoveMs, kBurstFadeMs, eng::Ease::InQuad, Tracking::Tracked},
            point, dir, colour);
}

void ParticleLayer::createSwiperDust(const vector2& point, const vector2& dir) {
  emitBurst({kSwiperCount, kSwiperSize, kSwiperFanDeg, kSwiperMinTravel, kSwiperMaxTravel,
             kBurstMoveMs, kBurstFadeMs, eng::Ease::InQuad, Tracking::Untracked},
            point, dir, kBlack);
}

void ParticleLayer::spewFountain(double x, double y, Rgb colour) {
  // (0, -1) is straight up the screen.
  emitBurst({kFountainCount, kFountainSize, kFountainFanDeg, kFountainMinTravel, kFountainMaxTravel,
             kFountainMoveMs, kFountainFadeMs, eng::Ease::Linear, Tracking::Untracked},
            vector2(x, y), vector2(0, -1), colour);
}

std::shared_ptr<Particle> ParticleLayer::emitTimed(double cx, double cy, double spread,
                                                   const TimedLook& look) {
  if (full()) return nullptr;
  const int radius = draw(look.minRadius, look.maxRadius);
  const vector2 at = spreadPoint(cx, cy, spread);
  auto circle = eng::Circle::make(this, at.x, at.y, radius);
  fill(*circle, look.colour);
  auto p = std::make_shared<Particle>();
  p->shape = circle;
  p->timed = true;
  p->pausetime = look.pauseMs;
  p->startx = p->goalx = at.x;
  p->starty = p->goaly = at.y;
  particles.push_back(p);
  return p;
}

void ParticleLayer::createWhiteTrailDust(const TrailSpot& spot, const vector2& drift) {
  const int count = draw(3, 4);
  const TimedLook look{1, 2, spot.color.value_or(kWhite), kTimedPauseMs};
  for (int i = 0; i < count; ++i) {
    auto p = emitTimed(spot.x, spot.y, spot.r, look);
    if (!p) return;
    p->goalx = p->startx + draw(-kGoalJitter, kGoalJitter) - kTrailDriftScale * drift.x;
    p->goaly = p->starty - kTrailDriftScale * drift.y;
  }
}

void ParticleLayer::createBlackDustRemains(const RemainsSpec& dust) {
  const TimedLook look{2, 4, dust.color, kTimedPauseMs};
  for (int i = 0; i < dust.num; ++i) {
    auto p = emitTimed(dust.x, dust.y, dust.r, look);
    if (!p) return;
    p->goalx = p->startx + draw(-kGoalJitter, kGoalJitter);
    p->goaly = p->starty + dust.goaly_off;
  }
}

void ParticleLayer::ejectRedSparks(const vector2& point, vector2& dir) {
  dir.s_normalized().s_cmult(kSparkThrow);
  auto p = emitTimed(point.x, point.y, kSparkSpread, {1, 1, kSparkRed, kSparkPauseMs});
  if (!p) return;
  p->goalx = p->startx + dir.x + draw(-kGoalJitter, kGoalJitter);
  p->goaly = p->starty + dir.y + draw(-kGoalJitter, kGoalJitter);
}

void ParticleLayer::advance(Particle& p, double dt) {
  if (p.pausetime > 0) {
    // What is left of dt beyond the pause is dropped: the motion starts on
    // the next tick.
    p.pausetime -= dt;
    return;
  }
  p.stime += dt;
  double ratio = p.etime > 0 ? p.stime / p.etime : 1;
  if (p.stime >= p.etime) {
    ratio = 1;
    p.deleteFlag = true;
  }
  if (!p.shape) return;
  p.shape->alpha = timedAlpha(ratio, p.fade_startRatio);
  if (p.flags_moveX) p.shape->x = p.startx + ratio * (p.goalx - p.startx);
  if (p.flags_moveY) p.shape->y = p.starty + ratio * (p.goaly - p.starty);
}

// Particles and their shapes lie all over the heap. Asked for early, a
// particle some places ahead and the shape of a nearer one (whose particle
// has arrived by then) come in while the current ones move, instead of
// each miss waiting for the one before.
void ParticleLayer::prefetchAhead(std::size_t i) const {
  constexpr std::size_t kParticleAhead = 8, kShapeAhead = 4;
  if (i + kParticleAhead < particles.size())
    if (const Particle* far = particles[i + kParticleAhead].get()) __builtin_prefetch(far);
  if (i + kShapeAhead < particles.size())
    if (const Particle* near = particles[i + kShapeAhead].get(); near && near->shape) {
      __builtin_prefetch(&near->shape->x);
      __builtin_prefetch(&near->shape->alpha);
    }
}

void ParticleLayer::tick(double dt) {
  // A stalled or garbled clock moves nothing.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // One pass over the list, closing it up over the flagged ones (swept
  // before anything moves: a particle flagged by this tick's motion stays
  // drawn at its end until the next) and moving the timed ones that stay.
  std::size_t kept = 0;
  const std::size_t count = particles.size();
  for (std::size_t i = 0; i < count; ++i) {
    prefetchAhead(i);
    std::shared_ptr<Particle>& p = particles[i];
    if (!p || p->deleteFlag) {
      if (p && p->shape) gone_.push_back(p->shape);
      continue;
    }
    if (p->timed) advance(*p, dt);
    if (kept != i) particles[kept] = std::move(p);
    ++kept;
  }
  particles.resize(kept);
  eng::Node::removeAll(gone_);
  gone_.clear();
}

}  // namespace rveyra_particles
