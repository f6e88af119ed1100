// What travels between the two devices of a versus match: one JSON text per
// datagram, a packet [payload, header, acks]. Every datagram comes from the
// network and is checked whole before anything of it is used: a datagram that
// is too long, nested too deep or not exactly of the packet's form is refused,
// so nothing read from the wire can grow memory or reach a counter unchecked.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netpair {

// The longest datagram the link reads; a longer one is refused unread.
inline constexpr std::size_t kMaxDatagram = 16 * 1024;
// How deep arrays and objects may nest in one datagram (the packet itself
// takes three levels).
inline constexpr int kMaxDepth = 8;

// Payload kinds.
inline constexpr int kPayloadHeartbeat = 0;
inline constexpr int kPayloadMessage = 1;
inline constexpr int kPayloadFileChunk = 2;
inline constexpr int kPayloadPing = 3;

// Header kinds: only a priority packet asks to be acknowledged.
inline constexpr int kHeaderClientHeartbeat = 0;
inline constexpr int kHeaderPlain = 1;
inline constexpr int kHeaderPriority = 2;

// Compact JSON as the peer expects it: whole numbers written as integers
// (64, never 64.0), real fractions kept, and text that is not UTF-8 has its
// bad bytes replaced instead of failing the send.
std::string encodeJson(const nlohmann::json& value);
// Integral floating-point values become integers, recursively.
nlohmann::json normalizedNumbers(const nlohmann::json& value);

// A whole number as JSON integers come (never a fraction, never written as
// 1e3), within the range of int64; none for anything else.
std::optional<std::int64_t> wholeNumber(const nlohmann::json& v);

// Parses without exceptions; none for a text that is not JSON, longer than
// kMaxDatagram or nested deeper than kMaxDepth.
std::optional<nlohmann::json> parseDatagram(std::string_view text);

struct FileChunk {
  std::string filename;
  std::int64_t index = 0, count = 0;
  std::string data;  // the chunk's bytes, decoded
};

struct Packet {
  int payloadKind = kPayloadHeartbeat;
  nlohmann::json message;          // kind 1
  std::optional<FileChunk> chunk;  // kind 2
  int headerKind = kHeaderPlain;
  std::int64_t received = 0;  // the peer's count of what it took in from us
  int slot = 0;               // for a priority packet, 1..peerSlots-1
  std::vector<int> acks;      // our slots the peer took in; empty for [0]
};

// What a receiver allows: the peer's slot range for the header's slot, its
// own for the acks.
struct WireLimits {
  int ownSlots = 100;
  int peerSlots = 64;
};

// None for anything that is not exactly a packet: wrong types or arities,
// slots out of range, a received count that is not a whole number from 0 up,
// a file chunk whose fields are out of bounds.
std::optional<Packet> decodePacket(const nlohmann::json& value, const WireLimits& limits);
std::optional<Packet> decodeDatagram(std::string_view datagram, const WireLimits& limits);

// A rendezvous datagram of the matchmaker (["e"] or ["c", ...]): it ends the
// poll that reads it. The first element only is looked at.
bool isRendezvous(const nlohmann::json& value, bool clientSide);

// The acks element: [0] when there is nothing to acknowledge.
nlohmann::json acksJson(const std::vector<int>& acks);

// File chunks carry their bytes in base64.
std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

// The most chunks a received file may have, and the file names a peer may
// send: a plain name of at most 64 letters, digits, '.', '-', '_' or ' ',
// not starting with '.', never the player's record.
inline constexpr std::int64_t kMaxFileChunks = 1024;
bool isPlainFileName(const std::string& name);

}  // namespace netpair
