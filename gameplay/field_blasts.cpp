/*
 * Applies an explosion to the play field in two steps: freezeAround marks what stands near the
 * centre as stopped, and resolve kills through a Kills object that reports to the sink. The
 * stopped flag links the two, since the local pass kills a Specter only if it is frozen. The
 * full-screen and local passes choose victims differently but share the same kill methods, so
 * scoring and death handling stay alike. A killed Specter goes through fadeOutSpecter, which
 * raises the delete flags only once its fade ends.
 */
#include "gameplay/field_blasts.h"

#include <cmath>

#include "engine/rng.h"
#include "engine/tween.h"
#include "gameplay/field_rules.h"

namespace field_blasts {

namespace rules = field_rules;
using enemy_flick::FlickEnemy;
using enemy_slash::SlashEnemy;
using enemy_tap::Darkmite;
using play_field::canBeHit;
using play_field::tendrilTip;
using play_field::within;

void fadeOutSpecter(play_field::PlayField& f, FlickEnemy& e) {
  // Set before the fade begins, so the passes here skip the Specter while it is still visible.
  e.isDead = true;
  e.fadeDeath = true;
  e.vel = {};
  const vector2 at = e.position();
  rveyra_particles::RemainsSpec dust;
  dust.x = at.x;
  dust.y = at.y;
  dust.r = 40;
  dust.goaly_off = -static_cast<double>(eng::rng().integer(90, 130));
  // Dust grows with the square of the level: level 3 gives 4.5, rounded to 5, so 9 pieces.
  dust.num = 4 + static_cast<int>(std::lround(e.lvl * e.lvl / 2.0));
  dust.color = rveyra_particles::kBlack;
  f.psystem->createBlackDustRemains(dust);
  if (!e.dgroup) return;
  eng::TweenProps fade;
  fade.alpha = 0;
  eng::TweenOpts o;
  o.time = rules::SPECTER_FADE_MS;
  // The field's list can be gone by the time the fade ends, so recAlive is checked before rec is
  // touched.
  o.onComplete = [&e, rec = &f.flick, recAlive = f.flick.watch()] {
    e.deleteFlag = true;
    if (!recAlive.expired()) rec->checkDelFlag = true;
  };
  e.life().tweenTo(e.dgroup, fade, std::move(o));
}

void freezeAround(play_field::PlayField& f, const vector2& c, double radius) {
  for (auto& e : f.tap.list)
    if (e && canBeHit(*e) && e->lvl > 0 && within({e->x, e->y}, c, radius)) e->stopped = true;
  for (auto& e : f.flick.list)
    if (e && !e->isDead && !e->held && e->lvl > 0 && within(e->position(), c, radius)) {
      e->stopped = true;
      e->vel = {};
    }
  // A Tendril is judged by its tip alone; one without a tip is left moving.
  for (auto& e : f.slash.list) {
    if (!e || e->lvl <= 0) continue;
    if (auto tip = tendrilTip(*e); tip && within(*tip, c, radius)) e->stopped = true;
  }
  for (play_field::Shot& b : f.bullets)
    if (!b.isDead && within(b.position(), c, radius)) b.stopped = true;
}

namespace {

// The kills of one blast.
struct Kills {
  play_field::PlayField& f;
  kill_sink::KillSink& sink;
  int n = 0;  // Darkmites and bullets of this blast

  void darkmite(Darkmite& e) {
    // Unfreezes the creature first, so its death does not start in the stopped state.
    e.stopped = false;
    sink.registerKill(entity::KILL_TAP, e.lvl);
    // ignoreSplit is asked for here, while a Darkmite killed by a tap dies with the default
    // options.
    e.beginDeathSequence(f.tap, {.ignoreSplit = true});
    ++n;
  }
  void bullet(play_field::Shot& b) {
    b.isDead = true;
    sink.registerKill(entity::KILL_TAP, std::nullopt);
    f.bulletsCheckDelFlag = true;
    ++n;
  }
  void specter(FlickEnemy& e) {
    e.vel = {};
    e.stopped = false;
    sink.registerKill(entity::KILL_FLICK, e.lvl);
    // Measured from where it appeared, which its walk never changes.
    sink.addMultPoint(rules::flingFactor(f.lightPosition().subtract(e.spos).magnitude()));
    fadeOutSpecter(f, e);
  }
  void tendril(SlashEnemy& e) {
    e.stopped = false;
    e.kill(2, {.fullDeath = true, .exploded = true});
    sink.addMultPoint(rules::EXPLODED_TENDRIL_FACTOR);
    sink.registerKill(entity::KILL_SLASH, e.lvl);
  }
  // Must run once, after the last Darkmite and bullet: 3 Darkmites and 2 bullets make n = 5 and
  // score 25. Specters and Tendrils score on their own and leave n alone.
  void score() { sink.addMultPoint(static_cast<double>(n) * n); }
};

bool blastable(SlashEnemy& e) {
  return !e.isDead && !e.hidden && !e.destroyed() && e.lvl > 0 && e.getFront();
}

// The kinds are tested one by one, so "all" passes through the four branches in turn, while a
// single kind enters just its own.
void resolveFullScreen(play_field::PlayField& f, const Blast& rec, kill_sink::KillSink& sink) {
  const bool all = rec.ft == "all";
  Kills kills{f, sink};
  if (all || rec.ft == "tap") {
    entity::walkStartingLength(f.tap.list, [&](auto& e) {
      if (e && canBeHit(*e) && e->lvl > 0) kills.darkmite(*e);
    });
    for (play_field::Shot& b : f.bullets)
      if (!b.isDead) kills.bullet(b);
    kills.score();
  }
  if (all || rec.ft == "flick")
    entity::walkStartingLength(f.flick.list, [&](auto& e) {
      if (e && !e->isDead && !e->held && e->lvl > 0) kills.specter(*e);
    });
  if (all || rec.ft == "slash")
    entity::walkStartingLength(f.slash.list, [&](auto& e) {
      if (e && blastable(*e)) kills.tendril(*e);
    });
  if (all || rec.ft == "ender")
    for (auto& e : f.ender.list)
      if (e && !e->isDead) e->stun();
}

void resolveLocal(play_field::PlayField& f, const Blast& rec, kill_sink::KillSink& sink) {
  Kills kills{f, sink};
  entity::walkStartingLength(f.tap.list, [&](auto& e) {
    if (e && canBeHit(*e) && e->lvl > 0 && within({e->x, e->y}, rec.c, rec.r)) kills.darkmite(*e);
  });
  for (play_field::Shot& b : f.bullets)
    if (!b.isDead && within(b.position(), rec.c, rec.r)) kills.bullet(b);
  kills.score();
  // Needs both the frozen state and the radius: a Specter that came in after the freeze is spared,
  // and so is a frozen one outside the ring.
  entity::walkStartingLength(f.flick.list, [&](auto& e) {
    if (e && !e->isDead && e->stopped && !e->held && e->lvl > 0 &&
        within(e->position(), rec.c, rec.r))
      kills.specter(*e);
  });
  entity::walkStartingLength(f.slash.list, [&](auto& e) {
    if (!e || !blastable(*e)) return;
    const auto tip = tendrilTip(*e);
    if (e->stopped || (tip && within(*tip, rec.c, rec.r))) kills.tendril(*e);
  });
  // Warpods need no freeze to be stunned; being in the radius now is enough.
  if (!rec.player_explode)
    for (auto& e : f.ender.list)
      if (e && !e->isDead && within(e->position(), rec.c, rec.r)) e->stun();
}

}  // namespace

void resolve(play_field::PlayField& f, const Blast& blast, kill_sink::KillSink& sink) {
  if (blast.f)
    resolveFullScreen(f, blast, sink);
  else
    resolveLocal(f, blast, sink);
}

}  // namespace field_blasts
