// The biggest game message a versus match sends: a Teleport Flash of 300
// creatures, built from the sender's records and checked back into records
// by the receiver; and the same with the datagram's text written and parsed
// between them, as the two devices do it between one frame and the next.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/yardstick.h"
#include "versus/link_wire.h"
#include "versus/vs_messages.h"

namespace {

using namespace vs_messages;

// A crowded screen's worth, the three kinds in turn, with the spread of
// values a real field has (negative codes, fractional Specter positions).
std::vector<EnemyRecord> crowdedField() {
  std::vector<EnemyRecord> out;
  for (int i = 0; i < 300; ++i) {
    const int lvl = i % 5;
    const int code = (i * 37) % 2001 - 1000;
    switch (i % 3) {
      case 0:
        out.push_back(DarkmiteRecord{lvl, code, -code, 5 + i % 40});
        break;
      case 1:
        out.push_back(SpecterRecord{lvl, 12.5 + i, 960.25 - i, -30 + i % 60, 45, 1 + i % 3});
        break;
      default:
        out.push_back(TendrilRecord{lvl, i * 20, 8000, code, code / 2, 1 + i % 4});
        break;
    }
  }
  return out;
}

void BM_TeleportFlashCodec(benchmark::State& state) {
  const TeleportFlash flash{123456789, 0, crowdedField()};
  std::size_t made = 0;
  timeAgainstBlend(state, "tflash_300", [&] {
    const Decoded got = decode(encode(flash));
    if (got) made = std::get<TeleportFlash>(*got.message).records.size();
    benchmark::DoNotOptimize(made);
  });
  state.counters["records"] = static_cast<double>(made);
}
BENCHMARK(BM_TeleportFlashCodec)->Unit(benchmark::kMicrosecond);

void BM_TeleportFlashThroughText(benchmark::State& state) {
  const TeleportFlash flash{123456789, 0, crowdedField()};
  std::size_t made = 0, bytes = 0;
  timeAgainstBlend(state, "tflash_300_text", [&] {
    const std::string wire = netpair::encodeJson(encode(flash));
    bytes = wire.size();
    const auto parsed = netpair::parseDatagram(wire);
    const Decoded got = parsed ? decode(*parsed) : Decoded{};
    if (got) made = std::get<TeleportFlash>(*got.message).records.size();
    benchmark::DoNotOptimize(made);
  });
  state.counters["records"] = static_cast<double>(made);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TeleportFlashThroughText)->Unit(benchmark::kMicrosecond);

}  // namespace
