/*
 * Makes and ages the objects that totem effects leave behind, and applies what they do to
 * Darkmites and bullets. The creating functions push shared pointers onto the kit's lists; the
 * update functions move and time those objects, and dropFlagged then takes flagged ones off both
 * the screen and the list. Tweens started here belong to the kit's current run, so a reset ends
 * them along with the objects. Turrets feed the bomb list through createProximityBomb, which ties
 * the two updates together.
 */
#include "gameplay/totem_fields.h"

#include <cmath>
#include <memory>

#include "engine/rng.h"
#include "engine/timer.h"

namespace totem_kit {

namespace {

constexpr double THROB_PERIOD_MS = 2000;
constexpr double THROB_SWELL = 0.08;
constexpr double CIRCLE_RING_SCALE = 3;

double timeLeft(const rtimer& t) {
  return t.maxtime - t.curtime;
}

// Hides the node at once and lets a tween of the current run bring it up. The age function writes
// the same alpha in an object's last 350 ms, so a lifetime under 700 ms would have both writing it
// together.
void fadeIn(TotemKit& kit, const std::shared_ptr<eng::Node>& node) {
  node->alpha = 0;
  eng::TweenProps p;
  p.alpha = 1;
  eng::TweenOpts o;
  o.time = FADE_MS;
  kit.run().tweenTo(node, p, std::move(o));
}

// The shared end of the timed field objects: flagged when their time is up,
// fading over their last 350 ms.
void age(rtimer& timer, bool& deleteFlag, eng::Node* node, double dt) {
  timer.tick(dt);
  if (timer.isFinished()) {
    deleteFlag = true;
  } else if (node && timeLeft(timer) < FADE_MS) {
    // With 175 ms left this gives 175 / 350, an alpha of 0.5.
    node->alpha = timeLeft(timer) / FADE_MS;
  }
}

// Builds a new list instead of erasing in place, so survivors keep their order and null entries
// vanish on the way. The item type needs a deleteFlag, and nodeOf may return null for an item
// whose picture was never made.
template <class T, class NodeOf>
void dropFlagged(std::vector<std::shared_ptr<T>>& list, NodeOf nodeOf) {
  std::vector<std::shared_ptr<T>> keep;
  for (auto& item : list) {
    if (!item) continue;
    if (item->deleteFlag) {
      if (auto* n = nodeOf(*item)) n->removeSelf();
    } else {
      keep.push_back(item);
    }
  }
  list.swap(keep);
}

bool turretTargetAlive(const turret::Turret& t) {
  auto target = t.target.lock();
  return target && !target->isDead && !target->destroyed();
}

// The 90 is there because a turret at rotation 0 points up, along (0, -1). A target straight to
// the right has bearing 0 and gives 90, which turns (0, -1) into (1, 0).
double facingTo(const turret::Turret& t, const enemy_tap::Darkmite& e) {
  return 90 + bearingDeg(vector2(e.x - t.x, e.y - t.y));
}

// Turns the short way round. The rotation is first brought into 0 to 360, then the goal or its
// copy one full turn away is chosen, whichever is nearest. From 350 to a goal of 10 the choices
// are 10, 370 and -350, and 370 wins with a turn of only 20 degrees.
void startTurn(TotemKit& kit, const std::shared_ptr<turret::Turret>& t, double goal, double ms) {
  double r = std::fmod(t->rotation, 360.0);
  // The result of fmod keeps the sign of its input, so a rotation of -30 stays -30 until this
  // makes it 330.
  if (r < 0) r += 360;
  t->rotation = r;
  double best = goal;
  for (double g : {goal + 360, goal - 360})
    if (std::abs(g - r) < std::abs(best - r)) best = g;
  eng::TweenProps p;
  p.rotation = best;
  eng::TweenOpts o;
  o.time = ms;
  kit.run().tweenTo(t, p, std::move(o));
}

// One uniform draw with no check that the pick is alive. Callers test the result themselves, and
// stepTurret draws again on its next step if the pick was dead.
std::weak_ptr<enemy_tap::Darkmite> drawTarget(TotemKit& kit) {
  auto& list = kit.host.darkmites().list;
  if (list.empty()) return {};
  const auto i = eng::rng().integer(1, static_cast<std::int64_t>(list.size()));
  return list[static_cast<std::size_t>(i - 1)];
}

// One frame of a living turret: find a target, face it, and when the shoot timer ends fire a bomb
// along the current rotation. The timer runs whether or not a live target was found, so the shot
// then goes wherever the turret last pointed.
void stepTurret(TotemKit& kit, const std::shared_ptr<turret::Turret>& t, double dt) {
  if (!turretTargetAlive(*t)) t->target = drawTarget(kit);
  if (auto target = t->target.lock(); target && !target->isDead && !target->destroyed()) {
    const double f = facingTo(*t, *target);
    if (!kit.config.turretFirstTurn) {
      t->rotation = f;
    } else if (!t->firstShot) {
      t->rotation = turret::START_ROTATION;
      t->firstShot = true;
      startTurn(kit, t, f, kit.config.firstTurnMs);
    } else if (eng::tweens().countFor(t.get()) == 0) {
      // A turn in progress decides the facing until it ends.
      t->rotation = f;
    }
  }
  t->shootTimer.tick(dt);
  if (!t->shootTimer.isFinished()) return;
  // The bomb follows the rotation as drawn, not the target's bearing, so a shot fired in the
  // middle of a turn leaves along the barrel.
  const vector2 d = vector2(0, -1).rotate(t->rotation);
  createProximityBomb(kit, {.x = t->x + kit.config.turretMuzzle * d.x,
                            .y = t->y + kit.config.turretMuzzle * d.y,
                            .size = 1,
                            .dir = d});
  t->target = drawTarget(kit);
  if (kit.config.turretFirstTurn && t->shotsLeft > 0 && turretTargetAlive(*t))
    startTurn(kit, t, facingTo(*t, *t->target.lock()), kit.config.turnMs);
  t->shootTimer.reset();
  t->shotsLeft -= 1;
  if (t->shotsLeft > 0) return;
  // Being dead stops updateTurrets from stepping the turret while it fades. Only the end of the
  // fade raises deleteFlag, and a later updateTurrets removes it.
  t->isDead = true;
  eng::TweenProps p;
  p.alpha = 0;
  eng::TweenOpts o;
  o.time = FADE_MS;
  std::weak_ptr<turret::Turret> weak = t;
  // The callback holds the turret weakly, so it does not by itself keep alive one that a reset has
  // already removed.
  o.onComplete = [weak] {
    if (auto tt = weak.lock()) tt->deleteFlag = true;
  };
  kit.run().tweenTo(t, p, std::move(o));
}

// Compares squared lengths, which spares a square root; a Darkmite exactly at the reach counts.
// Stopped ones and those still in summoning sickness do not set a bomb off.
bool setsOffBomb(const enemy_tap::Darkmite& e, const proximity::Bomb& b, double reach) {
  if (!liveDarkmite(e) || e.stopped || e.summoningSickness) return false;
  return vector2(e.x - b.x, e.y - b.y).sqrMagnitude() <= reach * reach;
}

bool outside(const eng::Box& arena, double x, double y) {
  return x < arena.xMin || x > arena.xMax || y < arena.yMin || y > arena.yMax;
}

}  // namespace

// ---------------------------------------------------------------------------
// Circle-of-protection fields

void spawnCircleOfProtection(TotemKit& kit, double x, double y) {
  // The three pictures are children of one group, so moving, fading or removing the group handles
  // the whole field. The ring's display size is 700 / 3, which at scale 3 makes it 700 wide and
  // puts its edge 350 from the centre.
  auto f = std::make_shared<CircleField>();
  f->group = eng::Group::make(&kit.host.effectsLayer());
  f->group->x = x;
  f->group->y = y;
  eng::Image::make(f->group.get(), "imgs/totems/circle_of_protection_nucleus.png",
                   CIRCLE_NUCLEUS_SIZE, CIRCLE_NUCLEUS_SIZE);
  auto ring = eng::Image::make(f->group.get(), "imgs/totems/circle_of_protection_ring.png",
                               CIRCLE_IMAGE_SIZE, CIRCLE_IMAGE_SIZE);
  ring->setScale(CIRCLE_RING_SCALE);
  f->throb = eng::Image::make(f->group.get(), "imgs/totems/circle_of_protection_throb.png",
                              CIRCLE_IMAGE_SIZE, CIRCLE_IMAGE_SIZE);
  f->throb->setScale(f->baseScale);
  fadeIn(kit, f->group);
  kit.powerup_circleofprotections.push_back(f);
}

void updateCircleOfProtections(TotemKit& kit, double dt) {
  // Taken from the engine clock and not from each field's timer, so fields throb in step however
  // far apart they were spawned.
  const double c = std::fmod(eng::nowMs(), THROB_PERIOD_MS);
  const double pi = 3.14159265358979323846;
  for (auto& f : kit.powerup_circleofprotections) {
    if (!f) continue;
    if (f->throb)
      f->throb->setScale(f->baseScale +
                         std::max(0.0, THROB_SWELL * std::sin(6 * pi * c / THROB_PERIOD_MS)));
    age(f->timer, f->deleteFlag, f->group.get(), dt);
  }
  dropFlagged(kit.powerup_circleofprotections,
              [](CircleField& f) -> eng::Node* { return f.group.get(); });
}

// Fields are tried in list order against the position as already moved, and earlier ones are not
// tested again. The result points from the final rim point back to where the Darkmite stood and is
// not normalised: with a field at (0, 0), one at (340, 0) moves to (350, 0) and gets (-10, 0).
// Standing exactly on the rim moves nothing.
vector2 checkCircleOfProtection(TotemKit& kit, enemy_tap::Darkmite& e, const vector2& heading) {
  const vector2 p0(e.x, e.y);
  std::optional<vector2> last;
  for (auto& f : kit.powerup_circleofprotections) {
    if (!f) continue;
    const vector2 centre = f->center();
    if (vector2(e.x, e.y).subtract(centre).magnitude() >= CIRCLE_OF_PROTECTION_FIELD_R) continue;
    const vector2 p = pointOnCircle(centre, {e.x, e.y}, CIRCLE_OF_PROTECTION_FIELD_R);
    e.x = p.x;
    e.y = p.y;
    last = p;
  }
  return last ? p0.subtract(*last) : heading;
}

void pushBulletOutOfFields(TotemKit& kit, Bullet& b) {
  for (auto& f : kit.powerup_circleofprotections) {
    if (!f) continue;
    const vector2 centre = f->center();
    if (b.position().subtract(centre).magnitude() < CIRCLE_OF_PROTECTION_FIELD_R)
      b.setPosition(pointOnCircle(centre, b.position(), CIRCLE_OF_PROTECTION_FIELD_R));
  }
}

// ---------------------------------------------------------------------------
// Vortex holes

void generateVortex(TotemKit& kit, double x, double y) {
  auto v = std::make_shared<VortexHole>();
  v->image = eng::Image::make(&kit.host.groundLayer(), "imgs/totems/vortex_hole.png",
                              VORTEX_IMAGE_SIZE, VORTEX_IMAGE_SIZE);
  v->image->x = x;
  v->image->y = y;
  v->image->setScale(VORTEX_SCALE);
  // Must follow setScale, because it reads the scale: 128 x 2 / 2 gives a radius of 128.
  v->radius = v->image->width * v->image->xScale / 2;
  fadeIn(kit, v->image);
  kit.powerup_vortices.push_back(v);
}

void updateVortices(TotemKit& kit, double dt) {
  for (auto& v : kit.powerup_vortices) {
    if (!v || !v->image) continue;
    v->image->rotation = std::fmod(v->image->rotation + VORTEX_TURN_DEG_PER_S * dt / 1000, 360.0);
    age(v->timer, v->deleteFlag, v->image.get(), dt);
  }
  dropFlagged(kit.powerup_vortices, [](VortexHole& v) -> eng::Node* { return v.image.get(); });
}

// A hole that is fading out still counts until updateVortices drops it. The pointer is borrowed
// from the kit's list, so it must not be kept past the next update or reset.
const VortexHole* vortexHoleAt(const TotemKit& kit, const vector2& p) {
  for (auto& v : kit.powerup_vortices)
    if (v && p.subtract(v->center()).magnitude() <= v->radius) return v.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Ember flames

void generateFlame(TotemKit& kit, const FlameOptions& opts) {
  auto f = std::make_shared<EmberFlame>();
  f->sprite = eng::Sprite::make(&kit.host.groundLayer(), kit.emberSheet(),
                                {eng::Sequence::range("main", 1, EMBER_FRAMES, EMBER_LOOP_MS, 0)});
  f->sprite->width = EMBER_FRAME_W;
  f->sprite->height = EMBER_FRAME_H;
  f->sprite->setSequence("main");
  // A random first frame keeps flames made in the same burst from flickering in unison.
  f->sprite->setFrame(static_cast<int>(eng::rng().integer(1, EMBER_FRAMES)));
  f->sprite->play();
  // Start and end coincide unless endPos is given, so updateEmberFlames can run the same movement
  // for every flame and a resting one simply stays put.
  f->sprite->x = f->start_x = f->end_x = opts.x;
  f->sprite->y = f->start_y = f->end_y = opts.y;
  if (opts.endPos) {
    f->end_x = opts.endPos->x;
    f->end_y = opts.endPos->y;
  }
  f->sprite->xScale = opts.fxScale;
  f->sprite->yScale = opts.fyScale;
  f->sprite->rotation = opts.rotation;
  f->timer = rtimer::create(opts.lifetime);
  // A flame with a goal height stretches to it over 350 ms and skips the fade-in.
  if (opts.goalYScale) {
    eng::TweenProps p;
    p.yScale = *opts.goalYScale;
    eng::TweenOpts o;
    o.time = FADE_MS;
    kit.run().tweenTo(f->sprite, p, std::move(o));
  } else {
    fadeIn(kit, f->sprite);
  }
  kit.powerup_emberflames.push_back(f);
}

// Sets 10 to 15 flames on each of three rings at 1/5, 2/5 and 3/5 of the radius. The odd rings are
// turned by half a step so flames do not line up: with 12 per ring the step is 30 degrees, and
// rings 1 and 3 are shifted by 15.
void generateFlames(TotemKit& kit, double x, double y, double radius, double timetolive) {
  const auto k = eng::rng().integer(10, 15);
  const double offset = static_cast<double>(eng::rng().integer(0, 360));
  const double step = 360.0 / static_cast<double>(k);
  for (int i = 1; i <= 3; ++i) {
    for (std::int64_t j = 1; j <= k; ++j) {
      const double a = offset + step * static_cast<double>(j - 1) + step / 2 * (i % 2);
      const vector2 p = vector2(x, y).add(vector2(i * radius / 5, 0).rotate(a));
      generateFlame(kit, {.x = p.x, .y = p.y, .lifetime = timetolive});
    }
  }
}

void shootFlames(TotemKit& kit, double x, double y, double r, int amt) {
  vector2 d = kit.host.steering();
  if (d.x == 0 && d.y == 0) d = vector2(1, 0);
  const double base = static_cast<double>(eng::rng().integer(-15, 15)) + bearingDeg(d);
  const double spread = static_cast<double>(eng::rng().integer(5, 10));
  for (int i = 1; i <= amt; ++i) {
    // The fan opens to one side of the first flame: a base of 0 and a spread of 10 send three
    // flames at 0, 10 and 20 degrees.
    const vector2 u = vector2(1, 0).rotate(base + spread * (i - 1));
    generateFlame(kit, {.x = x,
                        .y = y,
                        .lifetime = SHOT_FLAME_MS,
                        .endPos = vector2(x, y).add(u.cmult(r + SHOT_FLAME_REACH)),
                        .rotation = 270 + bearingDeg(u),
                        .goalYScale = SHOT_FLAME_Y_SCALE});
  }
}

void updateEmberFlames(TotemKit& kit, double dt) {
  for (auto& f : kit.powerup_emberflames) {
    if (!f || !f->sprite) continue;
    f->timer.tick(dt);
    // The square root makes a flame leave fast and slow down: at a ratio of 0.25 it has covered
    // half its way. The lower bound keeps a negative ratio from producing a NaN position.
    const double s = std::sqrt(std::max(0.0, f->timer.getRatio()));
    f->sprite->x = f->start_x + s * (f->end_x - f->start_x);
    f->sprite->y = f->start_y + s * (f->end_y - f->start_y);
    if (f->timer.isFinished())
      f->deleteFlag = true;
    else if (timeLeft(f->timer) < FADE_MS)
      f->sprite->alpha = timeLeft(f->timer) / FADE_MS;
  }
  dropFlagged(kit.powerup_emberflames, [](EmberFlame& f) -> eng::Node* { return f.sprite.get(); });
}

// The flame loop goes on after a hit, so a Darkmite inside two flames brings 20 points. The sum is
// returned even where config.scored keeps it from reaching the host.
double burnFlamesDarkmites(TotemKit& kit) {
  double points = 0;
  auto& record = kit.host.darkmites();
  entity::walkStartingLength(record.list, [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
    if (!e || e->isDead || e->stopped || e->destroyed()) return;
    for (auto& f : kit.powerup_emberflames) {
      if (!f || !f->box().contains(e->x, e->y)) continue;
      if (e->summoningSickness) e->cancelSummoningSickness();
      e->isDead = true;
      e->beginDeathSequence(record, {.ignoreSplit = true, .collided = true, .burnt = true});
      points += FLAME_DARKMITE_POINTS;
    }
  });
  if (kit.config.scored && points > 0) kit.host.addPoints(points);
  return points;
}

double burnFlamesBullets(TotemKit& kit) {
  auto* bullets = kit.host.bullets();
  if (!bullets) return 0;
  double points = 0;
  for (Bullet& b : *bullets) {
    if (b.isDead) continue;
    const vector2 p = b.position();
    for (auto& f : kit.powerup_emberflames) {
      if (!f || !f->box().contains(p.x, p.y)) continue;
      b.isDead = true;
      points += FLAME_BULLET_POINTS;
    }
  }
  // Points double as the sign that something died, since each hit adds 3. The host is told once
  // after the loop, whether or not kills score, and the bullets are only marked here, so the
  // vector does not change while it is walked.
  if (points > 0) kit.host.bulletsDied();
  if (kit.config.scored && points > 0) kit.host.addPoints(points);
  return points;
}

// ---------------------------------------------------------------------------
// Turrets and bombs

void spawnTurret(TotemKit& kit, double x, double y) {
  auto t = turret::create(
      {.x = x, .y = y, .lgref = &kit.host.owner(), .parent = &kit.host.effectsLayer()});
  kit.powerup_turrets.push_back(t);
}

void updateTurrets(TotemKit& kit, double dt) {
  // With no Darkmites listed, turrets neither turn nor count down, and faded ones stay in the list
  // until a Darkmite appears.
  if (kit.host.darkmites().list.empty()) return;
  entity::walkStartingLength(kit.powerup_turrets, [&](std::shared_ptr<turret::Turret>& t) {
    if (t && !t->isDead) stepTurret(kit, t, dt);
  });
  dropFlagged(kit.powerup_turrets, [](turret::Turret& t) -> eng::Node* { return &t; });
}

// The kit's list owns the bomb and the returned pointer is only borrowed. The new bomb goes to the
// back of the list, where explodeProximityBomb picks it up.
proximity::Bomb* createProximityBomb(TotemKit& kit, const BombOptions& opts) {
  auto b = proximity::create({.x = opts.x,
                              .y = opts.y,
                              .t = opts.t,
                              .size = kit.config.forcedBombSize.value_or(opts.size),
                              .dir = opts.dir,
                              .lgref = &kit.host.owner(),
                              .parent = &kit.host.effectsLayer()});
  fadeIn(kit, b);
  kit.powerup_proximities.push_back(b);
  return b.get();
}

// Spaces the goals 360 / 7, about 51.4 degrees, apart, starting along +x. These bombs get no dir,
// so updateProximities does not test them against Darkmites or the arena edge.
void explodeProximityBomb(TotemKit& kit, double x, double y) {
  for (int i = 1; i <= BURST_BOMBS; ++i) {
    createProximityBomb(kit, {.x = x, .y = y, .t = BURST_BOMB_FUSE_MS, .size = BURST_BOMB_SIZE});
    const vector2 goal =
        vector2(x, y).add(vector2(BURST_BOMB_REACH, 0).rotate(360.0 * (i - 1) / BURST_BOMBS));
    throwTo(kit, kit.powerup_proximities.back(), goal, BURST_BOMB_MS);
  }
}

void updateProximities(TotemKit& kit, double dt) {
  const eng::Box arena = kit.host.arena();
  entity::walkStartingLength(kit.powerup_proximities, [&](std::shared_ptr<proximity::Bomb>& b) {
    if (!b) return;
    b->tick(dt);
    // The tick comes first and may already have set the bomb off, hence the second test. Bombs
    // without a direction need nothing beyond their tick.
    if (!b->dir || b->exploded) return;
    for (auto& e : kit.host.darkmites().list) {
      if (e && setsOffBomb(*e, *b, kit.config.bombTrigger)) {
        b->doExplosion();
        // Leaves this bomb at the first Darkmite in reach, so neither another one nor the arena
        // test sets it off again.
        return;
      }
    }
    if (outside(arena, b->x, b->y)) b->doExplosion();
  });
  dropFlagged(kit.powerup_proximities, [](proximity::Bomb& b) -> eng::Node* { return &b; });
}

// Bombs go before turrets, so a bomb fired in this frame gets its first tick and contact test in
// the next one.
void updateFields(TotemKit& kit, double dt) {
  updateCircleOfProtections(kit, dt);
  updateEmberFlames(kit, dt);
  updateVortices(kit, dt);
  updateProximities(kit, dt);
  updateTurrets(kit, dt);
}

}  // namespace totem_kit
