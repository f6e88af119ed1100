/*
 * Turns finger gestures into kills on the field's lists and reports them to the sink. Each gesture
 * first filters out what is dead or out of reach, then marks the kill, registers it and adds its
 * score. tapAt also ends in encircle on one platform, so a single tap there can reach Warpods too.
 */
#include "gameplay/field_touch.h"

#include "engine/engine.h"
#include "foundation/raudio.h"
#include "gameplay/field_rules.h"

namespace field_touch {

namespace rules = field_rules;
using play_field::within;

void tapAt(play_field::PlayField& f, const vector2& at, kill_sink::KillSink& sink,
           const std::function<void(enemy_tap::Darkmite&)>& afterKill) {
  int n = 0;
  entity::walkStartingLength(f.tap.list, [&](auto& e) {
    if (!e || !play_field::canBeHit(*e) || e->stopped) return;
    if (!within({e->x, e->y}, at, rules::TAP_REACH)) return;
    // Marked dead before the sink and afterKill run, so code they call already sees this Darkmite
    // as dead.
    e->isDead = true;
    sink.registerKill(entity::KILL_TAP, e->lvl);
    e->beginDeathSequence(f.tap);
    ++n;
    if (afterKill) afterKill(*e);
  });
  // At this point n holds Darkmites alone, so bullets add neither to the sound nor to tapKilled.
  // The loop below carries the same count on: 2 Darkmites and 1 bullet report tapKilled(2), then
  // score 9.
  if (n > 0) {
    raudio().playSfx("sfx_e_tap2");
    sink.tapKilled(n);
  }
  for (play_field::Shot& b : f.bullets) {
    if (b.isDead || !within(b.position(), at, rules::TAP_REACH)) continue;
    b.isDead = true;
    sink.registerKill(entity::KILL_TAP, std::nullopt);
    f.bulletsCheckDelFlag = true;
    ++n;
  }
  if (n > 0) {
    sink.addMultPoint(static_cast<double>(n) * n);
    sink.handKill(entity::KILL_TAP, n);
  }
  for (play_field::Shot& m : f.glowbullets)
    if (!m.isDead && within(m.position(), at, rules::TAP_REACH))
      m.move_multiplier = rules::MOTE_RUSH;
  if (eng::Engine::current().device().platformName == "Win")
    encircle(f, at.x, at.y, rules::DESKTOP_CIRCLE, sink);
}

bool cutTendrils(play_field::PlayField& f, const vector2& from, const vector2& to, int& cuts,
                 kill_sink::KillSink& sink, const CutRule& rule) {
  bool cut = false;
  entity::walkStartingLength(f.slash.list, [&](auto& e) {
    // With firstOnly, the pass goes on after a cut but ignores the remaining Tendrils.
    if (!e || e->isDead || (cut && rule.firstOnly)) return;
    const auto i = e->checkClosestSeg(from, to);
    if (!i) return;
    if (rule.beforeCut) rule.beforeCut(*e);
    // beforeCut may have destroyed the Tendril. It then counts as no cut, so with firstOnly the
    // next one crossed can still be taken.
    if (e->destroyed()) return;
    // Read before kill, so the registered level is the one the Tendril had when it was cut.
    const int lvl = e->lvl;
    sink.handKill(entity::KILL_SLASH, enemy_slash::numpts - *i + 1);
    sink.addMultPoint(rules::cutFactor(*i, enemy_slash::numpts));
    e->kill(*i);
    sink.registerKill(entity::KILL_SLASH, lvl);
    raudio().playSfx("sfx_slice");
    sink.fingerCut(++cuts);
    cut = true;
  });
  if (!cut) return false;
  if (rule.flashScreen) f.owner().flashScreen();
  f.psystem->createSwiperDust(to, to.subtract(from));
  return true;
}

bool flingTouch(play_field::PlayField& f, enemy_flick::FlickEnemy& e, const eng::TouchEvent& ev,
                kill_sink::KillSink& sink) {
  enemy_flick::FlingHooks hooks;
  // The hook holds f and sink by reference, so both must outlive any call to it.
  hooks.onFling = [&f, &sink](enemy_flick::FlickEnemy& flung) {
    const double d = flung.position().subtract(f.lightPosition()).magnitude();
    const double m = rules::flingFactor(d);
    sink.addMultPoint(m);
    // flingFactor returns a whole number, so the cast drops nothing.
    sink.handKill(entity::KILL_FLICK, static_cast<int>(m));
    sink.registerKill(entity::KILL_FLICK, flung.lvl);
  };
  return enemy_flick::grabAndFling(e, ev, f.flick, hooks);
}

void encircle(play_field::PlayField& f, double x, double y, double r, kill_sink::KillSink& sink) {
  entity::walkStartingLength(f.ender.list, [&](auto& e) {
    if (!e || e->isDead || e->destroyed() || !e->encircledBy(x, y, r)) return;
    raudio().playSfx("sfx_e_ender");
    e->kill();
    // kill may cost just one of several lives; the sound plays either way, but score and
    // registration wait for the last.
    if (!e->isDead) return;
    sink.addMultPoint(e->isBaby ? rules::BABY_WARPOD_FACTOR : rules::WARPOD_FACTOR);
    sink.registerKill(entity::KILL_ENDER, std::nullopt);
  });
}

}  // namespace field_touch
