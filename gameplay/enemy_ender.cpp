/*
 * Builds a crawler from a head sprite and three or five legs of image segments, then moves it
 * toward its goal while a sine runs along the legs. create() copies the options before init(),
 * because lives and legs choose the body there. encircledBy() tests a circle, and kill() either
 * teleports the creature or starts the fade whose end sets the delete flags. init() adds the
 * instance to a shared list of raw pointers, and destroyParts() takes it out again.
 */
#include "gameplay/enemy_ender.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/rng.h"
#include "gameplay/enemy_slash.h"

namespace enemy_ender {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr const char* kHeadSheet = "imgs/e_ender/enderman.png";
constexpr int kHeadFrameW = 412, kHeadFrameH = 243, kHeadFrames = 8;
constexpr double kHeadCycleMs = 800;
constexpr int kAdultSegments = 23, kBabySegments = 12;
// Near the root a leg wears the Tendril's level-1 look.
constexpr int kRootSegments = 5;

// Never destroyed: Warpods torn down at exit still leave it.
std::vector<Ender*>& registry() {
  static auto* const list = new std::vector<Ender*>;
  return *list;
}

}  // namespace

// A row holds x, y, rotation and the length range. Rows run from one side of the body to the
// other, and the order matters: the waving direction is chosen by a leg's place in the list.
const std::vector<LegLayout>& legLayout(bool baby) {
  static const std::vector<LegLayout> adult{{-90, 95, 15, 200, 250},
                                            {-45, 55, 5, 300, 350},
                                            {0, 30, 0, 350, 400},
                                            {45, 55, -5, 300, 350},
                                            {90, 95, -15, 200, 250}};
  static const std::vector<LegLayout> small{
      {-45, 95, 15, 200, 250}, {0, 30, 0, 350, 400}, {45, 95, -15, 200, 250}};
  return baby ? small : adult;
}

int segmentsPerLeg(bool baby) {
  return baby ? kBabySegments : kAdultSegments;
}

// The tip is tested first. With n = 12, segments 1 to 5 take level 1, 6 to 11 take level 4, and 12
// is the tip.
std::string legSegmentImage(int j, int n) {
  if (j == n) return enemy_slash::segmentImage(enemy_slash::numpts, 1);
  return enemy_slash::segmentImage(j, j <= kRootSegments ? 1 : 4);
}

// ---------------------------------------------------------------------------
// Module

std::shared_ptr<Ender> create(const CreateOptions& opts) {
  auto e = std::make_shared<Ender>();
  e->lives = opts.lives;
  e->setArr(opts.arr);
  e->lgref = opts.lgref;
  e->spos = opts.spos;
  e->legs = opts.legs;
  e->init();
  if (opts.parent) opts.parent->insert(e->dgroup);
  return e;
}

void pauseAllSprites() {
  for (Ender* e : registry())
    if (e->head) e->head->pause();
}

void resumeAllSprites() {
  for (Ender* e : registry())
    if (e->head) e->head->play();
}

void clean() {
  registry().clear();
}

const std::vector<Ender*>& registered() {
  return registry();
}

// ---------------------------------------------------------------------------
// Ender

Ender::~Ender() {
  // A virtual call reaches this class's destroyParts() while this destructor runs, but would no
  // longer do so from the base destructor.
  r_destroy();
}

// The death fade asks for the list when it ends, so a list that died in the meantime yields null
// here and not a dangling pointer.
EnderRecord* Ender::arr() const {
  return arr_ && !arrAlive_.expired() ? arr_ : nullptr;
}

void Ender::setArr(EnderRecord* record) {
  arr_ = record;
  arrAlive_ = record ? record->watch() : std::weak_ptr<void>();
}

void Ender::init() {
  // A second run would build another body and register the same pointer twice.
  if (inited_ || destroyed()) return;
  inited_ = true;
  dgroup = std::make_shared<eng::Group>();
  dgroup->setScale(GROUP_SCALE);

  auto sheet = eng::ImageSheet::load(kHeadSheet, {kHeadFrameW, kHeadFrameH, kHeadFrames});
  head = eng::Sprite::make(dgroup.get(), sheet,
                           {eng::Sequence::range("main", 1, kHeadFrames, kHeadCycleMs, 0)});
  head->setSequence("main");
  head->play();
  head->x = 0;
  head->y = kHeadFrameH / 2.0;

  // Decided once, at build time: an adult worn down to its last life keeps isBaby false and its
  // five legs.
  isBaby = lives == 1 || legs == BABY_LEGS;
  const int n = segmentsPerLeg(isBaby);
  for (const LegLayout& at : legLayout(isBaby)) buildTentacle(at, n);
  head->toFront();
  registry().push_back(this);
}

void Ender::buildTentacle(const LegLayout& at, int n) {
  auto t = std::make_shared<Tentacle>();
  t->dgroup = eng::Group::make(dgroup.get());
  t->dgroup->x = at.x;
  t->dgroup->y = at.y;
  t->dgroup->rotation = at.rotation;
  t->len = static_cast<double>(eng::rng().integer(at.minLen, at.maxLen));
  // A random period for each leg keeps the legs from waving in step.
  t->timer = rtimer::create(static_cast<double>(eng::rng().integer(
      static_cast<std::int64_t>(WAVE_MIN_MS), static_cast<std::int64_t>(WAVE_MAX_MS))));
  // The tentacle owns its segments, so they refer back weakly; a shared pointer would form a cycle
  // and neither would be freed.
  const std::weak_ptr<void> record = t;
  for (int j = 1; j <= n; ++j) {
    auto seg = eng::Image::make(t->dgroup.get(), legSegmentImage(j, n));
    if (j == n)
      seg->anchorX = 0;
    else
      seg->yScale = enemy_slash::segmentThickness(j, n);
    entity::BackRef& ref = entity::backRef(*seg);
    ref.rparent_record = record;
    ref.ridx = j;
    t->segments.push_back(std::move(seg));
  }
  // Added before the wave call, which reads the new size as this leg's place. Of five legs, 1 to 3
  // get sign 1 and 4 and 5 get -1, the same split as firstHalf in update().
  tentacles.push_back(t);
  // The legs hang in their resting shape until the first crawl.
  wave(*t, 0, tentacles.size() <= (legLayout(isBaby).size() + 1) / 2 ? 1 : -1);
}

void Ender::destroyParts() {
  auto& reg = registry();
  auto it = std::find(reg.begin(), reg.end(), this);
  // The entry may be missing, after clean() or when init() never ran.
  if (it != reg.end()) reg.erase(it);
  if (head) head->pause();
}

vector2 Ender::position() const {
  if (actualpos) return *actualpos;
  return dgroup ? vector2(dgroup->x, dgroup->y) : vector2();
}

void Ender::moveTo(const vector2& p) {
  actualpos = p;
  dgroup->x = p.x;
  dgroup->y = p.y;
}

void Ender::wave(Tentacle& t, double w, double sign) {
  const int n = static_cast<int>(t.segments.size());
  if (n == 0) return;
  t.points.resize(static_cast<std::size_t>(n));
  for (int j = 1; j <= n; ++j) {
    // The swing stays at 10 near the root and widens to 50 at the tip: with n = 23, j = 4 still
    // gives 10 and j = 5 about 10.9.
    const double amp = 5 * std::max(2.0, 10.0 * j / n);
    // The root advances the phase fastest near the body, so bends are short there and longer
    // toward the tip.
    const double side = std::sin(kTwoPi * std::sqrt(4.0 * (j - 1) / n) + kTwoPi * w);
    t.points[j - 1] = vector2(-sign * amp * side, t.len * j / n);
  }
  for (int j = 1; j <= n; ++j) {
    const vector2& p = t.points[j - 1];
    // The last segment has no following point, so one is derived from the two before it. That
    // needs at least two segments; legs have 12 or 23.
    const vector2 next = j < n ? t.points[j] : enemy_slash::extendPast(t.points[j - 2], p);
    enemy_slash::laySegment(*t.segments[j - 1], p, next, j == n - 1);
  }
}

void Ender::update(double dt) {
  if (destroyed() || isDead) return;
  if (stunTimer) {
    stunTimer->tick(dt);
    if (stunTimer->isFinished()) stunTimer.reset();
  }
  // Without a goal the stun still runs down, but body and legs keep still.
  if (!goal) return;
  const vector2 p = position();
  const double speed = stunTimer ? 0 : CRAWL_SPEED;
  // A stun sets the speed to zero and leaves the legs waving. Otherwise a step of 40 ms covers 1
  // unit.
  moveTo(p.add(goal->subtract(p).normalized().cmult(speed * dt / 1000)));

  const std::size_t firstHalf = (tentacles.size() + 1) / 2;
  for (std::size_t k = 0; k < tentacles.size(); ++k) {
    Tentacle& t = *tentacles[k];
    t.timer.tick(dt);
    double w = t.timer.getRatio();
    if (w >= 1) {
      t.timer.reset();
      // A full turn draws the same shape as 0, so the restart shows no jump.
      w = 1;
    }
    wave(t, w, k < firstHalf ? 1 : -1);
  }
}

void Ender::stun() {
  stunTimer = rtimer::create(STUN_MS);
}

bool Ender::encircledBy(double x, double y, double r) const {
  // A dying Warpod is past counting: a second circle during its fade must
  // neither score nor count it again.
  if (destroyed() || isDead || r < MIN_CIRCLE) return false;
  const vector2 c(x, y);
  const vector2 p = position();
  const double reach = CIRCLE_REACH * r;
  if (c.subtract(p).magnitude() <= reach) return true;
  const double turn = dgroup ? dgroup->rotation : 0;
  // The second test point turns with the body. At rotation 0, a circle of radius 100 centred 80
  // units along positive y misses the position, since 80 exceeds 75, but lies 20 from this point
  // and counts.
  const vector2 body = p.add(vector2(0, BODY_POINT).rotate(turn));
  return c.subtract(body).magnitude() <= reach;
}

void Ender::kill(const KillOptions& opts) {
  if (destroyed() || isDead) return;
  if (opts.exploded) {
    beginFadeDeath();
    return;
  }
  // From five lives, four circles teleport the Warpod and the fifth fades it. An explosion skips
  // this count.
  --lives;
  if (lives <= 0) {
    beginFadeDeath();
    return;
  }
  TeleportOptions t;
  if (opts.collided) t.distance = COLLIDED_DISTANCE;
  teleport(t);
}

void Ender::teleport(const TeleportOptions& opts) {
  if (destroyed() || !dgroup) return;
  // The owner's calls below may end this Warpod.
  const auto keep = weak_from_this().lock();
  const vector2 shown(dgroup->x, dgroup->y);
  vector2 to = shown;
  if (goal && is_encyclopedia_mode) {
    const double turn = static_cast<double>(eng::rng().integer(-ALMANAC_TURN, ALMANAC_TURN));
    // The almanac ignores where the Warpod stands: it lands 500 units from the goal on the line
    // toward the centre point, turned by up to 15 degrees.
    const vector2 v = vector2(CENTER_X, CENTER_Y).subtract(*goal).rotate(turn);
    to = goal->add(v.normalized().cmult(ALMANAC_DISTANCE));
    dgroup->rotation = enemy_slash::angleDeg(v) - 90;
  } else if (goal) {
    const double turn =
        static_cast<double>(eng::rng().integer(TELEPORT_TURN_MIN, TELEPORT_TURN_MAX));
    const vector2 v = shown.subtract(*goal).rotate(turn);
    // v runs from the goal to the Warpod, turned roughly half a circle. From 300 units away it
    // lands at 280, or at 500 after a collision.
    to = goal->add(v).add(v.normalized().cmult(opts.distance));
    dgroup->rotation = enemy_slash::angleDeg(v) - 90;
  }
  moveTo(to);
  owner().spawnBabyEnders(to);
  if (destroyed()) return;
  owner().flashTeleport();
}

void Ender::beginFadeDeath() {
  if (destroyed() || fadeStarted_ || !dgroup) return;
  fadeStarted_ = true;
  // Set at the start of the fade, so update(), kill() and encircledBy() ignore the Warpod while it
  // is still on screen.
  isDead = true;
  eng::TweenProps fade;
  fade.alpha = 0;
  eng::TweenOpts o;
  o.time = FADE_MS;
  o.onComplete = [this] {
    deleteFlag = true;
    if (EnderRecord* rec = arr()) rec->checkDelFlag = true;
  };
  life().tweenTo(dgroup, fade, std::move(o));
}

}  // namespace enemy_ender
