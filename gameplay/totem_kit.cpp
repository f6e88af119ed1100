/*
 * Runs the life of the kit's shared state and supplies the presets and small geometry helpers that
 * the other totem modules call. Work started through run() or guardRun belongs to one run; reset
 * ends that run before emptying the queues and lists, then a fresh run takes over. The clean
 * function does the same once and also stops the loops, and the destructor goes through it without
 * touching the host's flashes.
 */
#include "gameplay/totem_kit.h"

#include <cmath>
#include <numbers>

#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "gameplay/totem_loops.h"

namespace totem_kit {

Config Config::almanac() {
  Config c;
  c.resolveAtOnce = true;
  c.scored = false;
  c.explosionMarksDead = false;
  return c;
}

Config Config::variant() {
  Config c;
  c.bombTrigger = 70;
  c.turretMuzzle = 170;
  c.turretFirstTurn = false;
  c.forcedBombSize = 1;
  c.daybreakRing = DAYBREAK_RING_AS_ELECTRIC;
  c.chakraBlastLook = false;
  c.chakraTapAtOnce = false;
  c.bulletSpeed = 80;
  return c;
}

// The upright box around the turned picture, so it is larger than the flame at slanted angles. A
// 45 x 123 flame turned by 90 degrees gives a box 123 wide and 45 high. Absolute scales keep a
// mirrored sprite from yielding a negative size.
eng::Box EmberFlame::box() const {
  eng::Box b;
  if (!sprite) return b;
  const double w = sprite->width * std::abs(sprite->xScale);
  const double h = sprite->height * std::abs(sprite->yScale);
  const double a = sprite->rotation * std::numbers::pi / 180.0;
  const double bw = std::abs(w * std::cos(a)) + std::abs(h * std::sin(a));
  const double bh = std::abs(w * std::sin(a)) + std::abs(h * std::cos(a));
  b.xMin = sprite->x - bw / 2;
  b.xMax = sprite->x + bw / 2;
  b.yMin = sprite->y - bh / 2;
  b.yMax = sprite->y + bh / 2;
  return b;
}

double Host::sfxLevel() const {
  const nlohmann::json& v = recordField(USERDATA, "audio_sfx_level");
  return v.is_number() ? v.get<double>() : 0.5;
}

TotemKit::TotemKit(Host& h, Config c)
    : host(h), config(c), run_(std::make_unique<entity::Lifetime>()) {}

TotemKit::~TotemKit() {
  // The host may already be half gone: nothing of it is asked from here.
  destroying_ = true;
  clean();
}

// Changes only the period; the time already counted stays.
void TotemKit::useLuminescence(int level) {
  raspcoreTimer.maxtime = raspcorePeriod(level);
}

// Remembers the run id at wrapping time, so a callback that outlives its run, or comes after
// clean, does nothing. An empty fn is accepted.
std::function<void()> TotemKit::guardRun(std::function<void()> fn) {
  return run_->guard([this, id = runId_, fn = std::move(fn)] {
    if (id == runId_ && !cleaned_ && fn) fn();
  });
}

void TotemKit::removeFieldObjects() {
  for (auto& f : powerup_circleofprotections)
    if (f && f->group) f->group->removeSelf();
  for (auto& v : powerup_vortices)
    if (v && v->image) v->image->removeSelf();
  for (auto& f : powerup_emberflames)
    if (f && f->sprite) f->sprite->removeSelf();
  for (auto& b : powerup_proximities)
    if (b) b->removeSelf();
  for (auto& t : powerup_turrets)
    if (t) t->removeSelf();
  powerup_circleofprotections.clear();
  powerup_vortices.clear();
  powerup_emberflames.clear();
  powerup_proximities.clear();
  powerup_turrets.clear();
  std::vector<std::shared_ptr<totem::Totem>> totems;
  // The list is emptied before the totems are destroyed, so whatever r_destroy sets off finds no
  // half-destroyed totems in it.
  totems.swap(powerup_totems);
  for (auto& t : totems)
    if (t) t->r_destroy();
  powerup_totems_checkDelFlag = false;
}

void TotemKit::reset() {
  // The old run's rings, blasts, delays and fades end first, so none of
  // them queues anything while the lists are emptied.
  ++runId_;
  run_->end();
  run_ = std::make_unique<entity::Lifetime>();
  totemEffectQueue.clear();
  deferredExplosionCalc.clear();
  removeFieldObjects();
  std::vector<std::weak_ptr<eng::Node>> transients;
  transients.swap(transients_);
  for (auto& w : transients)
    if (auto n = w.lock()) n->removeSelf();
  flashTimer.reset();
  daybreakFlashTimer.reset();
  if (destroying_) return;
  if (auto* n = host.whiteFlash()) n->alpha = 0;
  if (auto* n = host.daybreakFlash()) n->alpha = 0;
}

void TotemKit::clean() {
  if (cleaned_) return;
  reset();
  stopTotemLoops(*this);
  // Set last, so a second clean, such as the destructor's after an explicit one, returns at once.
  cleaned_ = true;
}

std::shared_ptr<eng::ImageSheet> TotemKit::emberSheet() {
  if (!emberSheet_)
    emberSheet_ = eng::ImageSheet::load("imgs/totems/ember_sheet.png", {45, 123, 9});
  return emberSheet_;
}

// Drops expired and destroyed entries before adding, which keeps the list from growing through a
// long run. The pointers are weak, so the kit does not keep a finished picture alive.
void TotemKit::keepTransient(const std::shared_ptr<eng::Node>& node) {
  std::erase_if(transients_, [](const std::weak_ptr<eng::Node>& w) {
    auto n = w.lock();
    return !n || n->destroyed();
  });
  transients_.push_back(node);
}

vector2 pointOnCircle(const vector2& centre, const vector2& p, double r) {
  const vector2 d = p.subtract(centre);
  const double m = d.magnitude();
  // At the centre there is no direction to scale and r / m would divide by zero, so a fixed side
  // is used.
  if (m == 0) return centre.add(vector2(-r, 0));
  return centre.add(d.cmult(r / m));
}

void throwTo(TotemKit& kit, const std::shared_ptr<eng::Node>& node, const vector2& goal, double ms,
             std::function<void()> landed) {
  eng::TweenProps p;
  p.x = goal.x;
  p.y = goal.y;
  eng::TweenOpts o;
  o.time = ms;
  o.ease = eng::Ease::OutQuad;
  // The wrapper ties the landing callback to the current run, just as the tween itself is.
  if (landed) o.onComplete = kit.guardRun(std::move(landed));
  kit.run().tweenTo(node, p, std::move(o));
}

void playSound(const char* key) {
  if (Raudio::hasCurrent()) raudio().playSfx(key);
}

bool liveDarkmite(const enemy_tap::Darkmite& e) {
  return !e.isDead && !e.deathStarted() && !e.destroyed();
}

double bearingDeg(const vector2& v) {
  return std::atan2(v.y, v.x) * 180.0 / std::numbers::pi;
}

double raspcorePeriod(int luminescence) {
  static constexpr double factor[] = {1, 0.7, 0.65, 0.6, 0.55, 0.5};
  // A level outside the table counts as level 0, so the index stays in range; level 3 gives 600
  // ms.
  if (luminescence < 0 || luminescence > 5) luminescence = 0;
  return 1000 * factor[luminescence];
}

}  // namespace totem_kit
