// A test owner for gameplay objects: it logs every owner operation called,
// in order, with its arguments as JSON, and offers each optional operation
// unless the test turns that flag off.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/node.h"
#include "gameplay/entity.h"

namespace gameplay_test {

// One logged call. The arguments are stored as JSON values rather than references, so a later
// change to the caller's objects does not alter an entry already logged.
struct OwnerCall {
  std::string name;
  nlohmann::json args;  // an array, one entry per argument
};

// nlohmann::json turns a braced list of pairs with string keys into an object, so (320, 480)
// becomes {"x":320.0,"y":480.0}, not nested arrays.
inline nlohmann::json pointJson(const vector2& p) {
  return {{"x", p.x}, {"y", p.y}};
}

// The overrides share one path: each turns its arguments into JSON and passes them to log(), which
// appends to calls_. The has... queries and tutorialHost() skip it, so asking them leaves no trace
// in the sequences a test compares.
class RecordingOwner : public entity::Owner {
 public:
  // Presence of the optional operations.
  bool offerRegisterKill = true;
  // Changes just the answer of hasEnemyTapShoot(); a direct call to enemyTapShoot() is still
  // logged when this is false.
  bool offerEnemyTapShoot = true;

  // What createSlashEinner hands back (null by default).
  std::function<enemy_slash::SlashEnemy*(const entity::SlashChildOptions&)> slashFactory;
  // Calls the onComplete of showLightDestroyAnim at once instead of keeping it.
  bool completeLightDestroyAtOnce = false;

  entity::TutorialHost tutorial;
  // The bullets handed over by enemyTapShoot, in order.
  std::vector<std::shared_ptr<eng::Node>> shotBullets;
  // The onComplete callbacks of showLightDestroyAnim not yet run.
  std::vector<std::function<void()>> pendingLightDestroy;

  // Returns a reference to the live log: later calls show up in it and clear() empties it, so copy
  // what must outlast either.
  const std::vector<OwnerCall>& calls() const { return calls_; }
  // Empties the log alone. The flags, shotBullets, pendingLightDestroy and the factory keep their
  // state.
  void clear() { calls_.clear(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& c : calls_) out.push_back(c.name);
    return out;
  }
  std::size_t count(const std::string& name) const {
    std::size_t n = 0;
    for (const auto& c : calls_) n += c.name == name ? 1 : 0;
    return n;
  }
  // Returns copies, which stay valid after clear() or further logging.
  std::vector<OwnerCall> callsOf(const std::string& name) const {
    std::vector<OwnerCall> out;
    for (const auto& c : calls_)
      if (c.name == name) out.push_back(c);
    return out;
  }

  bool hasRegisterKill() const override { return offerRegisterKill; }
  void registerKill(const std::string& kind, std::optional<int> lvl) override {
    // A missing level is logged as JSON null, so the entry has two arguments either way.
    log("registerKill", kind, lvl ? nlohmann::json(*lvl) : nlohmann::json());
  }
  bool hasEnemyTapShoot() const override { return offerEnemyTapShoot; }
  void enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) override {
    // The shared pointer keeps the bullet alive for the test, while the log holds its position at
    // the time of the call. A null bullet is stored too and logged as null.
    shotBullets.push_back(bullet);
    log("enemyTapShoot", bullet ? pointJson({bullet->x, bullet->y}) : nlohmann::json());
  }
  void callWipeoutTapE() override { log("callWipeoutTapE"); }
  void createFog(const vector2& at) override { log("createFog", pointJson(at)); }
  void createGlowBullet(const vector2& point) override {
    log("createGlowBullet", pointJson(point));
  }
  void callWipeoutFlickE() override { log("callWipeoutFlickE"); }
  void callWipeoutSlashE() override { log("callWipeoutSlashE"); }
  void onDelete(const std::string& type) override {
    log("onDelete", nlohmann::json{{"type", type}});
  }
  enemy_slash::SlashEnemy* createSlashEinner(const entity::SlashChildOptions& o) override {
    nlohmann::json opts = {{"start", pointJson(o.start)},
                           {"goal", pointJson(o.goal)},
                           {"time", o.time},
                           {"lvl", o.lvl},
                           {"lives", o.lives},
                           {"tobhole", o.tobhole},
                           {"lgref", o.lgref.raw() == this}};
    // An absent speed appears as an explicit null, so the key is present in each entry.
    opts["move_speed"] = o.move_speed ? nlohmann::json(*o.move_speed) : nlohmann::json();
    // Logged before the factory runs, so the request is on record even when no child is made, and
    // ahead of any calls the factory causes.
    log("createSlashEinner", opts);
    return slashFactory ? slashFactory(o) : nullptr;
  }
  void spawnBabyEnders(const vector2& position) override {
    log("spawnBabyEnders", pointJson(position));
  }
  void flashTeleport() override { log("flashTeleport"); }
  void playerGainLife(double amount) override { log("playerGainLife", amount); }
  void playerShowAbsorbEffect(const entity::AbsorbOptions& o) override {
    // With no size the argument is an empty object, giving [{}] rather than [null].
    log("playerShowAbsorbEffect",
        o.size ? nlohmann::json{{"size", *o.size}} : nlohmann::json::object());
  }
  void addPhotons(int amount) override { log("addPhotons", amount); }
  void callExplosion(const entity::ExplosionRequest& r) override {
    log("callExplosion",
        nlohmann::json{{"x", r.x}, {"y", r.y}, {"radius", r.radius}, {"etype", r.etype}});
  }
  void shootFlames(const entity::FlameRequest& r) override {
    log("shootFlames", nlohmann::json{{"x", r.x}, {"y", r.y}, {"r", r.r}, {"amt", r.amt}});
  }
  void createProximityBomb(const entity::BombRequest& r) override {
    log("createProximityBomb", nlohmann::json{{"x", r.x}, {"y", r.y}, {"size", r.size}});
  }
  void explodeProximityBomb(const vector2& at) override {
    log("explodeProximityBomb", pointJson(at));
  }
  void pushDeferredExplosionCalc(const entity::DeferredExplosion& r) override {
    log("pushDeferredExplosionCalc",
        nlohmann::json{{"center", pointJson(r.center)}, {"radius", r.radius}, {"type", r.type}});
  }
  void flashScreen() override { log("flashScreen"); }
  void createRemains(double x, double y) override { log("createRemains", x, y); }
  void showLightDestroyAnim(const entity::LightDestroyRequest& r) override {
    log("showLightDestroyAnim", nlohmann::json{{"x", r.x}, {"y", r.y}, {"r", r.r}});
    // The log entry leaves the callback out; an empty one is neither run nor queued, since calling
    // an empty std::function throws.
    if (!r.onComplete) return;
    if (completeLightDestroyAtOnce)
      r.onComplete();
    else
      pendingLightDestroy.push_back(r.onComplete);
  }
  void showPowerupAnimation(const entity::PowerupAnimRequest& r) override {
    log("showPowerupAnimation",
        nlohmann::json{{"x", r.x}, {"y", r.y}, {"scale", r.scale}, {"powerup", r.powerup}});
  }
  // Points into this owner, so the pointer is valid only during the owner's lifetime.
  entity::TutorialHost* tutorialHost() override { return &tutorial; }

 private:
  template <class... A>
  void log(const std::string& name, const A&... args) {
    // Starts as an array because a default json is null: a call without arguments must log [], and
    // createRemains(3, 4) logs [3.0,4.0] in argument order.
    nlohmann::json list = nlohmann::json::array();
    (list.push_back(nlohmann::json(args)), ...);
    calls_.push_back({name, std::move(list)});
  }
  std::vector<OwnerCall> calls_;
};

}  // namespace gameplay_test
