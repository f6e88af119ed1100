// The window's start: from opening it to its first frame drawn, with a sound
// device (SDL's dummy driver, no hardware needed) against without one, both
// on SDL's dummy video driver; the peak resident memory of the game started
// that way, `veyra --window 480x720 --ms 0`; and what a player meets, the
// peak after ten seconds on the main menu, in a crowded game and in Vovaz
// Ozude, and over the first thirty seconds of a start as a player starts
// it (the maker's splash and the intro scenes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/composition.h"
#include "bench/peak_memory.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sdl_backend.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"

extern char** environ;

namespace {

// Sets environment variables for as long as it lives.
class Environment {
 public:
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    ::setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string freshFolder() {
  std::string dir = (std::filesystem::temp_directory_path() / "veyra-start-XXXXXX").string();
  return ::mkdtemp(dir.data()) ? dir : std::string();
}

// Milliseconds from opening the window to its first frame shown, the game's
// own start-up in between. A driver that does not exist leaves it silent.
double firstFrameMs(const char* audioDriver, const std::string& documents) {
  using Clock = std::chrono::steady_clock;
  Environment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", audioDriver);
  const auto t0 = Clock::now();
  auto window = std::make_unique<eng::SdlBackend>(480, 720);
  eng::EngineConfig config;
  config.documentsDir = documents;
  eng::Engine engine(std::move(window), config);
  app::startVeyra(engine);
  engine.run(0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  endGame();
  return ms;
}

// first_frame_sound_vs_silent: with a sound device against without, started
// in turn.
void BM_WindowFirstFrame(benchmark::State& state) {
  eng::setLogEcho(false);
  const std::string documents = freshFolder();
  double soundMs = 0, silentMs = 0;
  for (auto _ : state) {
    soundMs += firstFrameMs("dummy", documents);
    silentMs += firstFrameMs("no-such-driver", documents);
  }
  std::error_code ec;
  std::filesystem::remove_all(documents, ec);
  const double n = static_cast<double>(state.iterations());
  if (silentMs <= 0 || n <= 0) return;
  state.counters["first_frame_sound_vs_silent"] = soundMs / silentMs;
  state.counters["with_sound_ms"] = soundMs / n;
  state.counters["silent_ms"] = silentMs / n;
}
BENCHMARK(BM_WindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(8);

// Starts the game once an iteration on SDL's dummy drivers (a machine
// without a GPU whose sound card plays into nothing) and reports the highest
// peak_rss_mb; the documents folder goes at the end.
template <class Prepare>
void measurePeak(benchmark::State& state, const std::string& documents,
                 const std::vector<std::string>& args, Prepare&& prepare) {
  Environment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "dummy");
  double peakMb = 0;
  for (auto _ : state) {
    prepare();
    const double mb = peakResidentMb(args);
    if (mb < 0) {
      state.SkipWithError("cannot start " VEYRA_BINARY);
      break;
    }
    peakMb = std::max(peakMb, mb);
  }
  std::error_code ec;
  std::filesystem::remove_all(documents, ec);
  state.counters["peak_rss_mb"] = peakMb;
}

// The game's own process, started as a player would.
void BM_WindowPeakMemory(benchmark::State& state) {
  const std::string documents = freshFolder();
  measurePeak(state, documents, {"--window", "480x720", "--ms", "0", "--documents", documents},
              [] {});
}
BENCHMARK(BM_WindowPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

namespace {

constexpr int kCrowd = 280;

// 280 Darkmites of every level placed round the light, barely moving, and
// the light held at its starting radius so the game goes on around them.
std::string crowdScript() {
  std::string out;
  for (int i = 0; i < kCrowd; ++i) {
    const double a = 2 * 3.141592653589793 * i / kCrowd, r = 180 + (i % 8) * 30;
    const double x = std::clamp(320 + r * std::cos(a), 20.0, 620.0);
    const double y = std::clamp(480 + 1.5 * r * std::sin(a), 20.0, 940.0);
    out += nlohmann::json{{"t", 600}, {"place", "enemy_tap"}, {"level", i % 5}, {"x", x},
                          {"y", y},   {"speed", 0.01}}
               .dump() +
           "\n";
  }
  for (int t = 1000; t <= 12000; t += 500)
    out += nlohmann::json{{"t", t}, {"set_radius", 64}}.dump() + "\n";
  return out;
}

// A player's record with every tutorial card seen, so nothing halts play.
void writeSeenRecord(const std::string& documents) {
  nlohmann::json record = firstRunUserData();
  for (const char* card : {"tut_enemies", "tut_pause", "tut_powerups", "tut_ender", "tut_evsun",
                           "tut_evsun_tap", "tut_evsun_totem"})
    record["misc"][card] = 1;
  std::ofstream(documents + "/" + utils_save::FILE_NAME) << record.dump();
}

// peak_rss_mb of a window with sound after ten seconds of play: on the main
// menu (0), in a Normal game crowded with 280 Darkmites (1), in Vovaz Ozude
// (2); and (3) over thirty seconds of a first start as a player starts it,
// no scene named: the maker's splash and the intro scenes, whose pictures
// are bigger than the screen, each handing over to the next. Without a GPU
// the window draws through the compositor.
void BM_WindowPeakMemoryInPlay(benchmark::State& state) {
  const std::string documents = freshFolder();
  std::vector<std::string> args = {"--window", "480x720", "--documents", documents};
  args.insert(args.end(), {"--ms", state.range(0) == 3 ? "30000" : "10000"});
  switch (state.range(0)) {
    case 0:
      args.insert(args.end(), {"--scene", "screen_mainmenu"});
      break;
    case 1: {
      const std::string script = documents + "/crowd.jsonl";
      std::ofstream(script) << crowdScript();
      args.insert(args.end(), {"--scene", "screen_maingame", "--scene-params",
                               R"({"mode":"normal"})", "--script", script});
      break;
    }
    case 2:
      args.insert(args.end(), {"--scene", "screen_maingame_evsun"});
      break;
    default:
      break;
  }
  // The start as a player's first one: no record yet, so the intro plays.
  const bool firstStart = state.range(0) == 3;
  measurePeak(state, documents, args, [&] {
    std::error_code ec;
    if (firstStart)
      std::filesystem::remove(documents + "/" + utils_save::FILE_NAME, ec);
    else
      writeSeenRecord(documents);
  });
}
BENCHMARK(BM_WindowPeakMemoryInPlay)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("menu_crowded_evsun_start")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
