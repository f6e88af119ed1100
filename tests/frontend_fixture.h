// A whole game over a headless engine for the front-end tests: 25 ms frames
// (so the screens' 200, 300, 400 and 500 ms steps land on frames), Android
// unless a test says otherwise, the scene, change and sound traces on, and
// helpers to touch what a player sees and to read back what happened.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/composition.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/node.h"
#include "foundation/scenetrace.h"
#include "foundation/servicelog.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"

namespace frontend_test {

inline constexpr double kFrameMs = 25;

struct GameOptions {
  std::string platform = "Android";
  std::string model = "Desktop";
  int pixelW = 640, pixelH = 960;
};

class Game {
 public:
  explicit Game(GameOptions options = {}) : app_(headless(options)) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    setSceneTrace(true);
    setChangeTrace(true);
    setSoundTrace(true);
    servicelog::resetServices(false);
  }
  ~Game() {
    if (started_) endGame();
    setSceneTrace(false);
    setChangeTrace(false);
    setSoundTrace(false);
    servicelog::closeLog();
    servicelog::resetServices(false);
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  eng::HeadlessApp& app() { return app_; }
  eng::Engine& engine() { return app_.engine(); }
  double now() const { return app_.nowMs(); }

  // The saved record the next start reads.
  void writeRecord(const nlohmann::json& record) {
    eng::writeFileAtomic(app_.documentsDir() + "/" + utils_save::FILE_NAME, record.dump());
  }
  // A first-run record that has seen the Versus notice and had today's
  // prize, so the menu opens with nothing over it.
  void writeSeasonedRecord(nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json record = firstRunUserData();
    record["began_ver_1_2"] = true;
    record["dailyprize"] = {{"consecutive_days", 1}, {"lastDate", recordDateJson(today())}};
    record.update(extra);
    writeRecord(record);
  }
  std::string savedRecord() const {
    return eng::readFile(app_.documentsDir() + "/" + utils_save::FILE_NAME).value_or("");
  }

  // Every call that reaches an outside-service stand-in from now on.
  void openServiceLog() {
    serviceLogPath_ = app_.documentsDir() + "/services.log";
    ASSERT_TRUE(servicelog::openLog(serviceLogPath_));
  }
  std::vector<nlohmann::json> serviceCalls() const {
    std::vector<nlohmann::json> out;
    std::istringstream in(eng::readFile(serviceLogPath_).value_or(""));
    std::string line;
    while (std::getline(in, line))
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    return out;
  }

  // The cold start, or straight into a scene after the start-up.
  Game& start() {
    app::startVeyra(engine());
    started_ = true;
    return *this;
  }
  Game& start(const std::string& scene, nlohmann::json params = nlohmann::json::object()) {
    app::startVeyra(engine(), SceneRequest{scene, std::move(params)});
    started_ = true;
    return *this;
  }

  void run(double ms) { app_.advance(ms); }
  // Runs until the scene manager has finished its change (at most 5 s).
  void settle() {
    for (int i = 0; i < 200 && stagehand().changing(); ++i) app_.step(1);
  }
  std::string current() const { return stagehand().getCurrScene(); }

  void touch(eng::TouchPhase phase, double x, double y, int id = 1) { app_.touch(phase, id, x, y); }
  // Began and ended at one point, a frame apart.
  void tap(double x, double y) {
    touch(eng::TouchPhase::Began, x, y);
    app_.step(1);
    touch(eng::TouchPhase::Ended, x, y);
  }
  // Where a player touches a thing: a group (a button) at its origin, a
  // picture or a text at the middle of what shows.
  static eng::Vec2 centreOf(const eng::Node& node) {
    if (node.kind() == eng::NodeKind::Group) return node.localToContent({0, 0});
    const eng::Box b = node.contentBounds();
    return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
  }
  void tapNode(const eng::Node& node) {
    const eng::Vec2 p = centreOf(node);
    tap(p.x, p.y);
  }
  // From (x, y) by dx, in steps of 10 units a frame apart, then let go.
  void drag(double x, double y, double dx) {
    touch(eng::TouchPhase::Began, x, y);
    const int steps = std::max(1, static_cast<int>(std::abs(dx) / 10));
    for (int i = 1; i <= steps; ++i) {
      app_.step(1);
      touch(eng::TouchPhase::Moved, x + dx * i / steps, y);
    }
    app_.step(1);
    touch(eng::TouchPhase::Ended, x + dx, y);
  }
  bool backKey() { return app_.key("back"); }

  // The first node of the current scene (or anywhere on the stage) whose tag
  // is `tag`.
  eng::Node* find(const std::string& tag) {
    eng::Node* found = nullptr;
    eng::walkTree(engine().stage(), [&](eng::Node& n) {
      if (!found && n.tag == tag) found = &n;
    });
    return found;
  }
  template <typename T>
  T& scene() {
    auto group = std::dynamic_pointer_cast<T>(stagehand().currentGroup());
    if (!group) throw std::runtime_error("the current scene is not of that kind");
    return *group;
  }

  // Logged lines that begin with `prefix`, and those that contain `text`.
  static std::vector<std::string> lines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& line : eng::loggedLines())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  static int count(const std::string& text) {
    int n = 0;
    for (const auto& line : eng::loggedLines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }
  // The accepted changes, without the clock: "<name> <effect> <ms> <params>".
  static std::vector<std::string> acceptedChanges() {
    std::vector<std::string> out;
    for (const auto& line : lines("CHANGE ")) {
      const auto at = line.find(" accepted ");
      if (at != std::string::npos) out.push_back(line.substr(at + 10));
    }
    return out;
  }
  // The clock of the first SOUND line with this call and key, or -1.
  static double soundAt(const std::string& call, const std::string& key = "") {
    for (const auto& line : lines("SOUND ")) {
      const auto j = nlohmann::json::parse(line.substr(6));
      if (j["call"] == call && (key.empty() || j.value("key", "") == key))
        return j["clock"].get<double>();
    }
    return -1;
  }
  static int sounds(const std::string& call, const std::string& key = "") {
    int n = 0;
    for (const auto& line : lines("SOUND ")) {
      const auto j = nlohmann::json::parse(line.substr(6));
      if (j["call"] == call && (key.empty() || j.value("key", "") == key)) ++n;
    }
    return n;
  }

 private:
  static eng::HeadlessOptions headless(const GameOptions& o) {
    eng::HeadlessOptions h;
    h.dtMs = kFrameMs;
    h.device.platformName = o.platform;
    h.device.model = o.model;
    h.pixelW = o.pixelW;
    h.pixelH = o.pixelH;
    return h;
  }

  eng::HeadlessApp app_;
  bool started_ = false;
  std::string serviceLogPath_;
};

}  // namespace frontend_test
