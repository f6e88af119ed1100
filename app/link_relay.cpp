/*
 * Carries UDP datagrams between two endpoints and spoils the traffic on the way. pump reads both
 * sockets, take rolls the faults for each datagram, schedule stamps every surviving copy with a
 * due time, and the same pump then sends what is due. Direction 0 runs from the listening socket
 * to the via socket and 1 runs back; both share the dice and one pending queue. open must succeed
 * before forwardTo, and both before pumping.
 */
#include "app/link_relay.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace app {

namespace {

// Larger than the largest UDP payload, so no datagram is cut when read.
constexpr std::size_t kMaxRelayed = 65536;
// How long a held-back datagram waits for one to pass it.
constexpr double kHoldBackMs = 50;

}  // namespace

LinkRelay::LinkRelay(RelayFaults faults) : faults_(faults), dice_(faults.seed) {}

bool LinkRelay::open(const netpair::Address& listen, const netpair::Address& via,
                     std::string* why) {
  return listen_.open(listen, std::nullopt, why) && via_.open(via, std::nullopt, why);
}

bool LinkRelay::forwardTo(const netpair::Address& forward, std::string* why) {
  // Connected, so only the forward address is heard on it.
  const sockaddr_in sa = forward.sockaddr();
  if (::connect(via_.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    if (why) *why = "connect: " + std::string(std::strerror(errno));
    return false;
  }
  return true;
}

// A chance of zero returns without a roll, so a fault that is off does not shift the rolls of the
// others.
bool LinkRelay::chance(double p) {
  if (p <= 0) return false;
  return std::uniform_real_distribution<double>(0, 1)(dice_) < p;
}

// Direction 1 has no address to go to until something has arrived on the listening socket; what
// falls due before that is dropped.
void LinkRelay::sendOut(int direction, const std::string& bytes) {
  if (direction == 0) {
    ::send(via_.fd(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  } else if (haveSender_) {
    ::sendto(listen_.fd(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
             reinterpret_cast<const sockaddr*>(&lastSender_), sizeof lastSender_);
  }
}

// With delays 10 to 30, a datagram taken at 100 falls due between 110 and 130. order_ settles
// equal due times by order of scheduling.
void LinkRelay::schedule(int direction, std::string bytes, double nowMs) {
  double delay = faults_.delayMinMs;
  if (faults_.delayMaxMs > faults_.delayMinMs)
    delay = std::uniform_real_distribution<double>(faults_.delayMinMs, faults_.delayMaxMs)(dice_);
  pending_.push_back({nowMs + delay, order_++, direction, std::move(bytes)});
}

void LinkRelay::take(int direction, std::string bytes, double nowMs) {
  RelayCounts& c = counts_[direction];
  if (chance(faults_.loss)) {
    ++c.dropped;
    return;
  }
  ++c.forwarded;
  const bool twice = chance(faults_.dup);
  if (twice) ++c.duplicated;
  if (chance(faults_.reorder)) {
    // Goes after the next datagram of its direction.
    ++c.reordered;
    heldBack_[direction].push_back({nowMs, bytes});
    if (twice) heldBack_[direction].push_back({nowMs, std::move(bytes)});
    return;
  }
  schedule(direction, bytes, nowMs);
  if (twice) schedule(direction, bytes, nowMs);
  // Without a delay, the held datagrams share this one's due time, and their later order numbers
  // alone put them behind it.
  for (HeldBack& held : heldBack_[direction]) schedule(direction, std::move(held.bytes), nowMs);
  heldBack_[direction].clear();
}

void LinkRelay::pump(double nowMs) {
  static thread_local std::vector<char> buf(kMaxRelayed);
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(listen_.fd(), buf.data(), buf.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) break;
    lastSender_ = from;
    haveSender_ = true;
    take(0, std::string(buf.data(), static_cast<std::size_t>(n)), nowMs);
  }
  for (;;) {
    const ssize_t n = ::recv(via_.fd(), buf.data(), buf.size(), MSG_DONTWAIT);
    if (n < 0) {
      // The far end not listening yet shows as a refusal; read on.
      if (errno == ECONNREFUSED) continue;
      break;
    }
    take(1, std::string(buf.data(), static_cast<std::size_t>(n)), nowMs);
  }
  // A datagram held back with nothing after it goes all the same, so the end
  // of a run is not lost to reordering.
  for (int d = 0; d < 2; ++d) {
    auto& held = heldBack_[d];
    // With delayMaxMs at 20, a datagram held since 100 goes at the first pump from 170 on. The
    // stable partition keeps arrival order.
    auto stale = std::stable_partition(held.begin(), held.end(), [&](const HeldBack& h) {
      return nowMs - h.sinceMs < kHoldBackMs + faults_.delayMaxMs;
    });
    for (auto it = stale; it != held.end(); ++it) schedule(d, std::move(it->bytes), nowMs);
    held.erase(stale, held.end());
  }
  // Random delays leave the queue out of order; wait also relies on the front being the next due.
  std::sort(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
    return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
  });
  std::size_t sent = 0;
  while (sent < pending_.size() && pending_[sent].dueMs <= nowMs) {
    sendOut(pending_[sent].direction, pending_[sent].bytes);
    ++sent;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(sent));
}

void LinkRelay::wait(double nowMs, int ms) const {
  if (!pending_.empty()) {
    // Adding 1 keeps poll from waking early: due in 2.4 ms waits 3, and 5 ms overdue waits 0. ms
    // must not be negative, since clamp needs ordered bounds.
    const double next = pending_.front().dueMs - nowMs;
    ms = std::clamp(static_cast<int>(next) + 1, 0, ms);
  }
  pollfd fds[2] = {{listen_.fd(), POLLIN, 0}, {via_.fd(), POLLIN, 0}};
  ::poll(fds, 2, ms);
}

}  // namespace app
