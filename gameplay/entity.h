// What every gameplay object shares with the play field that owns it: the
// owner's operations that objects call back, the shared fields, the
// back-references hung on display objects for touch handlers, the per-kind
// enemy list record with its delete-flag sweep, and the lifetime guard that
// keeps tweens and delayed calls from touching an object that is gone.
//
// Ownership: an owner (a game screen, the graveyard, an almanac page) outlives
// the objects it makes and holds them in shared pointers in its lists. Objects
// keep their owner as a non-owning `OwnerRef` that falls back to a do-nothing
// owner once the owner is gone or when there never was one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/vector2.h"

namespace enemy_slash {
class SlashEnemy;
}
namespace rveyra_particles {
class ParticleLayer;
}
namespace tutpopups {
class Card;
}

namespace entity {

// ---------------------------------------------------------------------------
// Kill kinds and levels

// The first argument of registerKill. Owners report the first four from their
// own kill handling; "fogmite" is the one an object reports itself.
inline constexpr const char* KILL_TAP = "tap";
inline constexpr const char* KILL_FLICK = "flick";
inline constexpr const char* KILL_SLASH = "slash";
inline constexpr const char* KILL_ENDER = "ender";
inline constexpr const char* KILL_FOGMITE = "fogmite";

// Darkmites, Specters and Tendrils run from level 0 (the flare carriers) to 4.
inline constexpr int MIN_LEVEL = 0;
inline constexpr int MAX_LEVEL = 4;
// Warpods have no level, only lives.
inline constexpr int ENDER_LIVES = 5;
inline constexpr int BABY_ENDER_LIVES = 1;

// ---------------------------------------------------------------------------
// Lifetime

// A token that dies with its holder. A copy is a new holder with its own
// token, so copying an object never shares its life with the original.
class Alive {
 public:
  Alive() : token_(std::make_shared<char>(0)) {}
  Alive(const Alive&) : Alive() {}
  Alive& operator=(const Alive&) { return *this; }
  std::weak_ptr<void> watch() const { return token_; }
  bool alive() const { return token_ != nullptr; }
  // Ends the life early: every watch taken so far reads as expired.
  void end() { token_.reset(); }

 private:
  std::shared_ptr<char> token_;
};

// The tweens and delayed calls one object started. end() cancels them all and
// expires every guard handed out, so nothing runs on the object afterwards;
// the destructor ends too. Objects start every tween and timer through it.
class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) : Lifetime() {}
  Lifetime& operator=(const Lifetime&) { return *this; }
  ~Lifetime() { end(); }

  bool alive() const { return alive_.alive(); }
  std::weak_ptr<void> watch() const { return alive_.watch(); }

  // `fn` wrapped so that it runs only while this life lasts.
  std::function<void()> guard(std::function<void()> fn) const;

  // A node tween whose completion is guarded.
  eng::TweenId tweenTo(const std::shared_ptr<eng::Node>& node, const eng::TweenProps& props,
                       eng::TweenOpts opts = {});
  // A tween of a plain field of the object.
  eng::TweenId tweenValue(double* field, double goal, eng::TweenOpts opts = {});
  eng::TimerId after(double ms, std::function<void()> fn);
  void cancelTween(eng::TweenId id);
  void cancelTimer(eng::TimerId id);

  // Cancels everything still running and expires the guards. Safe twice, and
  // safe from inside one of its own callbacks.
  void end();

 private:
  void prune();
  bool sameEngine();
  Alive alive_;
  const void* engine_ = nullptr;
  std::vector<eng::TweenId> tweens_;
  std::vector<eng::TimerId> timers_;
  // The lists are swept of finished work once they reach this size.
  std::size_t pruneAt_ = kFirstPrune;
  static constexpr std::size_t kFirstPrune = 16;
};

// ---------------------------------------------------------------------------
// Owner operations

// Argument records of the owner operations.
struct AbsorbOptions {
  std::optional<double> size;  // the supernova's 1.3; none for the plain swell
};

struct ExplosionRequest {
  double x = 0, y = 0;
  double radius = 220;
  std::string etype = "chakra";
};

struct FlameRequest {
  double x = 0, y = 0;
  double r = 0;  // the light's drawn radius
  int amt = 1;
};

struct BombRequest {
  double x = 0, y = 0;
  double size = 3;
};

struct DeferredExplosion {
  vector2 center;
  double radius = 0;
  std::string type = "normal";
};

struct LightDestroyRequest {
  double x = 0, y = 0;
  double r = 0;
  // The owner calls it when its animation is over.
  std::function<void()> onComplete;
};

struct PowerupAnimRequest {
  double x = 0, y = 0;
  double scale = 1;
  std::string powerup;  // "nova", ...
};

class Owner;

// A non-owning reference to an owner. While the owner lives it reads as that
// owner; with none, or after the owner is gone, it reads as the shared null
// owner, so an object can always call through it.
class OwnerRef {
 public:
  OwnerRef() = default;
  OwnerRef(Owner* owner);  // NOLINT: an owner pointer converts implicitly
  OwnerRef& operator=(Owner* owner);

  Owner& get() const;
  Owner* operator->() const { return &get(); }
  Owner& operator*() const { return get(); }
  // An owner was given and still lives.
  bool present() const;
  explicit operator bool() const { return present(); }
  // The owner given, or null once it is gone.
  Owner* raw() const { return present() ? owner_ : nullptr; }

 private:
  Owner* owner_ = nullptr;
  std::weak_ptr<void> alive_;
};

struct SlashChildOptions {
  vector2 start;  // the wall point it grows from
  vector2 goal;   // a copy of the parent's goal
  double time = 8000;
  OwnerRef lgref;
  int lvl = 3;
  int lives = 1;
  std::optional<double> move_speed;  // owners use 5 when absent
  bool tobhole = false;
};

// What the open tutorial card leaves on its owner. Owners that can show cards
// keep one and hand it out through Owner::tutorialHost().
struct TutorialHost {
  bool hasPauseTutorialPopup = false;
  std::weak_ptr<tutpopups::Card> tutorial_popup;
};

// Every operation a gameplay object may call on its owner. Each default does
// nothing (and, with missing-operation reports on, logs "[OWNER] missing
// <name>"), so an owner implements only what its objects can reach and an
// owner-less object talks to NullOwner safely.
//
// Two operations are optional: objects test hasRegisterKill() and
// hasEnemyTapShoot() first and skip the call when false. An owner that offers
// one overrides both the operation and its presence test.
class Owner {
 public:
  Owner() = default;
  Owner(const Owner&) {}
  Owner& operator=(const Owner&) { return *this; }
  virtual ~Owner();

  // Optional operations and their presence tests.
  virtual bool hasRegisterKill() const { return false; }
  // The enemy reports only "fogmite" (no level); owners call it themselves
  // with the other kinds and a level.
  virtual void registerKill(const std::string& kind, std::optional<int> lvl);
  virtual bool hasEnemyTapShoot() const { return false; }
  // The bullet is still inside the enemy's group and already off its list;
  // the owner takes it over.
  virtual void enemyTapShoot(const std::shared_ptr<eng::Node>& bullet);

  // Darkmites.
  virtual void callWipeoutTapE();
  virtual void createFog(const vector2& at);
  virtual void createGlowBullet(const vector2& point);
  // Specters.
  virtual void callWipeoutFlickE();
  // Tendrils.
  virtual void callWipeoutSlashE();
  virtual void onDelete(const std::string& type);
  // Returns the child, initialised and already on the owner's slash list, or
  // null when the owner makes none (the parent then skips that child).
  virtual enemy_slash::SlashEnemy* createSlashEinner(const SlashChildOptions& opts);
  // Warpods.
  virtual void spawnBabyEnders(const vector2& position);
  virtual void flashTeleport();
  // The light, the orbs and the bomb.
  virtual void playerGainLife(double amount);
  virtual void playerShowAbsorbEffect(const AbsorbOptions& opts);
  virtual void addPhotons(int amount);
  virtual void callExplosion(const ExplosionRequest& req);
  virtual void shootFlames(const FlameRequest& req);
  virtual void createProximityBomb(const BombRequest& req);
  virtual void explodeProximityBomb(const vector2& at);
  virtual void pushDeferredExplosionCalc(const DeferredExplosion& req);
  // Graveyard corpses.
  virtual void flashScreen();
  virtual void createRemains(double x, double y);
  virtual void showLightDestroyAnim(const LightDestroyRequest& req);
  virtual void showPowerupAnimation(const PowerupAnimRequest& req);
  // Tutorial cards: the fields the open card writes, or null when this owner
  // shows no cards.
  virtual TutorialHost* tutorialHost() { return nullptr; }

  std::weak_ptr<void> watch() const { return alive_.watch(); }

 protected:
  // Called by each default operation.
  void missing(const char* name) const;

 private:
  Alive alive_;
};

// The owner of owner-less objects: every operation is the safe default.
class NullOwner : public Owner {};

NullOwner& nullOwner();
// The given owner, or the shared null owner.
Owner& safeOwner(Owner* owner);

// Reports of default operations reached, as "[OWNER] missing <name>" log
// lines. On in debug builds; tests switch it on to see unreached paths.
void setReportMissing(bool on);
bool reportMissing();

// Told of every default operation an owner reaches, in every build and
// whatever the report switch says, except those of a NullOwner (owner-less
// objects are meant to reach them). Tests set one that fails the test, so a
// callback a screen forgot shows. An empty hook removes it.
using MissingHook = std::function<void(const Owner& owner, const char* operation)>;
void setMissingHook(MissingHook hook);

// ---------------------------------------------------------------------------
// Shared fields

// The class-instance shape of gameplay object: it draws into `dgroup` and
// keeps the fields its owner reads and writes. A kind overrides
// destroyParts() for what it keeps beyond its group (registries, sprites) and
// calls r_destroy() from its own destructor. Owners hold these objects in
// shared pointers. Self-drawing groups (the light, orbs, bombs) are display
// nodes themselves and do not derive from Entity; they keep a Lifetime of
// their own and the fields they need.
class Entity : public std::enable_shared_from_this<Entity> {
 public:
  Entity() = default;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;
  virtual ~Entity();

  std::shared_ptr<eng::Group> dgroup;
  OwnerRef lgref;
  // Where the object emits dust; none means no dust.
  std::weak_ptr<rveyra_particles::ParticleLayer> psystem;
  int lvl = 1;
  int lives = 1;
  bool isDead = false;
  bool stopped = false;
  bool deleteFlag = false;
  bool fadeDeath = false;
  bool summoningSickness = false;
  // Set by the owner on objects that remove themselves (the orbs).
  std::function<void()> rdestroy;

  // Cancels every tween and delayed call the object started, removes its
  // group and runs destroyParts(). A second call does nothing.
  void r_destroy();
  bool destroyed() const { return destroyed_; }
  Owner& owner() const { return lgref.get(); }
  Lifetime& life() { return life_; }
  // A weak handle on this object; empty when it is not held by a shared
  // pointer.
  template <class T = Entity>
  std::weak_ptr<T> weakAs() {
    auto w = weak_from_this().lock();
    return std::static_pointer_cast<T>(w);
  }

 protected:
  virtual void destroyParts() {}

 private:
  void endLife();
  bool destroyed_ = false;
  Lifetime life_;
};

// ---------------------------------------------------------------------------
// Back-references for touch handlers

// Hung on a display object (in its `user`), so a touch handler given the
// display object reaches the gameplay object behind it. All weak: a stale
// reference reads as empty.
struct BackRef {
  // On heads, touch catchers and slash segments: the enemy.
  std::weak_ptr<Entity> obj;
  // On a flick head or catcher, and on a slash segment: the enemy's group.
  std::weak_ptr<eng::Node> rparent;
  // On a slash enemy's own group: the slash enemy (the other meaning of
  // `rparent` in the touch handlers).
  std::weak_ptr<Entity> rparent_entity;
  // On an ender's tentacle segment: the record of its tentacle.
  std::weak_ptr<void> rparent_record;
  // On a flick enemy's group: the enemy.
  std::weak_ptr<Entity> original_object;
  // On slash and ender segments: the segment's index; -1 elsewhere.
  int ridx = -1;
};

// The node's back-reference, made empty first if it has none (any other
// `user` value is replaced).
BackRef& backRef(eng::Node& node);
// The node's back-reference, or null when it carries none.
const BackRef* findBackRef(const eng::Node& node);

// ---------------------------------------------------------------------------
// Lists

// Calls fn(element) for the elements the list held when the walk began, by
// index, so elements appended meanwhile (split children, babies) wait for
// the next pass and a growing vector never invalidates the walk. Each visit
// gets its own copy of the element: a visit that makes the list grow moves
// the elements, and a reference into the list would dangle.
template <class T, class Fn>
void walkStartingLength(std::vector<T>& list, Fn&& fn) {
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n && i < list.size(); ++i) {
    T item = list[i];
    fn(item);
  }
}

// The delete-flag sweep of one list: drops the flagged (and empty) entries,
// keeps the others in order, then calls r_destroy on the dropped ones. Entries
// appended during the sweep stay. Returns how many were dropped.
template <class T>
std::size_t sweepFlagged(std::vector<std::shared_ptr<T>>& list) {
  const std::size_t n = list.size();
  std::vector<std::shared_ptr<T>> keep, gone;
  keep.reserve(n);
  walkStartingLength(list, [&](std::shared_ptr<T>& e) {
    if (!e) return;
    (e->deleteFlag ? gone : keep).push_back(e);
  });
  const std::size_t dropped = n - keep.size();
  list.swap(keep);
  for (auto& e : gone) e->r_destroy();
  return dropped;
}

// The owner's record of one enemy kind.
template <class T>
struct EnemyList {
  std::vector<std::shared_ptr<T>> list;
  double creation_rate = 0;     // spawns per second
  double creation_counter = 0;  // the fractional spawn accumulator
  bool checkDelFlag = false;    // an object of the list has set its deleteFlag

  // Adds creation_rate * dt / 1000 and returns the whole spawns now due,
  // keeping the fraction.
  int spawnsDue(double dt);
  // Sweeps when asked to (checkDelFlag), clearing the request; returns how
  // many objects left the list.
  std::size_t sweep();
  // Destroys every object and empties the list, as a restart does.
  void destroyAll();

  std::weak_ptr<void> watch() const { return alive_.watch(); }

 private:
  Alive alive_;
};

template <class T>
int EnemyList<T>::spawnsDue(double dt) {
  creation_counter += creation_rate * dt / 1000.0;
  if (creation_counter < 1) return 0;
  const int whole = static_cast<int>(creation_counter);
  creation_counter -= whole;
  return whole;
}

template <class T>
std::size_t EnemyList<T>::sweep() {
  if (!checkDelFlag) return 0;
  checkDelFlag = false;
  return sweepFlagged(list);
}

template <class T>
void EnemyList<T>::destroyAll() {
  std::vector<std::shared_ptr<T>> all;
  all.swap(list);
  for (auto& e : all)
    if (e) e->r_destroy();
  checkDelFlag = false;
}

}  // namespace entity
