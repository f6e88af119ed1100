// Finding a host and joining it, on loopback only: the host binds to
// 127.0.0.2 and the guest to 127.0.0.3, so the two look like two devices,
// and announcements go to 127.255.255.255 on a port that was free. Raw
// sockets play the other device byte for byte.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "tests/versus_link_fixture.h"
#include "versus/link_discovery.h"

namespace {

using linktest::LinkRun;
using nlohmann::json;

constexpr const char* kHostIp = "127.0.0.2";
constexpr const char* kGuestIp = "127.0.0.3";
constexpr const char* kBroadcast = "127.255.255.255";

// The parse result is dereferenced unchecked, so ip must be a valid dotted address. Port 0 lets
// the kernel choose a free port when the address is bound.
netpair::Address at(const std::string& ip, int port = 0) {
  return *netpair::parseAddress(ip + ":" + std::to_string(port));
}

// A loopback discovery port nobody holds now.
int freeDiscoveryPort() {
  // Binding to port 0 makes the kernel pick the number. The socket goes out of scope on return, so
  // nothing reserves the port afterwards; it was merely free a moment ago.
  netpair::UdpSocket s;
  s.open(at(kBroadcast), std::nullopt);
  return s.local().port;
}

// The settings come in by value, so the same helper adapts either side's defaults without touching
// the caller's. The device name set here is the "hostbox" expected in announcements, handshake
// replies and matchmaker lines.
netpair::LinkSettings lobbySettings(netpair::LinkSettings s, const std::string& bind, int port) {
  s.bindAddress = bind;
  s.broadcastAddress = kBroadcast;
  s.discoveryPort = port;
  s.deviceName = "hostbox";
  return s;
}

// An unconnected socket of the other device: sends to anyone, reads with
// the sender's address.
class Raw {
 public:
  // The broadcast option is needed because the kernel refuses to send to a broadcast address
  // without it. Passing no peer leaves the socket unconnected, so it can hear and answer several
  // addresses. With reuse, it can share a port with other sockets that also allow it.
  explicit Raw(const netpair::Address& local, bool reuse = false) {
    netpair::SocketOptions o;
    o.reuseAddress = reuse;
    o.broadcast = true;
    socket_.open(local, std::nullopt, nullptr, o);
  }
  netpair::Address address() const { return socket_.local(); }
  void sendTo(const netpair::Address& to, const json& value) {
    socket_.sendTo(to, netpair::encodeJson(value));
  }
  void sendBytes(const netpair::Address& to, const std::string& bytes) {
    socket_.sendTo(to, bytes);
  }
  struct Got {
    netpair::Address from;
    std::string bytes;
  };
  // Drains what has arrived and stops at the first read that gives no data. With atLeastOne it
  // first waits for the socket to become readable, but later datagrams still on their way are not
  // waited for. Without it, an empty result shows that nothing has come so far.
  std::vector<Got> read(bool atLeastOne = false) {
    std::vector<Got> out;
    if (atLeastOne) linktest::waitReadable(socket_.fd());
    for (;;) {
      netpair::Address from;
      netpair::ReadResult r = socket_.readFrom(65536, from);
      if (r.status != netpair::ReadStatus::Data) break;
      out.push_back({from, r.bytes});
    }
    return out;
  }

 private:
  netpair::UdpSocket socket_;
};

// LinkRun plus the lobby's events, and the guard on for the whole test.
class Lobby : public ::testing::Test {
 protected:
  // The extra events go into the same run.events list as those LinkRun records, stamped with the
  // current tick, so run.seen() finds them like the others. The guard is switched on here, before
  // a derived fixture or a test body builds its clients, hosts and raw sockets.
  Lobby() {
    netpair::setLoopbackOnly(true);
    for (const char* name : {NETPAIR_SERVER_FOUND, NETPAIR_DONE_SCANNING, NETPAIR_CONNECTED,
                             NETPAIR_CONNECTION_FAILED, NETPAIR_PLAYER_JOINED})
      eng::events().add(name, [this, name](const eng::Event& ev) {
        run.events.push_back({run.tick, name, ev.data});
      });
  }
  // Frames until the last one ran at `ms` or later (frame k runs at k × 30
  // ms). A timer fires at the first frame at or after its due time, and a
  // repeating one is next due a period after that frame.
  void until(double ms) {
    while (run.tick * LinkRun::kFrameMs < ms) run.frame();
  }
  std::vector<std::string> sentTexts() const {
    std::vector<std::string> out;
    for (const auto& s : run.sent) out.push_back(s.datagram);
    return out;
  }
  LinkRun run;
  // Member initialisers run before the constructor body, so this port is already chosen when
  // derived fixtures and tests use it in their settings.
  int port = freeDiscoveryPort();
};

TEST(LobbySettings, DefaultsAreTheLocalNetworksAndSendNothing) {
  for (const netpair::LinkSettings& s : {netpair::clientSettings(), netpair::hostSettings()}) {
    // By default a host announces itself to the limited broadcast and
    // every socket binds to all of the device's interfaces.
    const auto broadcast = netpair::parseHost(s.broadcastAddress);
    const auto bind = netpair::parseHost(s.bindAddress);
    ASSERT_TRUE(broadcast && bind);
    // All ones and all zeros read the same in either byte order, so these two comparisons hold
    // whichever order ip is kept in.
    EXPECT_EQ(broadcast->ip, INADDR_BROADCAST);
    EXPECT_EQ(bind->ip, INADDR_ANY);
    EXPECT_EQ(s.discoveryPort, 8080);
    EXPECT_EQ(s.applicationName, "Veyra");
    EXPECT_EQ(s.broadcastTime, 1000);
    EXPECT_EQ(s.connectTime, 1000);
    EXPECT_EQ(s.scanRate, 1000);
    EXPECT_EQ(s.attemptRate, 100);
    EXPECT_EQ(s.giveUpMs, 2000);
    EXPECT_EQ(s.maxClients, 8);
    EXPECT_EQ(s.customBroadcast, json(1));
  }
  // A host that was never given a status announces 1.
  netpair::Server server;
  EXPECT_EQ(server.customBroadcast(), json(1));
}

TEST(LobbySettings, SetOptionsTakesOnlyWellFormedKeysOfItsSide) {
  netpair::Server host;
  // Each key is judged separately: the first three are taken although the other three in the same
  // call are refused. A string, a fraction and a negative number leave connectTime, timeoutPolls
  // and networkRate at 1000, 150 and 30.
  host.setOptions({{"broadcastTime", 250},
                   {"applicationName", "Other"},
                   {"customBroadcast", "open"},
                   {"connectTime", "soon"},
                   {"timeoutTime", 1.5},
                   {"networkRate", -3}});
  EXPECT_EQ(host.settings().broadcastTime, 250);
  EXPECT_EQ(host.settings().applicationName, "Other");
  EXPECT_EQ(host.customBroadcast(), json("open"));
  EXPECT_EQ(host.settings().connectTime, 1000);
  EXPECT_EQ(host.settings().timeoutPolls, 150);
  EXPECT_EQ(host.settings().networkRate, 30);
  netpair::Client guest;
  guest.setOptions({{"broadcastTime", 250}, {"timeoutTime", 20}, {"maxCredits", 50}});
  EXPECT_EQ(guest.settings().broadcastTime, 1000);  // the host's key
  EXPECT_EQ(guest.settings().timeoutPolls, 150);
  EXPECT_EQ(guest.settings().maxCredits, 50);
}

TEST(LoopbackGuard, RefusesEveryAddressOutsideLoopback) {
  netpair::setLoopbackOnly(true);
  netpair::UdpSocket s;
  std::string why;
  EXPECT_FALSE(s.open(at("0.0.0.0"), std::nullopt, &why));
  EXPECT_NE(why.find("loopback guard"), std::string::npos) << why;
  EXPECT_FALSE(s.open(at("128.0.0.1"), std::nullopt));
  ASSERT_TRUE(s.open(at("127.0.0.1"), std::nullopt));
  EXPECT_FALSE(s.sendTo(at("126.255.255.255", 9), "x"));
  // The address a host announces to by default, the whole network, is refused too.
  EXPECT_FALSE(s.connectTo(at(netpair::LinkSettings{}.broadcastAddress, 9)));
  // The same socket can still send to itself, which shows that the refusals above came from the
  // guard and not from a socket that failed to open.
  EXPECT_TRUE(s.sendTo(at("127.0.0.1", s.local().port), "x"));
}

TEST(LobbyMessages, RefuseBadPortsNumbersAndOtherApplications) {
  using netpair::readAnnouncement, netpair::readReply, netpair::readRequest;
  // The three messages share their first two fields. An announcement ends with name, port and a
  // free-form status, a request with the port alone, and a reply with name, port and the client
  // number.
  EXPECT_TRUE(readAnnouncement(R"(["AureloMultiplayer","Veyra","box",4000,"1 Player"])", "Veyra"));
  EXPECT_TRUE(readRequest(R"(["AureloMultiplayer","Veyra",65535])", "Veyra"));
  EXPECT_TRUE(readReply(R"(["AureloMultiplayer","Veyra","box",1,1])", "Veyra"));
  for (const char* bad :
       {R"(["AureloMultiplayer","Other","box",4000,1])", R"(["Aurelo","Veyra","box",4000,1])",
        R"(["AureloMultiplayer","Veyra","box",0,1])",
        R"(["AureloMultiplayer","Veyra","box",65536,1])",
        R"(["AureloMultiplayer","Veyra","box",40.5,1])",
        R"(["AureloMultiplayer","Veyra","box","4000",1])",
        R"(["AureloMultiplayer","Veyra",7,4000,1])", R"(["AureloMultiplayer","Veyra","box",4000])",
        R"({"0":"AureloMultiplayer"})", "not json"})
    EXPECT_FALSE(readAnnouncement(bad, "Veyra")) << bad;
  // 1e3 is a whole number in value, but the JSON parser reads it as floating point, so it is
  // refused like a fraction. The last entry has one field too many.
  for (const char* bad :
       {R"(["AureloMultiplayer","Veyra",0])", R"(["AureloMultiplayer","Veyra",-1])",
        R"(["AureloMultiplayer","Veyra",1e3])", R"(["AureloMultiplayer","Veyra"])",
        R"(["AureloMultiplayer","Veyra",80,1])"})
    EXPECT_FALSE(readRequest(bad, "Veyra")) << bad;
  // The client number must be a positive whole number: 0, a negative, a fraction and a numeric
  // string all fail, as does a port above 65535.
  for (const char* bad : {R"(["AureloMultiplayer","Veyra","box",4000,0])",
                          R"(["AureloMultiplayer","Veyra","box",4000,-2])",
                          R"(["AureloMultiplayer","Veyra","box",4000,1.5])",
                          R"(["AureloMultiplayer","Veyra","box",99999,1])",
                          R"(["AureloMultiplayer","Veyra","box",4000,"1"])"})
    EXPECT_FALSE(readReply(bad, "Veyra")) << bad;
}

TEST_F(Lobby, HostAnnouncesItselfEverySecondFromItsHandshakeSocket) {
  Raw listener(at(kBroadcast, port), true);
  auto host =
      std::make_shared<netpair::Server>(lobbySettings(netpair::hostSettings(), kHostIp, port));
  run.start(*host);
  // The announcement period is 1000 ms and frames run at multiples of 30 ms, so the first one goes
  // out at 1020, not at 990. The next is due at 2020 and goes out at 2040, which is why the later
  // checks stand at 2010 and 2040.
  until(990);
  EXPECT_TRUE(listener.read().empty());
  until(1020);
  auto got = listener.read(true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from.text(), kHostIp);
  EXPECT_EQ(got[0].from.port, host->handshakeAddress().port);
  const json first = json::parse(got[0].bytes);
  const int announced = first[3].get<int>();
  // The port written in the announcement is not the one it was sent from. Guests send their
  // handshake request to the sender's port, so the two must not be confused.
  EXPECT_NE(announced, host->handshakeAddress().port);
  EXPECT_EQ(got[0].bytes,
            R"(["AureloMultiplayer","Veyra","hostbox",)" + std::to_string(announced) + ",1]");
  // A new status is not announced at once; it travels with the next regular announcement, hence
  // the silence still expected at 2010 ms.
  host->setCustomBroadcast(std::string("1 Player"));
  until(2010);
  EXPECT_TRUE(listener.read().empty());
  until(2040);
  got = listener.read(true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes, R"(["AureloMultiplayer","Veyra","hostbox",)" + std::to_string(announced) +
                              R"(,"1 Player"])");
}

TEST_F(Lobby, ScanListsEachHostOnceAtItsFirstPollAndIgnoresStrangers) {
  auto guest =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
  run.start(*guest);
  guest->scanServers();
  Raw hostA(at(kHostIp)), hostB(at("127.0.0.4"));
  const auto dest = at(kBroadcast, port);
  // One announcement is good. Those from the second host fail for their application name, for port
  // 0, and for being nothing but 5000 opening brackets, and must leave no trace in the list.
  hostA.sendTo(dest, json::array({"AureloMultiplayer", "Veyra", "alpha", 5000, "1 Player"}));
  hostB.sendTo(dest, json::array({"AureloMultiplayer", "Other", "beta", 5000, 1}));
  hostB.sendTo(dest, json::array({"AureloMultiplayer", "Veyra", "beta", 0, 1}));
  hostB.sendBytes(dest, std::string(5000, '['));
  // The scan began at 30 ms: its first poll is due at 1030.
  until(1020);
  EXPECT_TRUE(run.seen(NETPAIR_SERVER_FOUND).empty());
  until(1050);
  auto found = run.seen(NETPAIR_SERVER_FOUND);
  ASSERT_EQ(found.size(), 1u);
  // The port reported is the one hostA really sent from, not the 5000 written in its announcement,
  // because that is where a handshake request has to go.
  EXPECT_EQ(found[0].data, (json{{"serverIP", kHostIp},
                                 {"port", hostA.address().port},
                                 {"customBroadcast", "1 Player"},
                                 {"serverName", "alpha"}}));
  // A new status from a listed host is not news; the list keeps the first.
  hostA.sendTo(dest, json::array({"AureloMultiplayer", "Veyra", "alpha", 5000, "2 Players"}));
  guest->scanServers();  // a scan runs: nothing happens
  until(2000);
  EXPECT_EQ(run.seen(NETPAIR_SERVER_FOUND).size(), 1u);
  guest->stopScanning();
  auto done = run.seen(NETPAIR_DONE_SCANNING);
  ASSERT_EQ(done.size(), 1u);
  // The final list is keyed by the host's address, which is what keeps a host that announces again
  // from appearing twice.
  EXPECT_EQ(done[0].data["servers"][kHostIp]["customBroadcast"], "1 Player");
  EXPECT_EQ(done[0].data["servers"].size(), 1u);
  // No scan is running any more, so a second stop must not raise a second event.
  guest->stopScanning();
  EXPECT_EQ(run.seen(NETPAIR_DONE_SCANNING).size(), 1u);
}

TEST_F(Lobby, TwoGuestsOnOneMachineBothHearAndAPortInUseEndsTheScanQuietly) {
  auto one =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
  auto two =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
  run.start(*one);
  run.start(*two);
  // Both scans bind the same broadcast address and port, which works because they share it. A
  // broadcast datagram is copied to each socket bound there, so the single announcement below
  // gives two found events.
  one->scanServers();
  two->scanServers();
  EXPECT_TRUE(one->scanning());
  EXPECT_TRUE(two->scanning());
  Raw host(at(kHostIp));
  host.sendTo(at(kBroadcast, port), json::array({"AureloMultiplayer", "Veyra", "h", 5000, 1}));
  until(1050);
  EXPECT_EQ(run.seen(NETPAIR_SERVER_FOUND).size(), 2u);

  // A program that holds the port without sharing it.
  const int taken = freeDiscoveryPort();
  // This socket is opened without address reuse, so the scan cannot bind the port beside it even
  // though the scan itself is willing to share.
  netpair::UdpSocket holder;
  ASSERT_TRUE(holder.open(at(kBroadcast, taken), std::nullopt));
  auto blocked =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, taken));
  blocked->scanServers();
  EXPECT_FALSE(blocked->scanning());
  // The scan never started, so stopping it must not announce the end of one.
  blocked->stopScanning();
  EXPECT_EQ(run.seen(NETPAIR_DONE_SCANNING).size(), 0u);
}

TEST_F(Lobby, AutoConnectDuringAScanTakesAHostHeardBeforeIt) {
  auto guest =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
  run.start(*guest);
  guest->scanServers();
  Raw host(at(kHostIp));
  const json announcement = json::array({"AureloMultiplayer", "Veyra", "h", 5000, 1});
  host.sendTo(at(kBroadcast, port), announcement);
  until(1050);
  ASSERT_EQ(run.seen(NETPAIR_SERVER_FOUND).size(), 1u);
  guest->autoConnect();
  // The host was already listed, so this repeated announcement would raise nothing in an ordinary
  // scan. The second found event below shows that autoConnect makes the scan treat the host as
  // new.
  host.sendTo(at(kBroadcast, port), announcement);
  // The last frame runs at 2100 ms, past the scan's next poll, which comes about a second after
  // the one at 1050.
  until(2080);
  EXPECT_EQ(run.seen(NETPAIR_SERVER_FOUND).size(), 2u);
  // The request arrives at the socket that sent the announcement, although the announcement named
  // port 5000. Its three fields tell it apart from a five-field announcement or reply.
  const auto got = host.read(true);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(json::parse(got.front().bytes).size(), 3u);  // the handshake request
}

// A guest that joins a raw host: it hears the announcement, then asks.
class GuestJoins : public Lobby {
 protected:
  GuestJoins() {
    guest =
        std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
    run.start(*guest);
    // autoConnect has to come before the announcement: a broadcast sent while no socket is bound
    // to the port is lost, whereas one sent now waits in the guest's socket until the first poll.
    guest->autoConnect();
    host.sendTo(at(kBroadcast, port), json::array({"AureloMultiplayer", "Veyra", "h", 5000, 1}));
    until(1050);  // the scan's first poll hears it and the first attempt goes out
  }
  // The requests the host has had so far.
  std::vector<Raw::Got> requests(bool wait = true) { return host.read(wait); }
  std::shared_ptr<netpair::Client> guest;
  // Declared after guest but still built before the constructor body, which already sends from it.
  // Announcing and answering from this one socket matters, since the guest accepts replies from no
  // other.
  Raw host{at(kHostIp)};
};

TEST_F(GuestJoins, RequestIsExactAndRepeatsEvery100msUntilTheGiveUpAt2000) {
  auto got = requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from.text(), kGuestIp);
  const std::string first = got[0].bytes;
  const json request = json::parse(first);
  ASSERT_EQ(request.size(), 3u);
  // The request's last field is a port the kernel chose for the guest, so the expected text has to
  // be built from the parsed value.
  EXPECT_EQ(first,
            R"(["AureloMultiplayer","Veyra",)" + std::to_string(request[2].get<int>()) + "]");
  EXPECT_EQ(run.seen(NETPAIR_DONE_SCANNING).size(), 1u);  // connect stopped the scan
  // The attempt began at 1050 ms: it gives up at the first frame from 3050.
  until(3030);
  EXPECT_TRUE(run.seen(NETPAIR_CONNECTION_FAILED).empty());
  until(3060);
  ASSERT_EQ(run.seen(NETPAIR_CONNECTION_FAILED).size(), 1u);
  EXPECT_EQ(run.seen(NETPAIR_CONNECTION_FAILED)[0].data, (json{{"serverIP", kHostIp}}));
  // A request at the first frame 100 ms after the one before, until then.
  std::vector<int> at;
  for (const auto& s : run.sent)
    if (s.datagram == first) at.push_back(s.tick);
  ASSERT_GE(at.size(), 15u);
  // 100 ms is three and a third frames, so the next request leaves on the fourth frame, 120 ms
  // later. From 1050 to 3050 ms that gives around seventeen requests, and the floor of fifteen
  // above leaves some room.
  for (std::size_t i = 1; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 4) << i;
  EXPECT_LE(at.back() * LinkRun::kFrameMs, 3060);
  until(3500);
  // A new attempt (asked at 3540) is a whole one: its scan hears the host
  // at 4560, requests go out again, and it gives up 2000 ms later.
  host.read();
  guest->autoConnect();
  // The leading colons are needed because the local vector named at hides the helper function.
  host.sendTo(::at(kBroadcast, port), json::array({"AureloMultiplayer", "Veyra", "h", 5000, 1}));
  until(4560);
  EXPECT_EQ(requests().front().bytes, first);  // the sockets stayed open
  until(6540);
  EXPECT_EQ(run.seen(NETPAIR_CONNECTION_FAILED).size(), 1u);
  until(6570);
  EXPECT_EQ(run.seen(NETPAIR_CONNECTION_FAILED).size(), 2u);
}

TEST_F(GuestJoins, OnlyAWellFormedReplyFromTheHostAskedConnects) {
  const auto got = requests();
  ASSERT_FALSE(got.empty());
  // Replies go to the address the request came from, not to the data port named inside the
  // request.
  const netpair::Address guestHandshake = got[0].from;
  Raw stranger(at("127.0.0.9"));
  // Shares the asked host's address but has another port. Its reply is well formed, as is the
  // stranger's, so the sender alone is what rules them out.
  Raw otherPortSameHost(at(kHostIp));
  stranger.sendTo(guestHandshake, json::array({"AureloMultiplayer", "Veyra", "x", 4000, 1}));
  otherPortSameHost.sendTo(guestHandshake,
                           json::array({"AureloMultiplayer", "Veyra", "x", 4000, 1}));
  // These come from the right socket, so the content must be what refuses them: port 0, client
  // number 0, and another application.
  for (const json& bad : {json::array({"AureloMultiplayer", "Veyra", "h", 0, 1}),
                          json::array({"AureloMultiplayer", "Veyra", "h", 4000, 0}),
                          json::array({"AureloMultiplayer", "Other", "h", 4000, 1})})
    host.sendTo(guestHandshake, bad);
  until(run.tick * LinkRun::kFrameMs + 300);
  EXPECT_TRUE(run.seen(NETPAIR_CONNECTED).empty());
  EXPECT_FALSE(guest->connected());

  // A real socket stands behind the port named in the reply, so that the packets of the connected
  // guest can be read and compared.
  Raw data(at(kHostIp));
  host.sendTo(guestHandshake,
              json::array({"AureloMultiplayer", "Veyra", "h", data.address().port, 3}));
  until(run.tick * LinkRun::kFrameMs + 120);
  ASSERT_EQ(run.seen(NETPAIR_CONNECTED).size(), 1u);
  // The event joins two sources: client number 3 comes from the reply, while the status 1 comes
  // from the announcement heard earlier, since a reply carries no status.
  EXPECT_EQ(run.seen(NETPAIR_CONNECTED)[0].data,
            (json{{"myClientID", 3}, {"serverIP", kHostIp}, {"customBroadcast", 1}}));
  EXPECT_TRUE(guest->connected());
  guest->send(json::array({"hello"}));
  // A heartbeat may have gone out before the message, so the last packet is the one compared.
  const auto packets = data.read(true);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.back().bytes, R"([[1,["hello"]],[1,0],[0]])");
  // The attempt would have given up by 3060 ms; running past that shows that connecting called the
  // give-up off.
  until(3100);
  EXPECT_TRUE(run.seen(NETPAIR_CONNECTION_FAILED).empty());
}

// A host that a raw guest joins.
class HostTakes : public Lobby {
 protected:
  HostTakes() {
    host = std::make_shared<netpair::Server>(lobbySettings(netpair::hostSettings(), kHostIp, port));
    run.start(*host);
    eng::events().add(NETPAIR_PLAYER_DROPPED,
                      [this](const eng::Event& ev) { dropped.push_back(ev.data); });
  }
  netpair::Address hostAddr() const { return host->handshakeAddress(); }
  // Frames past the host's next handshake poll (they come 1020 ms apart at
  // 30 ms frames), and no further.
  void nextPoll() { until(run.tick * LinkRun::kFrameMs + 1050); }
  std::shared_ptr<netpair::Server> host;
  std::vector<json> dropped;
};

TEST_F(HostTakes, ManyCopiesOfARequestGiveOneRegistrationAndIdenticalReplies) {
  Raw guest(at(kGuestIp)), data(at(kGuestIp));
  const json request = json::array({"AureloMultiplayer", "Veyra", data.address().port});
  // All three copies are waiting when the host next polls, as when a guest repeats its request
  // every 100 ms while the host looks about once a second. Each copy gets a reply, but the device
  // is registered once.
  for (int i = 0; i < 3; ++i) guest.sendTo(hostAddr(), request);
  nextPoll();
  const auto replies = guest.read(true);
  ASSERT_EQ(replies.size(), 3u);
  const json reply = json::parse(replies[0].bytes);
  const int clientPort = reply[3].get<int>();
  EXPECT_EQ(replies[0].bytes,
            R"(["AureloMultiplayer","Veyra","hostbox",)" + std::to_string(clientPort) + ",1]");
  EXPECT_EQ(replies[1].bytes, replies[0].bytes);
  EXPECT_EQ(replies[2].bytes, replies[0].bytes);
  // A registered device gets a port that differs from the one in the host's announcement, and
  // repeated requests are pointed to that same port.
  EXPECT_NE(clientPort, host->announcement()[3].get<int>());
  auto joined = run.seen(NETPAIR_PLAYER_JOINED);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].data, (json{{"clientID", 1}}));
  // The device's socket is tied to the data port the request named.
  host->sendTo(1, json::array({"hi"}));
  EXPECT_EQ(data.read(true).back().bytes, R"([[1,["hi"]],[1,0],[0]])");
}

TEST_F(HostTakes, BadRequestsChangeNothingAndRaiseNoEvent) {
  Raw guest(at(kGuestIp));
  for (const json& bad : {json::array({"AureloMultiplayer", "Veyra", 0}),
                          json::array({"AureloMultiplayer", "Veyra", 65536}),
                          json::array({"AureloMultiplayer", "Veyra", 4000.5}),
                          json::array({"AureloMultiplayer", "Veyra", "4000"}),
                          json::array({"AureloMultiplayer", "Other", 4000}),
                          json::array({"AureloMultiplayer", "Veyra"})})
    guest.sendTo(hostAddr(), bad);
  nextPoll();
  // A second poll gives a request that was somehow kept back from the first one the chance to
  // show.
  nextPoll();
  EXPECT_TRUE(guest.read().empty());
  EXPECT_EQ(host->clientCount(), 0u);
  EXPECT_TRUE(run.seen(NETPAIR_PLAYER_JOINED).empty());
}

TEST_F(HostTakes, ARejoinerDropsItsOldSelfAndNeverTakesALiveNumber) {
  // Each device's data socket is there, so the host's heartbeats land.
  Raw first(at(kGuestIp)), other(at("127.0.0.5")), again(at(kGuestIp));
  Raw firstData(at(kGuestIp)), otherData(at("127.0.0.5")), againData(at(kGuestIp));
  auto request = [](const Raw& data) {
    return json::array({"AureloMultiplayer", "Veyra", data.address().port});
  };
  first.sendTo(hostAddr(), request(firstData));
  nextPoll();
  other.sendTo(hostAddr(), request(otherData));
  nextPoll();
  // By now the first device has been silent for about a second since joining. When it returns it
  // has been silent for about two, well short of 150 polls at 30 ms, so the drop below comes from
  // the rejoin even though its message says timeout.
  ASSERT_EQ(host->clientCount(), 2u);
  // The first device comes back with new sockets.
  again.sendTo(hostAddr(), request(againData));
  nextPoll();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], (json{{"clientID", 1}, {"message", "timeout"}}));
  const auto joined = run.seen(NETPAIR_PLAYER_JOINED);
  ASSERT_EQ(joined.size(), 3u);
  std::vector<int> numbers;
  for (const auto& j : joined) numbers.push_back(j.data["clientID"].get<int>());
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 1}));
  // The fifth field of the reply is the client number, so the guest is told the same number as the
  // event reports.
  EXPECT_EQ(json::parse(again.read(true).back().bytes)[4], 1);
  EXPECT_EQ(host->clientCount(), 2u);
}

TEST_F(HostTakes, AtMostEightDevicesAreRegistered) {
  std::vector<std::unique_ptr<Raw>> guests;
  for (int i = 0; i < 9; ++i) {
    guests.push_back(std::make_unique<Raw>(at("127.0.1." + std::to_string(10 + i))));
    guests.back()->sendTo(hostAddr(), json::array({"AureloMultiplayer", "Veyra", 4000 + i}));
  }
  nextPoll();
  EXPECT_EQ(host->clientCount(), 8u);
  EXPECT_EQ(run.seen(NETPAIR_PLAYER_JOINED).size(), 8u);
  // The ninth request was sent last and finds the host full. It gets no reply at all, so its guest
  // would simply give up after its usual time.
  EXPECT_TRUE(guests.back()->read().empty());
  EXPECT_FALSE(guests.front()->read(true).empty());
}

TEST_F(Lobby, AHostAndAGuestMeetAndTalk) {
  auto host =
      std::make_shared<netpair::Server>(lobbySettings(netpair::hostSettings(), kHostIp, port));
  auto guest =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
  std::shared_ptr<LanPeer> peer;
  eng::events().add(NETPAIR_PLAYER_JOINED, [&](const eng::Event& ev) {
    // std::any_cast needs the exact stored type and throws std::bad_any_cast otherwise, so the
    // event must hold a shared_ptr to LanPeer itself, not to a class derived from it.
    peer = std::any_cast<std::shared_ptr<LanPeer>>(ev.object);
  });
  host->setCustomBroadcast(std::string("1 Player"));
  run.start(*host);
  run.start(*guest);
  guest->autoConnect();
  // The announcement leaves at 1020 ms, the guest's poll at 1050 hears it and the request goes
  // out. The host answers at its next handshake poll, at 2040, well before the guest's attempt
  // would give up at 3050.
  until(3000);
  ASSERT_TRUE(peer);
  ASSERT_EQ(run.seen(NETPAIR_CONNECTED).size(), 1u);
  EXPECT_EQ(run.seen(NETPAIR_CONNECTED)[0].data,
            (json{{"myClientID", 1}, {"serverIP", kHostIp}, {"customBroadcast", "1 Player"}}));
  peer->sendPriority(json{{"1", 1}, {"playerNumber", 2}});
  until(3100);
  const auto got = run.seen(NETPAIR_RECEIVED);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].data["message"], (json{{"1", 1}, {"playerNumber", 2}}));
}

}  // namespace

namespace {

// A stand-in matchmaker on 127.0.0.1: a TCP listener of JSON lines on a
// free port and its UDP socket on the port above.
class FakeMatchmaker {
 public:
  FakeMatchmaker() {
    // Takes a TCP port from the kernel, then tries the UDP port just above it. If that one is
    // taken, or the TCP port is 65535 and has none above, the next round closes the listener and
    // starts over, at most 50 times.
    for (int tries = 0; tries < 50 && !udp_.isOpen(); ++tries) {
      if (listener_ >= 0) ::close(listener_);
      listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in sa = at("127.0.0.1").sockaddr();
      ::bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      // The bind asked for port 0, so the number actually given has to be read back, and converted
      // from network byte order.
      socklen_t len = sizeof sa;
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
      port_ = ntohs(sa.sin_port);
      if (port_ < 65535) udp_.open(at("127.0.0.1", port_ + 1), std::nullopt);
    }
    ::listen(listener_, 4);
  }
  ~FakeMatchmaker() {
    if (peer_ >= 0) ::close(peer_);
    if (listener_ >= 0) ::close(listener_);
  }
  int port() const { return port_; }
  // The next line from the device that connected (waiting for it).
  std::string line() {
    // The first call accepts the connection and later calls go on reading from it, so successive
    // lines come from the same device.
    if (peer_ < 0) {
      linktest::waitReadable(listener_);
      peer_ = ::accept(listener_, nullptr, nullptr);
    }
    std::string out;
    // Reading one byte at a time leaves the following line untouched in the socket for the next
    // call. A failed wait or a closed connection ends the text early.
    char c = 0;
    while (linktest::waitReadable(peer_) && ::recv(peer_, &c, 1, 0) == 1 && c != '\n') out += c;
    return out;
  }
  // Works after line() has accepted the connection, and the caller adds the newline. MSG_NOSIGNAL
  // keeps a connection closed by the other end from killing the test process with SIGPIPE.
  void sendLine(const std::string& text) { ::send(peer_, text.data(), text.size(), MSG_NOSIGNAL); }
  Raw::Got datagram() {
    linktest::waitReadable(udp_.fd());
    netpair::Address from;
    auto r = udp_.readFrom(65536, from);
    return {from, r.bytes};
  }
  void sendTo(const netpair::Address& to, const json& v) {
    udp_.sendTo(to, netpair::encodeJson(v));
  }

 private:
  int listener_ = -1, peer_ = -1, port_ = 0;
  netpair::UdpSocket udp_;
};

class Matchmaking : public Lobby {
 protected:
  FakeMatchmaker mm;
};

TEST_F(Matchmaking, NoNameIsLookedUpUntilTheMatchmakerIsUsed) {
  // The counter is shared by the whole process, so the test compares with its value at the start
  // instead of with zero.
  const int before = netpair::lookupsMade();
  auto s = lobbySettings(netpair::clientSettings(), kGuestIp, port);
  // The .invalid top-level domain is reserved and does not resolve, so the outcome does not depend
  // on the network the test runs in.
  s.matchmakerHost = "matchmaker.veyra.invalid";
  auto guest = std::make_shared<netpair::Client>(s);
  auto host =
      std::make_shared<netpair::Server>(lobbySettings(netpair::hostSettings(), kHostIp, port));
  run.start(*guest);
  run.start(*host);
  guest->scanServers();
  until(1100);
  EXPECT_EQ(netpair::lookupsMade(), before);
  EXPECT_EQ(run.seen(NETPAIR_SERVER_FOUND).size(), 1u);  // the local host
  guest->scanServersInternet();  // the name cannot be found: no list, no event
  // Checked before another frame runs: the lookup is made inside the call itself, not by a later
  // timer.
  EXPECT_EQ(netpair::lookupsMade(), before + 1);
  until(3100);
  for (const auto& f : run.seen(NETPAIR_SERVER_FOUND)) EXPECT_FALSE(f.data.contains("internet"));
}

TEST_F(Matchmaking, GuestListsTheMatchmakersHostsAndMeetsTheOneItNames) {
  auto guest =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
  guest->setMatchmakerURL("127.0.0.1", mm.port());
  run.start(*guest);
  guest->scanServersInternet();
  EXPECT_EQ(mm.line(), R"(["AureloAutoInternet","Veyra","c"])");
  Raw farHost(at(kHostIp));
  const int farPort = farHost.address().port;
  // Of the three entries just the first is usable: "nowhere" is not an address and the last one
  // has port 0. The bad entries are skipped without losing the good one.
  mm.sendLine(R"(["l",[["127.0.0.2",)" + std::to_string(farPort) +
              R"(,"far","1 Player"],["nowhere",5,"x",1],["127.0.0.9",0,"y",1]]])" + "\n");
  until(1100);
  const auto found = run.seen(NETPAIR_SERVER_FOUND);
  ASSERT_EQ(found.size(), 1u);
  const std::string key = std::string(kHostIp) + std::to_string(farPort);
  EXPECT_EQ(found[0].data, (json{{"serverIP", key},
                                 {"port", farPort},
                                 {"customBroadcast", "1 Player"},
                                 {"serverName", "far"},
                                 {"internet", true}}));
  guest->connect(key);
  // The sender's address matters as much as the text: the matchmaker's answer and the stranger's
  // datagram both go to it.
  const auto cc = mm.datagram();
  EXPECT_EQ(cc.bytes, R"(["AureloAutoInternet","Veyra","cc",")" + key + R"("])");
  // A stranger's "e" before the matchmaker named anyone changes nothing.
  Raw stranger(at("127.0.0.9"));
  stranger.sendTo(cc.from, json::array({"e"}));
  // Names the host to meet, after which the guest sends its "e" there. It is connected once that
  // host's own "e" comes back, so being named is not enough.
  mm.sendTo(cc.from, json::array({"c", kHostIp, farPort}));
  until(run.tick * LinkRun::kFrameMs + 1050);
  EXPECT_TRUE(run.seen(NETPAIR_CONNECTED).empty());
  auto e = farHost.read(true);
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().bytes, R"(["e"])");
  farHost.sendTo(e.back().from, json::array({"e"}));
  until(run.tick * LinkRun::kFrameMs + 1050);
  ASSERT_EQ(run.seen(NETPAIR_CONNECTED).size(), 1u);
  // No handshake reply assigns a number on this path, so the client number is 0. The address is
  // given without the port this time, and the status comes from the matchmaker's list.
  EXPECT_EQ(run.seen(NETPAIR_CONNECTED)[0].data,
            (json{{"myClientID", 0}, {"serverIP", kHostIp}, {"customBroadcast", "1 Player"}}));
  EXPECT_TRUE(guest->connected());
}

TEST_F(Matchmaking, AnOverlongLineEndsTheListAndRaisesNothing) {
  auto guest =
      std::make_shared<netpair::Client>(lobbySettings(netpair::clientSettings(), kGuestIp, port));
  guest->setMatchmakerURL("127.0.0.1", mm.port());
  run.start(*guest);
  guest->scanServersInternet();
  // This call accepts the connection, without which the next line would have no socket to send on.
  mm.line();
  // Apart from its 71680-byte name the entry is well formed, so the length is what makes the guest
  // discard it.
  mm.sendLine(R"(["l",[["127.0.0.2",5000,")" + std::string(70 * 1024, 'a') + R"(",1]]])" + "\n");
  until(3100);
  EXPECT_TRUE(run.seen(NETPAIR_SERVER_FOUND).empty());
}

TEST_F(Matchmaking, HostRegistersAndTakesTheGuestItIsIntroducedTo) {
  auto host =
      std::make_shared<netpair::Server>(lobbySettings(netpair::hostSettings(), kHostIp, port));
  host->setMatchmakerURL("127.0.0.1", mm.port());
  host->setCustomBroadcast(std::string("1 Player"));
  run.start(*host);
  host->startInternet();
  until(600);
  // The kernel completes a TCP connection from the listen queue, so the host can count as
  // registered before line() accepts it.
  EXPECT_TRUE(host->registered());
  EXPECT_EQ(mm.line(), R"(["AureloAutoInternet","Veyra","s","hostbox","1 Player"])");
  Raw guest(at(kGuestIp));
  // Introduces a guest by address and port. The host answers the matchmaker with a "cs" datagram
  // and sends "e" to the guest, and the guest counts as joined after its own "e" returns.
  mm.sendLine(R"(["n","127.0.0.3",)" + std::to_string(guest.address().port) + "]\n");
  until(1100);
  const auto cs = mm.datagram();
  EXPECT_EQ(cs.bytes, R"(["AureloAutoInternet","Veyra","cs","127.0.0.3",)" +
                          std::to_string(guest.address().port) + "]");
  const auto e = guest.read(true);
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().bytes, R"(["e"])");
  guest.sendTo(e.back().from, json::array({"e"}));
  until(2200);
  const auto joined = run.seen(NETPAIR_PLAYER_JOINED);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].data, (json{{"clientID", 1}, {"internet", true}}));
  host->setCustomBroadcast(std::string("2 Players"));
  // The new status goes out as a fresh "s" line on the connection already open, without a frame
  // having to run first.
  EXPECT_EQ(mm.line(), R"(["AureloAutoInternet","Veyra","s","hostbox","2 Players"])");
}

}  // namespace
