#include "game_normal/maingame_touch.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/raudio.h"
#include "game_normal/light_rules.h"
#include "game_normal/stroke_history.h"

namespace maingame {

namespace rules = light_rules;

namespace {

bool near(const vector2& a, const vector2& b, double reach) {
  return a.subtract(b).sqrMagnitude() <= reach * reach;
}

// One white line from an earlier point of the finger to its newest point,
// fading out to nothing.
void trailLine(MainGame& g, const vector2& from, const vector2& to) {
  auto line = eng::Line::make(g.effects.get(), from.x, from.y, to.x, to.y);
  line->setStrokeColor(255, 255, 255);
  line->strokeWidth = rules::TRAIL_WIDTH;
  eng::TweenProps fade;
  fade.alpha = 0;
  fade.strokeWidth = 0;
  eng::TweenOpts o;
  o.time = rules::TRAIL_FADE_MS;
  o.onComplete = [l = std::weak_ptr<eng::Line>(line)] {
    if (auto n = l.lock()) n->removeSelf();
  };
  g.visitLife().tweenTo(line, fade, std::move(o));
}

void drawTrail(MainGame& g, SwipeInfo& s, const vector2& p) {
  s.endPoints.push_front(p);
  if (s.endPoints.size() > rules::TRAIL_POINTS) s.endPoints.pop_back();
  for (const vector2& q : s.endPoints)
    if (q != p) trailLine(g, q, p);
}

// The cuts of one move of a finger that has travelled far enough.
void cutTendrils(MainGame& g, SwipeInfo& s, const vector2& from, const vector2& to) {
  bool cut = false;
  entity::walkStartingLength(g.field->slash.list, [&](auto& e) {
    if (!e || e->isDead) return;
    const auto i = e->checkClosestSeg(from, to);
    if (!i) return;
    const int lvl = e->lvl;
    g.addMultPoint(rules::cutFactor(*i, enemy_slash::numpts));
    e->kill(*i);
    g.registerKill(entity::KILL_SLASH, lvl);
    raudio().playSfx("sfx_slice");
    if (++s.kills >= rules::MEDUSA_CUTS) ingame_counters::flagOnce("medusaslayer");
    cut = true;
  });
  if (!cut) return;
  g.flashScreen();
  g.field->psystem->createSwiperDust(to, to.subtract(from));
}

void moveFinger(MainGame& g, SwipeInfo& s, const vector2& p) {
  if (s.holdGood && s.startTouch && !near(p, *s.startTouch, rules::HOLD_REACH)) s.endHold();
  s.swipeDist += p.subtract(*s.prevTouch).magnitude();
  if (s.swipeDist > rules::SWIPE_TRAVEL) s.swipeGood = true;
  if (s.swipeGood) cutTendrils(g, s, *s.prevTouch, p);
  s.prevTouch = p;
}

}  // namespace

void backgroundTouch(MainGame& g, const eng::TouchEvent& ev) {
  g.ingame_counters.set("done_something", 1);
  eng::TouchEvent queued = ev;
  queued.target = nullptr;  // the node may be gone by the next frame
  g.deferredTouchEvents.push_back(queued);
  if (g.dead() || ev.phase != eng::TouchPhase::Ended) return;
  const auto result = stroke_history::finishedStroke(ev);
  if (!result) return;
  if (result->gesture == "O") calcEnderEncircle(g, result->x, result->y, result->r);
  eng::logLine("[GESTURE] " + result->gesture);
  stroke_history::remember(g.gesture_history, result->gesture);
}

void calcTouchEvents(MainGame& g) {
  if (g.deferredTouchEvents.empty()) return;
  std::vector<eng::TouchEvent> queue;
  queue.swap(g.deferredTouchEvents);
  for (const eng::TouchEvent& ev : queue) calcTouchEvent(g, ev);
}

void calcTouchEvent(MainGame& g, const eng::TouchEvent& ev) {
  SwipeInfo& s = g.swipeInfo[ev.id];
  const vector2 p(ev.x, ev.y);
  if (g.dead()) return;
  switch (ev.phase) {
    case eng::TouchPhase::Began:
      s.swipeDist = 0;
      s.prevTouch = s.startTouch = p;
      s.holdGood = true;
      s.startTime = eng::nowMs();
      drawTrail(g, s, p);
      tapAt(g, p);
      break;
    case eng::TouchPhase::Moved:
      if (s.prevTouch) moveFinger(g, s, p);
      drawTrail(g, s, p);
      break;
    // A touch the system takes back ends like one the finger lifts: a
    // cancelled corner hold must never go on to pause or open the panel.
    case eng::TouchPhase::Ended:
    case eng::TouchPhase::Cancelled:
      s.endHold();
      g.swipeInfo.erase(ev.id);
      break;
  }
}

void tapAt(MainGame& g, const vector2& at) {
  play_field::PlayField& f = *g.field;
  int n = 0;
  entity::walkStartingLength(f.tap.list, [&](auto& e) {
    if (!e || !play_field::canBeHit(*e) || e->stopped) return;
    if (!near({e->x, e->y}, at, rules::TAP_REACH)) return;
    e->isDead = true;
    g.registerKill(entity::KILL_TAP, e->lvl);
    e->beginDeathSequence(f.tap);
    ++n;
  });
  if (n > 0) {
    raudio().playSfx("sfx_e_tap2");
    g.ingame_counters.raise("max_kills_in_a_tap", n);
  }
  for (play_field::Shot& b : f.bullets) {
    if (b.isDead || !near(b.position(), at, rules::TAP_REACH)) continue;
    b.isDead = true;
    g.registerKill(entity::KILL_TAP, std::nullopt);
    f.bulletsCheckDelFlag = true;
    ++n;
  }
  if (n > 0) g.addMultPoint(static_cast<double>(n) * n);
  for (play_field::Shot& m : f.glowbullets)
    if (!m.isDead && near(m.position(), at, rules::TAP_REACH)) m.move_multiplier = rules::MOTE_RUSH;
  if (eng::Engine::current().device().platformName == "Win")
    calcEnderEncircle(g, at.x, at.y, rules::DESKTOP_CIRCLE);
}

bool flickTouch(MainGame& g, const eng::TouchEvent& ev) {
  auto e = enemy_flick::enemyOf(ev.target);
  if (!e) return false;
  g.ingame_counters.set("done_something", 1);
  if (ev.phase == eng::TouchPhase::Began && g.dead()) return false;
  enemy_flick::FlingHooks hooks;
  hooks.onFling = [&g](enemy_flick::FlickEnemy& flung) {
    const double d = flung.position().subtract(g.field->lightPosition()).magnitude();
    g.addMultPoint(rules::flingFactor(d));
    g.registerKill(entity::KILL_FLICK, flung.lvl);
  };
  return enemy_flick::grabAndFling(*e, ev, g.field->flick, hooks);
}

void calcEnderEncircle(MainGame& g, double x, double y, double r) {
  entity::walkStartingLength(g.field->ender.list, [&](auto& e) {
    if (!e || e->isDead || e->destroyed() || !e->encircledBy(x, y, r)) return;
    raudio().playSfx("sfx_e_ender");
    e->kill();
    if (!e->isDead) return;
    g.addMultPoint(e->isBaby ? rules::BABY_WARPOD_FACTOR : rules::WARPOD_FACTOR);
    g.registerKill(entity::KILL_ENDER, std::nullopt);
  });
}

}  // namespace maingame
