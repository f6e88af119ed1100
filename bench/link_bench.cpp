// The versus link's share of a frame: one receive poll that reads the
// opponent's state messages and one main-loop tick over a full store of
// priority packets, on a real loopback socket; the codec of one state
// message; and the memory a full store holds.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "engine/headless.h"
#include "versus/Client.h"
#include "versus/Server.h"

namespace {

using nlohmann::json;

netpair::Address loopback() {
  return *netpair::parseAddress("127.0.0.1:0");
}

// The state message a versus game sends every 300 ms.
json stateMessage() {
  return json::array({4, 12345, 63.2, 1, 0, json::array({2, 0, 1, 3, 0})});
}

// A host with one joined device (a raw socket) and its 63 slots all awaiting
// their acks.
struct HostUnderLoad {
  HostUnderLoad() : host(std::make_shared<netpair::Server>()) {
    raw.open(loopback(), std::nullopt);
    peer = host->attachClient(loopback(), raw.local());
    to = host->clientAddress(1)->sockaddr();
    for (int i = 0; i < 63; ++i) peer->sendPriority(json::array({"attack", i}));
    state = netpair::encodeJson(
        json::array({json::array({1, stateMessage()}), json::array({1, 0}), json::array({0})}));
  }
  void sendStates(int n) {
    for (int i = 0; i < n; ++i)
      ::sendto(raw.fd(), state.data(), state.size(), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to);
    // What the host sent back is read away, so the raw socket never fills.
    while (raw.read(65536).status == netpair::ReadStatus::Data) {
    }
  }
  eng::HeadlessApp app;
  std::shared_ptr<netpair::Server> host;
  std::shared_ptr<netpair::ServerPeer> peer;
  netpair::UdpSocket raw;
  sockaddr_in to{};
  std::string state;
};

void BM_LinkFrame(benchmark::State& state) {
  HostUnderLoad load;
  timeAgainstBlend(
      state, "link_frame", [&] { load.sendStates(10); },
      [&] {
        load.host->receivePoll();
        load.host->mainLoopTick();
      });
}
BENCHMARK(BM_LinkFrame)->Unit(benchmark::kMicrosecond);

void BM_StateMessageCodec(benchmark::State& state) {
  const netpair::WireLimits limits{64, 100};
  const json packet =
      json::array({json::array({1, stateMessage()}), json::array({1, 3}), json::array({0})});
  for (auto _ : state) {
    const std::string bytes = netpair::encodeJson(packet);
    auto decoded = netpair::decodeDatagram(bytes, limits);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_StateMessageCodec)->Unit(benchmark::kMicrosecond);

std::size_t heapInUse() {
  return mallinfo2().uordblks;
}

// A client holding 99 unacknowledged priority messages, and what a stream of
// 64 KB datagrams leaves behind once read and refused.
void BM_LinkMemory(benchmark::State& state) {
  eng::HeadlessApp app;
  netpair::UdpSocket raw;
  raw.open(loopback(), std::nullopt);
  double heldKb = 0, leftBytes = 0;
  for (auto _ : state) {
    const std::size_t before = heapInUse();
    auto client = std::make_shared<netpair::Client>();
    client->connectTo(loopback(), raw.local());
    for (int i = 0; i < 99; ++i) client->sendPriority(stateMessage());
    heldKb = static_cast<double>(heapInUse() - before) / 1024;

    const sockaddr_in to = client->localAddress().sockaddr();
    const std::string big(64000, '[');
    client->receivePoll();
    const std::size_t settled = heapInUse();
    for (int round = 0; round < 20; ++round) {
      for (int i = 0; i < 4; ++i)
        ::sendto(raw.fd(), big.data(), big.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
      client->receivePoll();
    }
    leftBytes = static_cast<double>(heapInUse()) - static_cast<double>(settled);
    while (raw.read(65536).status == netpair::ReadStatus::Data) {
    }
  }
  state.counters["held_99_priority_kb"] = heldKb;
  state.counters["left_by_64kb_datagrams_bytes"] = leftBytes;
}
BENCHMARK(BM_LinkMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
