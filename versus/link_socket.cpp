#include "versus/link_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

namespace netpair {

namespace {

TapFilter& tap() {
  static TapFilter filter;
  return filter;
}

// The open sockets, so a release reaches each of them.
std::set<UdpSocket*>& openSockets() {
  static std::set<UdpSocket*> sockets;
  return sockets;
}

TapVerdict tapVerdict(bool outgoing, const UdpSocket& s, const std::string& bytes) {
  if (!tap()) return TapVerdict::Pass;
  return tap()(TapDatagram{outgoing, s.local().port, s.peer().port, bytes});
}

std::optional<int> parsePort(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > 65535) return std::nullopt;
  return v;
}

}  // namespace

std::string Address::text() const {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 255) + "." +
         std::to_string((ip >> 8) & 255) + "." + std::to_string(ip & 255);
}

std::string Address::withPort() const {
  return text() + ":" + std::to_string(port);
}

sockaddr_in Address::sockaddr() const {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<std::uint16_t>(port));
  sa.sin_addr.s_addr = htonl(ip);
  return sa;
}

Address Address::of(const sockaddr_in& sa) {
  return Address{ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port)};
}

std::optional<Address> parseAddress(const std::string& text) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string host = text.substr(0, colon);
  const auto port = parsePort(text.substr(colon + 1));
  if (!port) return std::nullopt;
  // Four decimal parts of 0..255, nothing else (inet_pton takes exactly that).
  in_addr addr{};
  if (::inet_pton(AF_INET, host.c_str(), &addr) != 1) return std::nullopt;
  return Address{ntohl(addr.s_addr), *port};
}

UdpSocket::~UdpSocket() {
  close();
}

bool UdpSocket::open(const Address& local, std::optional<Address> peer, std::string* why) {
  close();
  auto fail = [&](const char* what) {
    if (why) *why = std::string(what) + ": " + std::strerror(errno);
    close();
    return false;
  };
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return fail("socket");
  openSockets().insert(this);
  const sockaddr_in sa = local.sockaddr();
  if (::bind(fd_, reinterpret_cast<const ::sockaddr*>(&sa), sizeof sa) != 0) return fail("bind");
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(fd_, reinterpret_cast<::sockaddr*>(&bound), &len) != 0)
    return fail("getsockname");
  local_ = Address::of(bound);
  if (peer) {
    const sockaddr_in pa = peer->sockaddr();
    if (::connect(fd_, reinterpret_cast<const ::sockaddr*>(&pa), sizeof pa) != 0)
      return fail("connect");
    peer_ = *peer;
  }
  return true;
}

void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  openSockets().erase(this);
  heldOut_.clear();
  heldIn_.clear();
  releasedIn_.clear();
}

bool UdpSocket::sendNow(const std::string& bytes) {
  if (fd_ < 0) return false;
  for (;;) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool UdpSocket::send(const std::string& bytes) {
  if (fd_ < 0) return false;
  switch (tapVerdict(true, *this, bytes)) {
    case TapVerdict::Drop:
      return true;
    case TapVerdict::Hold:
      heldOut_.push_back(bytes);
      return true;
    case TapVerdict::Pass:
      break;
  }
  return sendNow(bytes);
}

ReadResult UdpSocket::read(std::size_t limit) {
  ReadResult r;
  if (fd_ < 0) {
    r.status = ReadStatus::Error;
    return r;
  }
  if (!releasedIn_.empty()) {
    r.status = ReadStatus::Data;
    r.bytes = std::move(releasedIn_.front());
    releasedIn_.pop_front();
    return r;
  }
  // One byte more than the limit shows a datagram that is too long; MSG_TRUNC
  // makes the system report its whole length while copying only the buffer.
  static thread_local std::vector<char> buffer;
  buffer.resize(limit + 1);
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        r.status = ReadStatus::Empty;
      else if (errno == ECONNREFUSED)
        r.status = ReadStatus::Closed;
      else
        r.status = ReadStatus::Error;
      return r;
    }
    r.status = ReadStatus::Data;
    if (static_cast<std::size_t>(n) > limit) {
      r.oversized = true;
      return r;
    }
    r.bytes.assign(buffer.data(), static_cast<std::size_t>(n));
    const TapVerdict verdict = tapVerdict(false, *this, r.bytes);
    if (verdict == TapVerdict::Pass) return r;
    // The tap took this one; the next may be waiting.
    if (verdict == TapVerdict::Hold) heldIn_.push_back(std::move(r.bytes));
    r.bytes.clear();
  }
}

void UdpSocket::releaseHeld() {
  std::deque<std::string> out;
  out.swap(heldOut_);
  for (const std::string& b : out) sendNow(b);
  while (!heldIn_.empty()) {
    releasedIn_.push_back(std::move(heldIn_.front()));
    heldIn_.pop_front();
  }
}

void setSocketTap(TapFilter filter) {
  tap() = std::move(filter);
}

void releaseHeldDatagrams() {
  const std::vector<UdpSocket*> sockets(openSockets().begin(), openSockets().end());
  for (UdpSocket* s : sockets) s->releaseHeld();
}

}  // namespace netpair
