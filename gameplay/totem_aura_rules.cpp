/*
 * Applies the light's aura flags to the totems, Darkmites and bullets around it. The movement
 * functions store the vortex hold in an enemy's stuckDir, and dragStuckEnemies() uses it to carry
 * the enemy along with the light. A move keeps a fixed order: vortex catch, step, push out to the
 * aura's rim, fields, then a fresh held offset. The contact functions mark totems and enemies and
 * leave points, counters and effects to the host. Without a light the passes do nothing.
 */
#include "gameplay/totem_aura_rules.h"

#include <string>

#include "gameplay/totem_auras.h"
#include "gameplay/totem_explosions.h"
#include "gameplay/totem_fields.h"

namespace totem_kit {

namespace {

using totem::TOTEM_CONSTANTS;

constexpr double VORTEX_SLOWDOWN = 0.2;
constexpr double BULLET_HOLE_SPEED = 160;
// Units per second, for a Darkmite that has no move_speed of its own.
constexpr double DEFAULT_SPEED = 5;
constexpr rveyra_particles::Rgb ELECTRIC_DUST{255, 100, 255};
constexpr rveyra_particles::Rgb EMBER_DUST{68, 213, 255};

vector2 lightAt(const glow::Light& l) {
  return {l.x, l.y};
}

// The electric field wins when both auras run, as they can while one winds down.
rveyra_particles::Rgb dustColour(const glow::Light& l) {
  if (l.invulnerable) return ELECTRIC_DUST;
  if (l.hasEmberSoul) return EMBER_DUST;
  return rveyra_particles::kWhite;
}

// The dust flies outward, along the line from the light through the struck point.
void dust(TotemKit& kit, const glow::Light& l, const vector2& at) {
  if (auto* p = kit.host.particles())
    p->createImpactDust(at, at.subtract(lightAt(l)).normalized(), dustColour(l));
}

// The circle of protection aura keeps what comes closer than r + 140 on
// that circle. Returns true when it moved the point.
bool holdOffByAura(const glow::Light& l, vector2& p) {
  if (!l.hasCircleOfProtection) return false;
  const double reach = l.r_radius + TOTEM_CONSTANTS::CIRCLE_OF_PROTECTION_ADD_R;
  // A point exactly on the rim stays put. With a light radius of 60 the reach is 200, so a point
  // 150 away is moved and one 200 away is not.
  if (p.subtract(lightAt(l)).magnitude() >= reach) return false;
  p = pointOnCircle(lightAt(l), p, reach);
  return true;
}

double faceRotation(const vector2& heading) {
  return bearingDeg(heading) + 90;
}

}  // namespace

int absorbTotems(TotemKit& kit, double r) {
  glow::Light* light = kit.host.light();
  if (!light) return 0;
  // A light of radius 50 absorbs at 0.9 * 50 + 20 = 65 units or nearer.
  const double reach = 0.9 * r + TOTEM_CONSTANTS::TOTEM_RADIUS;
  int n = 0;
  entity::walkStartingLength(kit.powerup_totems, [&](std::shared_ptr<totem::Totem>& t) {
    if (!t || t->isAbsorbed || t->isExploded || t->exploding || t->destroyed()) return;
    if (vector2(t->x, t->y).subtract(lightAt(*light)).magnitude() > reach) return;
    // The totem is only marked, not taken out of the list during the walk; the flag on the next
    // line tells the kit that there are marked ones to drop.
    t->isAbsorbed = true;
    kit.powerup_totems_checkDelFlag = true;
    ++n;
    if (kit.config.scored) kit.host.addPoints(TOTEM_POINTS);
    // Each trigger winds down the auras already running, except Raspcore, so of two totems
    // absorbed in one pass the later one keeps its full time.
    totem_auras::auras(*light).triggerTotemAura(t->type);
    if (kit.config.scored) {
      kit.host.countTotem("a_totems");
      if (auto id = totem::getTotemIdFromIdx(t->type)) kit.host.countTotem("a_" + *id);
    }
  });
  return n;
}

void dragStuckEnemies(TotemKit& kit) {
  glow::Light* light = kit.host.light();
  if (!light) return;
  const vector2 l = lightAt(*light);
  for (auto& e : kit.host.darkmites().list) {
    if (!e || !e->stuckDir) continue;
    // stuckDir points from the enemy to the light. An enemy at (70, 100) held by a light at (100,
    // 100) has (30, 0); when the light moves to (110, 100), the enemy lands on (80, 100).
    const vector2 p = l.subtract(*e->stuckDir);
    e->x = p.x;
    e->y = p.y;
    e->commitXYRotToDgroup();
  }
  if (auto* bullets = kit.host.bullets())
    for (Bullet& b : *bullets)
      if (b.stuckDir) b.setPosition(l.subtract(*b.stuckDir));
}

double raspcoreGrowth(TotemKit& kit, double dt) {
  glow::Light* light = kit.host.light();
  if (!light || !light->hasRaspcore) return 0;
  // The timer lives in the kit and stands still without the aura, so a part-run period carries
  // over to the next Raspcore. One call pays for one period at most, however long dt is.
  kit.raspcoreTimer.tick(dt);
  if (!kit.raspcoreTimer.isFinished()) return 0;
  kit.raspcoreTimer.reset();
  return kit.config.raspcoreGrowth;
}

bool moveDarkmite(TotemKit& kit, enemy_tap::Darkmite& e, double dt,
                  std::optional<double> lifespan) {
  glow::Light* light = kit.host.light();
  if (!light) return false;
  const vector2 l = lightAt(*light);
  const double r = light->r_radius;
  bool slowed = false;
  if (light->hasVortex) {
    // Leaving this range does not clear stuckDir: a caught Darkmite stays held until the aura
    // ends. Only the slower step depends on being in range this frame. The catch also comes before
    // the death check, so dead Darkmites are dragged too.
    if (vector2(e.x, e.y).subtract(l).magnitude() <= r + TOTEM_CONSTANTS::VORTEX_ADD_R) {
      e.stuckDir = l.subtract(vector2(e.x, e.y));
      slowed = true;
    }
  } else {
    e.stuckDir.reset();
  }
  if (e.isDead) return false;
  const double tickDt = e.stuckDir ? dt * VORTEX_SLOWDOWN : dt;
  bool moved = false;
  if (e.summoningSickness || e.stopped) {
    vector2 p(e.x, e.y);
    // A spawning Darkmite takes no step of its own but is still pushed out to the rim; a frozen
    // one that is not spawning stays where it is.
    if (e.summoningSickness && holdOffByAura(*light, p)) {
      e.x = p.x;
      e.y = p.y;
      e.rotation = faceRotation(l.subtract(p));
      e.commitXYRotToDgroup();
    }
  } else {
    moved = true;
    const vector2 from = e.getPosition();
    const double speed = e.move_speed.value_or(DEFAULT_SPEED);
    vector2 step;
    if (const VortexHole* hole = vortexHoleAt(kit, from)) {
      e.inVortex = true;
      // A hole overrides both the flight from the electric field and the vortex slowdown. At speed
      // 5 a 16 ms frame moves it 2 * 5 * 16 / 1000 = 0.16 units.
      step = hole->center().subtract(from).normalized().cmult(2 * speed * dt / 1000);
    } else {
      e.inVortex = false;
      vector2 dir = l.subtract(from).normalized();
      if (light->invulnerable) dir = dir.negate();
      step = dir.cmult(speed * dt / 1000 * (slowed ? VORTEX_SLOWDOWN : 1));
    }
    vector2 p = from.add(step);
    holdOffByAura(*light, p);
    // The new place is stored before the field check, because that check works on the Darkmite
    // itself.
    e.x = p.x;
    e.y = p.y;
    vector2 heading = checkCircleOfProtection(kit, e, l.subtract(p));
    double rot = faceRotation(heading);
    // The heading was taken toward the light, but under the electric field the Darkmite flees, so
    // half a turn makes it face its flight.
    if (light->invulnerable) rot += 180;
    e.rotation = rot;
    // The held offset is taken from where it now stands, so the drag keeps
    // it there whatever pushed it.
    if (light->hasVortex && e.stuckDir) e.stuckDir = l.subtract(vector2(e.x, e.y));
    e.commitXYRotToDgroup();
  }
  e.tick(tickDt);
  // The age is read after the tick, so this frame already counts. isDead is set before the death
  // sequence starts.
  if (lifespan && e.aliveTime > *lifespan && !e.isDead) {
    e.isDead = true;
    e.beginDeathSequence(kit.host.darkmites(), {.ignoreSplit = true, .collided = true});
  }
  return moved;
}

void moveBullet(TotemKit& kit, Bullet& b, double dt) {
  glow::Light* light = kit.host.light();
  // Unlike a dead Darkmite, a dead bullet is neither caught nor given a new offset.
  if (!light || b.isDead) return;
  const vector2 l = lightAt(*light);
  vector2 p = b.position();
  bool slowed = false;
  if (light->hasVortex) {
    if (p.subtract(l).magnitude() <= light->r_radius + TOTEM_CONSTANTS::VORTEX_ADD_R) {
      b.stuckDir = l.subtract(p);
      slowed = true;
    }
  } else {
    b.stuckDir.reset();
  }
  vector2 vel;
  if (const VortexHole* hole = vortexHoleAt(kit, p)) {
    vel = hole->center().subtract(p).normalized().cmult(BULLET_HOLE_SPEED);
  } else {
    vel = l.subtract(p).normalized().cmult(kit.config.bulletSpeed);
    if (light->invulnerable) vel = vel.negate();
  }
  // For bullets the slowdown holds inside a hole as well: 160 * 0.2 = 32 units per second.
  if (slowed) vel = vel.cmult(VORTEX_SLOWDOWN);
  // This is the velocity steered by, before the rim or a field shifts the bullet.
  b.r_vel = vel;
  p = p.add(vel.cmult(dt / 1000));
  holdOffByAura(*light, p);
  b.setPosition(p);
  pushBulletOutOfFields(kit, b);
  if (light->hasVortex && b.stuckDir) b.stuckDir = l.subtract(b.position());
}

double darkmiteContactReach(const TotemKit& kit, double r, double enemyRadius) {
  const glow::Light* light = kit.host.light();
  const bool field = light && light->invulnerable;
  // With r = 50 and an enemy radius of 10 the reach is 60, or 200 under the electric field.
  return r + enemyRadius + (field ? TOTEM_CONSTANTS::ELECTRIC_FIELD_ADD_R : 0);
}

double bulletContactReach(const TotemKit& kit, double r) {
  const glow::Light* light = kit.host.light();
  const bool field = light && light->invulnerable;
  return r + (field ? TOTEM_CONSTANTS::ELECTRIC_FIELD_ADD_R : 0);
}

ProtectedContact protectedContact(TotemKit& kit, double r) {
  ProtectedContact out;
  glow::Light* light = kit.host.light();
  // isInvulnerable() decides whether the pass runs at all; the invulnerable flag used below stands
  // for the electric field alone and adds its reach, flicker and flash.
  if (!light || !light->isInvulnerable()) return out;
  const vector2 l = lightAt(*light);
  auto& record = kit.host.darkmites();
  entity::walkStartingLength(record.list, [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
    if (!e || !liveDarkmite(*e) || e->stopped || e->summoningSickness) return;
    const vector2 p(e->x, e->y);
    if (p.subtract(l).magnitude() > darkmiteContactReach(kit, r, e->r_radius)) return;
    e->isDead = true;
    e->beginDeathSequence(record,
                          {.ignoreSplit = true, .collided = true, .burnt = light->hasEmberSoul});
    dust(kit, *light, p);
    ++out.darkmites;
    // A Darkmite's death asks for the flash only under the electric field, while a bullet's death
    // further down asks for it under any protection.
    if (light->invulnerable) {
      totem_auras::auras(*light).showElectricFieldKillEffect();
      out.flashDue = true;
    }
  });
  if (auto* bullets = kit.host.bullets()) {
    for (Bullet& b : *bullets) {
      if (b.isDead || b.position().subtract(l).magnitude() > bulletContactReach(kit, r)) continue;
      dust(kit, *light, b.position());
      b.isDead = true;
      ++out.bullets;
      out.flashDue = true;
    }
    // The host hears of dead bullets once, after the loop, so the list is not touched while it is
    // being walked here.
    if (out.bullets > 0) kit.host.bulletsDied();
  }
  if (kit.config.scored)
    kit.host.addPoints(PROTECTED_DARKMITE_POINTS * out.darkmites +
                       PROTECTED_BULLET_POINTS * out.bullets);
  if (out.flashDue) {
    playSound("sfx_totem_electricfield_death");
    flashScreen(kit);
  }
  return out;
}

}  // namespace totem_kit
