// A Normal or Virev Erez game over a headless engine, for the game screen's
// tests: the whole start-up with a prepared record (every tutorial card seen
// unless a test says otherwise), then the game screen opened directly, frame
// by frame on the virtual clock.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/raudio.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "game_normal/game_trace.h"
#include "game_normal/maingame.h"
#include "game_normal/spawner.h"
#include "tests/foundation_launch.h"

namespace game_test {

using nlohmann::json;

struct RunOptions {
  json params = {{"mode", "normal"}};
  // Merged into the record's misc and upgrades before the start.
  json misc = json::object();
  json upgrades = json::object();
  double dtMs = 33;
  std::string platform = "Android";
  // Off, nothing enters the field but what a test places (the --no-spawns
  // seam): the spawner, the waves' creatures and the drops stay out.
  bool spawns = false;
};

inline RunOptions withShields(int n) {
  RunOptions o;
  o.upgrades["brightshieldrune"] = n;
  return o;
}

class GameRun {
 public:
  explicit GameRun(RunOptions o = {}) : app_(headless(o)) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    json record = firstRunUserData();
    for (const char* card : {"tut_enemies", "tut_pause", "tut_powerups", "tut_ender"})
      record["misc"][card] = 1;
    record["misc"].update(o.misc);
    record["upgrades"].update(o.upgrades);
    eng::writeFileAtomic(app_.documentsDir() + "/" + utils_save::FILE_NAME, record.dump());
    game_trace::setNoSpawns(!o.spawns);
    app::startVeyra(app_.engine(), SceneRequest{"screen_maingame", o.params});
    while (stagehand().getCurrScene() != "screen_maingame" || stagehand().changing()) app_.step();
    game_ = std::dynamic_pointer_cast<maingame::MainGame>(stagehand().currentGroup());
  }
  ~GameRun() {
    Raudio::onRequest = nullptr;
    game_trace::setGameTrace(false);
    game_trace::setNoSpawns(false);
    game_.reset();
    endGame();
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;

  eng::HeadlessApp& app() { return app_; }
  maingame::MainGame& game() { return *game_; }
  // Lets the scene manager be the only holder of the screen, so leaving it
  // really ends it.
  void letGo() { game_.reset(); }
  play_field::PlayField& field() { return *game_->field; }
  glow::Light& light() { return *game_->field->light; }

  void frames(int n = 1) { app_.step(n); }
  // One frame of exactly `ms` (at least the usual frame length): the clock
  // has already moved by one usual frame since the last one.
  void frameOf(double ms) {
    app_.backend().advanceClock(ms - app_.backend().dtMs());
    app_.step(1);
  }
  // Frames until the engine's clock has reached t.
  void runUntil(double t) {
    while (app_.nowMs() < t) app_.step(1);
  }

  // The light at a set radius, with no growth due for a second.
  void holdLight(double r) {
    light().setRadius(r);
    game_->growthTimer.reset();
  }

  void place(const json& line) {
    auto err = game_->place(line);
    if (err) throw std::runtime_error(*err);
  }
  // A creature of a kind placed at (dx, dy) from the light.
  void placeNear(const std::string& kind, std::optional<int> lvl, double dx, double dy) {
    json line = {{"place", kind}, {"x", 320 + dx}, {"y", 480 + dy}};
    if (lvl) line["level"] = *lvl;
    place(line);
  }
  std::shared_ptr<enemy_tap::Darkmite> tapAt(int lvl, double dx, double dy) {
    placeNear("enemy_tap", lvl, dx, dy);
    return field().tap.list.back();
  }

  void tap(double x, double y, int id = 1) {
    app_.touch(eng::TouchPhase::Began, id, x, y);
    app_.touch(eng::TouchPhase::Ended, id, x, y);
  }

  // Live Darkmites of a level.
  int liveTaps(int lvl) const {
    int n = 0;
    for (const auto& e : game_->field->tap.list)
      n += e->lvl == lvl && play_field::canBeHit(*e) ? 1 : 0;
    return n;
  }

  static int logged(const std::string& text) { return Launch::logged(text); }

 private:
  static eng::HeadlessOptions headless(const RunOptions& o) {
    eng::HeadlessOptions h;
    h.dtMs = o.dtMs;
    h.device.platformName = o.platform;
    return h;
  }
  eng::HeadlessApp app_;
  std::shared_ptr<maingame::MainGame> game_;
};

// The sound requests made while it lives.
class SoundLog {
 public:
  SoundLog() {
    Raudio::onRequest = [this](const nlohmann::ordered_json& r) {
      calls_.push_back(json::parse(r.dump()));
    };
  }
  ~SoundLog() { Raudio::onRequest = nullptr; }
  int count(const std::string& call, const std::string& key) const {
    int n = 0;
    for (const auto& c : calls_) n += c.value("call", "") == call && c["key"] == key ? 1 : 0;
    return n;
  }

 private:
  std::vector<json> calls_;
};

}  // namespace game_test
