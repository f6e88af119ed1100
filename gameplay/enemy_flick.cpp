/*
 * Builds a hopping creature from a head, a hidden touch rectangle and three sprites, moves it
 * toward a goal in slowing hops, and lets a finger pick it up and throw it. Touches enter through
 * grabAndFling(), which samples the finger's path and turns a fast release into
 * beginDeathAnimationSequence(). That tweens the creature to a wall, from where update() hops it
 * back, or ends it by setting the delete flags. The flags held, isFlicked and isDead keep update()
 * from moving it while a finger or a tween does. create() builds the body, and init() then places
 * it and attaches the touch handler.
 */
#include "gameplay/enemy_flick.h"

#include <algorithm>
#include <string>

#include "engine/device.h"
#include "engine/engine.h"
#include "engine/timer.h"
#include "foundation/raudio.h"
#include "foundation/utils.h"
#include "gameplay/enemy_slash.h"

namespace enemy_flick {

namespace {

constexpr double kCatcherStroke = 2;
constexpr double kCurlLift = 10;
constexpr double kSmokeX = -4;
constexpr double kSmokeDrop = 40;
constexpr const char* kGrabSound = "sfx_e_flick_touch";

std::shared_ptr<eng::Sprite> makeSprite(eng::Group* g, const SpriteLook& look) {
  auto sheet = eng::ImageSheet::load(look.sheet, {look.frameW, look.frameH, look.numFrames});
  auto s = eng::Sprite::make(g, sheet, {eng::Sequence{"main", look.frames, look.timeMs, 1}});
  s->setSequence("main");
  return s;
}

// Plays a sprite's sequence once more from its first frame.
void playOnce(eng::Sprite& s) {
  s.setSequence("main");
  s.play();
}

double catcherFactor() {
  // Without a running engine there is no device to ask, so the larger factor applies.
  if (!eng::Engine::hasCurrent()) return CATCHER_OTHER;
  return utils::str_startswith(eng::device().model, "iPad") ? CATCHER_IPAD : CATCHER_OTHER;
}

// The rotation that turns the Specter's local up along `facing`.
double facingRotation(const vector2& facing) {
  return enemy_slash::angleDeg(facing) + 90;
}

// A touch point in the coordinates of the Specter's group's parent.
vector2 inParent(const FlickEnemy& e, const eng::TouchEvent& ev) {
  // The result is written to the group's x and y, which are measured in its parent's coordinates;
  // a group with no parent takes the point as it is.
  if (e.dgroup && e.dgroup->parent()) {
    const eng::Vec2 p = e.dgroup->parent()->contentToLocal({ev.x, ev.y});
    return {p.x, p.y};
  }
  return {ev.x, ev.y};
}

void setFocus(int id, eng::Node* node) {
  if (eng::Engine::hasCurrent()) eng::Engine::current().input().setFocus(id, node);
}

}  // namespace

SpriteLook feetLook(int lvl) {
  if (lvl == 0) return {"imgs/e_flick/flick_feet0.png", 190, 287, 3, {2, 1, 2, 3, 1}, FEET_MS};
  return {"imgs/e_flick/flick_feet.png", 163, 261, 3, {2, 1, 2, 3, 1}, FEET_MS};
}

SpriteLook curlLook(int lvl) {
  // Frames 6 to 9 are listed twice, so they stay twice as long as 1 to 5 and the curl slows toward
  // its end.
  const std::vector<int> frames{1, 2, 3, 4, 5, 6, 6, 7, 7, 8, 8, 9, 9};
  if (lvl == 0) return {"imgs/e_flick/flick_curl0.png", 180, 226, 9, frames, CURL_MS};
  return {"imgs/e_flick/flick_curl.png", 156, 207, 9, frames, CURL_MS};
}

SpriteLook smokeLook() {
  return {"imgs/e_flick/flick_smoke.png", 533, 351, 6, {1, 2, 3, 4, 5, 6}, SMOKE_MS};
}

std::string headImage(int lvl) {
  return "imgs/e_flick/level_" + std::to_string(lvl) + ".png";
}

// Level 4 with 2 lives left gives "imgs/e_flick/level_4_2.png".
std::string damagedHeadImage(int lvl, int lives) {
  return "imgs/e_flick/level_" + std::to_string(lvl) + "_" + std::to_string(lives) + ".png";
}

// ---------------------------------------------------------------------------
// Module

std::shared_ptr<FlickEnemy> create(const NewOptions& opts) {
  auto e = std::make_shared<FlickEnemy>();
  e->lvl = std::clamp(opts.lvl, 0, 4);
  // One life per level, after clamping: a level-3 Specter takes three flings. Level 0 starts with
  // no lives, so code that ends a Specter has to look at lvl as well.
  e->lives = e->lvl;
  e->lgref = opts.lgref;
  // build() picks its images by lvl and takes weak references to the Specter, so it has to run
  // after the level is set and the shared pointer exists.
  e->build();
  e->dgroup->tag = "enemy_flick";
  if (opts.parent) opts.parent->insert(e->dgroup);
  return e;
}

// ---------------------------------------------------------------------------
// FlickEnemy

FlickEnemy::~FlickEnemy() {
  r_destroy();
}

void FlickEnemy::build() {
  if (built_ || destroyed()) return;
  built_ = true;
  dgroup = std::make_shared<eng::Group>();
  eng::Group* g = dgroup.get();
  // enemyOf() follows this link from a touched node through its group to the Specter.
  entity::backRef(*dgroup).original_object = weakAs<entity::Entity>();

  head = eng::Image::make(g, headImage(lvl));
  entity::BackRef& headRef = entity::backRef(*head);
  headRef.obj = weakAs<entity::Entity>();
  headRef.rparent = dgroup;

  const double k = catcherFactor();
  evcatcher = eng::Rect::make(g, 0, 0, head->contentWidth() * k, head->contentHeight() * k);
  evcatcher->hasFill = false;
  evcatcher->setStrokeColor(255, 255, 255);
  evcatcher->strokeWidth = kCatcherStroke;
  evcatcher->isVisible = false;
  // The rectangle is not drawn, yet it has to receive the touches.
  evcatcher->isHitTestable = true;
  entity::BackRef& catcherRef = entity::backRef(*evcatcher);
  catcherRef.obj = weakAs<entity::Entity>();
  catcherRef.rparent = dgroup;

  const SpriteLook f = feetLook(lvl);
  feet = makeSprite(g, f);
  feet->x = 0;
  feet->y = f.frameH / 2.0;
  curl = makeSprite(g, curlLook(lvl));
  curl->x = 0;
  curl->y = feet->y - kCurlLift;
  curl->isVisible = false;
  smoke = makeSprite(g, smokeLook());
  smoke->x = kSmokeX;
  smoke->y = f.frameH + kSmokeDrop;

  // The head was added first and would otherwise be drawn beneath the sprites.
  head->toFront();
}

void FlickEnemy::destroyParts() {
  r_destroyed = true;
  if (evcatcher && touchListener_) evcatcher->removeTouchListener(touchListener_);
  touchListener_ = 0;
  // A Specter destroyed in mid-hold gives the finger back, or its later events would still be
  // aimed at the catcher.
  if (held && touch_id) setFocus(*touch_id, nullptr);
  if (head) head->removeSelf();
  head.reset();
}

vector2 FlickEnemy::position() const {
  return dgroup ? vector2(dgroup->x, dgroup->y) : vector2();
}

void FlickEnemy::init(const InitOptions& opts) {
  if (destroyed() || !dgroup) return;
  dgroup->x = opts.start.x;
  dgroup->y = opts.start.y;
  dgroup->rotation = facingRotation(opts.goal.subtract(opts.start));
  spos = opts.start;
  epos = opts.goal;
  time_factor = opts.time_factor;
  // Zero speed counts as rest, so the next free update() starts a hop.
  vel = {};
  // init() may run again; dropping the earlier listener keeps one touch from being handled twice.
  if (touchListener_) evcatcher->removeTouchListener(touchListener_);
  touchListener_ = 0;
  handleTouch = opts.handleTouch;
  if (handleTouch) touchListener_ = evcatcher->addTouchListener(handleTouch);
}

void FlickEnemy::startHop(const vector2& u) {
  vel = u.cmult(HOP_SPEED);
  playOnce(*feet);
  // The puff of this hop replaces what is left of the last one's.
  for (eng::TweenId id : smokeTweens_) life().cancelTween(id);
  smokeTweens_.clear();
  smoke->alpha = 0;
  eng::TweenProps in;
  in.alpha = 1;
  eng::TweenOpts o;
  o.time = SMOKE_FADE_IN_MS;
  o.onComplete = [this] {
    playOnce(*smoke);
    eng::TweenProps out;
    out.alpha = 0;
    eng::TweenOpts later;
    later.time = SMOKE_FADE_OUT_MS;
    later.delay = SMOKE_HOLD_MS;
    // The id is stored too, so the next hop can cancel this second tween as well as the first.
    smokeTweens_.push_back(life().tweenTo(smoke, out, std::move(later)));
  };
  smokeTweens_.push_back(life().tweenTo(smoke, in, std::move(o)));
}

void FlickEnemy::update(double dt, const vector2& goal) {
  if (destroyed() || !dgroup) return;
  // Scales the hops alone; the tweens run on their own fixed times.
  dt *= time_factor;
  const vector2 p = position();
  // A thrown or dying Specter looks toward the end of its flight, not toward the goal.
  const vector2 facing = isDead || isFlicked ? deathEndPos.subtract(p) : goal.subtract(p);
  if (fadeDeath) return;
  dgroup->rotation = facingRotation(facing);
  // followTouch() sets the position during a hold, so this returns before the hop code can move
  // it.
  if (held) {
    curl->isVisible = true;
    feet->isVisible = false;
    return;
  }
  // The throw tween owns x and y now; hopping as well would pull against it.
  if (isDead || isFlicked) {
    smoke->isVisible = false;
    return;
  }
  feet->isVisible = true;
  curl->isVisible = false;
  smoke->isVisible = false;

  const vector2 u = goal.subtract(p).normalized();
  double s = vel.magnitude();
  // The hop starts and moves within the same update, so no frame is spent standing still.
  if (s < REST_SPEED) {
    startHop(u);
    s = HOP_SPEED;
  }
  const double d = HOP_DECELERATION * dt / 1000;
  // Stops dead when the step would take more speed than is left, since subtracting it would push
  // the Specter backwards. With dt = 40 the step is 4, so a speed of 3 becomes zero. At
  // time_factor 1 a whole hop lasts about 1.5 seconds and covers roughly 112 units.
  if (s < d)
    vel = {};
  else
    vel.s_subtract(u.cmult(d));
  dgroup->x += vel.x * dt / 1000;
  dgroup->y += vel.y * dt / 1000;
}

void FlickEnemy::playHeld() {
  if (destroyed() || !curl) return;
  playOnce(*curl);
}

double FlickEnemy::getHeadRadius() const {
  return head ? head->contentHeight() / 4 : 0;
}

void FlickEnemy::showHead(const std::string& path) {
  if (destroyed() || !dgroup || !head) return;
  // The old head's index is read before the swap, so the new picture takes the same place in the
  // drawing order. The back-references sit on the node itself and must be set again on the new
  // one.
  const std::ptrdiff_t at = dgroup->indexOf(head.get());
  auto next = eng::Image::make(dgroup.get(), path);
  if (at >= 0) dgroup->insert(static_cast<std::size_t>(at), next);
  entity::BackRef& ref = entity::backRef(*next);
  ref.obj = weakAs<entity::Entity>();
  ref.rparent = dgroup;
  head->removeSelf();
  head = std::move(next);
}

void FlickEnemy::updateHead() {
  // Level 1 has no damage to show for its one life; 0 lives have no image.
  if (lvl <= 1 || lives <= 0) return;
  // Level 3 with 2 lives left shows level_3_2.png; with 3 it shows the plain level_3.png.
  showHead(lives >= lvl ? headImage(lvl) : damagedHeadImage(lvl, lives));
}

// Shows the next stage of damage without taking a life: level 3 with 3 lives gets level_3_2.png.
// On the last life of a higher level the picture stays as it is.
void FlickEnemy::degenerateHead() {
  if (lvl == 0) return;
  if (lvl == 1) {
    showHead(damagedHeadImage(1, 1));
    return;
  }
  if (lives > 1) showHead(damagedHeadImage(lvl, lives - 1));
}

std::optional<vector2> FlickEnemy::getWallIntersection(const vector2& dir) const {
  return utils::getWallIntersection(position(), dir);
}

// Runs when a tween ends, by which time the list may be gone; the token is checked before the raw
// pointer is used.
void FlickEnemy::flagDone(FlickEnemy& e, FlickRecord* arr, const std::weak_ptr<void>& arrAlive) {
  e.deleteFlag = true;
  if (arr && !arrAlive.expired()) arr->checkDelFlag = true;
}

void FlickEnemy::flyAway(const vector2& dir, FlickRecord* arr) {
  isDead = true;
  // dir is a velocity, so a faster fling flies farther: 0.5 units per millisecond gives 2000
  // units.
  deathEndPos = position().add(dir.cmult(DEATH_FLIGHT));
  eng::TweenProps to;
  to.x = deathEndPos.x;
  to.y = deathEndPos.y;
  to.alpha = 0;
  eng::TweenOpts o;
  o.time = DEATH_FLIGHT_MS;
  o.onComplete = [this, arr, alive = arr ? arr->watch() : std::weak_ptr<void>()] {
    flagDone(*this, arr, alive);
  };
  life().tweenTo(dgroup, to, std::move(o));
}

void FlickEnemy::throwTo(const vector2& target, double alpha, FlickRecord* arr) {
  isFlicked = true;
  deathEndPos = target;
  eng::TweenProps to;
  to.x = target.x;
  to.y = target.y;
  to.alpha = alpha;
  eng::TweenOpts o;
  o.time = THROW_MS;
  o.ease = eng::Ease::OutQuad;
  o.onComplete = [this, arr, alive = arr ? arr->watch() : std::weak_ptr<void>()] {
    // Clearing the flag and the velocity hands the Specter back to update(), which begins a fresh
    // hop. A level-0 one stays put, because its isDead remains set.
    isFlicked = false;
    vel = {};
    if (lvl != 0) {
      updateHead();
      return;
    }
    // The owner's wipeout may restart the game and end this Specter.
    const auto keep = weak_from_this().lock();
    // Called before flagDone(), which therefore has to check again that the list outlived the
    // wipeout.
    owner().callWipeoutFlickE();
    flagDone(*this, arr, alive);
  };
  life().tweenTo(dgroup, to, std::move(o));
}

void FlickEnemy::beginDeathAnimationSequence(const DeathOptions& opts) {
  // isFlicked is not tested here, because release() has already set it when it calls this.
  if (destroyed() || !dgroup || isDead) return;
  // Level 0 drops from 0 to -1 here, which is why the next test also asks for a level above 0.
  --lives;
  if (lives <= 0 && lvl > 0) {
    flyAway(opts.dir, opts.arr);
    return;
  }
  if (lvl == 0) {
    isDead = true;
    // The direction is normalized, so this throw covers 356 units however fast the fling was.
    throwTo(position().add(opts.dir.normalized().cmult(LEVEL0_THROW)), 0, opts.arr);
    return;
  }
  const auto wall = getWallIntersection(opts.dir);
  // With no wall found, the distance follows the fling: 0.5 units per millisecond gives 500 units.
  // Alpha 1 keeps the Specter visible for its way back.
  throwTo(wall ? *wall : position().add(opts.dir.cmult(FALLBACK_THROW)), 1, opts.arr);
}

// ---------------------------------------------------------------------------
// Grab and fling

namespace {

void followTouch(FlickEnemy& e, const vector2& at) {
  e.dgroup->x = at.x;
  e.dgroup->y = at.y;
  e.touches.push_back({at.x, at.y, eng::nowMs()});
  // Dropping the oldest samples makes the release speed reflect the last movements and not the
  // whole hold.
  if (e.touches.size() > FLING_SAMPLES)
    e.touches.erase(e.touches.begin(),
                    e.touches.end() - static_cast<std::ptrdiff_t>(FLING_SAMPLES));
}

bool grab(FlickEnemy& e, const eng::TouchEvent& ev) {
  if (e.isFlicked || e.isDead || e.fadeDeath || e.held || e.stopped) return false;
  // Focus keeps this finger's events coming to the catcher even when it slides off it.
  setFocus(ev.id, e.evcatcher.get());
  e.touches.clear();
  followTouch(e, inParent(e, ev));
  e.touch_id = ev.id;
  e.held = true;
  e.playHeld();
  if (Raudio::hasCurrent()) raudio().playSfx(kGrabSound);
  return true;
}

// The release velocity over the kept samples, units per millisecond; none
// when it cannot be told (one sample, no time passed).
std::optional<vector2> releaseVelocity(const FlickEnemy& e) {
  if (e.touches.size() < 2) return std::nullopt;
  const TouchSample& oldest = e.touches.front();
  // Measured up to the release, not to the last sample, so a resting finger loses speed. Moving 70
  // units in 100 ms gives 0.7, a fling; holding still for 200 ms more gives about 0.23, a drop.
  const double elapsed = eng::nowMs() - oldest.time;
  if (!(elapsed > 0)) return std::nullopt;
  const vector2 moved = e.position().subtract(vector2(oldest.x, oldest.y));
  return vector2(moved.x / elapsed, moved.y / elapsed);
}

void release(FlickEnemy& e, const eng::TouchEvent& ev, FlickRecord& arr, const FlingHooks& hooks) {
  // The hook may let go of the last owner of the Specter, whose fields are still written below.
  const auto keep = e.weakAs<FlickEnemy>().lock();
  // A touch the system cancelled drops the Specter: only a finger that lets
  // go throws it.
  const auto v = ev.phase == eng::TouchPhase::Ended ? releaseVelocity(e) : std::nullopt;
  // Squared, so that a release at exactly the limit stays below it.
  if (v && v->sqrMagnitude() > FLING_SPEED * FLING_SPEED) {
    e.isFlicked = true;
    if (hooks.onFling) hooks.onFling(e);
    // The hook may have destroyed the Specter, and then there is nothing to throw.
    if (!e.destroyed()) e.beginDeathAnimationSequence({&arr, *v});
  } else {
    // A drop costs no life; the Specter hops on from where it was let go.
    e.vel = {};
  }
  e.touches.clear();
  e.held = false;
  e.touch_id.reset();
  setFocus(ev.id, nullptr);
}

}  // namespace

bool grabAndFling(FlickEnemy& e, const eng::TouchEvent& ev, FlickRecord& arr,
                  const FlingHooks& hooks) {
  if (e.destroyed() || !e.dgroup) return false;
  // Moves and releases count only from the finger that made the grab. A second finger's events
  // return false and leave the hold alone.
  const bool mine = e.held && e.touch_id == ev.id;
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      return grab(e, ev);
    case eng::TouchPhase::Moved:
      if (!mine) return false;
      followTouch(e, inParent(e, ev));
      return true;
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      if (!mine) return false;
      release(e, ev, arr, hooks);
      return true;
  }
  return false;
}

std::shared_ptr<FlickEnemy> enemyOf(const eng::Node* node) {
  if (!node) return nullptr;
  const entity::BackRef* ref = entity::findBackRef(*node);
  if (!ref) return nullptr;
  // The group's link is tried first and the node's own second. Both are weak and the cast is
  // checked, so a dead Specter or another kind of entity gives null.
  if (auto group = ref->rparent.lock()) {
    if (const entity::BackRef* g = entity::findBackRef(*group))
      if (auto e = std::dynamic_pointer_cast<FlickEnemy>(g->original_object.lock())) return e;
  }
  return std::dynamic_pointer_cast<FlickEnemy>(ref->obj.lock());
}

eng::TouchListener makeGrabHandler(FlickRecord& arr, FlingHooks hooks) {
  // The Specter is found from the touched node and not captured, so one listener can serve several
  // of them, and none keeps itself alive through its own handleTouch.
  return [rec = &arr, alive = arr.watch(), hooks = std::move(hooks)](const eng::TouchEvent& ev) {
    if (alive.expired()) return false;
    auto e = enemyOf(ev.target);
    return e ? grabAndFling(*e, ev, *rec, hooks) : false;
  };
}

}  // namespace enemy_flick
