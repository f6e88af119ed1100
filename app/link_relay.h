// A faulty wire between two link endpoints, for tests: what reaches the
// listening socket goes out of the via socket to the forward address, and
// what comes back from there returns to the listening socket's last sender.
// Each datagram may be lost, doubled, held back behind the next one or
// delayed, as dice seeded once decide, so a run can be repeated.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "versus/link_socket.h"

namespace app {

struct RelayFaults {
  double loss = 0, dup = 0, reorder = 0;
  double delayMinMs = 0, delayMaxMs = 0;
  std::uint64_t seed = 1;
};

struct RelayCounts {
  long forwarded = 0, dropped = 0, duplicated = 0, reordered = 0;
};

class LinkRelay {
 public:
  explicit LinkRelay(RelayFaults faults);
  // Binds the listening and via sockets (port 0: any free one).
  bool open(const netpair::Address& listen, const netpair::Address& via, std::string* why);
  // Where the via socket sends; it hears only that address.
  bool forwardTo(const netpair::Address& forward, std::string* why);
  netpair::Address listenAddress() const { return listen_.local(); }
  netpair::Address viaAddress() const { return via_.local(); }

  // Reads what waits on both sockets and sends what is due at `nowMs`.
  void pump(double nowMs);
  // Waits at most `ms` for a datagram on either socket or the next due one.
  void wait(double nowMs, int ms) const;

  const RelayCounts& aToB() const { return counts_[0]; }
  const RelayCounts& bToA() const { return counts_[1]; }

 private:
  struct Pending {
    double dueMs;
    std::uint64_t order;
    int direction;
    std::string bytes;
  };
  void take(int direction, std::string bytes, double nowMs);
  void schedule(int direction, std::string bytes, double nowMs);
  void sendOut(int direction, const std::string& bytes);
  bool chance(double p);

  RelayFaults faults_;
  std::mt19937_64 dice_;
  netpair::UdpSocket listen_, via_;
  bool haveSender_ = false;
  sockaddr_in lastSender_{};
  std::vector<Pending> pending_;
  // One datagram per direction held back until the next one has gone.
  struct HeldBack {
    double sinceMs;
    std::string bytes;
  };
  std::vector<HeldBack> heldBack_[2];
  std::uint64_t order_ = 0;
  RelayCounts counts_[2];
};

}  // namespace app
