/*
 * Turns the text of one datagram into a checked Packet, and JSON values back into text.
 * decodeDatagram() runs parseDatagram(), which bounds size and nesting before the JSON parser
 * starts, and then decodePacket(), which checks payload, header and acks in turn, each step
 * writing into the same Packet. The first failure discards that Packet, so a caller gets a whole
 * one or none. In the other direction encodeJson() writes the text, while acksJson() and
 * base64Encode() are the counterparts of the acks and file chunk decoding. Nothing is kept between
 * calls.
 */
#include "versus/link_wire.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace netpair {

using nlohmann::json;

namespace {

// The deepest nesting of arrays and objects, counted outside strings, or -1
// when it passes `limit` (the scan stops there, so a hostile datagram of
// brackets costs one pass).
int nestingDepth(std::string_view text, int limit) {
  // The text ["[["] has depth 1, as brackets inside a string do not count. Brackets need not pair
  // up here; the parser that runs afterwards refuses those that don't.
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return -1;
      deepest = std::max(deepest, depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

std::optional<int> smallWhole(const json& v, std::int64_t lo, std::int64_t hi) {
  const auto n = wholeNumber(v);
  // The range is checked before the cast, and the callers' bounds fit an int, so the cast cannot
  // cut anything off.
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return static_cast<int>(*n);
}

// Writes into `p` as it goes, so after a false result `p` may be half filled and has to be
// dropped, as decodePacket() does.
bool decodePayload(const json& payload, Packet& p) {
  if (!payload.is_array() || payload.empty()) return false;
  const auto kind = smallWhole(payload[0], 0, 3);
  if (!kind) return false;
  p.payloadKind = *kind;
  switch (*kind) {
    case kPayloadHeartbeat:
      return payload.size() == 1;
    case kPayloadMessage:
      if (payload.size() != 2) return false;
      p.message = payload[1];
      return true;
    case kPayloadPing:
      // The ping's number must be whole but is not kept in the Packet.
      return payload.size() == 2 && wholeNumber(payload[1]).has_value();
    case kPayloadFileChunk: {
      if (payload.size() != 5 || !payload[1].is_string() || !payload[4].is_string()) return false;
      FileChunk chunk;
      chunk.filename = payload[1].get<std::string>();
      // Chunks are numbered from 1: with a count of 3, indexes 1 to 3 pass, 0 and 4 are refused.
      // The name may be any string here; isPlainFileName() is a separate check.
      const auto count = wholeNumber(payload[3]);
      const auto index = wholeNumber(payload[2]);
      if (!count || !index || *count < 1 || *count > kMaxFileChunks || *index < 1 ||
          *index > *count)
        return false;
      chunk.count = *count;
      chunk.index = *index;
      auto data = base64Decode(payload[4].get<std::string>());
      if (!data) return false;
      chunk.data = std::move(*data);
      p.chunk = std::move(chunk);
      return true;
    }
  }
  return false;
}

bool decodeHeader(const json& header, const WireLimits& limits, Packet& p) {
  if (!header.is_array() || header.size() < 2 || header.size() > 3) return false;
  const auto kind = smallWhole(header[0], 0, 2);
  const auto received = wholeNumber(header[1]);
  if (!kind || !received || *received < 0) return false;
  p.headerKind = *kind;
  p.received = *received;
  if (*kind == kHeaderPriority) {
    if (header.size() != 3) return false;
    // With the default of 64 peer slots, 1 to 63 pass; 0 is left for packets that have no slot.
    const auto slot = smallWhole(header[2], 1, limits.peerSlots - 1);
    if (!slot) return false;
    p.slot = *slot;
    return true;
  }
  return header.size() == 2;
}

bool decodeAcks(const json& acks, const WireLimits& limits, Packet& p) {
  if (!acks.is_array() || acks.empty()) return false;
  // A lone 0 leaves the acks empty. In a longer list 0 is out of range, so [0, 5] is refused, as
  // is [].
  if (acks.size() == 1 && wholeNumber(acks[0]) == std::int64_t{0}) return true;
  p.acks.reserve(acks.size());
  for (const json& a : acks) {
    const auto slot = smallWhole(a, 1, limits.ownSlots - 1);
    if (!slot) return false;
    p.acks.push_back(*slot);
  }
  return true;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of kBase64. '=' gives -1 like any foreign character, so base64Decode() has to handle
// padding before it asks.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<std::int64_t> wholeNumber(const json& v) {
  // Unsigned comes first because the library's is_number_integer() is true for unsigned values
  // too; 9223372036854775808, one above the int64 maximum, would otherwise get past the range
  // check.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

json normalizedNumbers(const json& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Only values an int64 holds exactly; others stay as they are.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15)
      return static_cast<std::int64_t>(d);
    return value;
  }
  if (value.is_array()) {
    json out = json::array();
    for (const json& v : value) out.push_back(normalizedNumbers(v));
    return out;
  }
  if (value.is_object()) {
    json out = json::object();
    for (const auto& [k, v] : value.items()) out[k] = normalizedNumbers(v);
    return out;
  }
  return value;
}

namespace {

// Stops at the first match. It has no upper bound, so 1e16 also answers true; that costs
// encodeJson() a copy but leaves the number unchanged.
bool hasIntegralFloat(const json& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    return std::isfinite(d) && d == std::floor(d);
  }
  if (value.is_structured())
    for (const json& v : value)
      if (hasIntegralFloat(v)) return true;
  return false;
}

}  // namespace

std::string encodeJson(const json& value) {
  // Most messages hold no 64.0; they are written as they stand, uncopied.
  if (!hasIntegralFloat(value)) return value.dump(-1, ' ', false, json::error_handler_t::replace);
  return normalizedNumbers(value).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<json> parseDatagram(std::string_view text) {
  // The size comes first, so the two scans and the parse below work on a bounded text.
  if (text.size() > kMaxDatagram) return std::nullopt;
  // JSON text never holds a raw NUL; the parser would take one as the end
  // and accept a datagram with more behind it.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  if (nestingDepth(text, kMaxDepth) < 0) return std::nullopt;
  // With exceptions off, a text that is not JSON comes back as a discarded value, which must be
  // caught before use.
  json value = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Packet> decodePacket(const json& value, const WireLimits& limits) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  Packet p;
  if (!decodePayload(value[0], p) || !decodeHeader(value[1], limits, p) ||
      !decodeAcks(value[2], limits, p))
    return std::nullopt;
  return p;
}

std::optional<Packet> decodeDatagram(std::string_view datagram, const WireLimits& limits) {
  const auto value = parseDatagram(datagram);
  if (!value) return std::nullopt;
  return decodePacket(*value, limits);
}

bool isRendezvous(const json& value, bool clientSide) {
  if (!value.is_array() || value.empty() || !value[0].is_string()) return false;
  // get_ref() throws on a value that is not a string, so the type check above has to come first.
  const std::string& tag = value[0].get_ref<const std::string&>();
  return tag == "e" || (clientSide && tag == "c");
}

json acksJson(const std::vector<int>& acks) {
  // An empty vector would become [], which decodeAcks() refuses.
  if (acks.empty()) return json::array({0});
  return json(acks);
}

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Adding to `i` avoids size() - 2, which would wrap round for fewer than two bytes. "Man" is
  // 0x4D616E, cut into 19, 22, 5 and 46, so "TWFu".
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kBase64[(v >> s) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits and '=' fills the group: "M" gives "TQ==", "Ma" gives
    // "TWE=".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(kBase64[(v >> 18) & 63]);
    out.push_back(kBase64[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kBase64[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  // An empty text passes and decodes to an empty string, not to none.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding is taken only in the last two places of the last group; anywhere else '=' reaches
      // base64Value() and is refused.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = base64Value(c);
      if (v[k] < 0) return std::nullopt;
    }
    const unsigned bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Each '=' takes away one byte: "TQ==" has two, so only the "M" is written.
    out.push_back(static_cast<char>((bits >> 16) & 0xff));
    if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xff));
    if (pad < 1) out.push_back(static_cast<char>(bits & 0xff));
  }
  return out;
}

bool isPlainFileName(const std::string& name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  if (name.find("..") != std::string::npos) return false;
  // No slash or backslash is allowed, so a name cannot lead into another folder. The cast is
  // needed because std::isalnum is undefined for a negative char.
  for (char c : name) {
    const bool ok =
        std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ' ';
    if (!ok) return false;
  }
  // Compared in lower case and only at the start: "UserData.bak" is refused, "my userdata" passes.
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The player's record and the copies its saving leaves beside it.
  return lower.rfind("userdata", 0) != 0;
}

}  // namespace netpair
