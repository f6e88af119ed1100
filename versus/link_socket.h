// The link's UDP sockets: non-blocking, bound to a local address and
// connect()ed to the one peer, so the system itself drops datagrams from any
// other address. No call here ever waits.
//
// A tap lets tests log, drop or hold any datagram a socket sends or reads;
// held ones go on when released.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace netpair {

struct Address {
  std::uint32_t ip = 0;  // host order
  int port = 0;
  std::string text() const;  // "a.b.c.d"
  std::string withPort() const;
  bool loopback() const { return (ip >> 24) == 127; }
  sockaddr_in sockaddr() const;
  static Address of(const sockaddr_in& sa);
};

// "a.b.c.d:port" with a dotted IPv4 address and a port 0..65535; none for
// anything else.
std::optional<Address> parseAddress(const std::string& text);
// A dotted IPv4 address alone ("a.b.c.d"), port 0.
std::optional<Address> parseHost(const std::string& text);

// The loopback guard: while it is on, no socket binds to, connects to or
// sends to an address outside 127.0.0.0/8, the wildcard address included.
// Tests turn it on, so nothing they run reaches a real network; the
// environment variable VEYRA_LINK_LOOPBACK_ONLY=1 turns it on for a whole
// process (the game started by a test).
void setLoopbackOnly(bool on);
bool loopbackOnly();
// Whether the guard lets `a` through (always, with the guard off).
bool guardAllows(const Address& a);

struct SocketOptions {
  // Several sockets of this machine share the port, so two guests on one
  // machine both hear the hosts' announcements.
  bool reuseAddress = false;
  // Sends to a broadcast address are allowed.
  bool broadcast = false;
};

enum class ReadStatus { Data, Empty, Closed, Error };

struct ReadResult {
  ReadStatus status = ReadStatus::Empty;
  std::string bytes;
  // The datagram was longer than the read allows; bytes is empty.
  bool oversized = false;
};

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds to `local` (port 0: any free one) and, when `peer` is given,
  // connects to it. False (and closed) when the system refuses.
  bool open(const Address& local, std::optional<Address> peer, std::string* why = nullptr,
            SocketOptions options = {});
  // Connects an open socket to its one peer from now on.
  bool connectTo(const Address& peer, std::string* why = nullptr);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  Address local() const { return local_; }
  Address peer() const { return peer_; }

  // To the connected peer. False when the system refused it at once.
  bool send(const std::string& bytes);
  // One waiting datagram, at most `limit` bytes long.
  ReadResult read(std::size_t limit);
  // Unconnected sockets: to `to`, and one waiting datagram with its sender.
  bool sendTo(const Address& to, const std::string& bytes);
  ReadResult readFrom(std::size_t limit, Address& from);

  // Held by the tap: sent or read on the next release.
  void releaseHeld();

 private:
  struct Batched {
    bool oversized;
    std::string bytes;
  };
  bool sendNow(const std::string& bytes);
  // Reads what waits into batch_; false (with the status) when nothing did.
  bool fillBatch(std::size_t limit, ReadStatus& status);
  int fd_ = -1;
  Address local_, peer_;
  std::deque<std::string> heldOut_, heldIn_, releasedIn_;
  std::deque<Batched> batch_;
  bool drained_ = false;
};

// --- the test tap

enum class TapVerdict { Pass, Drop, Hold };

struct TapDatagram {
  bool outgoing = true;
  int localPort = 0, peerPort = 0;
  const std::string& bytes;
};

using TapFilter = std::function<TapVerdict(const TapDatagram&)>;
// Empty: every datagram passes untouched.
void setSocketTap(TapFilter filter);
// Every open socket sends and delivers what the tap held.
void releaseHeldDatagrams();

}  // namespace netpair
