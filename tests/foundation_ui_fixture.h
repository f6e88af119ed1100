// A headless engine for the UI kit tests: 50 ms frames (so the kit's 150,
// 350, 400, 500 and 1000 ms steps land on frames), the click sounds as files
// the recorder can load, the sound module running, and helpers to touch
// objects where they are and to read back the sounds played.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/node.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"

namespace uikit_test {

inline constexpr double kFrameMs = 50;

// A folder of assets that exists for one test.
class TempAssets {
 public:
  TempAssets() {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("veyra-uikit-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    std::filesystem::create_directories(dir_);
    for (const char* name : {"sfx_click_press.mp3", "sfx_click_release.mp3"})
      std::ofstream(dir_ / name) << "not really an mp3";
  }
  ~TempAssets() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path() const { return dir_.string(); }

 private:
  std::filesystem::path dir_;
};

inline eng::HeadlessOptions optionsFor(const TempAssets& assets, int pixelW, int pixelH) {
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  o.assetsDir = assets.path();
  o.pixelW = pixelW;
  o.pixelH = pixelH;
  // The widgets' layouts are checked in fixed metrics, independent of the font.
  o.fixedTextMetrics = true;
  return o;
}

class UiTest : public ::testing::Test {
 protected:
  explicit UiTest(int pixelW = 640, int pixelH = 960) : app_(optionsFor(assets_, pixelW, pixelH)) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
    magicres::load(app_.engine().screen());
    sound_ = std::make_unique<Raudio>();
    app_.recorder().clearCalls();
  }
  ~UiTest() override {
    sound_.reset();
    magicres::unload();
  }

  eng::Engine& engine() { return app_.engine(); }
  eng::Group& stage() { return app_.engine().stage(); }

  // The keys of the effects played so far ("sfx_click_press", ...).
  std::vector<std::string> sounds() {
    std::vector<std::string> out;
    for (const auto& call : app_.recorder().callsOf("play"))
      out.push_back(std::filesystem::path(call.file).stem().string());
    return out;
  }

  // Where a point of `node`'s own space is on the screen.
  static eng::Vec2 at(const eng::Node& node, double lx = 0, double ly = 0) {
    return node.localToContent({lx, ly});
  }
  eng::TouchRecord touch(eng::TouchPhase phase, eng::Vec2 p, int id = 0) {
    return app_.touch(phase, id, p.x, p.y);
  }

  // Runs frames until the frame at `ms` after `fromMs` has run.
  void runTo(double fromMs, double ms) {
    while (app_.nowMs() - kFrameMs < fromMs + ms - 1e-6) app_.step(1);
  }

  static int logged(const std::string& text) {
    int n = 0;
    for (const auto& line : eng::loggedLines())
      if (line == text) ++n;
    return n;
  }

  TempAssets assets_;
  eng::HeadlessApp app_;
  std::unique_ptr<Raudio> sound_;
};

}  // namespace uikit_test
