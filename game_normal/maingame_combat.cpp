/*
 * Runs the frame passes in which creatures, shots and motes meet the light, and in which blasts
 * and screen effects play out. The contact pass carries a working radius through its steps and
 * writes it back to the light once, at the end. A hit there starts a ring blast through
 * callExplosion, which queues a record after a delay; resolveExplosions applies that record on a
 * later frame. The generation stamped on each record ties it to the game that started it.
 */
#include "game_normal/maingame_combat.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/rng.h"
#include "engine/tween.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame_scoring.h"
#include "gameplay/field_blasts.h"
#include "gameplay/powerup_looks.h"

namespace maingame {

namespace rules = light_rules;
using enemy_flick::FlickEnemy;
using enemy_slash::SlashEnemy;
using enemy_tap::Darkmite;
using play_field::tendrilTip;
using play_field::within;

namespace {

// The index of the first object of the list, as it stood when the search
// began, that `test` accepts.
template <class L, class Test>
std::optional<std::size_t> firstOf(L& list, Test&& test) {
  // The search stops at the starting length, so objects appended by `test` are not visited, and
  // the second bound guards against a list that shrinks meanwhile. Null entries are skipped.
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n && i < list.size(); ++i)
    if (list[i] && test(*list[i])) return i;
  return std::nullopt;
}

void impactDust(GameScreen& g, const vector2& at) {
  // The second argument points from the light towards the contact.
  g.field->psystem->createImpactDust(at, at.subtract(g.field->lightPosition()));
}

void releaseHeld(GameScreen& g, FlickEnemy& e) {
  g.passCounters().add("flick_dragged");
  // The finger's focus is cleared while touch_id is still known; the reset below forgets which
  // finger it was.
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
Contact hurt(GameScreen& g, double r) {
  glow::Light& light = *g.field->light;
  if (rules::noDamage()) return {r};
  if (light.hasShield()) {
    light.reduceShield();
    return {r};
  }
  // With no upgrade a radius of 16 drops to 8 and the light survives, while 14 would drop to 7, so
  // the hit is reported as out and the radius comes back unreduced.
  const double next = rules::hitRadius(r, g.darkresistance);
  if (next < rules::OUT_RADIUS) return {r, true};
  return {next};
}

// The options' hook hears of each contact before the light takes it.
void contacted(GameScreen& g, const char* kind, std::optional<int> lvl) {
  if (g.passes.onContact) g.passes.onContact(g, kind, lvl);
}

Contact touchLight(GameScreen& g, double r, int lvl) {
  // Level 0 feeds the light and never reaches hurt, so it spends no shield: a radius of 32 becomes
  // 48.
  if (lvl == 0) {
    g.playerShowAbsorbEffect({});
    g.addPhotons(rules::LEVEL0_PHOTONS);
    return {r + rules::LEVEL0_GAIN};
  }
  return hurt(g, r);
}

// While siphons stand on the field each mote within their reach goes to the
// first of them, and none feeds the light. False when none stands.
bool siphonsCatchMotes(GameScreen& g) {
  play_field::PlayField& f = *g.field;
  if (!f.siphoning()) return false;
  for (play_field::Shot& m : f.glowbullets) {
    if (m.isDead) continue;
    const auto slot = light_siphons::catcher(*f.siphons, m.position());
    if (!slot) continue;
    m.isDead = true;
    f.glowbulletsCheckDelFlag = true;
    // Slots count from 0 but the hook gets them from 1, so slot 0 is reported as 1.
    if (g.passes.onMoteCaught) g.passes.onMoteCaught(g, static_cast<int>(*slot) + 1);
  }
  return true;
}

}  // namespace

void moveEnemies(GameScreen& g, double dt) {
  g.field->moveEnemies(dt, g.frenzyMode);
}

// ---------------------------------------------------------------------------
// Contact with the light

void fadeOutSpecter(GameScreen& g, FlickEnemy& e) {
  field_blasts::fadeOutSpecter(*g.field, e);
}

void collideWithLight(GameScreen& g) {
  play_field::PlayField& f = *g.field;
  glow::Light& light = *f.light;
  const vector2 L = f.lightPosition();
  // The radius and shields before any contact are kept for step 8, which compares against them.
  // Each step below tests its reach with the current r, so a gain or loss in one step changes what
  // the next can touch. Steps 1 to 5 take at most one object each per frame.
  const double oldR = light.r_radius;
  const int oldShields = light.currentShieldCount;
  double r = oldR;
  bool out = false;

  // 1. Darkmites.
  if (auto i = firstOf(f.tap.list, [&](Darkmite& e) {
        const double reach = r + e.r_radius;
        return play_field::canBeHit(e) &&
               L.subtract(vector2(e.x, e.y)).sqrMagnitude() <= reach * reach;
      })) {
    auto e = f.tap.list[*i];
    impactDust(g, {e->x, e->y});
    contacted(g, "enemy_tap", e->lvl);
    const Contact c = touchLight(g, r, e->lvl);
    // A hit that puts the light out leaves the creature alive and r unchanged; the later steps
    // still run, and the end of the pass acts on `out`.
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
    contacted(g, "enemy_flick", e->lvl);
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
    contacted(g, "enemy_slash", e->lvl);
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
    contacted(g, "enemy_ender", std::nullopt);
    // Read before hurt, which may spend the last shield and so hide that this contact was
    // shielded.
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
    contacted(g, "bullet", std::nullopt);
    const Contact c = hurt(g, r);
    if (c.out) {
      out = true;
    } else {
      b.isDead = true;
      r = c.r;
    }
    if (b.isDead) f.bulletsCheckDelFlag = true;
    // Only the first live bullet in reach counts this frame; others stay alive for the next one.
    break;
  }

  // 6. Light motes: every one that arrives, unless siphons stand and take
  // them.
  if (!siphonsCatchMotes(g)) {
    for (play_field::Shot& m : f.glowbullets) {
      if (m.isDead || !within(m.position(), L, r)) continue;
      // The radius grows before scoring and before the next mote is tested: at 32, two motes
      // arriving together pass 33 and then 34 to addPoints, and the second is tested against 33.
      r += rules::MOTE_GAIN;
      m.isDead = true;
      f.glowbulletsCheckDelFlag = true;
      g.addPoints(r);
      g.playerShowAbsorbEffect({});
      g.addPhotons(1);
    }
  }

  // 8. The light takes the outcome: a ring blast around a hit light, the
  // hit animation, or growth.
  const bool shieldChanged = light.currentShieldCount != oldShields;
  if (r != light.r_radius || shieldChanged) {
    if ((r < oldR || shieldChanged) && !out) {
      // The ring reaches twice the radius the light had before the hit, so a light of 64 sends one
      // of 128. A spent shield also triggers it, though the radius may be unchanged.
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

void callExplosion(GameScreen& g, const ExplosionCall& opts) {
  const vector2 c(opts.x, opts.y);
  const double radius = opts.radius.value_or(rules::DEFAULT_BLAST_RADIUS);
  double delay = rules::BLAST_DELAY_MS;
  if (opts.etype == "ring") {
    g.vibrateScreen(rules::RING_SHAKE_MS);
    delay = rules::RING_DELAY_MS;
  } else {
    powerup_looks::showBlastGlow(*g.effects, g.visitLife(), c);
  }
  // Freezing happens at once, while the blast itself waits for the delay below.
  field_blasts::freezeAround(*g.field, c, radius);
  // Taken now rather than inside the callback, so a blast that outlasts its game carries the old
  // number and resolveExplosions drops it. The callback holds g by reference, so the screen must
  // outlive it.
  const int generation = g.generation();
  const bool playerExplode = opts.player_explode;
  g.gameLife().after(delay, [&g, c, radius, playerExplode, generation] {
    g.deferredExplosionCalc.push_back({{c, radius, false, "", playerExplode}, generation});
  });
}

void resolveExplosions(GameScreen& g) {
  std::vector<ExplosionRecord> queue;
  // Swapping empties the member first, so records pushed while these resolve wait for the next
  // call and cannot disturb the loop.
  queue.swap(g.deferredExplosionCalc);
  for (const ExplosionRecord& rec : queue) {
    if (rec.generation != g.generation()) continue;
    ScoringSink sink(g);
    field_blasts::resolve(*g.field, rec, sink);
  }
}

// ---------------------------------------------------------------------------
// Shake and flashes

void runScreenEffects(GameScreen& g, double dt) {
  eng::Group& shaken = *g.field->field;
  // Sets the offset rather than adding to it, so the last shake in a frame wins: a running
  // vibration replaces the light's smaller one.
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
  if (g.frenzyMode && !g.passes.bloodMoon) shake(rules::VIBRATE_SHAKE);
  if (g.flashTimer) {
    g.flashTimer->tick(dt);
    if (g.flashTimer->isFinished()) {
      g.flashTimer.reset();
      g.flashRect->alpha = 0;
    } else {
      // Fades from the full alpha towards zero: a ratio of 0.5 gives 0.05.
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
    // Runs on every frame without a teleport timer, so the background is told to hide repeatedly.
    g.background->hideFlashTeleport();
  }
}

}  // namespace maingame
