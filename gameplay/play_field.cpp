/*
 * Builds a play field's layers, light, creatures, shots and fog clouds, and moves them one frame
 * at a time. The create functions for whole creatures only build them, and their caller places,
 * starts and lists them; split children, Tendril children and baby Enders are listed here at once.
 * moveEnemies and tickFogs advance the frame. moveEnemies only marks creatures that are finished,
 * and sweepDeleted takes the marked ones away afterwards, so it belongs after the passes and not
 * inside them. The owner's address goes to the light and the creatures, so the owner must outlive
 * the field.
 */
#include "gameplay/play_field.h"

#include <algorithm>
#include <cmath>

#include "engine/rng.h"
#include "engine/tween.h"
#include "foundation/magicres.h"
#include "gameplay/field_rules.h"

namespace play_field {

namespace {

// Rotation that faces a creature along `v` (rotation 0 points up).
double facing(const vector2& v) {
  // A creature heading right has angle 0 and so gets rotation 90, a quarter turn from pointing up.
  return enemy_slash::angleDeg(v) + 90;
}

// How many children a dying Darkmite of this level leaves.
int splitChildren(int lvl) {
  switch (lvl) {
    case 2:
      return 1;
    case 3:
      return 3;
    case 4:
      return 4;
    // Level 1 ends the chain. Since each child is one level below its parent, an uncapped level 4
    // leads to 4 of level 3, 12 of level 2 and 12 of level 1, 28 in all.
    default:
      return 0;
  }
}

template <class T>
void removeImages(std::vector<T>& list) {
  for (auto& s : list)
    if (s.image) s.image->removeSelf();
  list.clear();
}

}  // namespace

PlayField::PlayField(eng::Group& parent, entity::Owner& owner, int shieldCount) : owner_(owner) {
  field = eng::Group::make(&parent);
  // The order of creation is the paint order: creatures lowest, then particles and shots, then the
  // light, with fog over everything.
  enemyLayer = eng::Group::make(field.get());
  particleLayer = eng::Group::make(field.get());
  lightLayer = eng::Group::make(field.get());
  fogLayer = eng::Group::make(field.get());

  psystem = rveyra_particles::create();
  // Made before the light, whose options take it. The light keeps only a weak pointer, so the
  // field has to hold the layer.
  particleLayer->insert(psystem);
  glow::Options lo;
  lo.psystem = psystem;
  lo.shieldCount = shieldCount;
  light = glow::create(lo);
  light->lgref = &owner;
  lightLayer->insert(light);
  light->x = magicres::CENTER_X;
  light->y = magicres::CENTER_Y;

  drawLevel = [] { return 1; };
  tap.creation_rate = 2;
  // The callback captures this, so the field must stay at one address for as long as the callback
  // can run.
  tap.createSplitEffect = [this](enemy_tap::Darkmite& e) { createSplitEffect(e); };
}

PlayField::~PlayField() {
  life_.end();
}

int PlayField::levelFor(const CreatureOptions& opts) const {
  // A forced level wins over the draw, and an emptied drawLevel counts as level 1.
  return opts.forceLevel ? *opts.forceLevel : (drawLevel ? drawLevel() : 1);
}

// ---------------------------------------------------------------------------
// Factories

std::shared_ptr<enemy_tap::Darkmite> PlayField::createTapE(const CreatureOptions& opts) {
  // The Darkmite comes back unplaced and not yet in tap.list, so moveDarkmites does not see it
  // until the caller adds it.
  enemy_tap::CreateOptions o;
  o.radius = DARKMITE_RADIUS;
  o.lvl = levelFor(opts);
  o.lgref = &owner_;
  o.psystem = psystem;
  o.isFog = opts.isFog;
  o.parent = enemyLayer.get();
  auto e = enemy_tap::create(o);
  e->beginSummoningSicknessAnimation();
  return e;
}

std::shared_ptr<enemy_flick::FlickEnemy> PlayField::createFlickE(const CreatureOptions& opts) {
  enemy_flick::NewOptions o;
  o.lvl = levelFor(opts);
  o.lgref = &owner_;
  o.parent = enemyLayer.get();
  return enemy_flick::create(o);
}

std::shared_ptr<enemy_slash::SlashEnemy> PlayField::createSlashE(const CreatureOptions& opts) {
  enemy_slash::NewOptions o;
  o.start = {0, 0};
  o.goal = lightPosition();
  o.time = SLASH_GROWTH_MS;
  o.lgref = &owner_;
  o.lvl = levelFor(opts);
  o.psystem = psystem;
  o.parent = enemyLayer.get();
  auto e = enemy_slash::create(o);
  e->r_id = slash_e_counter++;
  return e;
}

std::shared_ptr<enemy_ender::Ender> PlayField::createEnderE(const vector2& spos, int lives) {
  enemy_ender::CreateOptions o;
  o.lives = lives;
  o.arr = &ender;
  o.lgref = &owner_;
  o.spos = spos;
  o.parent = enemyLayer.get();
  auto e = enemy_ender::create(o);
  e->dgroup->x = spos.x;
  e->dgroup->y = spos.y;
  e->goal = lightPosition();
  faceLight(*e);
  return e;
}

enemy_slash::SlashEnemy* PlayField::createSlashEinner(const entity::SlashChildOptions& opts) {
  enemy_slash::NewOptions o;
  o.start = opts.start;
  o.goal = opts.goal;
  o.time = opts.time;
  o.lgref = opts.lgref.raw() ? opts.lgref.raw() : &owner_;
  o.lvl = opts.lvl;
  o.lives = opts.lives;
  o.sway = swayingChildren;
  o.psystem = psystem;
  o.parent = enemyLayer.get();
  auto e = enemy_slash::create(o);
  e->move_speed = opts.move_speed;
  e->tobhole = opts.tobhole;
  e->timer = rtimer::create(SLASH_GROWTH_MS);
  e->init();
  // Drawn from the same counter as in createSlashE, so whole Tendrils and their children do not
  // share an id.
  e->r_id = slash_e_counter++;
  slash.list.push_back(e);
  if (onSpawn) onSpawn("enemy_slash", e->lvl, opts.start, std::nullopt, "split");
  // A borrowed pointer: slash.list holds the child, so the caller must not keep the pointer past
  // the child's removal.
  return e.get();
}

void PlayField::createSplitEffect(enemy_tap::Darkmite& parent) {
  int n = splitChildren(parent.lvl);
  // The cap limits the whole list, including dead Darkmites not yet swept. With a cap of 20 and 18
  // listed, a level 4 parent leaves min(4, 2) = 2 children. A full list is tested first because
  // the unsigned subtraction would wrap around below zero.
  if (splitCap) {
    const std::size_t have = tap.list.size();
    n = have >= *splitCap ? 0 : std::min(n, static_cast<int>(*splitCap - have));
  }
  const vector2 from(parent.x, parent.y);
  const vector2 toLight = lightPosition().subtract(from).normalized();
  for (int i = 0; i < n; ++i) {
    enemy_tap::CreateOptions o;
    o.radius = DARKMITE_RADIUS;
    o.lvl = parent.lvl - 1;
    o.lgref = &owner_;
    o.parent = enemyLayer.get();
    auto child = enemy_tap::create(o);
    child->move_speed = parent.move_speed;
    child->x = from.x;
    child->y = from.y;
    // A single child takes over the parent's place and rotation without gliding. This also happens
    // to a level 3 or 4 parent when the cap leaves room for just one.
    if (n == 1) {
      child->rotation = parent.rotation;
      child->commitXYRotToDgroup();
    } else {
      const double turn = eng::rng().integer(0, 360);
      const vector2 target = from.add(toLight.rotate(turn).cmult(SPLIT_REACH));
      // Faces the light from the end of the glide, where the child will start walking, not from
      // the parent's spot.
      child->rotation = facing(lightPosition().subtract(target));
      child->commitXYRotToDgroup();
      eng::TweenProps glide;
      glide.x = target.x;
      glide.y = target.y;
      eng::TweenOpts g;
      g.time = SPLIT_GLIDE_MS;
      g.ease = eng::Ease::OutQuad;
      // The glide moves dgroup alone, while the child's x and y stay at the parent's spot until
      // moveDarkmites takes over the shown position.
      child->life().tweenTo(child->dgroup, glide, g);
    }
    child->beginSummoningSicknessAnimation({.visible = true});
    tap.list.push_back(child);
    if (onSpawn) onSpawn("enemy_tap", child->lvl, from, child->move_speed, "split");
  }
}

void PlayField::spawnBabyEnders(const vector2& pos) {
  const vector2 L = lightPosition();
  // The added 90 turns the line to the light sideways, and the loop's steps of 180 put the babies
  // on opposite sides of pos. With the light at angle 0 and no jitter, base is 90 and the babies
  // stand at 270 and 450, which is 90 again.
  const double base = enemy_slash::angleDeg(L.subtract(pos)) + 90 +
                      eng::rng().integer(-BABY_JITTER_DEG, BABY_JITTER_DEG);
  for (int i = 1; i <= 2; ++i) {
    const double a = (base + 180.0 * i) * M_PI / 180;
    const vector2 at = pos.add(vector2(std::cos(a), std::sin(a)).cmult(BABY_DISTANCE));
    auto baby = createEnderE(at, entity::BABY_ENDER_LIVES);
    baby->dgroup->setScale(enemy_ender::BABY_SCALE);
    ender.list.push_back(baby);
    if (onSpawn) onSpawn("enemy_ender", std::nullopt, at, std::nullopt, "baby");
  }
}

void PlayField::createFog(const vector2& at) {
  FogOptions o;
  o.x = at.x;
  o.y = at.y;
  o.delay = 0;
  createFog(o);
}

Fog& PlayField::createFog(const FogOptions& opts) {
  Fog f;
  f.image = eng::Image::make(fogLayer.get(), FOG_IMAGE);
  f.image->x = opts.x;
  f.image->y = opts.y;
  f.image->alpha = 0;
  f.target = {opts.x, opts.y};
  // The lifetime runs from the first tick and includes the delay, so a long delay shortens the
  // time the cloud is seen.
  f.timer = rtimer::create(opts.lifetime);
  f.delay = opts.delay;
  eng::TweenProps in;
  in.alpha = 1;
  eng::TweenOpts o;
  o.time = FOG_FADE_MS;
  o.delay = opts.delay;
  life_.tweenTo(f.image, in, o);
  if (opts.do_animation) {
    // This place holds only until the first tickFogs. From then on the sweep sets the position,
    // even during the delay, when the cloud waits at angle 0.
    f.image->x = opts.spos.x;
    f.image->y = opts.spos.y;
    f.sdir = opts.sdir;
    f.anim_a = opts.anim_a;
    f.anim_b = opts.anim_b;
    f.doUpdate = true;
  }
  fogs.push_back(std::move(f));
  // The reference points into a vector, so adding or removing another cloud can invalidate it. The
  // same goes for the shots returned by addBullet and addMote.
  return fogs.back();
}

// The distance from the canvas centre changes evenly with the angle, from anim_a at 0 to anim_b at
// FOG_SWEEP_DEG. With 400 and 200, half the sweep angle gives 300.
vector2 fogSweepPoint(const Fog& f, double angle) {
  const vector2 c(magicres::CENTER_X, magicres::CENTER_Y);
  const double reach = f.anim_a - (f.anim_a - f.anim_b) * angle / FOG_SWEEP_DEG;
  return c.add(f.sdir.rotate(angle).cmult(reach));
}

void PlayField::startSpecter(enemy_flick::FlickEnemy& e, const vector2& at) {
  const vector2 L = lightPosition();
  enemy_flick::InitOptions o;
  o.start = at;
  o.goal = {magicres::CENTER_X, magicres::CENTER_Y};
  o.handleTouch = flickTouch;
  // Scales the time by the start's distance from the light, measured against the light's distance
  // from the origin. With the light at (300, 400) that is 500, so a start 250 away gets 0.5. A
  // light at the origin would divide by zero and gets 1.
  const double reach = L.magnitude();
  o.time_factor = reach > 0 ? L.subtract(at).magnitude() / reach : 1;
  e.init(o);
}

void PlayField::startTendril(enemy_slash::SlashEnemy& e, const vector2& root) {
  e.spos = root;
  e.timer = rtimer::create(SLASH_GROWTH_MS);
  e.init();
}

void PlayField::faceLight(enemy_tap::Darkmite& e) const {
  // Reads x and y, so these must be set before the call; the commit then carries them to dgroup
  // along with the rotation.
  e.rotation = facing(lightPosition().subtract(vector2(e.x, e.y)));
  e.commitXYRotToDgroup();
}

void PlayField::faceLight(enemy_ender::Ender& e) const {
  e.dgroup->rotation = facing(lightPosition().subtract(e.position()));
}

Shot PlayField::makeShot(const char* image, const vector2& at, double speed) {
  Shot s;
  s.image = eng::Image::make(particleLayer.get(), image);
  s.image->x = at.x;
  s.image->y = at.y;
  // Aimed once, at where the light is now. A bullet does not follow a light that moves later.
  s.r_vel = lightPosition().subtract(at).normalized().cmult(speed);
  return s;
}

Shot& PlayField::addBullet(const vector2& at) {
  bullets.push_back(makeShot(BULLET_IMAGE, at, field_rules::BULLET_SPEED));
  return bullets.back();
}

Shot& PlayField::addMote(const vector2& at) {
  glowbullets.push_back(makeShot(MOTE_IMAGE, at, field_rules::MOTE_SPEED));
  return glowbullets.back();
}

// ---------------------------------------------------------------------------
// One frame

bool countDown(std::optional<double>& deleteTimer, double dt) {
  // Without a timer nothing expires. Once the time is used up each further call returns true
  // again, so the callers test deleteFlag first.
  if (!deleteTimer) return false;
  *deleteTimer -= dt;
  return *deleteTimer <= 0;
}

void PlayField::moveDarkmites(double dt) {
  const vector2 L = lightPosition();
  entity::walkStartingLength(tap.list, [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
    if (!e || e->isDead) return;
    if (e->stopped && e->deleteTimer && !e->deleteFlag) {
      if (countDown(e->deleteTimer, dt)) {
        // Only marked here, since erasing it would shift the list under the running walk.
        e->deleteFlag = true;
        tap.checkDelFlag = true;
      } else if (e->dgroup) {
        e->dgroup->setScale(sentScale(*e->deleteTimer));
      }
    }
    // One that an explosion took walks on while it shrinks away.
    if (!e->summoningSickness && !e->stopped) {
      // From where it is shown: a split child glides out before its first step.
      const vector2 at = e->getPosition();
      vector2 step = L.subtract(at).normalized().cmult(
          e->move_speed.value_or(field_rules::DEFAULT_MOVE_SPEED) * dt / 1000);
      // Circling turns the direction to the light by circling_angle and replaces move_speed with
      // circling_speed. At 90 degrees the step goes sideways, around the light; a smaller angle
      // still brings the Darkmite closer.
      if (e->move_behavior && e->move_behavior->circling) {
        step = step.rotate(e->move_behavior->circling_angle)
                   .normalized()
                   .cmult(e->move_behavior->circling_speed * dt / 1000);
        e->rotation = facing(step);
      }
      e->x = at.x + step.x;
      e->y = at.y + step.y;
      e->commitXYRotToDgroup();
    }
    if (!e->deathStarted()) e->tick(dt);
  });
}

void PlayField::moveEnemies(double dt, bool frenzy) {
  // The return comes before the countdowns too, so creatures already shrinking or fading out wait
  // until the flash is over.
  if (light->flashing) return;
  // Scaling dt itself speeds up the whole pass: walking, shots, motes and the delete timers.
  if (frenzy) dt *= field_rules::FRENZY_SPEEDUP;
  moveDarkmites(dt);
  const vector2 L = lightPosition();
  entity::walkStartingLength(flick.list, [&](std::shared_ptr<enemy_flick::FlickEnemy>& e) {
    if (!e) return;
    if (!e->stopped) {
      e->update(dt, L);
    } else if (e->deleteTimer && !e->deleteFlag) {
      if (countDown(e->deleteTimer, dt)) {
        e->deleteFlag = true;
        flick.checkDelFlag = true;
      } else if (e->dgroup) {
        // Multiplied by the creature's own ratio so that the shrinking starts from its present
        // size: a ratio of 0.5 and a sentScale of 0.8 give 0.4.
        e->dgroup->setScale(sentScale(*e->deleteTimer) * e->s_ratio.value_or(1));
      }
    }
  });
  entity::walkStartingLength(slash.list, [&](std::shared_ptr<enemy_slash::SlashEnemy>& e) {
    if (!e) return;
    if (e->stopped) {
      if (!e->deleteTimer || e->deleteFlag) return;
      if (countDown(e->deleteTimer, dt)) {
        e->deleteFlag = true;
        slash.checkDelFlag = true;
      } else if (e->dgroup) {
        e->dgroup->alpha = sentAlpha(*e->deleteTimer);
      }
      return;
    }
    e->update(dt);
    // update can set the creature's deleteFlag by itself, so the list's flag is raised here for
    // the coming sweep.
    if (e->deleteFlag) slash.checkDelFlag = true;
  });
  entity::walkStartingLength(ender.list, [&](std::shared_ptr<enemy_ender::Ender>& e) {
    if (!e || e->stopped) return;
    e->update(dt);
    if (e->deleteFlag) ender.checkDelFlag = true;
  });
  for (Shot& b : bullets) {
    b.image->x += b.r_vel.x * dt / 1000;
    b.image->y += b.r_vel.y * dt / 1000;
  }
  // Asked once, so all motes of a frame follow the same rule. It may be true only while siphons is
  // set, because the loop dereferences it.
  const bool pulled = siphoning();
  for (Shot& m : glowbullets) {
    // The tap's rush plays no part in the siphons' pull.
    const vector2 step = pulled ? light_siphons::pullStep(*siphons, m.position(), m.r_vel, dt)
                                : m.r_vel.cmult(dt * m.move_multiplier / 1000);
    m.image->x += step.x;
    m.image->y += step.y;
  }
}

void PlayField::tickFogs(double dt) {
  std::erase_if(fogs, [dt](Fog& f) {
    f.timer.tick(dt);
    const double left = f.timer.maxtime - f.timer.curtime;
    if (f.timer.isFinished()) {
      f.image->removeSelf();
      return true;
    }
    // Fades out over the last FOG_FADE_MS of the lifetime; with half of that left, alpha is 0.5.
    if (left <= FOG_FADE_MS) f.image->alpha = left / FOG_FADE_MS;
    if (f.doUpdate) {
      // The sweep eases out over its 2000 ms, counted from the end of the
      // delay on the cloud's own clock.
      const double r = std::clamp((f.timer.curtime - f.delay) / FOG_SWEEP_MS, 0.0, 1.0);
      // Fast at first, then slowing: at half the sweep time r is 0.5 and the cloud has already
      // covered 0.5 × 1.5 = 0.75 of the angle.
      f.angle = FOG_SWEEP_DEG * r * (2 - r);
      const vector2 at = fogSweepPoint(f, f.angle);
      f.image->x = at.x;
      f.image->y = at.y;
      // Switched off only after the cloud is placed at r = 1, so it rests exactly at the full
      // angle.
      if (r >= 1) f.doUpdate = false;
    }
    return false;
  });
}

void PlayField::sweepDeleted() {
  tap.sweep();
  flick.sweep();
  slash.sweep();
  ender.sweep();
  auto sweepShots = [](std::vector<Shot>& list, bool& flag) {
    // A shot marked isDead stays listed and on screen until its list's flag is raised as well, so
    // whoever marks one has to set both.
    if (!flag) return;
    flag = false;
    std::erase_if(list, [](Shot& s) {
      if (!s.isDead) return false;
      s.image->removeSelf();
      return true;
    });
  };
  sweepShots(bullets, bulletsCheckDelFlag);
  sweepShots(glowbullets, glowbulletsCheckDelFlag);
}

// ---------------------------------------------------------------------------
// A new game, and the end of the screen

void PlayField::removeAllCreatures() {
  tap.destroyAll();
  flick.destroyAll();
  slash.destroyAll();
  ender.destroyAll();
}

void PlayField::removeShots() {
  removeImages(bullets);
  removeImages(glowbullets);
  // Nothing is left to sweep, so no old request carries over into the next game.
  bulletsCheckDelFlag = glowbulletsCheckDelFlag = false;
}

void PlayField::removeFogs() {
  removeImages(fogs);
}

}  // namespace play_field
