/*
 * Finds the matchmaker's address, talks to it over a non-blocking TCP connection in lines of JSON,
 * and checks the replies. A connection goes from begin() through ready(), which sendLine() and
 * readLine() call themselves, so callers can simply poll. Closing drops the buffered input, and
 * begin() may then be called again. Addresses pass the guard before they are returned by the
 * lookup or connected to.
 */
#include "versus/link_matchmaker.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "versus/link_discovery.h"
#include "versus/link_wire.h"

namespace netpair {

using nlohmann::json;

namespace {

int& lookups() {
  static int n = 0;
  return n;
}

}  // namespace

int lookupsMade() {
  return lookups();
}

std::optional<Address> lookUpMatchmaker(const std::string& host, int port) {
  if (port < 1 || port > 65534) return std::nullopt;
  // A numeric address needs no name server, so it is not counted as a lookup.
  if (auto a = parseHost(host)) {
    if (!guardAllows(*a)) return std::nullopt;
    return Address{a->ip, port};
  }
  ++lookups();
  // A name lookup asks the network's name servers: never under the guard.
  if (loopbackOnly()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  // The first result is enough, and the IPv4 hint makes this cast valid. The address is copied out
  // before the list is freed.
  Address a = Address::of(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
  ::freeaddrinfo(found);
  a.port = port;
  // A name can resolve to any address, so the guard is asked about the result too.
  if (!guardAllows(a)) return std::nullopt;
  return a;
}

bool LineConnection::begin(const Address& to) {
  close();
  if (!guardAllows(to)) return false;
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  const sockaddr_in sa = to.sockaddr();
  // A non-blocking connect normally reports EINPROGRESS; ready() learns the outcome later.
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 &&
      errno != EINPROGRESS) {
    close();
    return false;
  }
  return true;
}

bool LineConnection::ready(int waitMs) {
  if (fd_ < 0) return false;
  if (connected_) return true;
  pollfd p{fd_, POLLOUT, 0};
  // A timeout leaves the attempt pending, and a later call may still succeed.
  if (::poll(&p, 1, waitMs) <= 0) return false;
  int error = 0;
  socklen_t len = sizeof error;
  // A failed connect also makes the socket writable, so the socket's error tells success from
  // failure.
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) {
    close();
    return false;
  }
  connected_ = true;
  return true;
}

void LineConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  connected_ = false;
  buffer_.clear();
}

bool LineConnection::sendLine(const json& value) {
  if (!ready()) return false;
  const std::string line = encodeJson(value) + "\n";
  // True when the socket took the whole line in one send.
  return ::send(fd_, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL) ==
         static_cast<ssize_t>(line.size());
}

std::optional<json> LineConnection::readLine() {
  if (!ready()) return std::nullopt;
  for (;;) {
    // The buffer is searched before the socket is read, so lines that arrived together are handed
    // out one per call. A partial line stays for the next call.
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      const std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      json v = json::parse(line, nullptr, false);
      // A line that is not JSON is skipped and the next one tried.
      if (v.is_discarded()) continue;
      return v;
    }
    // A line may not grow without end: the matchmaker is outside the game.
    if (buffer_.size() > kMaxMatchmakerLine) {
      close();
      return std::nullopt;
    }
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    // Zero means the peer closed its end. The three errors listed mean no data for now, so the
    // connection stays.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) close();
    return std::nullopt;
  }
}

std::vector<ListedHost> readHostList(const json& line) {
  std::vector<ListedHost> out;
  if (!line.is_array() || line.size() != 2 || line[0] != "l" || !line[1].is_array()) return out;
  for (const json& e : line[1]) {
    // A bad entry is skipped alone; the rest of the list still counts.
    if (!e.is_array() || e.size() != 4 || !e[0].is_string() || !e[2].is_string()) continue;
    const auto host = parseHost(e[0].get<std::string>());
    const auto port = wirePort(e[1]);
    if (!host || !port) continue;
    out.push_back({{host->ip, *port}, e[2].get<std::string>(), e[3]});
  }
  return out;
}

std::optional<Address> readIntroduction(const json& line, const char* tag) {
  if (!line.is_array() || line.size() != 3 || line[0] != tag || !line[1].is_string())
    return std::nullopt;
  const auto host = parseHost(line[1].get<std::string>());
  const auto port = wirePort(line[2]);
  if (!host || !port) return std::nullopt;
  return Address{host->ip, *port};
}

bool isRendezvousE(const std::string& datagram) {
  // Compares bytes, so the same JSON with added spaces does not match.
  return datagram == R"(["e"])";
}

}  // namespace netpair
