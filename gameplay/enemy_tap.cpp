/*
 * Builds and runs a small creature made of walking legs, a head, an optional fog aura and, at
 * level 4, circling bullets it shoots one by one. create() fills in the options and calls init(),
 * tick() then advances bullets and aura, and beginDeathSequence() fades the creature out before
 * flagging it for deletion. A shared registry of raw pointers lets all leg animations be paused
 * together, so each creature enters it in init() and leaves it in destroyParts(). Position is kept
 * in x and y and reaches the display only through commitXYRotToDgroup().
 */
#include "gameplay/enemy_tap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/rng.h"
#include "engine/timer.h"
#include "gameplay/rveyra_particles.h"

namespace enemy_tap {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr const char* kBulletImage = "imgs/e_tap/bullet.png";
constexpr const char* kFogAuraImage = "imgs/e_tap/fog_aura.png";
constexpr int kLegFrames = 7;
constexpr double kLegCycleMs = 700;
constexpr double kDustRadius = 40;
constexpr double kDeathScale = 0.4;
constexpr rveyra_particles::Rgb kBurntDust{68, 213, 255};
constexpr int kGlowMoteMaxDistance = 25;

// Never destroyed: Darkmites torn down at exit still leave it.
std::vector<Darkmite*>& registry() {
  static auto* const list = new std::vector<Darkmite*>;
  return *list;
}

// 3 + lvl^2 / 2 with the half rounded up: 4, 5, 8 and 11 for levels 1 to 4.
int dustSpecks(int lvl) {
  return 3 + (lvl * lvl + 1) / 2;
}

}  // namespace

LegsLook legsLook(int lvl) {
  switch (lvl) {
    case 0:
      return {"imgs/e_tap/legs0.png", 61, 54, 1, 6};
    case 1:
      return {"imgs/e_tap/legs.png", 36, 31, 0.639, 0};
    case 2:
      return {"imgs/e_tap/legs.png", 36, 31, 0.806, 0};
    default:
      return {"imgs/e_tap/legs.png", 36, 31, 1, 0};
  }
}

std::string headImage(int lvl) {
  return "imgs/e_tap/level_" + std::to_string(lvl) + ".png";
}

// ---------------------------------------------------------------------------
// Module

std::shared_ptr<Darkmite> create(const CreateOptions& opts) {
  auto e = std::make_shared<Darkmite>();
  e->lvl = std::clamp(opts.lvl, entity::MIN_LEVEL, entity::MAX_LEVEL);
  e->r_radius = opts.radius;
  e->lgref = opts.lgref;
  e->psystem = opts.psystem;
  e->isFog = opts.isFog;
  // Has to follow the assignments above, because init() picks images and parts from lvl and isFog,
  // and it needs the shared owner for its back-reference.
  e->init();
  // The display tree names each creature by its kind, for the checks.
  e->dgroup->tag = "enemy_tap";
  if (opts.parent) opts.parent->insert(e->dgroup);
  return e;
}

void pauseAllSprites() {
  for (Darkmite* e : registry())
    if (e->feet) e->feet->pause();
}

void resumeAllSprites() {
  for (Darkmite* e : registry())
    if (e->feet) e->feet->play();
}

void clean() {
  // Only forgets the pointers. Creatures still alive stay valid, and destroyParts accepts not
  // finding itself in the list.
  registry().clear();
}

const std::vector<Darkmite*>& registered() {
  return registry();
}

// ---------------------------------------------------------------------------
// Darkmite

Darkmite::~Darkmite() {
  // Called from this destructor because a virtual call still reaches Darkmite's own destroyParts
  // here. In the base destructor it no longer would.
  r_destroy();
}

void Darkmite::init() {
  // Makes a second call harmless: it would otherwise build a second set of parts and register the
  // object twice.
  if (inited_ || destroyed()) return;
  inited_ = true;
  dgroup = std::make_shared<eng::Group>();
  eng::Group* g = dgroup.get();

  // Drawn bottom first: legs, head, aura, bullets.
  const LegsLook look = legsLook(lvl);
  auto sheet = eng::ImageSheet::load(look.sheet, {look.frameW, look.frameH, kLegFrames});
  feet = eng::Sprite::make(g, sheet, {eng::Sequence::range("main", 1, kLegFrames, kLegCycleMs, 0)});
  feet->setScale(look.scale);
  feet->setSequence("main");
  feet->play();

  head = eng::Image::make(g, headImage(lvl));
  head->x = head->y = 0;
  entity::backRef(*head).obj = weakAs<Entity>();
  feet->x = 0;
  // Puts the legs at the lower edge of the head, raised by the look's lift, so the head image must
  // exist first.
  feet->y = head->contentHeight() / 2 - look.lift;

  if (isFog) img_fog = eng::Image::make(g, kFogAuraImage);

  if (lvl == 4) {
    for (int i = 0; i < _BULLET_COUNT; ++i) bullets.push_back(eng::Image::make(g, kBulletImage));
    placeBullets();
    bulletTimer = rtimer::create(SHOT_INTERVAL_MS);
  }
  aliveTime = 0;
  registry().push_back(this);
}

void Darkmite::destroyParts() {
  auto& reg = registry();
  auto it = std::find(reg.begin(), reg.end(), this);
  if (it != reg.end()) reg.erase(it);
  if (feet) feet->pause();
}

void Darkmite::placeBullets() {
  const double phi = kTwoPi * aliveTime / BULLET_TURN_MS;
  for (std::size_t i = 0; i < bullets.size(); ++i) {
    // Spacing uses the full count, not the number left, so the remaining bullets keep their places
    // and a shot leaves a gap.
    const double a = phi + kTwoPi * static_cast<double>(i) / _BULLET_COUNT;
    bullets[i]->x = _BULLET_RADIUS * std::cos(a);
    bullets[i]->y = _BULLET_RADIUS * std::sin(a);
  }
}

void Darkmite::beginSummoningSicknessAnimation(const SpawnOptions& opts) {
  if (destroyed() || !dgroup) return;
  summoningSickness = true;
  // Starting at full scale makes the tween invisible, but the sickness still lasts for opts.t.
  dgroup->setScale(opts.visible ? 1 : 0.01);
  // Drops an earlier spawn tween first, so two tweens never drive the scale and the old one cannot
  // end the new sickness early.
  life().cancelTween(spawnTween_);
  eng::TweenProps grow;
  grow.xScale = grow.yScale = 1;
  eng::TweenOpts o;
  o.time = opts.t;
  o.onComplete = [this] {
    summoningSickness = false;
    spawnTween_ = 0;
  };
  spawnTween_ = life().tweenTo(dgroup, grow, std::move(o));
  riseDust(false);
}

void Darkmite::cancelSummoningSickness() {
  // Cleared by hand instead of relying on the tween's completion. The group keeps whatever scale
  // it had reached.
  summoningSickness = false;
  life().cancelTween(spawnTween_);
  spawnTween_ = 0;
}

void Darkmite::commitXYRotToDgroup() {
  if (!dgroup) return;
  dgroup->x = x;
  dgroup->y = y;
  dgroup->rotation = rotation;
}

vector2 Darkmite::getPosition() const {
  // Reads the displayed place, so a change to x or y shows up here only after a commit.
  return dgroup ? vector2(dgroup->x, dgroup->y) : vector2(x, y);
}

void Darkmite::setAlpha(double a) {
  if (dgroup) dgroup->alpha = a;
}

void Darkmite::riseDust(bool burnt) {
  if (lvl <= 0) return;
  auto layer = psystem.lock();
  if (!layer) return;
  rveyra_particles::RemainsSpec d;
  d.x = x;
  d.y = y;
  d.r = kDustRadius;
  if (burnt) d.color = kBurntDust;
  d.num = dustSpecks(lvl);
  d.goaly_off = static_cast<double>(eng::rng().integer(-130, -90));
  layer->createBlackDustRemains(d);
}

void Darkmite::leaveFog() {
  if (!isFog) return;
  // A selector leaves no fog behind, but its kill is still registered below.
  if (!is_selector) owner().createFog({x, y});
  if (destroyed()) return;
  if (owner().hasRegisterKill()) owner().registerKill(entity::KILL_FOGMITE, std::nullopt);
}

void Darkmite::dropGlowMote(const DeathOptions& opts) {
  if (!opts.daybreak) return;
  // A roll equal to the chance still passes, so a chance of 100 lets every roll through.
  if (static_cast<double>(eng::rng().integer(0, 100)) > opts.daybreakChance) return;
  const double dist = static_cast<double>(eng::rng().integer(1, kGlowMoteMaxDistance));
  const double angle = static_cast<double>(eng::rng().integer(1, 360));
  owner().createGlowBullet(vector2(x, y).add(vector2(0, dist).rotate(angle)));
}

void Darkmite::beginDeathSequence(TapRecord& record, const DeathOptions& opts) {
  if (deathStarted_ || destroyed() || !dgroup) return;
  // Set before any callback, so a nested call for the same creature returns at once.
  deathStarted_ = true;
  // The owner's callbacks below may end this object (a restart from inside a
  // wipeout): it is kept in memory until the end, and every step after a
  // callback checks.
  const auto keep = weak_from_this().lock();
  if (lvl > 1 && !opts.ignoreSplit && record.createSplitEffect) record.createSplitEffect(*this);
  if (destroyed()) return;

  eng::TweenProps fade;
  fade.xScale = fade.yScale = kDeathScale;
  fade.alpha = 0;
  eng::TweenOpts o;
  o.time = DEATH_MS;
  // The record may be gone before the fade ends, so its watch is tested before the raw pointer is
  // used.
  o.onComplete = [this, rec = &record, recAlive = record.watch()] {
    deleteFlag = true;
    if (!recAlive.expired()) rec->checkDelFlag = true;
  };
  life().tweenTo(dgroup, fade, std::move(o));

  // Only a level 0 creature that dies without a collision sets off the wipeout. The fade is
  // already running by then, so the death completes whatever the owner does, short of destroying
  // the creature.
  if (lvl == 0 && !opts.ignoreSplit && !opts.collided) owner().callWipeoutTapE();
  if (destroyed()) return;
  riseDust(opts.burnt);
  leaveFog();
  if (destroyed()) return;
  dropGlowMote(opts);
}

void Darkmite::doShoot() {
  if (destroyed() || bullets.empty()) return;
  entity::Owner& o = owner();
  if (!o.hasEnemyTapShoot()) return;
  const auto keep = weak_from_this().lock();
  std::shared_ptr<eng::Image> bullet = bullets.back();
  // Taken off the list before the owner gets it, so placeBullets stops moving it and the local
  // shared pointer keeps it alive for the handover.
  bullets.pop_back();
  o.enemyTapShoot(bullet);
}

void Darkmite::tick(double dt) {
  if (destroyed()) return;
  const auto keep = weak_from_this().lock();
  aliveTime += dt;
  placeBullets();
  // A stopped or stuck creature does not count toward its next shot, though its bullets keep
  // circling because aliveTime has already advanced.
  if (bulletTimer && !stopped && !stuckDir) {
    bulletTimer->tick(dt);
    if (bulletTimer->isFinished()) {
      doShoot();
      if (destroyed()) return;
      // The two resets differ: with no bullets left the optional is emptied and shooting ends for
      // good, otherwise the timer inside it starts over.
      if (bullets.empty())
        bulletTimer.reset();
      else
        bulletTimer->reset();
    }
  }
  if (img_fog) {
    // Taken from the global clock, not aliveTime, so all auras pulse in step once a second: full
    // at 250 ms, gone at 750 ms.
    const double c = std::fmod(eng::nowMs(), 1000.0);
    img_fog->alpha = 0.5 + 0.5 * std::sin(kTwoPi * c / 1000.0);
    img_fog->setScale(is_selector ? 2 : 1);
  }
}

void Darkmite::initCurve() {
  // The curve is sampled once. Replacing it after the first sampling has no effect, because the
  // stored points are kept.
  if (!samples_.empty() || !curve) return;
  samples_.reserve(CURVE_STEPS + 2);
  for (int i = 0; i <= CURVE_STEPS; ++i) {
    samples_.push_back(curve(static_cast<double>(i) / CURVE_STEPS));
    ++curveEvaluations_;
  }
  // A second copy of the end point, so the lookup of steps + 1 still finds an entry if rounding
  // puts t just below 1 on the last step.
  samples_.push_back(curve(1));
  ++curveEvaluations_;
}

vector2 Darkmite::getCurve(double t) {
  initCurve();
  if (samples_.empty()) return {};
  // A timer held back (t below 0) waits at the start of the path.
  if (!(t > 0)) return samples_.front();
  if (t >= 1) return samples_.back();
  const double steps = std::floor(t * CURVE_STEPS);
  const vector2& last = samples_.back();
  auto entry = [&](double k) -> const vector2& {
    return k >= 0 && k < static_cast<double>(samples_.size())
               ? samples_[static_cast<std::size_t>(k)]
               : last;
  };
  const vector2& a = entry(steps);
  const vector2& b = entry(steps + 1);
  // The fraction of the way to the next sample: if t * CURVE_STEPS is 12.25, the result lies a
  // quarter of the way from sample 12 to 13.
  const double f = (t - steps / CURVE_STEPS) * CURVE_STEPS;
  return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

}  // namespace enemy_tap
