// The help section's costs as a player meets them.
//
// The Shadow Creatures page at its busiest demo: the Darkmite mode of level
// 4, its twenty Darkmites walking their paths with their bullets turning,
// the page ticked by the almanac and the frame drawn in software. A frame
// should cost at most twice the yardstick.
//
// The Totems page at its busiest: fifty-one Darkmites walking in on the light,
// the overview's seven totems, a circle of protection field around the light
// (which holds the Darkmites off on its rim) and the four aura loops playing,
// the page ticked by the almanac and the frame drawn in software. A frame
// should cost under the yardstick.
//
// The Versus Mode Powerups page: the tick that makes a fog wave's seventy
// clouds, and a frame of the Send Fog demo with the seventy clouds at rest
// over its creatures and the four Light Siphon absorbers standing, ticked
// by the almanac and drawn in software. Each should cost under the
// yardstick.
//
// The peak resident memory of one headless run through the whole help
// section: the hub, the controls pager turned through its seven pages, and
// every almanac page opened, played a little and closed. It should stay
// within 10 MB of the game's start-up figure.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/composition.h"
#include "bench/peak_memory.h"
#include "bench/yardstick.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/render.h"
#include "engine/software_device.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "gameplay/totem_fields.h"
#include "help/almanac_pages/enemies.h"
#include "help/almanac_pages/totems.h"
#include "help/almanac_pages/versus_powerups.h"
#include "help/screen_almanac.h"

namespace {

constexpr double kFrameMs = 33;

eng::HeadlessOptions headless() {
  eng::HeadlessOptions o;
  o.dtMs = kFrameMs;
  o.device.platformName = "Android";
  return o;
}

// The almanac opened the way the game opens it, on the page of `id`, slid in.
template <class P>
std::shared_ptr<P> openPage(eng::HeadlessApp& app, const std::string& id) {
  eng::setLogEcho(false);
  eng::writeFileAtomic(app.documentsDir() + "/" + utils_save::FILE_NAME, firstRunUserData().dump());
  app::startVeyra(app.engine(), SceneRequest{"screen_almanac", nlohmann::json::object()});
  while (stagehand().getCurrScene() != "screen_almanac" || stagehand().changing()) app.step();
  auto almanac = std::dynamic_pointer_cast<screen_almanac::Almanac>(stagehand().currentGroup());
  almanac->loadPage(id);
  app.advance(700);
  return std::dynamic_pointer_cast<P>(almanac->current_page);
}

// Its Shadow page in the
// level-4 Darkmite mode with the mode's twenty Darkmites on the field.
class BusiestShadowPage {
 public:
  BusiestShadowPage() : app_(headless()) {
    page_ = openPage<almanac_pages::enemies::ShadowPage>(app_, "enemies");
    page_->showInstruction(std::nullopt);
    auto first = page_->createTapEnemy({0, 480}, {640, 480}, 4);
    page_->destroyAll(first.get());
    page_->setMode(almanac_pages::enemies::TAP, first.get());
    // 600 ms between spawns: the mode's cap of twenty is reached in 12 s.
    for (int i = 0; i < 600 && page_->field->tap.list.size() < 20; ++i) app_.step();
  }
  ~BusiestShadowPage() {
    page_.reset();
    endGame();
  }
  void frame() { app_.step(1); }
  eng::HeadlessApp& app() { return app_; }
  std::size_t darkmites() const { return page_->field->tap.list.size(); }

 private:
  eng::HeadlessApp app_;
  std::shared_ptr<almanac_pages::enemies::ShadowPage> page_;
};

void BM_ShadowPageBusiestFrame(benchmark::State& state) {
  BusiestShadowPage page;
  eng::Renderer renderer(std::make_unique<eng::SoftwareDevice>(640, 960, 0),
                         page.app().engine().resources());
  timeAgainstBlend(state, "page", [&] {
    page.frame();
    renderer.draw(page.app().engine());
  });
  state.counters["darkmites"] = static_cast<double>(page.darkmites());
}
BENCHMARK(BM_ShadowPageBusiestFrame)->Unit(benchmark::kMicrosecond);

// The almanac opened on its Totems page past the instruction, the light at
// the centre inside a circle field, fifty-one Darkmites on a ring around it.
class BusiestTotemsPage {
 public:
  BusiestTotemsPage() : app_(headless()) {
    page_ = openPage<almanac_pages::totems::TotemsPage>(app_, "totems");
    page_->showInstruction(std::nullopt);
    page_->createPlayer();
    for (int i = 0; i < 51; ++i) {
      const vector2 at = vector2(320, 480).add(vector2(400, 0).rotate(i * 360.0 / 51));
      page_->place(
          {{"t", 0}, {"place", "enemy_tap"}, {"x", at.x}, {"y", at.y}, {"level", 1 + i % 4}});
    }
    app_.advance(400);
  }
  ~BusiestTotemsPage() {
    page_.reset();
    endGame();
  }
  void frame() {
    // The field lasts 9 s; a fresh one keeps the frame as busy.
    if (page_->kit->powerup_circleofprotections.empty())
      totem_kit::spawnCircleOfProtection(*page_->kit, 320, 480);
    app_.step(1);
  }
  eng::HeadlessApp& app() { return app_; }
  std::size_t darkmites() const { return page_->field->tap.list.size(); }
  std::size_t totems() const { return page_->kit->powerup_totems.size(); }

 private:
  eng::HeadlessApp app_;
  std::shared_ptr<almanac_pages::totems::TotemsPage> page_;
};

void BM_TotemsPageBusiestFrame(benchmark::State& state) {
  BusiestTotemsPage page;
  eng::Renderer renderer(std::make_unique<eng::SoftwareDevice>(640, 960, 0),
                         page.app().engine().resources());
  timeAgainstBlend(state, "page", [&] {
    page.frame();
    renderer.draw(page.app().engine());
  });
  state.counters["darkmites"] = static_cast<double>(page.darkmites());
  state.counters["totems"] = static_cast<double>(page.totems());
}
BENCHMARK(BM_TotemsPageBusiestFrame)->Unit(benchmark::kMicrosecond);

// The Versus Mode Powerups page in its Send Fog demo, the creatures coming
// as they do there, a wave at rest and the four absorbers standing.
class FoggedVersusPage {
 public:
  FoggedVersusPage() : app_(headless()) {
    page_ = openPage<almanac_pages::versus::VersusPage>(app_, "versus");
    page_->setMode(std::string("send_fog"));
    page_->createLightAbsorbers();
    // The last cloud's sweep ends 5.5 s on; by then the arena is filling.
    app_.advance(8000);
  }
  ~FoggedVersusPage() {
    page_.reset();
    endGame();
  }
  void frame() { app_.step(1); }
  // Takes the clouds away, so the next frame makes a fresh wave.
  void clearFog() { page_->field->removeFogs(); }
  eng::HeadlessApp& app() { return app_; }
  std::size_t clouds() const { return page_->field->fogs.size(); }
  std::size_t creatures() const {
    return page_->field->tap.list.size() + page_->field->flick.list.size() +
           page_->field->slash.list.size();
  }

 private:
  eng::HeadlessApp app_;
  std::shared_ptr<almanac_pages::versus::VersusPage> page_;
};

void BM_VersusFogWaveTick(benchmark::State& state) {
  FoggedVersusPage page;
  timeAgainstBlend(
      state, "wave", [&] { page.clearFog(); }, [&] { page.frame(); });
  state.counters["clouds"] = static_cast<double>(page.clouds());
}
BENCHMARK(BM_VersusFogWaveTick)->Unit(benchmark::kMicrosecond);

void BM_VersusFogAndAbsorbersFrame(benchmark::State& state) {
  FoggedVersusPage page;
  eng::Renderer renderer(std::make_unique<eng::SoftwareDevice>(640, 960, 0),
                         page.app().engine().resources());
  timeAgainstBlend(state, "page", [&] {
    page.frame();
    renderer.draw(page.app().engine());
  });
  state.counters["clouds"] = static_cast<double>(page.clouds());
  state.counters["creatures"] = static_cast<double>(page.creatures());
}
BENCHMARK(BM_VersusFogAndAbsorbersFrame)->Unit(benchmark::kMicrosecond);

// --- memory

// Touches and back presses through every help screen and page.
std::string tourScript() {
  std::vector<nlohmann::json> lines;
  double t = 600;
  auto tap = [&](double x, double y) {
    lines.push_back({{"t", t}, {"touch", "began"}, {"id", 1}, {"x", x}, {"y", y}});
    lines.push_back({{"t", t + 50}, {"touch", "ended"}, {"id", 1}, {"x", x}, {"y", y}});
    t += 1500;
  };
  tap(490, 480);  // Controls
  for (int i = 0; i < 7; ++i) tap(560, 890);
  tap(57, 54);    // back to the hub
  tap(150, 470);  // Almanac
  for (int row = 0; row < 5; ++row) {
    tap(30, 270 + 105 * row);
    t += 8000;  // play along with the page's own creatures
    tap(57, 54);
  }
  std::string out;
  for (const auto& l : lines) out += l.dump() + "\n";
  return out;
}

// peak_rss_mb of the tour, and start_rss_mb of the same game started alone.
void BM_HelpTourPeakMemory(benchmark::State& state) {
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("veyra_help_bench_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(folder);
  const std::string script = folder + "/tour.jsonl";
  std::ofstream(script) << tourScript();
  double tour = 0, start = 0;
  for (auto _ : state) {
    tour = std::max(tour, peakResidentMb({"--headless", "--documents", folder, "--scene",
                                          "screen_help_hub", "--script", script, "--ms", "70000"}));
    start = std::max(start, peakResidentMb({"--headless", "--documents", folder, "--ms", "0"}));
  }
  if (tour < 0 || start < 0) state.SkipWithError("cannot start " VEYRA_BINARY);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  state.counters["peak_rss_mb"] = tour;
  state.counters["start_rss_mb"] = start;
  state.counters["above_start_mb"] = tour - start;
}
BENCHMARK(BM_HelpTourPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
