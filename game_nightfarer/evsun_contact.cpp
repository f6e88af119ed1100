#include "game_nightfarer/evsun_contact.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "game_nightfarer/evsun_rules.h"
#include "game_nightfarer/evsun_totems.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "gameplay/tilt_steering.h"

namespace screen_maingame_evsun {

namespace rules = evsun_rules;
using enemy_tap::Darkmite;
using play_field::Shot;

namespace {

double sqr(double v) {
  return v * v;
}

bool within(const vector2& a, const vector2& b, double reach) {
  return a.subtract(b).sqrMagnitude() <= sqr(reach);
}

// Closeness to the light inside a ring: 1 at the light, 0 at the rim.
double closeness(double ring, double d) {
  return std::clamp((sqr(ring) - sqr(d)) / sqr(ring), 0.0, 1.0);
}

void dieAsCollided(EvsunGame& g, Darkmite& e) {
  e.isDead = true;
  e.beginDeathSequence(g.field->tap, {.ignoreSplit = true, .collided = true});
}

void impactDust(EvsunGame& g, const vector2& at) {
  g.field->psystem->createImpactDust(at, at.subtract(g.lightPos()).normalized());
}

// A harmful contact with radius r before it: the radius it leaves, or none
// when the light goes out. A shield takes the hit whole.
struct Hit {
  double r;
  bool out = false;
};
Hit hurt(EvsunGame& g, double r) {
  glow::Light& light = *g.field->light;
  if (light_rules::noDamage()) return {r};
  if (light.hasShield()) {
    light.reduceShield();
    return {r};
  }
  const double next = g.rules.contactDamage(r, g.darkresistance);
  if (next < rules::OUT_RADIUS) return {r, true};
  return {next};
}

double moteSpeed(EvsunGame& g, const Shot& m, double ring, double d) {
  const glow::Light& light = *g.field->light;
  if (m.move_multiplier > 1) return rules::MOTE_TAPPED_SPEED;
  if (light.hasRaspcore) return rules::MOTE_RASPCORE_SPEED;
  if (lightInField(g)) return MOTE_FIELD_SPEED;
  if (d > ring) return 0;
  return rules::MOTE_SPEED * closeness(ring, d);
}

void driftMotes(EvsunGame& g) {
  const vector2 L = g.lightPos();
  const double ring = g.field->light->r_radius + rules::MOTE_RING;
  for (Shot& m : g.field->glowbullets) {
    if (moteAnimating(g, m.image.get())) {
      m.r_vel = {0, 0};  // a burst throws it; it drifts once it lands
      continue;
    }
    const double d = m.position().subtract(L).magnitude();
    m.r_vel = L.subtract(m.position()).normalized().cmult(moteSpeed(g, m, ring, d));
  }
}

// Motes fly at their velocity, rushing after a tap near them.
void flyMotes(EvsunGame& g, double dt) {
  for (Shot& m : g.field->glowbullets) {
    m.image->x += m.r_vel.x * dt * m.move_multiplier / 1000;
    m.image->y += m.r_vel.y * dt * m.move_multiplier / 1000;
  }
}

void pullTotems(EvsunGame& g, double dt) {
  const vector2 L = g.lightPos();
  const double ring = g.field->light->r_radius + rules::TOTEM_PULL_RING;
  for (auto& held : g.totems->kit().powerup_totems) {
    if (!held) continue;
    totem::Totem& t = *held;
    const double d = vector2(t.x, t.y).subtract(L).magnitude();
    if (d <= ring && !t.exploding && t.dgroup) {
      const double c = closeness(ring, d);
      const vector2 shown(t.dgroup->x, t.dgroup->y);
      const vector2 step =
          L.subtract(shown).normalized().cmult(rules::TOTEM_PULL_SPEED * c * dt / 1000);
      t.setPosition(shown.x + step.x, shown.y + step.y);
      t.drawninto = true;
      if (c >= 0.5) t.dgroup->setScale(std::max(0.0, 1 - (c - 0.5) / 0.5));
    }
    t.tick(dt);
  }
}

// A level-0 Darkmite gives itself to the light, shields or not: the radius
// of the pass grows where the light may grow.
void feedOnCarrier(EvsunGame& g, ContactPass& p) {
  g.playerShowAbsorbEffect({});
  g.addPhotons(light_rules::LEVEL0_PHOTONS);
  if (g.rules.gainsLife) p.r = std::min(rules::MAX_RADIUS, p.r + light_rules::LEVEL0_GAIN);
}

bool canTouchLight(const Darkmite& e) {
  return play_field::canBeHit(e) && !e.stopped && !e.summoningSickness;
}

}  // namespace

void tapAt(EvsunGame& g, const vector2& at) {
  play_field::PlayField& f = *g.field;
  const bool daybreak = f.light->hasDaybreak;
  int killed = 0;
  for (std::size_t i = 0, n = f.tap.list.size(); i < n && killed <= rules::TAP_KILL_CAP; ++i) {
    auto e = f.tap.list[i];
    if (!e || !play_field::canBeHit(*e) || !within(e->getPosition(), at, g.rules.tapReach))
      continue;
    e->isDead = true;
    e->stopped = false;
    g.registerKill(entity::KILL_TAP, e->lvl);
    // Nor does one the vortex aura holds or a vortex hole draws in.
    e->beginDeathSequence(f.tap, {.ignoreSplit = daybreak || e->stuckDir.has_value() || e->inVortex,
                                  .daybreak = daybreak,
                                  .daybreakChance = rules::calcDaybreakChance(g.currentTime)});
    ++killed;
  }
  int shot = 0;
  for (Shot& b : f.bullets) {
    if (b.isDead || !within(b.position(), at, g.rules.tapReach)) continue;
    b.isDead = true;
    f.bulletsCheckDelFlag = true;
    g.registerKill(entity::KILL_TAP, std::nullopt);
    ++shot;
  }
  if (killed > 0) {
    raudio().playSfx("sfx_e_tap2");
    // The best tap of every run, for "The Destroyer", where the run's record
    // keeps one.
    if (g.ingame_counters.knows("max_kills_in_a_tap")) {
      g.ingame_counters.raise("max_kills_in_a_tap", killed);
      const double best = g.ingame_counters.get("max_kills_in_a_tap");
      if (misc_get("evsun_max_kills_tap") < best) misc_set("evsun_max_kills_tap", best);
    }
    if (daybreak) g.daybreakFlashScreen();
  }
  const double n = killed + shot;
  if (n > 0) g.addMultPoint(n * n);
  for (Shot& m : f.glowbullets)
    if (!m.isDead && within(m.position(), at, g.rules.tapReach))
      m.move_multiplier = rules::MOTE_RUSH;
  tapTotems(g, at);
}

namespace {

// The finger's record, on screen coordinates as the hold zone reads them.
void keepTouchRecord(EvsunGame& g, const eng::TouchEvent& ev) {
  game_screen::SwipeInfo& t = g.swipeInfo[ev.id];
  const vector2 p(ev.x, ev.y);
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      t.swipeDist = 0;
      t.swipeGood = false;
      t.endPoints.clear();
      t.prevTouch = t.startTouch = p;
      t.holdGood = true;
      t.startTime = eng::nowMs();
      t.endPoints.push_front(p);
      break;
    case eng::TouchPhase::Moved:
      if (!t.prevTouch) break;
      if (t.holdGood && t.startTouch &&
          p.subtract(*t.startTouch).magnitude() > light_rules::HOLD_REACH)
        t.endHold();
      t.swipeDist += p.subtract(*t.prevTouch).magnitude();
      if (t.swipeDist > light_rules::SWIPE_TRAVEL) t.swipeGood = true;
      t.prevTouch = p;
      t.endPoints.push_front(p);
      if (t.endPoints.size() > light_rules::TRAIL_POINTS) t.endPoints.pop_back();
      break;
    // A touch the system takes back ends like a lifted one: its hold never
    // goes on to pause.
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      t.endHold();
      g.swipeInfo.erase(ev.id);
      break;
  }
}

}  // namespace

void calcTouchEvents(EvsunGame& g) {
  if (g.deferredTouchEvents.empty()) return;
  std::vector<eng::TouchEvent> queue;
  queue.swap(g.deferredTouchEvents);
  const bool steersByTouch = eng::Engine::current().device().platformName == "Win";
  for (const eng::TouchEvent& ev : queue) {
    keepTouchRecord(g, ev);
    // The touch in world coordinates: the world group moves with the camera.
    const eng::Vec2 w = g.worldGroup().contentToLocal({ev.x, ev.y});
    const vector2 at(w.x, w.y);
    if (ev.phase == eng::TouchPhase::Began) tapAt(g, at);
    if (!steersByTouch) continue;
    if (ev.phase == eng::TouchPhase::Began || ev.phase == eng::TouchPhase::Moved) {
      const double diag = std::hypot(magicres::width(), magicres::height());
      g.accelDir = tilt_steering::fromTouch(at, g.lightPos(), diag);
    } else if (ev.phase == eng::TouchPhase::Ended) {
      g.accelDir = {0, 0};
    }
  }
}

void callRingExplosion(EvsunGame& g, const vector2& center, double radius) {
  game_trace::traceExplosion("ring", radius, center.x, center.y, g.currentTime);
  g.vibrateScreen(light_rules::RING_SHAKE_MS);
  for (auto& e : g.field->tap.list)
    if (e && e->lvl > 0 && play_field::canBeHit(*e) && within(e->getPosition(), center, radius))
      e->stopped = true;
  for (Shot& b : g.field->bullets)
    if (!b.isDead && within(b.position(), center, radius)) b.stopped = true;
  // On the engine clock, through pauses; a restart ends the run's life and
  // with it the blast of the old run.
  g.gameLife().after(light_rules::RING_DELAY_MS, [&g, center, radius] {
    g.ringBlasts.push_back({center, radius, "ring"});
  });
}

void resolveDeferredExplosions(EvsunGame& g) {
  if (g.ringBlasts.empty()) return;
  std::vector<DeferredExplosion> due;
  due.swap(g.ringBlasts);
  play_field::PlayField& f = *g.field;
  for (const DeferredExplosion& x : due) {
    int n = 0;
    for (std::size_t i = 0, len = f.tap.list.size(); i < len; ++i) {
      auto e = f.tap.list[i];
      if (!e || e->lvl <= 0 || !play_field::canBeHit(*e) ||
          !within(e->getPosition(), x.center, x.radius))
        continue;
      e->stopped = false;
      g.registerKill(entity::KILL_TAP, e->lvl);
      e->beginDeathSequence(f.tap, {.ignoreSplit = true});
      ++n;
    }
    for (Shot& b : f.bullets) {
      if (b.isDead || !within(b.position(), x.center, x.radius)) continue;
      b.isDead = true;
      f.bulletsCheckDelFlag = true;
      g.registerKill(entity::KILL_TAP, std::nullopt);
      ++n;
    }
    g.addPoints(std::floor(std::pow(static_cast<double>(n) * n, 0.8)));
  }
}

void moveAll(EvsunGame& g, double dt) {
  driftMotes(g);
  // Nothing moves while the light flashes.
  if (!g.field->light->flashing) {
    moveDarkmitesAndBullets(g, dt);
    flyMotes(g, dt);
  }
  pullTotems(g, dt);
}

ContactPass beginContact(EvsunGame& g) {
  const glow::Light& light = *g.field->light;
  return {light.r_radius, light.currentShieldCount, light.r_radius, false, g.lightPos()};
}

void hitByDarkmites(EvsunGame& g, ContactPass& p) {
  play_field::PlayField& f = *g.field;
  // The first contact ends the pass over them.
  for (std::size_t i = 0, n = f.tap.list.size(); i < n; ++i) {
    auto e = f.tap.list[i];
    if (!e || !canTouchLight(*e)) continue;
    const vector2 at = e->getPosition();
    if (!within(at, p.light, darkmiteContactReach(g, p.r, g.rules.darkmiteRadius))) continue;
    impactDust(g, at);
    if (e->lvl == 0 && g.rules.level0Feeds) {
      feedOnCarrier(g, p);
      dieAsCollided(g, *e);
      return;
    }
    const Hit h = hurt(g, p.r);
    if (h.out) {
      p.out = true;
      return;
    }
    dieAsCollided(g, *e);
    p.r = h.r;
    return;
  }
}

void hitByBullets(EvsunGame& g, ContactPass& p) {
  play_field::PlayField& f = *g.field;
  // Against the radius the Darkmites left.
  for (Shot& b : f.bullets) {
    if (p.out) return;
    if (b.isDead || !within(b.position(), p.light, bulletContactReach(g, p.r))) continue;
    impactDust(g, b.position());
    const Hit h = hurt(g, p.r);
    if (h.out) {
      p.out = true;
      return;
    }
    b.isDead = true;
    f.bulletsCheckDelFlag = true;
    p.r = h.r;
    return;
  }
}

void absorbMotes(EvsunGame& g, ContactPass& p) {
  play_field::PlayField& f = *g.field;
  // Every one within reach, each growing the reach for the next.
  for (Shot& m : f.glowbullets) {
    if (m.isDead || !within(m.position(), p.light, p.r)) continue;
    m.isDead = true;
    f.glowbulletsCheckDelFlag = true;
    p.r = std::min(rules::MAX_RADIUS, p.r + g.rules.moteGrowth(g.currentTime));
    g.addPoints(rules::MOTE_POINTS);
    g.playerShowAbsorbEffect({});
    g.addPhotons(1);
    g.ingame_counters.add("light_absorbed");
  }
}

void blastAfterHit(EvsunGame& g, const ContactPass& p) {
  glow::Light& light = *g.field->light;
  const bool shieldSpent = light.currentShieldCount != p.shieldsBefore;
  if (p.out || !(p.r < p.before || shieldSpent)) return;
  callRingExplosion(g, p.light, 2 * p.before);
  if (!shieldSpent) return;
  raudio().playSfx("sfx_explosion");
  light.showExplodingAnimation(p.r, p.before, true);
}

void settleRadius(EvsunGame& g, const ContactPass& p) {
  glow::Light& light = *g.field->light;
  if (p.r < light.r_radius) {
    raudio().playSfx("sfx_explosion");
    light.showExplodingAnimation(p.r, p.before, false);
  } else if (p.r > light.r_radius) {
    g.setPlayerRadius(p.r);
  }
}

void collideWithLight(EvsunGame& g) {
  ContactPass p = beginContact(g);
  absorbTotems(g, p.r);
  burnFlamesDarkmites(g);
  // A protected light takes no harm: what touches it dies.
  if (!protectedContact(g, p.r)) {
    hitByDarkmites(g, p);
    hitByBullets(g, p);
  }
  burnFlamesBullets(g);
  absorbMotes(g, p);
  const bool changed = p.r != p.before || g.field->light->currentShieldCount != p.shieldsBefore;
  blastAfterHit(g, p);
  // The radius the ring blast's step left, which a screen that keeps its
  // light as it was puts back once the rest of the end has run.
  const double afterBlast = g.field->light->r_radius;
  settleRadius(g, p);
  if (changed && g.rules.restoreRadiusAfterContact) g.setPlayerRadius(afterBlast);
  if (p.out) g.lightWentOut();
}

void sweepDeleted(EvsunGame& g) {
  sweepTotems(g);
  g.field->sweepDeleted();
}

}  // namespace screen_maingame_evsun
