// The versus link over real UDP sockets on 127.0.0.1: a client and a host
// against a raw peer that reads and writes the bytes itself, and the two
// sides against each other, through a faulty relay and through the sockets'
// test tap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "app/link_relay.h"
#include "tests/temp_folder.h"
#include "tests/versus_link_corpus.h"
#include "tests/versus_link_fixture.h"

namespace {

using nlohmann::json;
using namespace linktest;

std::vector<int> ticksOf(const std::vector<Sent>& sent, const std::string& datagram) {
  std::vector<int> out;
  for (const Sent& s : sent)
    if (s.datagram == datagram) out.push_back(s.tick);
  return out;
}

// The slot of a priority datagram.
int slotOf(const std::string& datagram) {
  const json p = json::parse(datagram);
  return p[1].size() == 3 ? p[1][2].get<int>() : 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, std::string> folderContents(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = readFile(e.path().string());
  return out;
}

class ClientAgainstRawPeer : public ::testing::Test {
 protected:
  // With `acceptFiles`, received files go to `docs`.
  explicit ClientAgainstRawPeer(bool acceptFiles = false) {
    netpair::LinkSettings s = netpair::clientSettings();
    if (acceptFiles) s.documentsDir = docs.path();
    client = clientTo(peer.address(), s);
    peer.aimAt(client->localAddress());
  }
  // Sends `bytes` to the client and waits until they are there to read.
  void deliver(const std::string& bytes) {
    peer.send(bytes);
    waitReadable(client->socketFd());
  }
  LinkRun run;
  TempFolder docs{"veyra-link-docs"};
  RawPeer peer;
  std::shared_ptr<netpair::Client> client;
};

TEST_F(ClientAgainstRawPeer, PlainSendIsThePacketByteForByte) {
  run.start(*client);
  client->send(json::parse("[4,0,64.0,-1,0]"));
  const std::vector<std::string> got = peer.read(true);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "[[1,[4,0,64,-1,0]],[1,0],[0]]");
  EXPECT_EQ(client->credits(), 999);
}

TEST_F(ClientAgainstRawPeer, HeartbeatsEvery41TicksThenDropsOnThe150thEmptyPoll) {
  run.start(*client);
  run.frames(160);
  EXPECT_EQ(ticksOf(run.sent, "[[0],[0,0],[0]]"), (std::vector<int>{41, 81, 121}));
  EXPECT_EQ(run.sent.size(), 3u);
  const auto dropped = run.seen(NETPAIR_DISCONNECTED);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].tick, 150);
  EXPECT_EQ(dropped[0].data, json({{"serverIP", "127.0.0.1"}, {"message", "timeout"}}));
  EXPECT_FALSE(client->connected());
  // The heartbeats cost nothing: only the single recharge moved the credits.
  EXPECT_EQ(client->credits(), 1010);
}

TEST_F(ClientAgainstRawPeer, CreditsRechargeOnce500msAfterStart) {
  run.start(*client);
  run.frames(16);  // 480 ms
  EXPECT_EQ(client->credits(), 1000);
  run.frame();  // 510 ms
  EXPECT_EQ(client->credits(), 1010);
  run.frames(60);
  EXPECT_EQ(client->credits(), 1010);
  // What a peer says it received raises them, never past the cap.
  deliver("[[0],[1,9223372036854775807],[0]]");
  run.frame();
  EXPECT_EQ(client->credits(), 9999);
}

TEST_F(ClientAgainstRawPeer, UnacknowledgedPriorityIsResentOnThe51stTickThenEvery51) {
  std::vector<std::pair<int, std::string>> phases;
  run.start(*client);
  run.tick = 1;  // sent by the script of tick 1, before its timers
  client->sendPriority(json::array({"attack", 2}), [&](const std::string& p) {
    phases.push_back({run.tick, p});
  });
  run.tick = 0;
  run.frames(160);
  EXPECT_EQ(ticksOf(run.sent, "[[1,[\"attack\",2]],[2,0,1],[0]]"), (std::vector<int>{1, 51, 102}));
  // The silent peer times out at the 150th poll, and the main loop of that
  // frame cancels the message.
  EXPECT_EQ(phases, (std::vector<std::pair<int, std::string>>{{1, "began"}, {150, "cancelled"}}));
}

TEST_F(ClientAgainstRawPeer, The100thPriorityMessageTakesSlot1Again) {
  run.start(*client);
  std::vector<int> slots;
  int completed = 0;
  for (int i = 0; i < 100; ++i) {
    client->sendPriority(json::array({i}),
                         [&](const std::string& p) { completed += p == "complete"; });
    // The message, after a heartbeat on some ticks.
    const auto got = peer.read(true);
    ASSERT_FALSE(got.empty());
    slots.push_back(slotOf(got.back()));
    deliver("[[0],[1,1],[" + std::to_string(slots.back()) + "]]");
    run.frame();
  }
  EXPECT_EQ(slots[0], 1);
  EXPECT_EQ(slots[98], 99);
  EXPECT_EQ(slots[99], 1);
  EXPECT_EQ(completed, 100);
}

TEST_F(ClientAgainstRawPeer, ABusySlotIsNeverTakenAndALateAckCompletesNothingElse) {
  run.start(*client);
  std::map<int, std::vector<std::string>> phases;
  for (int i = 0; i < 100; ++i)
    client->sendPriority(json::array({i}),
                         [&, i](const std::string& p) { phases[i].push_back(p); });
  // Slots 1 to 99 are out; the 100th waits, unsent.
  EXPECT_EQ(peer.read(true).size(), 99u);
  EXPECT_TRUE(phases[99].empty());
  run.frames(51);  // tick 51: every packet went out again
  deliver("[[0],[1,1],[7]]");
  run.frame();
  EXPECT_EQ(phases[6], (std::vector<std::string>{"began", "complete"}));
  // Slot 7 went out twice, so it rests: the 100th takes none yet.
  EXPECT_TRUE(phases[99].empty());
  // A late copy's ack of slot 7 completes nothing.
  deliver("[[0],[1,1],[7]]");
  run.frame();
  EXPECT_TRUE(phases[99].empty());
  // After its rest, slot 7 carries the 100th message.
  run.tick = 0;
  run.sent.clear();
  for (int i = 0; i < 60 && phases[99].empty(); ++i) {
    deliver("[[0],[1,0],[0]]");  // keeps the link alive
    run.frame();
  }
  ASSERT_EQ(phases[99], (std::vector<std::string>{"began"}));
  std::vector<int> slotsOf100th;
  for (const Sent& s : run.sent)
    if (s.datagram.rfind("[[1,[99]],", 0) == 0) slotsOf100th.push_back(slotOf(s.datagram));
  EXPECT_EQ(slotsOf100th, (std::vector<int>{7}));
}

class ClientWithDocuments : public ClientAgainstRawPeer {
 protected:
  ClientWithDocuments() : ClientAgainstRawPeer(true) {}
};

TEST_F(ClientWithDocuments, HostileCorpusRaisesNothingAndTouchesNothing) {
  { std::ofstream(docs / "userdata.txt") << "{\"photons\": 350}"; }
  const auto before = folderContents(docs.path());
  run.start(*client);
  for (const std::string& d : hostileCorpus()) {
    deliver(d);
    run.frame();
  }
  EXPECT_TRUE(run.events.empty());
  // Junk kept the link alive and counted for nothing: the next packet says
  // the client took in nothing, and the credits are the start's and the
  // recharge's less that one send.
  EXPECT_TRUE(client->connected());
  peer.read();
  client->send(json::array({1}));
  EXPECT_EQ(peer.read(true), (std::vector<std::string>{"[[1,[1]],[1,0],[0]]"}));
  EXPECT_EQ(client->credits(), 1000 + 10 - 1);
  // Chunks of files named to escape the folder or to replace the record are
  // acknowledged (or their sender would resend them for ever) and written
  // nowhere.
  for (const std::string& d : refusedFileChunks()) {
    deliver(d);
    run.frame();
  }
  EXPECT_TRUE(run.events.empty());
  EXPECT_EQ(folderContents(docs.path()), before);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(docs.path()).parent_path() / "x"));
  // A good message after it all arrives once.
  deliver("[[1,[\"state\",5]],[1,0],[0]]");
  run.frame();
  const auto got = run.seen(NETPAIR_RECEIVED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, json({{"message", json::array({"state", 5})}}));
}

TEST_F(ClientWithDocuments, ChunksInAnyOrderAreWrittenInOrderAndNeverReopened) {
  { std::ofstream(docs / "keep.txt") << "mine"; }
  run.start(*client);
  auto chunk = [](const std::string& name, int index, int count, const std::string& data) {
    return netpair::encodeJson(
        json::array({json::array({2, name, index, count, netpair::base64Encode(data)}),
                     json::array({2, 0, index}), json::array({0})}));
  };
  for (int i : {2, 1}) {
    deliver(chunk("notes.txt", i, 3, std::string(1, char('a' + i - 1))));
    run.frame();
  }
  EXPECT_TRUE(run.seen(NETPAIR_FILE_RECEIVED).empty());
  deliver(chunk("notes.txt", 3, 3, "c"));
  run.frame();
  const auto done = run.seen(NETPAIR_FILE_RECEIVED);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].data, json({{"filename", "notes.txt"}}));
  EXPECT_EQ(readFile(docs / "notes.txt"), "abc");
  // A late copy, or a new transfer of a finished name, writes nothing; nor
  // does one over a file that was there.
  deliver(chunk("notes.txt", 1, 1, "zz"));
  deliver(chunk("keep.txt", 1, 1, "theirs"));
  run.frame();
  EXPECT_EQ(readFile(docs / "notes.txt"), "abc");
  EXPECT_EQ(readFile(docs / "keep.txt"), "mine");
  EXPECT_EQ(run.seen(NETPAIR_FILE_RECEIVED).size(), 1u);
}

TEST_F(ClientAgainstRawPeer, ADisconnectFromAListenerInsideThePollIsSafe) {
  run.start(*client);
  int received = 0;
  eng::events().add(NETPAIR_RECEIVED, [&](const eng::Event&) {
    ++received;
    client->disconnect();
    client.reset();  // the last owner goes inside the poll
  });
  peer.send("[[1,1],[1,0],[0]]");
  deliver("[[1,2],[1,0],[0]]");
  run.frames(3);
  EXPECT_EQ(received, 1);
  const auto ended = run.seen(NETPAIR_DISCONNECTED);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].data["message"], "user disconnect");
}

class HostAgainstRawPeer : public ::testing::Test {
 protected:
  HostAgainstRawPeer() : host(std::make_shared<netpair::Server>()) {
    peerObject = host->attachClient(loopback(), peer.address());
    peer.aimAt(*host->clientAddress(1));
  }
  void deliver(const std::string& bytes) {
    peer.send(bytes);
    waitReadable(host->clientSocketFd(1));
  }
  LinkRun run;
  RawPeer peer;
  std::shared_ptr<netpair::Server> host;
  std::shared_ptr<netpair::ServerPeer> peerObject;
};

TEST_F(HostAgainstRawPeer, HeartbeatsEvery41PollsThenDropsOnThe151st) {
  run.start(*host);
  run.frames(160);
  EXPECT_EQ(ticksOf(run.sent, "[[0],[1,0],[0]]"), (std::vector<int>{41, 82, 123}));
  const auto dropped = run.seen(NETPAIR_PLAYER_DROPPED);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].tick, 151);
  EXPECT_EQ(dropped[0].data, json({{"clientID", 1}, {"message", "timeout"}}));
  // The host pays for its heartbeats.
  EXPECT_EQ(host->credits(), 9999 - 3);
}

TEST_F(HostAgainstRawPeer, The64thPriorityMessageTakesSlot1Again) {
  run.start(*host);
  std::vector<int> slots;
  for (int i = 0; i < 64; ++i) {
    peerObject->sendPriority(json::array({i}));
    const auto got = peer.read(true);
    ASSERT_EQ(got.size(), 1u);
    slots.push_back(slotOf(got[0]));
    deliver("[[0],[0,1],[" + std::to_string(slots.back()) + "]]");
    run.frame();
  }
  EXPECT_EQ(slots[62], 63);
  EXPECT_EQ(slots[63], 1);
}

TEST_F(HostAgainstRawPeer, AnswersAPingAtOnceWithItsAck) {
  run.start(*host);
  deliver("[[3,0],[2,0,5],[0]]");
  run.frame();
  EXPECT_EQ(peer.read(true), (std::vector<std::string>{"[[0],[1,1],[5]]"}));
}

TEST_F(HostAgainstRawPeer, HostileCorpusRaisesNothingAndAGoodMessageArrivesOnce) {
  run.start(*host);
  for (const std::string& d : hostileCorpus()) {
    deliver(d);
    run.frame();
  }
  for (const std::string& d : refusedFileChunks()) deliver(d);
  run.frame();
  peer.read();
  EXPECT_TRUE(run.events.empty());
  deliver("[[1,[\"state\",5]],[1,0],[0]]");
  run.frame();
  const auto got = run.seen(NETPAIR_RECEIVED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, json({{"clientID", 1}, {"message", json::array({"state", 5})}}));
}

TEST_F(HostAgainstRawPeer, AListenerThatStopsTheHostInsideThePollFreesNothingInUse) {
  run.start(*host);
  int heard = 0;
  eng::events().add(NETPAIR_RECEIVED, [&](const eng::Event&) {
    ++heard;
    if (!host) return;
    host->stop();
    host.reset();  // the last owner goes inside the poll
  });
  peer.send("[[1,1],[1,0],[0]]");
  deliver("[[1,2],[1,0],[0]]");
  run.frames(3);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(run.seen(NETPAIR_PLAYER_DROPPED).size(), 1u);
  // The handle outlived its host: it sends nothing, and says nothing.
  run.sent.clear();
  peerObject->send(json::array({1}));
  peerObject->sendPriority(json::array({2}));
  peerObject->disconnect();
  EXPECT_TRUE(run.sent.empty());
}

TEST_F(HostAgainstRawPeer, AfterTheGlueStopsTheHostItsKeptHandleSendsNothing) {
  lan_reset();
  lan_setFactories({}, [this] { return host; });
  ASSERT_TRUE(lan_makeServer());
  host.reset();  // the table holds the only reference now
  lan_serverAddClient(peerObject);
  run.frame();
  lan_stopServer();
  EXPECT_EQ(run.seen(NETPAIR_PLAYER_DROPPED).size(), 1u);
  run.sent.clear();
  ASSERT_TRUE(LAN_TABLE.server_client);
  LAN_TABLE.server_client->sendPriority(json::array({"late"}));
  lan_sendToOtherPriority(json::array({"late"}));
  run.frames(2);
  EXPECT_TRUE(run.sent.empty());
  lan_reset();
}

// --- the two sides against each other

class TwoSides : public ::testing::Test {
 protected:
  TwoSides() : host(std::make_shared<netpair::Server>(hostSettings())) {}
  static netpair::LinkSettings hostSettings() { return netpair::hostSettings(); }
  // Client and host connected straight to each other.
  void connectDirect(netpair::LinkSettings clientSide = netpair::clientSettings()) {
    const int hostPort = freePort();
    client = clientTo(loopback(hostPort), clientSide);
    hostSide = host->attachClient(loopback(hostPort), client->localAddress());
    ASSERT_TRUE(hostSide);
  }
  void startBoth() {
    run.start(*client);
    run.start(*host);
  }
  LinkRun run;
  std::shared_ptr<netpair::Server> host;
  std::shared_ptr<netpair::Client> client;
  std::shared_ptr<netpair::ServerPeer> hostSide;
};

TEST_F(TwoSides, WithEveryAckDroppedEachResentCopyIsDelivered) {
  connectDirect();
  const int hostPort = host->clientAddress(1)->port;
  netpair::setSocketTap([hostPort](const netpair::TapDatagram& d) {
    return d.outgoing && d.localPort == hostPort ? netpair::TapVerdict::Drop
                                                 : netpair::TapVerdict::Pass;
  });
  startBoth();
  client->sendPriority(json::array({"attack"}));
  for (int i = 0; i < 105; ++i) {
    run.frame();
    waitReadable(host->clientSocketFd(1), 0);
  }
  // Sent at tick 0, again on ticks 50 and 101: three copies, three messages.
  EXPECT_EQ(run.seen(NETPAIR_RECEIVED).size(), 3u);
}

TEST_F(TwoSides, HeldDatagramsArriveWhenReleased) {
  connectDirect();
  netpair::setSocketTap([](const netpair::TapDatagram& d) {
    return d.outgoing ? netpair::TapVerdict::Hold : netpair::TapVerdict::Pass;
  });
  startBoth();
  client->send(json::array({"late"}));
  run.frames(3);
  EXPECT_TRUE(run.seen(NETPAIR_RECEIVED).empty());
  netpair::setSocketTap({});
  netpair::releaseHeldDatagrams();
  waitReadable(host->clientSocketFd(1));
  run.frame();
  ASSERT_EQ(run.seen(NETPAIR_RECEIVED).size(), 1u);
  EXPECT_EQ(run.seen(NETPAIR_RECEIVED)[0].data["message"], json::array({"late"}));
}

TEST_F(TwoSides, AFileArrivesWholeAndAnEmptyOneSendsNothing) {
  TempFolder out("veyra-link-out"), in("veyra-link-in");
  netpair::LinkSettings hs = netpair::hostSettings();
  hs.documentsDir = in.path();
  host = std::make_shared<netpair::Server>(hs);
  connectDirect();
  std::string bytes;
  for (int i = 0; i < 4500; ++i) bytes.push_back(static_cast<char>(i * 7));
  { std::ofstream(out / "level.bin", std::ios::binary) << bytes; }
  { std::ofstream(out / "empty.bin"); }
  client->sendFile("empty.bin", out.path());
  client->sendFile("level.bin", out.path(), "copy.bin");
  startBoth();
  for (int i = 0; i < 20 && run.seen(NETPAIR_FILE_RECEIVED).empty(); ++i) {
    run.frame();
    waitReadable(host->clientSocketFd(1), 50);
  }
  const auto got = run.seen(NETPAIR_FILE_RECEIVED);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, json({{"filename", "copy.bin"}, {"clientID", 1}}));
  EXPECT_EQ(readFile(in / "copy.bin"), bytes);
  EXPECT_FALSE(std::filesystem::exists(in / "empty.bin"));
}

TEST_F(TwoSides, RoundTripIsMeasured) {
  connectDirect();
  startBoth();
  client->autoRTT();
  for (int i = 0; i < 20 && !client->RTT(); ++i) {
    run.frame();
    waitReadable(client->socketFd(), 50);
  }
  ASSERT_TRUE(client->RTT());
  EXPECT_GE(*client->RTT(), 0);
}

// Through a relay that loses, doubles and reorders a fifth of the datagrams
// each way (fixed seed): every priority message arrives at least once and
// completes exactly once, on both sides.
TEST_F(TwoSides, ThroughAFaultyRelayEveryPriorityMessageArrivesAndCompletesOnce) {
  app::RelayFaults faults;
  faults.loss = faults.dup = faults.reorder = 0.2;
  faults.seed = 7;
  app::LinkRelay relay(faults);
  ASSERT_TRUE(relay.open(loopback(), loopback(), nullptr));
  client = clientTo(relay.listenAddress());
  hostSide = host->attachClient(loopback(), relay.viaAddress());
  ASSERT_TRUE(relay.forwardTo(*host->clientAddress(1), nullptr));
  startBoth();

  constexpr int kMessages = 12;
  std::map<std::string, int> completed;
  for (int i = 0; i < kMessages; ++i) {
    const std::string c = "c" + std::to_string(i), h = "h" + std::to_string(i);
    client->sendPriority(json::array({c}), [&, c](const std::string& p) {
      if (p == "complete") ++completed[c];
      EXPECT_NE(p, "cancelled");
    });
    hostSide->sendPriority(json::array({h}), [&, h](const std::string& p) {
      if (p == "complete") ++completed[h];
      EXPECT_NE(p, "cancelled");
    });
  }
  for (int i = 0; i < 1200 && completed.size() < 2 * kMessages; ++i) {
    // The game's state goes every 300 ms, keeping both sides in touch.
    if (i % 10 == 0) {
      client->send(json::array({"state"}));
      hostSide->send(json::array({"state"}));
    }
    relay.pump(run.app().nowMs());
    relay.wait(run.app().nowMs(), 1);
    relay.pump(run.app().nowMs());
    run.frame();
  }
  run.frames(60);  // late duplicates may still come; they must not complete again
  for (int k = 0; k < 5; ++k) relay.pump(run.app().nowMs());
  run.frames(2);
  std::set<std::string> delivered;
  for (const Seen& e : run.seen(NETPAIR_RECEIVED)) delivered.insert(e.data["message"][0]);
  delivered.erase("state");
  EXPECT_EQ(delivered.size(), 2u * kMessages);
  ASSERT_EQ(completed.size(), 2u * kMessages);
  for (const auto& [id, n] : completed) EXPECT_EQ(n, 1) << id;
  EXPECT_TRUE(run.seen(NETPAIR_DISCONNECTED).empty());
  EXPECT_TRUE(run.seen(NETPAIR_PLAYER_DROPPED).empty());
  EXPECT_GT(relay.aToB().dropped + relay.bToA().dropped, 0);
  EXPECT_GT(relay.aToB().duplicated + relay.bToA().duplicated, 0);
}

}  // namespace
