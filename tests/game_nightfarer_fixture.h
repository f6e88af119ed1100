// A Vovaz Ozude run over the headless engine, under either of the screen's
// names: start-up with a prepared record (the screen's cards seen unless a
// test keeps them), the screen opened straight away, then frame by frame on
// the virtual clock.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"

namespace evsun_test {

using nlohmann::json;
using screen_maingame_evsun::EvsunGame;

struct RunSetup {
  // The Vovaz Ozude screen, or its second name.
  std::string scene = screen_maingame_evsun::NAME;
  json params = json::object();
  json misc = json::object();
  json upgrades = json::object();
  bool cardsSeen = true;
  bool spawns = false;
  bool noDamage = false;
  std::uint64_t seed = 1;
  std::string platform = "Android";
};

// The game trace on for one test, so the screen's EVENT lines are logged.
struct Traced {
  Traced() {
    eng::clearLoggedLines();
    game_trace::setGameTrace(true);
  }
  ~Traced() { game_trace::setGameTrace(false); }
};

class EvsunRun {
 public:
  explicit EvsunRun(RunSetup s = {}) : app_(options(s.platform)) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    json record = firstRunUserData();
    if (s.cardsSeen)
      for (const char* id : {"evsun", "evsun_tap", "evsun_totem", "pause"})
        record["misc"][std::string("tut_") + id] = 1;
    record["misc"].update(s.misc);
    record["upgrades"].update(s.upgrades);
    eng::writeFileAtomic(app_.documentsDir() + "/" + utils_save::FILE_NAME, record.dump());
    game_trace::setNoSpawns(!s.spawns);
    light_rules::setNoDamage(s.noDamage);
    app::startVeyra(app_.engine(), SceneRequest{s.scene, s.params});
    while (stagehand().getCurrScene() != s.scene || stagehand().changing()) app_.step();
    eng::rng().seed(s.seed);
    g_ = std::dynamic_pointer_cast<EvsunGame>(stagehand().currentGroup());
  }
  ~EvsunRun() {
    game_trace::setNoSpawns(false);
    light_rules::setNoDamage(false);
    g_.reset();
    endGame();
  }
  EvsunRun(const EvsunRun&) = delete;
  EvsunRun& operator=(const EvsunRun&) = delete;

  eng::HeadlessApp& app() { return app_; }
  EvsunGame& game() { return *g_; }
  glow::Light& light() { return *g_->field->light; }
  void letGo() { g_.reset(); }
  void frames(int n = 1) { app_.step(n); }
  // Running frames until the game clock has reached t.
  void playUntil(double t) {
    while (g_->currentTime < t) app_.step(1);
  }
  // Frames for ms of the engine's clock, running or not.
  void runFor(double ms) {
    const double until = app_.nowMs() + ms;
    while (app_.nowMs() < until) app_.step(1);
  }
  // A finger down and up on a node's centre, on the content's coordinates.
  void tapOn(const eng::Node& node) {
    const eng::Box b = node.contentBounds();
    app_.tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2, 7);
    app_.step(1);
  }
  void moveLight(double x, double y) { g_->shoutout("set_light", {{"set_light", {x, y}}}); }
  std::shared_ptr<enemy_tap::Darkmite> darkmite(int lvl, double x, double y) {
    if (auto err = g_->place({{"place", "enemy_tap"}, {"level", lvl}, {"x", x}, {"y", y}}))
      throw std::runtime_error(*err);
    return g_->field->tap.list.back();
  }
  void bullet(double x, double y) {
    if (auto err = g_->place({{"place", "bullet"}, {"x", x}, {"y", y}}))
      throw std::runtime_error(*err);
  }
  // A finger down and up at a world point, seen through the camera.
  void tapWorld(double x, double y) {
    const eng::Vec2 p = g_->worldGroup().localToContent({x, y});
    app_.touch(eng::TouchPhase::Began, 1, p.x, p.y);
    app_.touch(eng::TouchPhase::Ended, 1, p.x, p.y);
  }
  int liveDarkmites() const {
    int n = 0;
    for (const auto& e : g_->field->tap.list) n += play_field::canBeHit(*e) ? 1 : 0;
    return n;
  }

 private:
  static eng::HeadlessOptions options(const std::string& platform) {
    eng::HeadlessOptions h;
    h.dtMs = 33;
    h.device.platformName = platform;
    return h;
  }
  eng::HeadlessApp app_;
  std::shared_ptr<EvsunGame> g_;
};

}  // namespace evsun_test
