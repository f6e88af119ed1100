/*
 * Draws a light as rotating glow layers with shield orbs circling it, and animates its radius. Two
 * radii are kept: r_radius is the value asked for and takes effect at once, while r_dradius is the
 * drawn one, which tweens pull toward it and tick reads for the layers and the orbit. A hit
 * animation owns r_dradius until endExplosion; gradual changes asked for meanwhile are only stored
 * and caught up then. The owner must call tick regularly, since layers, orbs and auras advance
 * only there.
 */
#include "gameplay/glow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glow {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;

// The angle folded into [0, 2 pi).
double mod2pi(double a) {
  // fmod keeps the sign of its input, so -pi/2 stays negative and needs a full turn added to
  // become 3 pi/2.
  const double m = std::fmod(a, kTwoPi);
  return m < 0 ? m + kTwoPi : m;
}

bool finite(double v) {
  return std::isfinite(v);
}

eng::TweenOpts timing(double time, double delay = 0) {
  eng::TweenOpts o;
  o.time = time;
  o.delay = delay;
  return o;
}

eng::TweenProps scaleTo(double s, std::optional<double> alpha = std::nullopt) {
  eng::TweenProps p;
  p.xScale = s;
  p.yScale = s;
  p.alpha = alpha;
  return p;
}

std::shared_ptr<eng::Image> centredImage(eng::Group* parent, const char* path, double size) {
  auto img = eng::Image::make(parent, path, size, size);
  img->x = 0;
  img->y = 0;
  return img;
}

}  // namespace

std::shared_ptr<Light> create(const Options& opts) {
  auto light = std::make_shared<Light>();
  light->build(opts);
  return light;
}

Light::~Light() = default;

void Light::build(const Options& opts) {
  psystem = opts.psystem;
  // A negative count is taken as no shields; the start count is kept for reset.
  startShieldCount = currentShieldCount = std::max(0, opts.shieldCount);

  // The groups and layers are made from back to front, with the glows between backOrbs and
  // aboveLight, so an orb passes behind or before the light by changing group.
  backOrbs = eng::Group::make(this);
  for (int i = 0; i < kLayerCount; ++i)
    glows.push_back(centredImage(this, i + 1 < kLayerCount ? LIGHT_IMAGE : LIGHT_CENTER_IMAGE,
                                 kLightImageSize));
  absorbGroup = eng::Group::make(this);
  aboveLight = eng::Group::make(this);
  for (int i = 0; i < kOrbCount; ++i) {
    auto orb = centredImage(aboveLight.get(), BARRIER_ORB_IMAGE, kOrbImageSize);
    orb->y = kOrbStartY;
    orb->isVisible = false;
    shieldOrbs.push_back(orb);
  }
  // Drawn at the starting radius before the first tick.
  tickLayers(0);
}

// ---------------------------------------------------------------------------
// Radius

void Light::cancelHitTweens() {
  life_.cancelTween(rt_explode);
  // The ids are cleared as well as cancelled, so no finished or cancelled tween is taken for a
  // running one.
  for (eng::TweenId& id : settle_) {
    life_.cancelTween(id);
    id = 0;
  }
  rt_explode = 0;
}

void Light::cancelRadiusTweens() {
  life_.cancelTween(gradual_);
  gradual_ = 0;
  cancelHitTweens();
}

void Light::setRadius(double r) {
  if (!finite(r)) return;
  // A tween left running here would finish at the value of the game that
  // was just abandoned, and an animation cut short would never end and keep
  // every later gradual change from drawing.
  cancelRadiusTweens();
  r_radius = r;
  r_dradius = r;
}

void Light::setGradualRadius(double r) {
  if (!finite(r)) return;
  // During a hit only the goal is stored: a second tween on r_dradius would fight the animation.
  // endExplosion picks the goal up.
  if (exploding()) {
    r_radius = r;
    return;
  }
  // The new tween starts from whatever radius is drawn now, so repeated calls bend the motion
  // without a jump.
  life_.cancelTween(gradual_);
  gradual_ = life_.tweenValue(&r_dradius, r, timing(kGradualMs));
  r_radius = r;
}

void Light::showExplodingAnimation(double newRadius, double oldRadius, bool shielded) {
  if (!finite(newRadius) || !finite(oldRadius)) return;
  // The hit's values prevail over a gradual change still running.
  cancelRadiusTweens();
  r_radius = newRadius;

  // Based on the drawn radius, not oldRadius, so the swell starts from what is on screen even if a
  // gradual change was cut short.
  const double swollen = kSwellFactor * r_dradius;
  eng::TweenOpts swell = timing(kSwellMs);
  swell.onComplete = [this, swollen, oldRadius, shielded] {
    showRings(swollen, oldRadius, shielded);
  };
  // rt_explode keeps this id after the swell itself is over; endExplosion clears it when the last
  // settling tween completes.
  rt_explode = life_.tweenValue(&r_dradius, swollen, std::move(swell));

  // With a shield the radius goes straight from swollen to its new value. Without one it first
  // dips to kDipFactor of that value and then rises. The delays chain the tweens, and the last one
  // alone calls endExplosion.
  if (shielded) {
    eng::TweenOpts settle = timing(kSettleMs, kSwellMs);
    settle.onComplete = [this] { endExplosion(); };
    settle_[0] = life_.tweenValue(&r_dradius, newRadius, std::move(settle));
  } else {
    settle_[0] = life_.tweenValue(&r_dradius, kDipFactor * newRadius, timing(kSettleMs, kSwellMs));
    eng::TweenOpts rise = timing(kRiseMs, kRiseDelayMs);
    rise.onComplete = [this] { endExplosion(); };
    settle_[1] = life_.tweenValue(&r_dradius, newRadius, std::move(rise));
  }
}

void Light::endExplosion() {
  // Cleared before the catch-up below, because setGradualRadius would only store the goal while
  // the light still counts as exploding.
  rt_explode = 0;
  settle_ = {0, 0};
  // A change asked for during the animation is caught up now.
  if (r_radius != r_dradius) setGradualRadius(r_radius);
}

void Light::showRings(double swollen, double oldRadius, bool shielded) {
  // Image scale 1 stands for a radius of kRingRadius, so wanted radii are divided by it.
  const double start = swollen * kRingStartFactor / kRingRadius;
  auto removeWhenDone = [](const std::shared_ptr<eng::Image>& ring, eng::TweenOpts opts) {
    // A weak pointer lets the tween's own callback refer to the ring without keeping it alive.
    opts.onComplete = [w = std::weak_ptr<eng::Image>(ring)] {
      if (auto r = w.lock()) r->removeSelf();
    };
    return opts;
  };

  auto ringA = centredImage(this, shielded ? BARRIER_RING_IMAGE : LIGHT_RING_IMAGE, kRingImageSize);
  ringA->setScale(start);
  // Ring A grows to twice the old radius in 300 ms, then to three times while fading out, and is
  // removed at 1000 ms. The ids of the ring tweens are not kept, so a later setRadius does not
  // cancel them.
  life_.tweenTo(ringA, scaleTo(2 * oldRadius / kRingRadius, 0.5), timing(300));
  life_.tweenTo(ringA, scaleTo(3 * oldRadius / kRingRadius, 0.0),
                removeWhenDone(ringA, timing(700, 300)));
  if (!shielded) return;

  auto ringB = centredImage(this, BARRIER_RING_IMAGE, kRingImageSize);
  ringB->setScale(start);
  // Starts unseen and appears over 50 ms, then grows to 5 and 7.5 times the old radius and is
  // removed at 700 ms.
  ringB->alpha = 0;
  eng::TweenProps show;
  show.alpha = 1;
  life_.tweenTo(ringB, show, timing(50));
  life_.tweenTo(ringB, scaleTo(5 * oldRadius / kRingRadius, 0.5), timing(150, 50));
  life_.tweenTo(ringB, scaleTo(7.5 * oldRadius / kRingRadius, 0.0),
                removeWhenDone(ringB, timing(500, 200)));
}

void Light::showAbsorbEffect(const entity::AbsorbOptions& opts) {
  const double unit = r_radius / kReferenceRadius;
  double goal = kAbsorbToFactor * unit;
  double grow = kAbsorbGrowMs;
  // A missing, non-finite, zero or negative size keeps the default goal and time.
  if (opts.size && finite(*opts.size) && *opts.size > 0) {
    goal = *opts.size * unit;
    // Time grows in step with size: twice kAbsorbToFactor takes twice kAbsorbGrowMs.
    grow = kAbsorbGrowMs * *opts.size / kAbsorbToFactor;
  }
  auto swell = centredImage(absorbGroup.get(), LIGHT_IMAGE, kLightImageSize);
  swell->setScale(kAbsorbFromFactor * unit);
  life_.tweenTo(swell, scaleTo(goal), timing(grow));
  // The fade waits for the growth and the hold, so the two scale tweens do not overlap.
  eng::TweenOpts fade = timing(kAbsorbFadeMs, grow + kAbsorbHoldMs);
  fade.onComplete = [w = std::weak_ptr<eng::Image>(swell)] {
    if (auto s = w.lock()) s->removeSelf();
  };
  life_.tweenTo(swell, scaleTo(kAbsorbEndFactor * unit, 0.0), std::move(fade));
}

// ---------------------------------------------------------------------------
// Shields and auras

void Light::reduceShield() {
  currentShieldCount = std::max(0, currentShieldCount - 1);
}

void Light::endAuras() {
  // With an aura object present, clearing the effects is left to its reset; the flags are cleared
  // here only without one.
  if (auras_) {
    auras_->reset(*this);
    return;
  }
  invulnerable = hasCircleOfProtection = hasEmberSoul = hasVortex = false;
  hasRaspcore = hasDaybreak = hasChakra = showingVortexExplosion = false;
}

// Restores the shields and ends the auras but leaves both radii as they are; setRadius handles
// those.
void Light::reset() {
  currentShieldCount = startShieldCount;
  endAuras();
}

// Ember Soul, Raspcore, Daybreak and Chakra change the glow colour but do not protect.
bool Light::isInvulnerable() const {
  return invulnerable || hasCircleOfProtection || hasVortex || showingVortexExplosion;
}

Rgb Light::getGlowColor() const {
  // Order is priority: when several effects run, the first one listed gives the colour, and white
  // is left for none.
  const std::pair<bool, Rgb> order[] = {{invulnerable, kElectricFieldGlow},
                                        {hasCircleOfProtection, kCircleOfProtectionGlow},
                                        {hasEmberSoul, kEmberSoulGlow},
                                        {hasVortex, kVortexGlow},
                                        {hasRaspcore, kRaspcoreGlow},
                                        {hasDaybreak, kDaybreakGlow},
                                        {hasChakra, kChakraGlow}};
  for (const auto& [running, colour] : order)
    if (running) return colour;
  return rveyra_particles::kWhite;
}

// ---------------------------------------------------------------------------
// Tick

void Light::tick(double dt) {
  // One NaN would stay in the phases and the orbit for good, and a negative step would run them
  // backwards, so both count as no time passed.
  if (!finite(dt) || dt < 0) dt = 0;
  // The auras call the owner, which may let go of this light meanwhile.
  const auto keep = weak_from_this().lock();
  tickOrbs(dt);
  if (auras_) auras_->tick(*this, dt);
  // Layers come after the auras, so a drawn radius changed there shows in the layers in the same
  // tick, while the orbs follow on the next.
  tickLayers(dt);
}

void Light::tickLayers(double dt) {
  for (int i = 0; i < kLayerCount; ++i) {
    double& phase = phase_[i];
    // Phase counts turns and speed is turns per second: at speed 0.5, a 16 ms step adds 0.008, or
    // 2.88 degrees. The same phase drives the alpha, which swings once per turn.
    phase += kLayerSpeed[i] * dt / 1000;
    if (phase > 1) phase = 0;
    eng::Image& layer = *glows[i];
    layer.setScale(kLayerScale[i] * r_dradius / kReferenceRadius);
    layer.alpha = kLayerAlphaBase + kLayerAlphaSwing * std::sin(kTwoPi * phase);
    // Layers 1 and 3 turn counter-clockwise, 2 clockwise.
    layer.rotation = (i % 2 == 0 ? -1 : 1) * 360 * phase;
  }
}

void Light::tickOrbs(double dt) {
  // Six pictures: shields beyond six are not drawn.
  const int n = std::min(currentShieldCount, kOrbCount);
  if (n <= 0) {
    for (auto& orb : shieldOrbs) orb->isVisible = false;
    return;
  }
  orbit_ = mod2pi(orbit_ + kPi * dt / kOrbMsPerHalfTurn);
  // Only the major axis follows the drawn radius; the minor axis is fixed, so the orbit gets
  // flatter as the light grows.
  const double a = r_dradius + kOrbMajorExtra, b = kOrbMinorAxis;

  // Orbs on the near half of the turn first in rising order, then the far
  // half in falling order. Each visited orb goes to the top of its group, so
  // this order is the stacking order. Sides are taken before any orb moves,
  // so each orb is placed once per tick.
  std::array<int, kOrbCount> order{};
  int k = 0;
  auto nearSide = [this](int i) {
    const double m = mod2pi(orbAngle_[i]);
    return m <= kPi / 2 || m >= 3 * kPi / 2;
  };
  // If orbs 0, 1 and 5 are near, the order becomes 0, 1, 5, 4, 3, 2. Each orb is on exactly one
  // side, so the two loops together fill the array.
  for (int i = 0; i < kOrbCount; ++i)
    if (nearSide(i)) order[k++] = i;
  for (int i = kOrbCount - 1; i >= 0; --i)
    if (!nearSide(i)) order[k++] = i;
  for (int i : order) placeOrb(i, n, a, b);
}

void Light::placeOrb(int i, int n, double a, double b) {
  eng::Image& orb = *shieldOrbs[i];
  const int index = i + 1;
  if (index > n) {
    orb.isVisible = false;  // keeps its remembered angle
    return;
  }
  static const double cosT = std::cos(kOrbTiltDeg * kPi / 180);
  static const double sinT = std::sin(kOrbTiltDeg * kPi / 180);
  // Orbs trail one another by a fixed gap, so losing a shield does not shift the rest.
  const double theta = orbit_ + kOrbGap * i;
  // A point on an upright ellipse, turned by the tilt angle.
  const double ox = a * std::cos(theta) * cosT - b * std::sin(theta) * sinT;
  const double oy = a * std::cos(theta) * sinT + b * std::sin(theta) * cosT;
  const bool front = mod2pi(theta) < kPi;
  (front ? aboveLight : backOrbs)->insert(shieldOrbs[i]);
  // Remembered for the next tick, where nearSide sorts by it.
  orbAngle_[i] = theta;

  // The highest-numbered visible orb leads at full alpha and scale: with n = 3, orb 3 has 0 steps
  // of fading and orb 1 has 2.
  const int behind = n - index;
  orb.isVisible = true;
  orb.x = ox;
  orb.y = oy;
  // Clamped because many steps could take alpha below zero.
  orb.alpha = std::max(0.0, 1 - kOrbFadeStep * behind);
  orb.setScale(kOrbLeadScale - kOrbFadeStep * behind);

  // Orbs behind the light throw no sparks.
  if (!front) return;
  if (auto layer = psystem.lock()) {
    // A quarter turn of the offset from the centre gives the direction across it; the light's own
    // position is added because ox and oy are relative to it.
    vector2 tangent = vector2(ox, oy).rotate(-90);
    layer->ejectRedSparks(vector2(x + ox, y + oy), tangent);
  }
}

}  // namespace glow
