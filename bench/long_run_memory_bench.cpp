// The memory of a long headless run: the peak resident size of the game's own
// process playing Vovaz Ozude for 10 and for 100 minutes of game time, the
// way a test or a soak run starts it (`veyra --headless --scene
// screen_maingame_evsun --no-damage`), over a fresh documents folder whose
// record has seen every tutorial card, so nothing halts play. The totems'
// sound loops and the field run for the whole game; a run ten times longer
// should peak within 15 % of the shorter one.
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
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "foundation/utils_save.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A documents folder for one run, removed with it.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (fs::temp_directory_path() / "veyra-long-run-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A player who has seen every card: the rest of the record takes its
// first-run values when the game loads it.
void writeSeasonedRecord(const std::string& documents) {
  nlohmann::json misc = nlohmann::json::object();
  for (const char* card : {"tut_enemies", "tut_pause", "tut_powerups", "tut_ender", "tut_evsun",
                           "tut_evsun_tap", "tut_evsun_totem"})
    misc[card] = 1;
  std::ofstream(documents + "/" + utils_save::FILE_NAME) << nlohmann::json{{"misc", misc}}.dump();
}

// The kernel's high-water mark of a running process's resident memory, in
// kB; 0 once it is gone.
double residentPeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string key = "VmHWM:";
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, key.size(), key) == 0) return std::atof(line.c_str() + key.size());
  return 0;
}

// The peak resident memory, in MB, of one headless run of `gameMs` of game
// time; negative when the game could not be run or did not end well. The
// peak is read from outside while it runs: the child's own exit figures would
// count the memory of this process, which it started out sharing.
double peakOfRun(double gameMs) {
  RunFolder documents;
  if (documents.path().empty()) return -1;
  writeSeasonedRecord(documents.path());
  std::vector<std::string> args = {
      VEYRA_BINARY,     "--headless", "--documents",
      documents.path(), "--scene",    "screen_maingame_evsun",
      "--no-damage",    "--ms",       std::to_string(static_cast<long long>(gameMs))};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const bool started = posix_spawn(&pid, VEYRA_BINARY, &quiet, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&quiet);
  if (!started) return -1;
  double peakKb = 0;
  int status = 0;
  for (pid_t ended = 0; ended != pid;) {
    ended = ::waitpid(pid, &status, WNOHANG);
    if (ended < 0) return -1;
    peakKb = std::max(peakKb, residentPeakKb(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return peakKb / 1024;
}

constexpr double kMinuteMs = 60 * 1000;

// peak_10_min_mb, peak_100_min_mb, and longer_vs_shorter, their ratio.
void BM_VovazOzudeLongRunMemory(benchmark::State& state) {
  double shorter = 0, longer = 0;
  for (auto _ : state) {
    shorter = peakOfRun(10 * kMinuteMs);
    longer = peakOfRun(100 * kMinuteMs);
  }
  if (shorter <= 0 || longer <= 0) {
    state.SkipWithError("the game did not run to its end");
    return;
  }
  state.counters["peak_10_min_mb"] = shorter;
  state.counters["peak_100_min_mb"] = longer;
  state.counters["longer_vs_shorter"] = longer / shorter;
}
BENCHMARK(BM_VovazOzudeLongRunMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
