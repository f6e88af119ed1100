// libFuzzer over the link's packet decoder and the versus game messages'
// decoder behind it: any bytes a peer may send, with the sanitizers watching.
// Run with the corpus of tests/link_corpus.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "versus/link_wire.h"
#include "versus/vs_messages.h"

namespace {

// Whatever the game decoder takes must build again into a message it takes.
void decodeGameMessage(const nlohmann::json& message) {
  const vs_messages::Decoded got = vs_messages::decode(message);
  if (got && !vs_messages::decode(vs_messages::encode(*got.message))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const netpair::WireLimits limits :
       {netpair::WireLimits{100, 64}, netpair::WireLimits{64, 100}}) {
    const auto packet = netpair::decodeDatagram(bytes, limits);
    if (packet && packet->chunk) (void)netpair::isPlainFileName(packet->chunk->filename);
    if (packet && packet->payloadKind == netpair::kPayloadMessage)
      decodeGameMessage(packet->message);
  }
  // The bytes as a bare message too, so the fuzzer reaches the game
  // decoder's fields without first having to build a packet around them.
  if (const auto json = netpair::parseDatagram(bytes)) decodeGameMessage(*json);
  return 0;
}
