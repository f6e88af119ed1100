// The versus lobby as a guest waiting for a host meets it: a frame of the
// lobby with its scan running, against the yardstick, and the processor time
// a paced game takes while it searches for a minute (it sleeps between
// frames and polls its sockets only from its timers, so it should cost next
// to nothing). All on loopback: the broadcast address is 127.255.255.255.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/composition.h"
#include "bench/yardstick.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/lan.h"
#include "foundation/startup.h"
#include "versus/Client.h"

extern char** environ;

namespace {

// A discovery port nobody holds now.
int freeDiscoveryPort() {
  netpair::UdpSocket s;
  s.open(*netpair::parseAddress("127.255.255.255:0"), std::nullopt);
  return s.local().port;
}

app::LinkFlags loopbackFlags(int port) {
  app::LinkFlags f;
  f.bind = "127.0.0.3";
  f.broadcast = "127.255.255.255";
  f.port = port;
  return f;
}

// lobby_frame_vs_blend: one frame of the lobby after "Join game", the scan
// polling an empty discovery port.
void BM_LobbyFrameScanning(benchmark::State& state) {
  eng::setLogEcho(false);
  netpair::setLoopbackOnly(true);
  app::setLinkSettings(loopbackFlags(freeDiscoveryPort()));
  eng::HeadlessOptions o;
  o.dtMs = 33;
  eng::HeadlessApp app(o);
  app::startVeyra(app.engine(), SceneRequest{"screen_versus", nlohmann::json::object()});
  app.advance(500);
  app.touch(eng::TouchPhase::Began, 1, 460, 520);
  app.step(1);
  app.touch(eng::TouchPhase::Ended, 1, 460, 520);
  app.advance(500);
  const auto* client = dynamic_cast<netpair::Client*>(LAN_TABLE.client.get());
  if (!client || !client->scanning()) {
    state.SkipWithError("the lobby is not scanning");
    endGame();
    return;
  }
  timeAgainstBlend(state, "lobby_frame", [&] { app.step(1); });
  endGame();
  app::setLinkSettings({});
}
BENCHMARK(BM_LobbyFrameScanning)->Unit(benchmark::kMicrosecond);

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// searching_60s_cpu_s: a `veyra --headless --realtime` guest left looking
// for a host for 60 s of wall time.
void BM_LobbySearchingCpu(benchmark::State& state) {
  const std::string port = std::to_string(freeDiscoveryPort());
  const std::string script = "/tmp/veyra_lobby_bench_join.jsonl";
  std::ofstream(script) << "{\"t\":300,\"touch\":\"began\",\"id\":1,\"x\":460,\"y\":520}\n"
                           "{\"t\":400,\"touch\":\"ended\",\"id\":1,\"x\":460,\"y\":520}\n";
  std::vector<std::string> args = {
      VEYRA_BINARY, "--headless",       "--realtime",      "--ms",        "60000",
      "--scene",    "screen_versus",    "--script",        script,        "--link-bind",
      "127.0.0.3",  "--link-broadcast", "127.255.255.255", "--link-port", port};
  double cpu = 0;
  for (auto _ : state) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, VEYRA_BINARY, &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (failed != 0) {
      state.SkipWithError("cannot start " VEYRA_BINARY);
      break;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  std::remove(script.c_str());
  state.counters["searching_60s_cpu_s"] = cpu;
}
BENCHMARK(BM_LobbySearchingCpu)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
