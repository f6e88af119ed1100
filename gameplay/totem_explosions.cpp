/*
 * Turns blasts into deaths and points. A called explosion shows itself, freezes the Darkmites in
 * reach and, after a delay, hands over a record that is resolved at once or queued until play
 * runs. Resolving takes the Darkmites and bullets in reach and scores them together. A chain blast
 * also feeds new electric field effects back into the totem effect queue, whose rings end in
 * further chain blasts. Two independent screen flashes are timed here as well.
 */
#include "gameplay/totem_explosions.h"

#include <cmath>
#include <memory>

#include "engine/rng.h"
#include "gameplay/totem_effects.h"

namespace totem_kit {

namespace {

bool within(const vector2& p, const vector2& c, double r) {
  return p.subtract(c).sqrMagnitude() <= r * r;
}

vector2 at(const enemy_tap::Darkmite& e) {
  return {e.x, e.y};
}

// One Darkmite an explosion takes: unfrozen, counted and sent into its death.
void takeDarkmite(TotemKit& kit, enemy_tap::Darkmite& e, const enemy_tap::DeathOptions& opts) {
  e.stopped = false;
  if (kit.config.explosionMarksDead) e.isDead = true;
  if (kit.config.scored) kit.host.registerTapKill(e.lvl);
  e.beginDeathSequence(kit.host.darkmites(), opts);
}

// Bullets already dead are skipped, so overlapping blasts count each one once. The host hears of
// the deaths in a single call after the loop, and not at all when none died.
std::size_t takeBullets(TotemKit& kit, const vector2& c, double r, bool everywhere) {
  auto* bullets = kit.host.bullets();
  if (!bullets) return 0;
  std::size_t n = 0;
  for (Bullet& b : *bullets) {
    if (b.isDead || !(everywhere || within(b.position(), c, r))) continue;
    b.isDead = true;
    if (kit.config.scored) kit.host.registerTapKill(std::nullopt);
    ++n;
  }
  if (n > 0) kit.host.bulletsDied();
  return n;
}

void playBlastImage(TotemKit& kit, double x, double y, const std::string& etype) {
  const bool chakra = etype == "chakra" && kit.config.chakraBlastLook;
  const double size = chakra ? CHAKRA_BLAST_IMAGE_SIZE : NOVA_BLAST_IMAGE_SIZE;
  auto img = eng::Image::make(&kit.host.effectsLayer(),
                              chakra ? CHAKRA_BLAST_IMAGE : NOVA_BLAST_IMAGE, size, size);
  img->x = x;
  img->y = y;
  img->setScale(0.01);
  if (chakra) img->blend = eng::BlendMode::Add;
  kit.keepTransient(img);
  const double grow = chakra ? CHAKRA_GROW_MS : NOVA_GROW_MS;
  eng::TweenProps big;
  big.xScale = big.yScale = BLAST_SCALE;
  big.alpha = 1;
  eng::TweenOpts g;
  g.time = grow;
  g.delay = BLAST_START_MS;
  kit.run().tweenTo(img, big, std::move(g));
  eng::TweenProps out;
  out.alpha = 0;
  eng::TweenOpts f;
  f.time = BLAST_FADE_MS;
  // Counted from now, like the growth's own delay, so the fade begins 216 - BLAST_START_MS after
  // the picture reaches full size.
  f.delay = grow + 216;
  std::weak_ptr<eng::Node> weak = img;
  f.onComplete = [weak] {
    if (auto n = weak.lock()) n->removeSelf();
  };
  kit.run().tweenTo(img, out, std::move(f));
}

// Replaces a running timer, so a repeated flash jumps back to its peak instead of adding up.
void startFlash(std::optional<rtimer>& timer) {
  timer = rtimer::create(FLASH_MS);
}

// The alpha falls in a straight line: a quarter of the way through, three quarters of the peak is
// left. The timer runs on even without a rect.
void tickFlash(std::optional<rtimer>& timer, eng::Node* rect, double dt) {
  if (!timer) return;
  timer->tick(dt);
  if (timer->isFinished()) {
    timer.reset();
    if (rect) rect->alpha = 0;
    return;
  }
  if (rect) rect->alpha = FLASH_PEAK_ALPHA * (1 - timer->getRatio());
}

}  // namespace

// Works out as n to the power 1.6, rounded down, so big blasts pay more per kill: 1 gives 1, 2
// gives 3 and 10 gives 39. Squaring in doubles avoids integer overflow.
double explosionPoints(std::size_t n) {
  const double nn = static_cast<double>(n) * static_cast<double>(n);
  return std::floor(std::pow(nn, 0.8));
}

// Each victim branches with a chance of one in this number, which keeps large chains in check: 12
// victims average 4 branches, 30 average 5 and 31 about 3.4, before the cap.
int chainDivisor(std::size_t n) {
  if (n <= 3) return 2;
  if (n <= 12) return 3;
  if (n <= 30) return 6;
  return 9;
}

void callExplosion(TotemKit& kit, const ExplosionOptions& opts) {
  const vector2 c(opts.x, opts.y);
  const double r = opts.radius;
  double delay = BLAST_DELAY_MS;
  if (opts.etype == "ring") {
    kit.host.vibrateScreen(RING_SHAKE_MS);
    delay = RING_DELAY_MS;
  } else {
    playBlastImage(kit, opts.x, opts.y, opts.etype);
  }
  // Stopped here so they cannot walk out during the delay. Reach is tested again when the blast
  // resolves, so one that wanders in meanwhile is taken too.
  for (auto& e : kit.host.darkmites().list)
    if (e && liveDarkmite(*e) && within(at(*e), c, r)) e->stopped = true;
  // Each blast waits on its own: a newer one never cancels an older one.
  TotemKit* k = &kit;
  kit.run().after(delay, kit.guardRun([k, c, r] {
    // Whatever `etype` was, the record is "normal"; that name picks just the look, shake and
    // delay.
    pushDeferredExplosionCalc(*k, {.c = c, .r = r, .type = "normal"});
  }));
}

void pushDeferredExplosionCalc(TotemKit& kit, const ExplosionRecord& rec) {
  if (kit.config.resolveAtOnce) {
    resolveExplosion(kit, rec);
    return;
  }
  kit.deferredExplosionCalc.push_back(rec);
}

void resolveDeferredExplosions(TotemKit& kit) {
  // A blast whose delay ended during a pause waits for play to run again.
  if (kit.deferredExplosionCalc.empty() || !kit.host.playRunning()) return;
  // Records pushed while these resolve go to the emptied queue and wait for the next call.
  std::vector<ExplosionRecord> queue;
  queue.swap(kit.deferredExplosionCalc);
  for (const ExplosionRecord& rec : queue) resolveExplosion(kit, rec);
}

std::size_t resolveExplosion(TotemKit& kit, const ExplosionRecord& rec) {
  // An empty type counts as "normal"; an unknown one takes nothing and returns 0.
  const std::string type = rec.type.empty() ? "normal" : rec.type;
  const bool area = type == "normal" || type == "ember" || type == "daybreak";
  const bool chain = type == "chain";
  if (!area && !chain) return 0;
  // Lifts the reach test for Darkmites and bullets alike; a chain blast keeps its circle whatever
  // the record's flags say.
  const bool everywhere = area && rec.f && (rec.ft == "tap" || rec.ft == "all");
  std::size_t n = 0;
  std::vector<vector2> victims;
  entity::walkStartingLength(kit.host.darkmites().list,
                             [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
                               if (!e || !liveDarkmite(*e)) return;
                               if (!everywhere && !within(at(*e), rec.c, rec.r)) return;
                               enemy_tap::DeathOptions o;
                               o.ignoreSplit = true;
                               o.burnt = type == "ember";
                               // `n` is read before it goes up, so exactly the first
                               // DAYBREAK_DROPS victims get the flag.
                               o.daybreak = type == "daybreak" && n < DAYBREAK_DROPS;
                               victims.push_back(at(*e));
                               ++n;
                               takeDarkmite(kit, *e, o);
                             });
  if (chain) {
    // Sized from Darkmites alone, as bullets are taken further down. Victims roll in the order
    // they were hit, so once the cap is reached the later ones get no roll.
    const int k = chainDivisor(victims.size());
    int branches = 0;
    for (const vector2& p : victims) {
      if (branches >= CHAIN_MAX_BRANCHES) break;
      if (eng::rng().integer(1, k) != 1) continue;
      ++branches;
      pushTotemEffect(kit, {.type = totem::TOTEM_TYPE::ELECTRIC_FIELD,
                            .x = p.x,
                            .y = p.y,
                            .r = rec.r * CHAIN_REACH_FACTOR});
    }
  }
  n += takeBullets(kit, rec.c, rec.r, everywhere);
  // Scored on the joint count because the curve is not linear: 8 Darkmites and 2 bullets pay 39,
  // while apart they would pay 27 and 3.
  if (kit.config.scored && n > 0) kit.host.addPoints(explosionPoints(n));
  return n;
}

void flashScreen(TotemKit& kit) {
  startFlash(kit.flashTimer);
}
void daybreakFlashScreen(TotemKit& kit) {
  startFlash(kit.daybreakFlashTimer);
}

void updateFlashes(TotemKit& kit, double dt) {
  tickFlash(kit.flashTimer, kit.host.whiteFlash(), dt);
  tickFlash(kit.daybreakFlashTimer, kit.host.daybreakFlash(), dt);
}

}  // namespace totem_kit
