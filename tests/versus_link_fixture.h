// Link endpoints in one process on 127.0.0.1, driven frame by frame on the
// headless engine's virtual clock (30 ms frames, so every frame runs one
// receive poll and then one main-loop tick), and a raw socket that plays the
// other device byte for byte. Real sockets need a little real time: reads
// wait, with generous bounds, for a datagram to be there; nothing asserts how
// long anything took.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/events.h"
#include "engine/headless.h"
#include "foundation/lan.h"
#include "versus/Client.h"
#include "versus/Server.h"
#include "versus/link_socket.h"

namespace linktest {

inline constexpr int kWaitMs = 2000;

inline bool waitReadable(int fd, int ms = kWaitMs) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

inline netpair::Address loopback(int port = 0) {
  return *netpair::parseAddress("127.0.0.1:" + std::to_string(port));
}

// A port that was free a moment ago, for an endpoint whose peer must know
// its address before it opens.
inline int freePort() {
  netpair::UdpSocket s;
  s.open(loopback(), std::nullopt);
  return s.local().port;
}

// The other device, as bytes: unconnected, it sends to and reads from the
// endpoint's socket.
class RawPeer {
 public:
  RawPeer() { socket_.open(loopback(), std::nullopt); }
  netpair::Address address() const { return socket_.local(); }
  void aimAt(const netpair::Address& endpoint) { target_ = endpoint; }
  void send(const std::string& bytes) {
    const sockaddr_in sa = target_.sockaddr();
    ::sendto(socket_.fd(), bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&sa),
             sizeof sa);
  }
  // Everything waiting now (after waiting up to kWaitMs for the first when
  // `atLeastOne`).
  std::vector<std::string> read(bool atLeastOne = false) {
    std::vector<std::string> out;
    if (atLeastOne) waitReadable(socket_.fd());
    for (;;) {
      netpair::ReadResult r = socket_.read(65536);
      if (r.status != netpair::ReadStatus::Data) break;
      out.push_back(r.bytes);
    }
    return out;
  }

 private:
  netpair::UdpSocket socket_;
  netpair::Address target_;
};

struct Sent {
  int tick;
  std::string datagram;
};
struct Seen {
  int tick;
  std::string name;
  nlohmann::json data;
};

class LinkRun {
 public:
  LinkRun() : app_(options()) {
    netpair::setSentHook([this](const std::string& d) { sent.push_back({tick, d}); });
    for (const char* name :
         {NETPAIR_RECEIVED, NETPAIR_FILE_RECEIVED, NETPAIR_DISCONNECTED, NETPAIR_PLAYER_DROPPED})
      eng::events().add(name, [this, name](const eng::Event& ev) {
        events.push_back({tick, name, ev.data});
      });
  }
  ~LinkRun() {
    netpair::setSentHook({});
    netpair::setSocketTap({});
  }

  // Sides start at clock 0; frame k then runs at k × 30 ms.
  template <typename Side>
  void start(Side& side) {
    side.start();
    if (!clockMoved_) app_.backend().advanceClock(kFrameMs);
    clockMoved_ = true;
  }
  void frame() {
    ++tick;
    app_.step(1);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  std::vector<Sent> sentAt(int t) const {
    std::vector<Sent> out;
    for (const Sent& s : sent)
      if (s.tick == t) out.push_back(s);
    return out;
  }
  std::vector<Seen> seen(const std::string& name) const {
    std::vector<Seen> out;
    for (const Seen& e : events)
      if (e.name == name) out.push_back(e);
    return out;
  }
  eng::HeadlessApp& app() { return app_; }

  static constexpr double kFrameMs = 30;
  int tick = 0;
  std::vector<Sent> sent;
  std::vector<Seen> events;

 private:
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    o.dtMs = kFrameMs;
    return o;
  }
  eng::HeadlessApp app_;
  bool clockMoved_ = false;
};

// A client whose connection to `peer` stands.
inline std::shared_ptr<netpair::Client> clientTo(
    const netpair::Address& peer, netpair::LinkSettings s = netpair::clientSettings(),
    int localPort = 0) {
  auto c = std::make_shared<netpair::Client>(s);
  c->connectTo(loopback(localPort), peer);
  return c;
}

}  // namespace linktest
