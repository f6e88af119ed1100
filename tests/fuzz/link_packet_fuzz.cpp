// libFuzzer over the link's packet decoder: any bytes a peer may send, with
// the sanitizers watching. Run with the corpus of tests/link_corpus.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "versus/link_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const netpair::WireLimits limits :
       {netpair::WireLimits{100, 64}, netpair::WireLimits{64, 100}}) {
    const auto packet = netpair::decodeDatagram(bytes, limits);
    if (packet && packet->chunk) (void)netpair::isPlainFileName(packet->chunk->filename);
  }
  return 0;
}
