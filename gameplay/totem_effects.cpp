/*
 * Turns a tapped totem into its effect in two stages. A tap scores and pops the totem, and the pop
 * queues a small record with kind, place and reach. Running the queue later starts rings, fields,
 * motes or turrets from those records, so an effect does not need its totem to be alive any more.
 * Finished totems are just flagged, and the sweep takes them off the list once the shared delete
 * flag is up.
 */
#include "gameplay/totem_effects.h"

#include <string>

#include "engine/rng.h"
#include "gameplay/totem_explosions.h"
#include "gameplay/totem_fields.h"

namespace totem_kit {

namespace {

using totem::TOTEM_TYPE;

constexpr double RING_GROW_MS = 300;
constexpr double RING_FADE_MS = 700;
constexpr double RING_MID_ALPHA = 0.5;
constexpr int MOTES_MIN = 30, MOTES_MAX = 50;
constexpr int MOTE_THROW_MIN = 100, MOTE_THROW_MAX = 150;
constexpr double MOTE_THROW_MS = 350;

// A totem already popping or burst is refused, so a second tap before the sweep can neither score
// it nor queue its effect again.
bool tappable(const totem::Totem& t) {
  return !t.isAbsorbed && !t.isExploded && !t.exploding && !t.destroyed();
}

bool withinTap(const totem::Totem& t, const vector2& at) {
  return vector2(t.x, t.y).subtract(at).sqrMagnitude() <= TAP_REACH * TAP_REACH;
}

// The ring of an effect: it grows for 300 ms, then `grown` runs, then it
// fades out over 700 ms and goes.
void playRing(TotemKit& kit, const RingLook& look, double x, double y, double r,
              std::function<void()> grown) {
  // The picture is made `base` wide, so a scale of r * start / base draws it r * start wide. With
  // r 350, start 0.5 and base 700 the scale is 0.25, or 175 across.
  auto ring = eng::Image::make(&kit.host.effectsLayer(), look.image, look.base, look.base);
  ring->x = x;
  ring->y = y;
  ring->setScale(r * look.start / look.base);
  kit.keepTransient(ring);
  eng::TweenProps mid;
  mid.alpha = RING_MID_ALPHA;
  mid.xScale = mid.yScale = r * look.mid / look.base;
  eng::TweenOpts g;
  g.time = RING_GROW_MS;
  g.onComplete = kit.guardRun(std::move(grown));
  kit.run().tweenTo(ring, mid, std::move(g));
  eng::TweenProps end;
  end.alpha = 0;
  end.xScale = end.yScale = r * look.end / look.base;
  eng::TweenOpts f;
  f.time = RING_FADE_MS;
  // Both tweens are handed over now; this delay holds the fade back until the growth is done, so
  // the ring lasts 1000 ms in all.
  f.delay = RING_GROW_MS;
  std::weak_ptr<eng::Node> weak = ring;
  f.onComplete = [weak] {
    if (auto n = weak.lock()) n->removeSelf();
  };
  kit.run().tweenTo(ring, end, std::move(f));
}

void startEffect(TotemKit& kit, const TotemEffect& e) {
  const double x = e.x, y = e.y, r = e.r;
  // The ring callbacks run 300 ms later, when the queue record behind `e` is gone, so they copy x,
  // y and r and hold the kit by pointer.
  TotemKit* k = &kit;
  switch (e.type) {
    case TOTEM_TYPE::ELECTRIC_FIELD:
      playSound("sfx_explosion");
      playRing(kit, ELECTRIC_FIELD_RING, x, y, r, [k, x, y, r] {
        pushDeferredExplosionCalc(*k, {.c = {x, y}, .r = r, .type = "chain"});
      });
      break;
    case TOTEM_TYPE::CIRCLE_OF_PROTECTION:
      spawnCircleOfProtection(kit, x, y);
      break;
    case TOTEM_TYPE::EMBER_SOUL:
      playRing(kit, EMBER_SOUL_RING, x, y, r, [k, x, y, r] {
        // Blast and flames share the doubled reach: r 350 gives 700 for both.
        pushDeferredExplosionCalc(*k, {.c = {x, y}, .r = 2 * r, .type = "ember"});
        playSound("sfx_totem_embersoul_explosion");
        generateFlames(*k, x, y, 2 * r, 12000);
      });
      break;
    case TOTEM_TYPE::VORTEX:
      generateVortex(kit, x, y);
      break;
    case TOTEM_TYPE::DAYBREAK:
      playSound("sfx_explosion");
      playRing(kit, kit.config.daybreakRing, x, y, r, [k, x, y, r] {
        pushDeferredExplosionCalc(*k, {.c = {x, y}, .r = 0.8 * r, .type = "daybreak"});
      });
      break;
    case TOTEM_TYPE::RASPCORE:
      explodeGlowBullets(kit, x, y);
      break;
    case TOTEM_TYPE::CHAKRA:
      spawnTurret(kit, x, y);
      break;
    default:
      break;
  }
}

}  // namespace

totem::Totem* totemAt(TotemKit& kit, const vector2& at) {
  for (auto& t : kit.powerup_totems)
    if (t && tappable(*t) && withinTap(*t, at)) return t.get();
  return nullptr;
}

void burstTotem(TotemKit& kit, totem::Totem& t) {
  if (t.type == TOTEM_TYPE::CHAKRA && kit.config.chakraTapAtOnce) {
    pushTotemEffect(kit, {.type = t.type, .x = t.x, .y = t.y});
    t.isExploded = true;
    kit.powerup_totems_checkDelFlag = true;
    return;
  }
  // The callbacks hold the totem weakly and read its place when they run. If it has gone by then,
  // no effect is queued, but the sweep is still asked for.
  std::weak_ptr<totem::Totem> weak = t.weakAs<totem::Totem>();
  TotemKit* k = &kit;
  t.doExplodeAnim(kit.guardRun([k, weak] {
    if (auto p = weak.lock()) pushTotemEffect(*k, {.type = p->type, .x = p->x, .y = p->y});
  }),
                  kit.guardRun([k, weak] {
                    if (auto p = weak.lock()) p->isExploded = true;
                    k->powerup_totems_checkDelFlag = true;
                  }));
}

int tapTotems(TotemKit& kit, const vector2& at) {
  int n = 0;
  entity::walkStartingLength(kit.powerup_totems, [&](std::shared_ptr<totem::Totem>& t) {
    if (!t || !tappable(*t) || !withinTap(*t, at)) return;
    ++n;
    if (kit.config.scored) {
      kit.host.addPoints(TOTEM_POINTS);
      kit.host.countTotem("t_totems");
      if (auto id = totem::getTotemIdFromIdx(t->type)) kit.host.countTotem("t_" + *id);
    }
    burstTotem(kit, *t);
  });
  return n;
}

void pushTotemEffect(TotemKit& kit, const TotemEffect& effect) {
  kit.totemEffectQueue.push_back(effect);
  if (effect.type == TOTEM_TYPE::DAYBREAK) daybreakFlashScreen(kit);
}

void calcTotemEffects(TotemKit& kit) {
  if (kit.totemEffectQueue.empty()) return;
  // Swapping the queue out first means an effect pushed while these start waits for the next call
  // and cannot disturb this loop.
  std::vector<TotemEffect> queue;
  queue.swap(kit.totemEffectQueue);
  for (const TotemEffect& e : queue) startEffect(kit, e);
}

void explodeGlowBullets(TotemKit& kit, double x, double y) {
  const auto n = eng::rng().integer(MOTES_MIN, MOTES_MAX);
  for (std::int64_t i = 0; i < n; ++i) {
    auto mote = kit.host.createMote({x, y});
    const double bearing = static_cast<double>(eng::rng().integer(1, 360));
    const double dist = static_cast<double>(eng::rng().integer(MOTE_THROW_MIN, MOTE_THROW_MAX));
    // Both random draws come before this check, so a missing mote uses up as many numbers as a
    // real one.
    if (!mote) continue;
    kit.host.setMoteAnimating(*mote, true);
    const vector2 goal = vector2(x, y).add(vector2(1, 0).rotate(bearing).cmult(dist));
    std::weak_ptr<eng::Node> weak = mote;
    Host* host = &kit.host;
    throwTo(kit, mote, goal, MOTE_THROW_MS, [host, weak] {
      if (auto m = weak.lock()) host->setMoteAnimating(*m, false);
    });
  }
}

void sweepTotems(TotemKit& kit) {
  if (!kit.powerup_totems_checkDelFlag) return;
  // Lowered before the work, so a request raised while totems are destroyed below survives for the
  // next sweep. The list is swapped first too, and holds just the survivors by then.
  kit.powerup_totems_checkDelFlag = false;
  std::vector<std::shared_ptr<totem::Totem>> keep, gone;
  for (auto& t : kit.powerup_totems) {
    if (!t) continue;
    (t->isAbsorbed || t->isExploded ? gone : keep).push_back(t);
  }
  kit.powerup_totems.swap(keep);
  for (auto& t : gone) t->r_destroy();
}

}  // namespace totem_kit
