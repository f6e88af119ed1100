// How two devices find each other before a match: the host's announcement
// to the discovery port, the guest's handshake request and the host's reply.
// One JSON array a datagram, each led by the tag "AureloMultiplayer" and the
// application's name. Everything read here comes from the network, so every
// field is checked before it is used: a datagram that fails a check is
// refused whole and changes nothing.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace netpair {

inline constexpr const char* kDiscoveryTag = "AureloMultiplayer";
// Discovery datagrams are small; a longer one is refused unread.
inline constexpr std::size_t kMaxDiscoveryDatagram = 4096;

struct Announcement {
  std::string deviceName;
  int announcedPort = 0;
  nlohmann::json customBroadcast;
};
struct HandshakeRequest {
  int dataPort = 0;
};
struct HandshakeReply {
  std::string deviceName;
  int clientSocketPort = 0;
  int clientNumber = 0;
};

nlohmann::json announcementJson(const std::string& app, const Announcement& a);
nlohmann::json requestJson(const std::string& app, const HandshakeRequest& r);
nlohmann::json replyJson(const std::string& app, const HandshakeReply& r);

// None unless the datagram is exactly that message of application `app`,
// its ports whole numbers 1..65535 and its client number a whole number
// from 1 up.
std::optional<Announcement> readAnnouncement(std::string_view datagram, const std::string& app);
std::optional<HandshakeRequest> readRequest(std::string_view datagram, const std::string& app);
std::optional<HandshakeReply> readReply(std::string_view datagram, const std::string& app);

// A port number as the wire carries it: a whole number 1..65535.
std::optional<int> wirePort(const nlohmann::json& v);

}  // namespace netpair
