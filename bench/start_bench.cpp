// The window's start: from opening it to its first frame drawn, with a sound
// device (SDL's dummy driver, no hardware needed) against without one, both
// on SDL's dummy video driver; and the peak resident memory of the game
// started that way, `veyra --window 480x720 --ms 0`.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/composition.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/sdl_backend.h"
#include "foundation/startup.h"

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

// peak_rss_mb: the game's own process, started as a player would.
void BM_WindowPeakMemory(benchmark::State& state) {
  const std::string documents = freshFolder();
  Environment env;
  env.set("SDL_VIDEODRIVER", "dummy");
  env.set("SDL_AUDIODRIVER", "dummy");
  double peakMb = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {VEYRA_BINARY, "--window",    "480x720", "--ms",
                                     "0",          "--documents", documents};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, VEYRA_BINARY, &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed != 0) {
      state.SkipWithError("cannot start " VEYRA_BINARY);
      break;
    }
    // The kernel's high-water mark of the process's own memory, read while
    // it runs (its exit status would carry this process's memory too: a
    // spawned child starts out sharing it).
    double hwmKb = 0;
    for (;;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
      for (std::string line; std::getline(proc, line);)
        if (line.rfind("VmHWM:", 0) == 0) hwmKb = std::max(hwmKb, std::atof(line.c_str() + 6));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    peakMb = std::max(peakMb, hwmKb / 1024);
  }
  std::error_code ec;
  std::filesystem::remove_all(documents, ec);
  state.counters["peak_rss_mb"] = peakMb;
}
BENCHMARK(BM_WindowPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
