/*
 * Puts Darkmites, motes and totems into the play field. The trickle, ring and map spawners choose
 * points and speeds and hand them to addDarkmite, which draws a level for the current game time
 * unless one is forced; spawnTrickle also refills the motes, and runSpawnTimers fires the totem,
 * ring and map spawns. Darkmites from all these sources and from splits share one list and one
 * cap, MAX_ENEMIES. The noSpawns switch is tested in the spawners, not in addDarkmite or addTotem,
 * so direct calls to those two still work when it is on.
 */
#include "game_nightfarer/evsun_spawning.h"

#include <cmath>

#include "engine/rng.h"
#include "foundation/magicres.h"
#include "game_nightfarer/evsun_rules.h"
#include "game_nightfarer/evsun_totems.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/game_trace.h"

namespace screen_maingame_evsun {

namespace rules = evsun_rules;

namespace {

std::int64_t draw(std::int64_t lo, std::int64_t hi) {
  return eng::rng().integer(lo, hi);
}

int drawLevel(double t) {
  const auto pool = rules::levelPool(t);
  return pool[static_cast<std::size_t>(draw(0, static_cast<std::int64_t>(pool.size()) - 1))];
}

bool full(const EvsunGame& g) {
  return g.field->tap.list.size() >= static_cast<std::size_t>(rules::MAX_ENEMIES);
}

vector2 turned(double dist, double deg) {
  const double a = deg * M_PI / 180;
  return {dist * std::cos(a), dist * std::sin(a)};
}

// A point with whole coordinates drawn in a box; fractional bounds are cut.
vector2 pointIn(double left, double right, double top, double bottom) {
  // Braces evaluate left to right, so x is drawn before y; swapping them would change what a given
  // seed produces.
  return {
      static_cast<double>(draw(static_cast<std::int64_t>(left), static_cast<std::int64_t>(right))),
      static_cast<double>(draw(static_cast<std::int64_t>(top), static_cast<std::int64_t>(bottom)))};
}

}  // namespace

vector2 randomPlayerProximity(EvsunGame& g, int minR, int maxR, int minAngle, int maxAngle) {
  const vector2 L = g.lightPos();
  const Bounds w = world();
  vector2 p = L.add(
      turned(static_cast<double>(draw(minR, maxR)), static_cast<double>(draw(minAngle, maxAngle))));
  // The draw above counts as the first, hence i = 1. Retries open the angle to the full circle,
  // since a narrow arc pointing off the world could miss on all of them.
  for (int i = 1; i < rules::POINT_DRAWS && !w.contains(p); ++i)
    p = L.add(turned(static_cast<double>(draw(minR, maxR)), static_cast<double>(draw(1, 360))));
  return p;
}

bool addDarkmite(EvsunGame& g, const vector2& at, double speed, const std::string& by,
                 std::optional<int> forceLevel) {
  if (full(g)) return false;
  play_field::CreatureOptions o;
  o.forceLevel = forceLevel ? *forceLevel : drawLevel(g.currentTime);
  auto e = g.field->createTapE(o);
  g.field->tap.list.push_back(e);
  e->move_speed = speed;
  e->x = at.x;
  e->y = at.y;
  g.field->faceLight(*e);
  // Needs the position set above, and sets the rotation anew, so it has to follow faceLight. The
  // trace below still reports the requested point, even if a field moved the Darkmite.
  keepOutOfFields(g, *e);
  e->cancelSummoningSickness();
  e->beginSummoningSicknessAnimation({.visible = false, .t = rules::SPAWN_ANIMATION_MS});
  game_trace::traceSpawn("enemy_tap", e->lvl, false, at, speed, by, g.currentTime);
  return true;
}

void spawnTrickle(EvsunGame& g, double dt, double t) {
  // This return also skips the mote top-up at the end.
  if (!g.rules.trickles) return;
  auto& tap = g.field->tap;
  tap.creation_rate = rules::trickleRate(t);
  const int n = tap.spawnsDue(dt);
  if (!game_trace::noSpawns()) {
    const double r = g.field->light->r_radius;
    // At r = 64 the distance is drawn from 350 to 430, at r = 100 from 400 to 430; from r = 107.5
    // on both bounds are 4r.
    const int lo = static_cast<int>(std::max(350.0, 4 * r));
    const int hi = static_cast<int>(std::max(430.0, 4 * r));
    for (int i = 0; i < n && !full(g); ++i) {
      int a0 = 1, a1 = 360;
      if (g.accelDir.magnitude() > 0) {
        const vector2 d = g.accelDir.normalized();
        // Adding 180 points away from the travel direction: a light moving along +x gives a = 180
        // and an arc from 135 to 225. Bounds below 0 or above 360 are harmless, as turned() feeds
        // them to cosine and sine.
        const int a = static_cast<int>(180 + std::atan2(d.y, d.x) * 180 / M_PI);
        a0 = a - 45;
        a1 = a + 45;
      }
      const vector2 at = randomPlayerProximity(g, lo, hi, a0, a1);
      addDarkmite(g, at, std::min(rules::TRICKLE_SPEED_CAP, rules::calcMoveSpeed(t)), "trickle");
    }
  }
  topUpMotes(g);
}

void spawnAround(EvsunGame& g) {
  if (game_trace::noSpawns()) return;
  const auto [lo, hi] = rules::ringWaveCount(g.currentTime);
  const int n = static_cast<int>(draw(lo, hi));
  const vector2 centre = g.lightPos().add(g.accelDir.cmult(rules::RING_OFFSET));
  const double R = static_cast<double>(draw(rules::RING_RADIUS_MIN, rules::RING_RADIUS_MAX));
  const double first = static_cast<double>(draw(1, 360));
  const Bounds w = world();
  for (int i = 0; i < n && !full(g); ++i) {
    vector2 off = vector2(0, R).rotate(first + 360.0 * i / n);
    const vector2 p = centre.add(off);
    // A point past an edge is mirrored across the centre on that axis, which keeps its distance R:
    // with the centre at x = 900, the right edge at 1000 and off.x = 300 it lands at 600 instead
    // of 1200.
    if (p.x < w.left || p.x > w.right) off.x = -off.x;
    if (p.y < w.top || p.y > w.bottom) off.y = -off.y;
    addDarkmite(g, centre.add(off), rules::calcMoveSpeed(g.currentTime), "ring");
  }
}

void spawnMap(EvsunGame& g) {
  if (game_trace::noSpawns()) return;
  const int n = static_cast<int>(draw(rules::MAP_WAVE_MIN, rules::MAP_WAVE_MAX));
  const Bounds w = world();
  for (int i = 0; i < n && !full(g); ++i)
    addDarkmite(g, pointIn(w.left, w.right, w.top, w.bottom), rules::calcMoveSpeed(g.currentTime),
                "map");
}

void topUpMotes(EvsunGame& g) {
  if (game_trace::noSpawns()) return;
  const int target = rules::moteTarget(g.currentTime);
  const double W = magicres::width(), H = magicres::height();
  // The screen's size serves as the world's half-size here. When the target falls below the stock,
  // nothing is removed; the loop just adds none.
  for (auto have = static_cast<int>(g.field->glowbullets.size()); have < target; ++have) {
    const vector2 at = pointIn(-W + rules::MOTE_EDGE, W - rules::MOTE_EDGE, -H + rules::MOTE_EDGE,
                               H - rules::MOTE_EDGE);
    g.createGlowBullet(at);
    game_trace::traceSpawn("glowbullet", std::nullopt, false, at, std::nullopt, "mote",
                           g.currentTime);
  }
}

void installSplit(EvsunGame& g) {
  play_field::PlayField& f = *g.field;
  // The hook holds references to g and to this field, so a new field needs its own installSplit
  // call.
  f.tap.createSplitEffect = [&g, &f](enemy_tap::Darkmite& parent) {
    const std::size_t before = f.tap.list.size();
    const std::size_t room =
        before >= static_cast<std::size_t>(rules::MAX_ENEMIES) ? 0 : rules::MAX_ENEMIES - before;
    if (room == 0) return;
    // The field makes the whole brood; those past the cap go at once,
    // before anything has seen them.
    std::size_t made = 0;
    // This callback captures locals by reference, so it must be cleared before the hook returns.
    f.onSpawn = [&](const char* kind, std::optional<int> lvl, const vector2& at,
                    std::optional<double> speed, const char* by) {
      if (made++ < room) game_trace::traceSpawn(kind, lvl, false, at, speed, by, g.currentTime);
    };
    f.createSplitEffect(parent);
    f.onSpawn = nullptr;
    // Relies on the brood being appended at the end: with 298 before and 4 children, room is 2 and
    // the last 2 are popped.
    while (f.tap.list.size() > before + room) {
      f.tap.list.back()->r_destroy();
      f.tap.list.pop_back();
    }
  };
}

void reset_totemtimer(EvsunGame& g) {
  // At the start with level 2 the range 9000 to 11000 loses 1500, so the wait is drawn from 7500
  // to 9500 ms.
  auto [lo, hi] = rules::totemDropRange(g.currentTime);
  const double cut = rules::totemCut(g.lightsummoner);
  g.totemTimer = rtimer::create(static_cast<double>(
      draw(static_cast<std::int64_t>(lo - cut), static_cast<std::int64_t>(hi - cut))));
}

void spawnTotem(EvsunGame& g) {
  if (game_trace::noSpawns()) return;
  auto& held = g.totems->kit().powerup_totems;
  // A drop that meets the cap is lost, not postponed: runSpawnTimers draws a new interval either
  // way.
  if (static_cast<int>(held.size()) >= g.maxTotemCount) return;
  const Bounds a = totemArea();
  const vector2 L = g.lightPos();
  const double near = magicres::width() / 2;
  vector2 p = pointIn(a.left, a.right, a.top, a.bottom);
  // Redraws points within half a screen width of the light; after 50 draws the last point stands,
  // near or not.
  for (int i = 1; i < rules::POINT_DRAWS && p.subtract(L).magnitude() <= near; ++i)
    p = pointIn(a.left, a.right, a.top, a.bottom);
  addTotem(g, totem::getRandomTotemType(), p, "totem");
}

void addTotem(EvsunGame& g, int kind, const vector2& at, const std::string& by) {
  totem::Options o;
  o.type = kind;
  o.parent = g.field->particleLayer.get();
  auto t = totem::create(o);
  t->lgref = &g;
  t->setPosition(at.x, at.y);
  g.totems->kit().powerup_totems.push_back(t);
  game_trace::traceSpawn("totem", std::nullopt, false, at, std::nullopt, by, g.currentTime);
}

void runSpawnTimers(EvsunGame& g, double dt) {
  g.totemTimer.tick(dt);
  if (g.totemTimer.isFinished()) {
    spawnTotem(g);
    reset_totemtimer(g);
  }
  g.spawnAroundTimer.tick(dt);
  if (g.spawnAroundTimer.isFinished()) {
    g.spawnAroundTimer.reset();
    spawnAround(g);
  }
  g.spawnMapTimer.tick(dt);
  if (g.spawnMapTimer.isFinished()) {
    g.spawnMapTimer.reset();
    spawnMap(g);
  }
}

}  // namespace screen_maingame_evsun
