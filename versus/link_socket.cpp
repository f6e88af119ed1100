/*
 * Sends and receives IPv4 datagrams without blocking, and passes a connected socket's traffic
 * through an optional tap. Outgoing bytes go from send() past the tap to sendNow(); incoming ones
 * are fetched in batches by fillBatch() and handed out one at a time by read(), again past the
 * tap. What the tap holds waits in the socket's own queues until releaseHeld() sends it or lines
 * it up for the next reads. sendTo() and readFrom() use neither tap nor batch. The tap, the
 * loopback guard and the set of open sockets are shared by the whole process, without a lock.
 */
#include "versus/link_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace netpair {

namespace {

// Kept inside a function so that it is built on first use, whatever the order in which other
// statics are set up.
TapFilter& tap() {
  static TapFilter filter;
  return filter;
}

// The open sockets, so a release reaches each of them.
std::set<UdpSocket*>& openSockets() {
  // Holds bare pointers: open() adds a socket and close(), which the destructor calls, takes it
  // out, so no pointer outlives its object.
  static std::set<UdpSocket*> sockets;
  return sockets;
}

TapVerdict tapVerdict(bool outgoing, const UdpSocket& s, const std::string& bytes) {
  if (!tap()) return TapVerdict::Pass;
  // TapDatagram only refers to `bytes`, so a filter that wants them after the call must copy them.
  return tap()(TapDatagram{outgoing, s.local().port, s.peer().port, bytes});
}

std::optional<int> parsePort(const std::string& text) {
  // Five digits at most keep `v` at 99999 or below, so it cannot overflow before the range check:
  // "65535" passes, "65536" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > 65535) return std::nullopt;
  return v;
}

bool& guardFlag() {
  // The environment is read once, on the first call; setLoopbackOnly() then overrides what was
  // read.
  static bool on = [] {
    const char* env = std::getenv("VEYRA_LINK_LOOPBACK_ONLY");
    return env && std::string(env) == "1";
  }();
  return on;
}

std::string refusedBy(const Address& a) {
  return "refused " + a.text() + ": the loopback guard allows only 127.0.0.0/8";
}

}  // namespace

void setLoopbackOnly(bool on) {
  guardFlag() = on;
}

bool loopbackOnly() {
  return guardFlag();
}

bool guardAllows(const Address& a) {
  return !guardFlag() || a.loopback();
}

std::string Address::text() const {
  // Takes the bytes from the top down: 0x7F000001 gives 127, 0, 0 and 1.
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

std::optional<Address> parseHost(const std::string& text) {
  if (text.find(':') != std::string::npos) return std::nullopt;
  return parseAddress(text + ":0");
}

UdpSocket::~UdpSocket() {
  close();
}

bool UdpSocket::open(const Address& local, std::optional<Address> peer, std::string* why,
                     SocketOptions options) {
  // A socket already open is closed first, so its queues and old peer never carry over, even when
  // the guard then refuses the new address.
  close();
  auto fail = [&](const char* what) {
    // errno is read before close(), whose own system call could overwrite it.
    if (why) *why = std::string(what) + ": " + std::strerror(errno);
    close();
    return false;
  };
  const Address* peerAddress = peer ? &*peer : nullptr;
  // Both addresses are judged before a socket exists, so a refusal leaves nothing to undo; a
  // missing peer is a null pointer and is skipped.
  for (const Address* a : {&local, peerAddress}) {
    if (a && !guardAllows(*a)) {
      if (why) *why = refusedBy(*a);
      return false;
    }
  }
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return fail("socket");
  // Registered before the steps that may fail; their failure paths run close(), which takes it out
  // again.
  openSockets().insert(this);
  // The options come before bind(), because SO_REUSEADDR has to be set by then to affect it.
  const int one = 1;
  if (options.reuseAddress && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
    return fail("SO_REUSEADDR");
  if (options.broadcast && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0)
    return fail("SO_BROADCAST");
  const sockaddr_in sa = local.sockaddr();
  if (::bind(fd_, reinterpret_cast<const ::sockaddr*>(&sa), sizeof sa) != 0) return fail("bind");
  // When port 0 was asked for, the system's choice is known only after bind(), so local_ is taken
  // from the socket and not from `local`.
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  if (::getsockname(fd_, reinterpret_cast<::sockaddr*>(&bound), &len) != 0)
    return fail("getsockname");
  local_ = Address::of(bound);
  if (peer && !connectTo(*peer, why)) return false;
  return true;
}

bool UdpSocket::connectTo(const Address& peer, std::string* why) {
  if (fd_ < 0) return false;
  // A refusal by the guard leaves the socket open with its former peer, whereas a failed ::connect
  // closes it.
  if (!guardAllows(peer)) {
    if (why) *why = refusedBy(peer);
    return false;
  }
  const sockaddr_in pa = peer.sockaddr();
  if (::connect(fd_, reinterpret_cast<const ::sockaddr*>(&pa), sizeof pa) != 0) {
    if (why) *why = std::string("connect: ") + std::strerror(errno);
    close();
    return false;
  }
  peer_ = peer;
  return true;
}

bool UdpSocket::sendTo(const Address& to, const std::string& bytes) {
  if (fd_ < 0 || !guardAllows(to)) return false;
  const sockaddr_in sa = to.sockaddr();
  for (;;) {
    const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const ::sockaddr*>(&sa), sizeof sa);
    if (n >= 0) return true;
    // Only an interrupted call is repeated. A full send buffer also gives false, and nothing is
    // queued for later.
    if (errno != EINTR) return false;
  }
}

ReadResult UdpSocket::readFrom(std::size_t limit, Address& from) {
  ReadResult r;
  if (fd_ < 0) {
    r.status = ReadStatus::Error;
    return r;
  }
  // One byte more than the limit shows a datagram that is too long.
  static thread_local std::vector<char> buffer;
  // With a limit of 100 the buffer has 101 bytes. MSG_TRUNC makes `n` the datagram's whole length,
  // so one of 500 bytes gives n = 500 and is reported as oversized.
  buffer.resize(limit + 1);
  for (;;) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<::sockaddr*>(&sa), &len);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? ReadStatus::Empty
                 : errno == ECONNREFUSED                   ? ReadStatus::Closed
                                                           : ReadStatus::Error;
      return r;
    }
    from = Address::of(sa);
    r.status = ReadStatus::Data;
    if (static_cast<std::size_t>(n) > limit)
      r.oversized = true;
    else
      r.bytes.assign(buffer.data(), static_cast<std::size_t>(n));
    return r;
  }
}

void UdpSocket::close() {
  // Harmless on a socket that is not open. Whatever was held or batched is dropped, unsent and
  // unread.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  peer_ = {};
  openSockets().erase(this);
  heldOut_.clear();
  heldIn_.clear();
  releasedIn_.clear();
  batch_.clear();
  drained_ = false;
}

bool UdpSocket::sendNow(const std::string& bytes) {
  // The guard is asked again on each send, since it may have been turned on after the socket
  // connected.
  if (fd_ < 0 || !guardAllows(peer_)) return false;
  for (;;) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool UdpSocket::send(const std::string& bytes) {
  if (fd_ < 0) return false;
  // Dropped and held datagrams count as sent, so to the caller they look lost or delayed on the
  // way.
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

bool UdpSocket::fillBatch(std::size_t limit, ReadStatus& status) {
  // Up to kBatch datagrams in one call: a frame's worth of the opponent's
  // messages costs one system call, not one each. One byte more than the
  // limit shows a datagram that is too long; MSG_TRUNC makes the system
  // report its whole length while copying only the buffer.
  constexpr unsigned kBatch = 8;
  static thread_local std::vector<char> buffer;
  buffer.resize(kBatch * (limit + 1));
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  for (unsigned i = 0; i < kBatch; ++i) {
    // Each datagram has its own stretch of the one buffer: with a limit of 100, the third starts
    // at byte 202.
    iov[i] = {buffer.data() + i * (limit + 1), limit + 1};
    msgs[i] = {};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  for (;;) {
    const int n = ::recvmmsg(fd_, msgs, kBatch, MSG_DONTWAIT | MSG_TRUNC, nullptr);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK)
        status = ReadStatus::Empty;
      else if (errno == ECONNREFUSED)
        status = ReadStatus::Closed;
      else
        status = ReadStatus::Error;
      return false;
    }
    // Fewer than asked for: nothing more was waiting, and the read after
    // this batch can say so without asking the system again.
    drained_ = n < static_cast<int>(kBatch);
    for (int i = 0; i < n; ++i) {
      // The bytes are copied out, because the next fill on this thread, for whichever socket,
      // overwrites the buffer.
      const std::size_t len = msgs[i].msg_len;
      if (len > limit)
        batch_.push_back({true, {}});
      else
        batch_.push_back({false, std::string(static_cast<const char*>(iov[i].iov_base), len)});
    }
    return n > 0;
  }
}

ReadResult UdpSocket::read(std::size_t limit) {
  ReadResult r;
  if (fd_ < 0) {
    r.status = ReadStatus::Error;
    return r;
  }
  // Released datagrams come before the batch and skip the tap; a tap still set to hold would
  // otherwise take them again.
  if (!releasedIn_.empty()) {
    r.status = ReadStatus::Data;
    r.bytes = std::move(releasedIn_.front());
    releasedIn_.pop_front();
    return r;
  }
  for (;;) {
    // After a batch of 3 out of 8, the fourth read ends here without a system call; clearing the
    // flag lets the fifth ask the system again.
    if (batch_.empty() && drained_) {
      drained_ = false;
      r.status = ReadStatus::Empty;
      return r;
    }
    if (batch_.empty() && !fillBatch(limit, r.status)) return r;
    Batched next = std::move(batch_.front());
    batch_.pop_front();
    r.status = ReadStatus::Data;
    if (next.oversized) {
      r.oversized = true;
      return r;
    }
    r.bytes = std::move(next.bytes);
    const TapVerdict verdict = tapVerdict(false, *this, r.bytes);
    if (verdict == TapVerdict::Pass) return r;
    // The tap took this one; the next may be waiting.
    if (verdict == TapVerdict::Hold) heldIn_.push_back(std::move(r.bytes));
    r.bytes.clear();
  }
}

void UdpSocket::releaseHeld() {
  std::deque<std::string> out;
  // sendNow() goes round the tap, so nothing released returns to the queue. Its result is ignored:
  // a datagram the system refuses here is gone.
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
