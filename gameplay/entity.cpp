/*
 * Ties delayed work, and calls back to an owner, to the life of the objects involved. Tweens and
 * delayed calls go through a Lifetime, which records their ids and wraps their callbacks in a
 * check of its token; ending it expires the token, then cancels the recorded ids. OwnerRef watches
 * the same kind of token in its owner and switches to the null owner once that expires. An Entity
 * ends its Lifetime before its parts and group are taken down. The null owner, the report switch
 * and the missing hook are program-wide state.
 */
#include "gameplay/entity.h"

#include <algorithm>
#include <any>

#include "engine/engine.h"
#include "engine/log.h"
#include "foundation/gamesettings.h"

namespace entity {

// ---------------------------------------------------------------------------
// Lifetime

std::function<void()> Lifetime::guard(std::function<void()> fn) const {
  // Captures only a weak watch, so a pending callback never prolongs the life it checks. A guard
  // made after end() holds an empty watch and never runs fn.
  return [w = watch(), fn = std::move(fn)]() {
    if (!w.expired() && fn) fn();
  };
}

bool Lifetime::sameEngine() {
  if (!eng::Engine::hasCurrent()) return false;
  eng::Engine* now = &eng::Engine::current();
  if (engine_ != now) {
    // Ids of another engine mean nothing here; its callbacks are guarded.
    tweens_.clear();
    timers_.clear();
    engine_ = now;
  }
  return true;
}

// Swept only when the lists have doubled since the last sweep: a game makes
// tens of thousands of tweens, and sweeping on every call made the asking
// cost grow with everything still running.
void Lifetime::prune() {
  // The threshold follows what survives: a sweep at 16 ids that leaves 12 running sets the next at
  // 24, while one that leaves 5 falls back to the minimum of 16.
  if (tweens_.size() + timers_.size() < pruneAt_) return;
  std::erase_if(tweens_, [](eng::TweenId id) { return !eng::tweens().running(id); });
  std::erase_if(timers_, [](eng::TimerId id) { return !eng::timers().pending(id); });
  pruneAt_ = std::max(kFirstPrune, 2 * (tweens_.size() + timers_.size()));
}

eng::TweenId Lifetime::tweenTo(const std::shared_ptr<eng::Node>& node, const eng::TweenProps& props,
                               eng::TweenOpts opts) {
  // 0 means nothing was started: the life has ended, the node is null or no engine is current.
  if (!alive() || !node || !sameEngine()) return 0;
  prune();
  if (opts.onComplete) opts.onComplete = guard(std::move(opts.onComplete));
  const eng::TweenId id = eng::tweenTo(node, props, std::move(opts));
  tweens_.push_back(id);
  return id;
}

eng::TweenId Lifetime::tweenValue(double* field, double goal, eng::TweenOpts opts) {
  if (!alive() || !field || !sameEngine()) return 0;
  prune();
  if (opts.onComplete) opts.onComplete = guard(std::move(opts.onComplete));
  // The tween writes through a raw pointer into the object, so it is handed the life's watch as
  // well as a guarded completion.
  const eng::TweenId id = eng::tweens().value(watch(), field, goal, std::move(opts));
  tweens_.push_back(id);
  return id;
}

eng::TimerId Lifetime::after(double ms, std::function<void()> fn) {
  if (!alive() || !sameEngine()) return 0;
  prune();
  const eng::TimerId id = eng::after(ms, guard(std::move(fn)));
  timers_.push_back(id);
  return id;
}

void Lifetime::cancelTween(eng::TweenId id) {
  // 0 is what the starting methods return on refusal, so their result can be passed here
  // unchecked.
  if (id == 0 || !sameEngine()) return;
  eng::cancelTween(id);
  std::erase(tweens_, id);
}

void Lifetime::cancelTimer(eng::TimerId id) {
  if (id == 0 || !sameEngine()) return;
  eng::cancelTimer(id);
  std::erase(timers_, id);
}

void Lifetime::end() {
  // Expiring the token comes first: from here guarded callbacks do nothing and the starting
  // methods return 0, so the lists cannot refill during the cancels. The token is never renewed,
  // so an ended life stays ended.
  alive_.end();
  // Swapped out first: a cancel never calls back, but the lists must not be
  // walked while something could add to them.
  std::vector<eng::TweenId> tw;
  std::vector<eng::TimerId> tm;
  tw.swap(tweens_);
  tm.swap(timers_);
  if (tw.empty() && tm.empty()) return;
  // Ids are cancelled only in the engine that issued them; under another engine, or none, they are
  // just dropped and the expired guards keep their callbacks quiet.
  if (!eng::Engine::hasCurrent() || &eng::Engine::current() != engine_) return;
  for (eng::TweenId id : tw) eng::cancelTween(id);
  for (eng::TimerId id : tm) eng::cancelTimer(id);
}

// ---------------------------------------------------------------------------
// Owner

namespace {
bool g_reportMissing = gamesettings::DEBUG;
MissingHook g_missingHook;
}  // namespace

void setMissingHook(MissingHook hook) {
  g_missingHook = std::move(hook);
}

void setReportMissing(bool on) {
  g_reportMissing = on;
}
bool reportMissing() {
  return g_reportMissing;
}

Owner::~Owner() {
  // Expires the watch held by every OwnerRef to this owner, which then resolves to the null owner
  // instead of a dangling pointer.
  alive_.end();
}

void Owner::missing(const char* name) const {
  if (g_reportMissing) eng::logLine(std::string("[OWNER] missing ") + name);
  // The null owner is kept from the hook only; the log line above is still written for it when
  // reports are on.
  if (g_missingHook && !dynamic_cast<const NullOwner*>(this)) g_missingHook(*this, name);
}

// Like the defaults below, this ignores its arguments and passes its own name as a literal, so
// renaming an operation means changing the string too.
void Owner::registerKill(const std::string&, std::optional<int>) {
  missing("registerKill");
}
void Owner::enemyTapShoot(const std::shared_ptr<eng::Node>&) {
  missing("enemyTapShoot");
}
void Owner::callWipeoutTapE() {
  missing("callWipeoutTapE");
}
void Owner::createFog(const vector2&) {
  missing("createFog");
}
void Owner::createGlowBullet(const vector2&) {
  missing("createGlowBullet");
}
void Owner::callWipeoutFlickE() {
  missing("callWipeoutFlickE");
}
void Owner::callWipeoutSlashE() {
  missing("callWipeoutSlashE");
}
void Owner::onDelete(const std::string&) {
  missing("onDelete");
}
enemy_slash::SlashEnemy* Owner::createSlashEinner(const SlashChildOptions&) {
  missing("createSlashEinner");
  return nullptr;
}
void Owner::spawnBabyEnders(const vector2&) {
  missing("spawnBabyEnders");
}
void Owner::flashTeleport() {
  missing("flashTeleport");
}
void Owner::playerGainLife(double) {
  missing("playerGainLife");
}
void Owner::playerShowAbsorbEffect(const AbsorbOptions&) {
  missing("playerShowAbsorbEffect");
}
void Owner::addPhotons(int) {
  missing("addPhotons");
}
void Owner::callExplosion(const ExplosionRequest&) {
  missing("callExplosion");
}
void Owner::shootFlames(const FlameRequest&) {
  missing("shootFlames");
}
void Owner::createProximityBomb(const BombRequest&) {
  missing("createProximityBomb");
}
void Owner::explodeProximityBomb(const vector2&) {
  missing("explodeProximityBomb");
}
void Owner::pushDeferredExplosionCalc(const DeferredExplosion&) {
  missing("pushDeferredExplosionCalc");
}
void Owner::flashScreen() {
  missing("flashScreen");
}
void Owner::createRemains(double, double) {
  missing("createRemains");
}
void Owner::showLightDestroyAnim(const LightDestroyRequest&) {
  missing("showLightDestroyAnim");
}
void Owner::showPowerupAnimation(const PowerupAnimRequest&) {
  missing("showPowerupAnimation");
}

NullOwner& nullOwner() {
  // Never destroyed, so objects torn down at exit can still reach it.
  static NullOwner* const shared = new NullOwner;
  return *shared;
}

Owner& safeOwner(Owner* owner) {
  return owner ? *owner : nullOwner();
}

// ---------------------------------------------------------------------------
// OwnerRef

OwnerRef::OwnerRef(Owner* owner) {
  *this = owner;
}

OwnerRef& OwnerRef::operator=(Owner* owner) {
  owner_ = owner;
  // The watch belongs to this particular owner, so a later owner at the same address does not make
  // an old reference read as present. A null owner leaves an empty watch, which reads as expired.
  alive_ = owner ? owner->watch() : std::weak_ptr<void>();
  return *this;
}

bool OwnerRef::present() const {
  return owner_ != nullptr && !alive_.expired();
}

Owner& OwnerRef::get() const {
  return present() ? *owner_ : nullOwner();
}

// ---------------------------------------------------------------------------
// Entity

Entity::~Entity() {
  // A virtual call from here would reach only the empty base destroyParts(), which is why kinds
  // with parts of their own call r_destroy() in their own destructors.
  endLife();
}

void Entity::endLife() {
  life_.end();
  if (dgroup) dgroup->removeSelf();
}

void Entity::r_destroy() {
  if (destroyed_) return;
  // Set before the teardown, so a destroyParts() that leads back here returns at once.
  destroyed_ = true;
  // Ended before destroyParts(), so no guarded callback can run on parts already released. The
  // group is still attached while destroyParts() runs.
  life_.end();
  destroyParts();
  if (dgroup) dgroup->removeSelf();
}

// ---------------------------------------------------------------------------
// Back-references

BackRef& backRef(eng::Node& node) {
  // The pointer form of any_cast gives null for an empty or differently typed value instead of
  // throwing. The returned reference points into node.user, so assigning a new value to user
  // invalidates it.
  if (auto* ref = std::any_cast<BackRef>(&node.user)) return *ref;
  node.user = BackRef{};
  return *std::any_cast<BackRef>(&node.user);
}

const BackRef* findBackRef(const eng::Node& node) {
  return std::any_cast<BackRef>(&node.user);
}

}  // namespace entity
