/*
 * Turns the three discovery messages into JSON arrays and back. The builders place fields by
 * position, and the readers pass a datagram through one shared check of size, shape, tag and
 * application name before they test the fields of their own message. A failed check gives none,
 * and nothing is kept between calls.
 */
#include "versus/link_discovery.h"

#include <limits>

#include "versus/link_wire.h"

namespace netpair {

using nlohmann::json;

namespace {

// The array of a message of this application with exactly `size` elements.
std::optional<json> message(std::string_view datagram, const std::string& app, std::size_t size) {
  if (datagram.size() > kMaxDiscoveryDatagram) return std::nullopt;
  auto value = parseDatagram(datagram);
  // The exact count lets the readers index fixed positions without further bounds checks.
  if (!value || !value->is_array() || value->size() != size) return std::nullopt;
  const json& v = *value;
  // The type test comes before get, which throws on a value that is not a string.
  if (v[0] != kDiscoveryTag || !v[1].is_string() || v[1].get<std::string>() != app)
    return std::nullopt;
  return value;
}

}  // namespace

std::optional<int> wirePort(const json& v) {
  const auto n = wholeNumber(v);
  // The range is tested before the cast to int, so 65537 is refused, not narrowed.
  if (!n || *n < 1 || *n > 65535) return std::nullopt;
  return static_cast<int>(*n);
}

json announcementJson(const std::string& app, const Announcement& a) {
  return json::array({kDiscoveryTag, app, a.deviceName, a.announcedPort, a.customBroadcast});
}

json requestJson(const std::string& app, const HandshakeRequest& r) {
  return json::array({kDiscoveryTag, app, r.dataPort});
}

json replyJson(const std::string& app, const HandshakeReply& r) {
  return json::array({kDiscoveryTag, app, r.deviceName, r.clientSocketPort, r.clientNumber});
}

std::optional<Announcement> readAnnouncement(std::string_view datagram, const std::string& app) {
  const auto v = message(datagram, app, 5);
  if (!v || !(*v)[2].is_string()) return std::nullopt;
  const auto port = wirePort((*v)[3]);
  if (!port) return std::nullopt;
  // The last element is passed on as any JSON value, so its user must check its kind.
  return Announcement{(*v)[2].get<std::string>(), *port, (*v)[4]};
}

std::optional<HandshakeRequest> readRequest(std::string_view datagram, const std::string& app) {
  const auto v = message(datagram, app, 3);
  if (!v) return std::nullopt;
  const auto port = wirePort((*v)[2]);
  if (!port) return std::nullopt;
  return HandshakeRequest{*port};
}

std::optional<HandshakeReply> readReply(std::string_view datagram, const std::string& app) {
  const auto v = message(datagram, app, 5);
  if (!v || !(*v)[2].is_string()) return std::nullopt;
  const auto port = wirePort((*v)[3]);
  const auto number = wholeNumber((*v)[4]);
  // The upper bound keeps the cast exact: 2147483648 is refused where int has 32 bits.
  if (!port || !number || *number < 1 || *number > std::numeric_limits<int>::max())
    return std::nullopt;
  return HandshakeReply{(*v)[2].get<std::string>(), *port, static_cast<int>(*number)};
}

}  // namespace netpair
