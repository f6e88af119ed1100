#include "game_normal/maingame_combat.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/rng.h"
#include "engine/tween.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "game_normal/light_rules.h"

namespace maingame {

namespace rules = light_rules;
using enemy_flick::FlickEnemy;
using enemy_slash::SlashEnemy;
using enemy_tap::Darkmite;

namespace {

bool standing(const Darkmite& e) {
  return play_field::canBeHit(e);
}

// A Tendril whose tip can be touched: shown, not regrowing, with a tip.
std::optional<vector2> tendrilTip(SlashEnemy& e) {
  if (e.isDead || e.destroyed() || e.hidden || e.regrowing) return std::nullopt;
  const enemy_slash::Segment* tip = e.getFront();
  if (!tip || !tip->image) return std::nullopt;
  return vector2(tip->image->x, tip->image->y);
}

bool within(const vector2& a, const vector2& b, double r) {
  return a.subtract(b).sqrMagnitude() <= r * r;
}

// The index of the first object of the list, as it stood when the search
// began, that `test` accepts.
template <class L, class Test>
std::optional<std::size_t> firstOf(L& list, Test&& test) {
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n && i < list.size(); ++i)
    if (list[i] && test(*list[i])) return i;
  return std::nullopt;
}

void impactDust(MainGame& g, const vector2& at) {
  g.field->psystem->createImpactDust(at, at.subtract(g.field->lightPosition()));
}

void releaseHeld(MainGame& g, FlickEnemy& e) {
  g.ingame_counters.add("flick_dragged");
  if (e.touch_id && eng::Engine::hasCurrent())
    eng::Engine::current().input().setFocus(*e.touch_id, nullptr);
  e.held = false;
  e.touch_id.reset();
  e.touches.clear();
}

// The light's side of one contact, on the radius `r` the pass holds.
struct Contact {
  double r;
  bool out = false;  // the hit would leave the light below radius 8
};

// A hit on the light: a shield spent, else radius lost. The test seam
// --no-damage leaves the light as it is.
Contact hurt(MainGame& g, double r) {
  glow::Light& light = *g.field->light;
  if (rules::noDamage()) return {r};
  if (light.hasShield()) {
    light.reduceShield();
    return {r};
  }
  const double next = rules::hitRadius(r, g.darkresistance);
  if (next < rules::OUT_RADIUS) return {r, true};
  return {next};
}

Contact touchLight(MainGame& g, double r, int lvl) {
  if (lvl == 0) {
    g.playerShowAbsorbEffect({});
    g.addPhotons(rules::LEVEL0_PHOTONS);
    return {r + rules::LEVEL0_GAIN};
  }
  return hurt(g, r);
}

}  // namespace

void moveEnemies(MainGame& g, double dt) {
  g.field->moveEnemies(dt, g.frenzyMode);
}

// ---------------------------------------------------------------------------
// Contact with the light

void fadeOutSpecter(MainGame& g, FlickEnemy& e) {
  e.isDead = true;
  e.fadeDeath = true;
  e.vel = {};
  const vector2 at = e.position();
  rveyra_particles::RemainsSpec dust;
  dust.x = at.x;
  dust.y = at.y;
  dust.r = 40;
  dust.goaly_off = -static_cast<double>(eng::rng().integer(90, 130));
  dust.num = 4 + static_cast<int>(std::lround(e.lvl * e.lvl / 2.0));
  dust.color = rveyra_particles::kBlack;
  g.field->psystem->createBlackDustRemains(dust);
  if (!e.dgroup) return;
  eng::TweenProps fade;
  fade.alpha = 0;
  eng::TweenOpts o;
  o.time = rules::SPECTER_FADE_MS;
  o.onComplete = [&e, rec = &g.field->flick, recAlive = g.field->flick.watch()] {
    e.deleteFlag = true;
    if (!recAlive.expired()) rec->checkDelFlag = true;
  };
  e.life().tweenTo(e.dgroup, fade, std::move(o));
}

void collideWithLight(MainGame& g) {
  play_field::PlayField& f = *g.field;
  glow::Light& light = *f.light;
  const vector2 L = f.lightPosition();
  const double oldR = light.r_radius;
  const int oldShields = light.currentShieldCount;
  double r = oldR;
  bool out = false;

  // 1. Darkmites.
  if (auto i = firstOf(f.tap.list, [&](Darkmite& e) {
        const double reach = r + e.r_radius;
        return standing(e) && L.subtract(vector2(e.x, e.y)).sqrMagnitude() <= reach * reach;
      })) {
    auto e = f.tap.list[*i];
    impactDust(g, {e->x, e->y});
    const Contact c = touchLight(g, r, e->lvl);
    if (c.out) {
      out = true;
    } else {
      e->isDead = true;
      e->beginDeathSequence(f.tap, {.ignoreSplit = true, .collided = true});
      r = c.r;
    }
  }

  // 2. Specters; one dragged in is let go first.
  if (auto i = firstOf(f.flick.list, [&](FlickEnemy& e) {
        return !e.isDead && !e.destroyed() &&
               L.subtract(e.position()).magnitude() <= r + e.getHeadRadius();
      })) {
    auto e = f.flick.list[*i];
    if (e->held) releaseHeld(g, *e);
    impactDust(g, e->position());
    const Contact c = touchLight(g, r, e->lvl);
    if (c.out) {
      out = true;
    } else {
      fadeOutSpecter(g, *e);
      r = c.r;
    }
  }

  // 3. Tendrils, by their tip.
  if (auto i = firstOf(f.slash.list, [&](SlashEnemy& e) {
        const auto tip = tendrilTip(e);
        return tip && within(*tip, L, r);
      })) {
    auto e = f.slash.list[*i];
    impactDust(g, *tendrilTip(*e));
    const Contact c = touchLight(g, r, e->lvl);
    if (c.out) {
      out = true;
    } else {
      e->stopped = false;
      e->kill(2, {.fullDeath = true, .collided = true});
      r = c.r;
    }
  }

  // 4. Warpods: no level-0 rule, and a contact death scores nothing.
  if (auto i = firstOf(f.ender.list, [&](enemy_ender::Ender& e) {
        return !e.isDead && !e.destroyed() && within(e.position(), L, r);
      })) {
    auto e = f.ender.list[*i];
    impactDust(g, e->position());
    const bool shielded = light.hasShield();
    const Contact c = hurt(g, r);
    if (c.out) {
      out = true;
    } else {
      e->kill({.collided = true});
      if (!shielded && e->lives <= 0) ingame_counters::flagOnce("theonethatgotaway");
      r = c.r;
    }
  }

  // 5. Enemy bullets.
  for (play_field::Shot& b : f.bullets) {
    if (b.isDead || !within(b.position(), L, r)) continue;
    impactDust(g, b.position());
    const Contact c = hurt(g, r);
    if (c.out) {
      out = true;
    } else {
      b.isDead = true;
      r = c.r;
    }
    if (b.isDead) f.bulletsCheckDelFlag = true;
    break;
  }

  // 6. Light motes: every one that arrives.
  for (play_field::Shot& m : f.glowbullets) {
    if (m.isDead || !within(m.position(), L, r)) continue;
    r += rules::MOTE_GAIN;
    m.isDead = true;
    f.glowbulletsCheckDelFlag = true;
    g.addPoints(r);
    g.playerShowAbsorbEffect({});
    g.addPhotons(1);
  }

  // 8. The light takes the outcome: a ring blast around a hit light, the
  // hit animation, or growth.
  const bool shieldChanged = light.currentShieldCount != oldShields;
  if (r != light.r_radius || shieldChanged) {
    if ((r < oldR || shieldChanged) && !out) {
      callExplosion(g, {L.x, L.y, 2 * oldR, "ring", true});
      if (shieldChanged) {
        raudio().playSfx("sfx_explosion");
        light.showExplodingAnimation(r, oldR, true);
      }
    }
    if (r < light.r_radius) {
      raudio().playSfx("sfx_explosion");
      light.showExplodingAnimation(r, oldR, false);
    } else if (r > light.r_radius) {
      g.setPlayerRadius(r);
    }
  }

  // 9. The death moment.
  if (out) g.lightWentOut();
}

// ---------------------------------------------------------------------------
// Explosions

namespace {

void freezeAround(MainGame& g, const vector2& c, double radius) {
  play_field::PlayField& f = *g.field;
  for (auto& e : f.tap.list)
    if (e && standing(*e) && e->lvl > 0 && within({e->x, e->y}, c, radius)) e->stopped = true;
  for (auto& e : f.flick.list)
    if (e && !e->isDead && !e->held && e->lvl > 0 && within(e->position(), c, radius)) {
      e->stopped = true;
      e->vel = {};
    }
  for (auto& e : f.slash.list) {
    if (!e || e->lvl <= 0) continue;
    if (auto tip = tendrilTip(*e); tip && within(*tip, c, radius)) e->stopped = true;
  }
  for (play_field::Shot& b : f.bullets)
    if (!b.isDead && within(b.position(), c, radius)) b.stopped = true;
}

void showBlastGlow(MainGame& g, const vector2& c) {
  auto glowImage = eng::Image::make(g.effects.get(), NOVA_GLOW_IMAGE);
  glowImage->x = c.x;
  glowImage->y = c.y;
  glowImage->setScale(0.01);
  eng::TweenProps grow;
  grow.xScale = grow.yScale = rules::GLOW_SCALE;
  grow.alpha = 1;
  eng::TweenOpts go;
  go.time = rules::GLOW_GROW_MS;
  go.delay = rules::GLOW_START_MS;
  g.visitLife().tweenTo(glowImage, grow, go);
  eng::TweenProps fade;
  fade.alpha = 0;
  eng::TweenOpts fo;
  fo.time = rules::GLOW_FADE_MS;
  fo.delay = rules::GLOW_FADE_AT_MS;
  fo.onComplete = [img = std::weak_ptr<eng::Image>(glowImage)] {
    if (auto i = img.lock()) i->removeSelf();
  };
  g.visitLife().tweenTo(glowImage, fade, std::move(fo));
}

}  // namespace

void callExplosion(MainGame& g, const ExplosionCall& opts) {
  const vector2 c(opts.x, opts.y);
  const double radius = opts.radius.value_or(rules::DEFAULT_BLAST_RADIUS);
  double delay = rules::BLAST_DELAY_MS;
  if (opts.etype == "ring") {
    g.vibrateScreen(rules::RING_SHAKE_MS);
    delay = rules::RING_DELAY_MS;
  } else {
    showBlastGlow(g, c);
  }
  freezeAround(g, c, radius);
  const int generation = g.generation();
  const bool playerExplode = opts.player_explode;
  g.gameLife().after(delay, [&g, c, radius, playerExplode, generation] {
    g.pushDeferredExplosionCalc(c, radius, false, "", playerExplode, generation);
  });
}

namespace {

struct Blast {
  MainGame& g;
  int n = 0;  // Darkmites and bullets of this record

  void darkmite(Darkmite& e) {
    e.stopped = false;
    g.registerKill(entity::KILL_TAP, e.lvl);
    e.beginDeathSequence(g.field->tap, {.ignoreSplit = true});
    ++n;
  }
  void bullet(play_field::Shot& b) {
    b.isDead = true;
    g.registerKill(entity::KILL_TAP, std::nullopt);
    g.field->bulletsCheckDelFlag = true;
    ++n;
  }
  void specter(FlickEnemy& e) {
    e.vel = {};
    e.stopped = false;
    g.registerKill(entity::KILL_FLICK, e.lvl);
    // Measured from where it appeared, which its walk never changes.
    g.addMultPoint(rules::flingFactor(g.field->lightPosition().subtract(e.spos).magnitude()));
    fadeOutSpecter(g, e);
  }
  void tendril(SlashEnemy& e) {
    e.stopped = false;
    e.kill(2, {.fullDeath = true, .exploded = true});
    g.addMultPoint(rules::EXPLODED_TENDRIL_FACTOR);
    g.registerKill(entity::KILL_SLASH, e.lvl);
  }
  void score() { g.addMultPoint(static_cast<double>(n) * n); }
};

bool blastable(SlashEnemy& e) {
  return !e.isDead && !e.hidden && !e.destroyed() && e.lvl > 0 && e.getFront();
}

void resolveFullScreen(MainGame& g, const ExplosionRecord& rec) {
  play_field::PlayField& f = *g.field;
  const bool all = rec.ft == "all";
  Blast blast{g};
  if (all || rec.ft == "tap") {
    entity::walkStartingLength(f.tap.list, [&](auto& e) {
      if (e && standing(*e) && e->lvl > 0) blast.darkmite(*e);
    });
    for (play_field::Shot& b : f.bullets)
      if (!b.isDead) blast.bullet(b);
    blast.score();
  }
  if (all || rec.ft == "flick")
    entity::walkStartingLength(f.flick.list, [&](auto& e) {
      if (e && !e->isDead && !e->held && e->lvl > 0) blast.specter(*e);
    });
  if (all || rec.ft == "slash")
    entity::walkStartingLength(f.slash.list, [&](auto& e) {
      if (e && blastable(*e)) blast.tendril(*e);
    });
  if (all || rec.ft == "ender")
    for (auto& e : f.ender.list)
      if (e && !e->isDead) e->stun();
}

void resolveLocal(MainGame& g, const ExplosionRecord& rec) {
  play_field::PlayField& f = *g.field;
  Blast blast{g};
  entity::walkStartingLength(f.tap.list, [&](auto& e) {
    if (e && standing(*e) && e->lvl > 0 && within({e->x, e->y}, rec.c, rec.r)) blast.darkmite(*e);
  });
  for (play_field::Shot& b : f.bullets)
    if (!b.isDead && within(b.position(), rec.c, rec.r)) blast.bullet(b);
  blast.score();
  entity::walkStartingLength(f.flick.list, [&](auto& e) {
    if (e && !e->isDead && e->stopped && !e->held && e->lvl > 0 &&
        within(e->position(), rec.c, rec.r))
      blast.specter(*e);
  });
  entity::walkStartingLength(f.slash.list, [&](auto& e) {
    if (!e || !blastable(*e)) return;
    const auto tip = tendrilTip(*e);
    if (e->stopped || (tip && within(*tip, rec.c, rec.r))) blast.tendril(*e);
  });
  if (!rec.player_explode)
    for (auto& e : f.ender.list)
      if (e && !e->isDead && within(e->position(), rec.c, rec.r)) e->stun();
}

}  // namespace

void resolveExplosions(MainGame& g) {
  std::vector<ExplosionRecord> queue;
  queue.swap(g.deferredExplosionCalc);
  for (const ExplosionRecord& rec : queue) {
    if (rec.generation != g.generation()) continue;
    if (rec.f)
      resolveFullScreen(g, rec);
    else
      resolveLocal(g, rec);
  }
}

// ---------------------------------------------------------------------------
// Shake and flashes

void runScreenEffects(MainGame& g, double dt) {
  eng::Group& shaken = *g.field->field;
  auto shake = [&](int k) {
    shaken.x = static_cast<double>(eng::rng().integer(-k, k));
    shaken.y = static_cast<double>(eng::rng().integer(-k, k));
  };
  if (g.field->light->flashing || g.field->light->repelling) shake(rules::LIGHT_SHAKE);
  if (g.vibrateTimer) {
    g.vibrateTimer->tick(dt);
    if (g.vibrateTimer->isFinished()) {
      g.vibrateTimer.reset();
      shaken.x = shaken.y = 0;
    } else {
      shake(rules::VIBRATE_SHAKE);
    }
  }
  if (g.frenzyMode && !g.virevErez) shake(rules::VIBRATE_SHAKE);
  if (g.flashTimer) {
    g.flashTimer->tick(dt);
    if (g.flashTimer->isFinished()) {
      g.flashTimer.reset();
      g.flashRect->alpha = 0;
    } else {
      g.flashRect->alpha = rules::FLASH_ALPHA * (1 - g.flashTimer->getRatio());
    }
  }
  if (g.flashTeleportTimer) {
    g.flashTeleportTimer->tick(dt);
    if (g.flashTeleportTimer->isFinished()) {
      g.flashTeleportTimer.reset();
      g.background->hideFlashTeleport();
    } else {
      g.background->updateFlashTeleport(g.flashTeleportTimer->getRatio());
    }
  } else {
    g.background->hideFlashTeleport();
  }
}

}  // namespace maingame
