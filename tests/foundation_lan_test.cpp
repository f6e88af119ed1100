// The link glue over link sides that open no socket: recorded listeners,
// stopping (also from inside a listener), routing, fresh sides, and the
// guest's scene-name message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/events.h"
#include "foundation/lan.h"
#include "foundation/stagehand.h"
#include "tests/foundation_launch.h"

namespace {

using nlohmann::json;

// Compares whole entries, so a call logged with its argument, such as "setCustomBroadcast 1
// Player", is counted only when the argument is given too.
int count(const std::vector<std::string>& calls, const std::string& call) {
  int n = 0;
  for (const auto& c : calls) n += c == call ? 1 : 0;
  return n;
}

class Lan : public ::testing::Test {
 protected:
  Lan() {
    launch.start();
    useStandIns();
  }
  ~Lan() override { lan_reset(); }

  // Never the real link in tests: it would broadcast on the network.
  static void useStandIns() {
    lan_setFactories([] { return std::make_shared<LoggingClient>(); },
                     [] { return std::make_shared<LoggingServer>(); });
  }
  static std::shared_ptr<LoggingServer> server() {
    return std::dynamic_pointer_cast<LoggingServer>(LAN_TABLE.server);
  }
  static std::shared_ptr<LoggingClient> client() {
    return std::dynamic_pointer_cast<LoggingClient>(LAN_TABLE.client);
  }
  // Registers a listener and records it, as the scenes do.
  static eng::ListenerId listen(const std::string& name, eng::EventListener fn) {
    // The id ties the two registries together: the engine calls the listener, and the link table
    // keeps the id under the name so that stopping a side can take it out again.
    const eng::ListenerId id = eng::events().add(name, std::move(fn));
    lan_addEvent(name, id);
    return id;
  }
  static void raise(const std::string& name) { eng::events().dispatch({name, json::object(), {}}); }

  Launch launch;
};

// Recording a second listener under a name takes the first out of the engine, not just out of the
// table: one dispatch leaves a at 0 and b at 1.
TEST_F(Lan, OnlyTheNewestRecordedListenerOfANameHears) {
  int a = 0, b = 0;
  listen(NETPAIR_RECEIVED, [&](const eng::Event&) { ++a; });
  listen(NETPAIR_RECEIVED, [&](const eng::Event&) { ++b; });
  raise(NETPAIR_RECEIVED);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(LAN_TABLE.events.size(), 1u);

  lan_removeEvent(NETPAIR_CONNECTED);  // nothing recorded under it
  EXPECT_EQ(eng::events().count(NETPAIR_RECEIVED), 1u);
  lan_removeEvent(NETPAIR_RECEIVED);
  raise(NETPAIR_RECEIVED);
  EXPECT_EQ(b, 1);
  EXPECT_TRUE(LAN_TABLE.events.empty());
}

// The replace rule has an edge case here: dropping the old id on a repeat would remove the very
// listener being recorded. It must still hear the event, and once rather than twice.
TEST_F(Lan, RecordingTheSameListenerAgainKeepsItRegistered) {
  int heard = 0;
  const eng::ListenerId id = listen(NETPAIR_RECEIVED, [&](const eng::Event&) { ++heard; });
  lan_addEvent(NETPAIR_RECEIVED, id);
  raise(NETPAIR_RECEIVED);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(LAN_TABLE.events.at(NETPAIR_RECEIVED), id);
  lan_clearEvents();
  raise(NETPAIR_RECEIVED);
  EXPECT_EQ(heard, 1);
}

// The marks have three states: absent before first use, true while the side runs, false after it
// stops. Comparing an absent optional with false is unequal, so the checks after the stop also
// prove that a value was stored.
TEST_F(Lan, MarksAreAbsentUntilFirstUseThenFollowTheSide) {
  EXPECT_FALSE(LAN_TABLE.isClient.has_value());
  EXPECT_FALSE(LAN_TABLE.isServer.has_value());
  EXPECT_TRUE(lan_makeClient());
  EXPECT_TRUE(lan_isClient());
  EXPECT_EQ(client()->calls(), (std::vector<std::string>{"start", "scanServers"}));
  lan_stopClient();
  EXPECT_EQ(LAN_TABLE.isClient, false);
  EXPECT_FALSE(LAN_TABLE.client);

  EXPECT_TRUE(lan_makeServer());
  EXPECT_TRUE(lan_isServer());
  EXPECT_EQ(server()->customBroadcast(), "1 Player");
  // The list is compared in order, so the broadcast text has to be set before the server starts.
  EXPECT_EQ(server()->calls(), (std::vector<std::string>{"setCustomBroadcast 1 Player", "start"}));
}

TEST_F(Lan, StoppingASideDropsEveryRecordedListener) {
  for (bool host : {false, true}) {
    SCOPED_TRACE(host ? "host" : "guest");
    host ? lan_makeServer() : lan_makeClient();
    int heard = 0;
    listen(NETPAIR_RECEIVED, [&](const eng::Event&) { ++heard; });
    listen(NETPAIR_DISCONNECTED, [&](const eng::Event&) { ++heard; });
    host ? lan_stopServer() : lan_stopClient();
    raise(NETPAIR_RECEIVED);
    raise(NETPAIR_DISCONNECTED);
    EXPECT_EQ(heard, 0);
    EXPECT_TRUE(LAN_TABLE.events.empty());
  }
}

// A host whose disconnect drops two peers and notes how deep it was entered.
class DroppingServer : public LanServer {
 public:
  void setCustomBroadcast(const std::string&) override {}
  void start() override {}
  void disconnect() override {
    ++disconnects;
    // Raised before the dispatches and lowered after them, so a listener that got back into
    // disconnect would push maxDepth to 2.
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    for (int id : {1, 2})
      eng::events().dispatch(
          {NETPAIR_PLAYER_DROPPED, {{"clientID", id}, {"message", "user disconnect"}}, {}});
    --depth;
  }
  void stop() override { ++stops; }
  int disconnects = 0, stops = 0, depth = 0, maxDepth = 0;
};

// The listener stops the server while an outer stop is still inside disconnect. Those inner calls
// must not disconnect or stop it again, and must not remove the listener early, or the second
// peer's drop would go unheard. The listener is gone once the outer stop returns.
TEST_F(Lan, AListenerThatStopsTheServerDuringItsDisconnect) {
  auto fake = std::make_shared<DroppingServer>();
  // The factory hands out the same object that the test holds, so its counters can still be read
  // after the table has let go of the server. No client is made here, hence the null first
  // factory.
  lan_setFactories(nullptr, [fake] { return fake; });
  lan_makeServer();
  int drops = 0;
  listen(NETPAIR_PLAYER_DROPPED, [&](const eng::Event& ev) {
    ++drops;
    EXPECT_EQ(ev.data["message"], "user disconnect");
    lan_stopServer();
  });
  lan_stopServer();
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(fake->disconnects, 1);
  EXPECT_EQ(fake->maxDepth, 1);
  EXPECT_EQ(fake->stops, 1);
  EXPECT_EQ(LAN_TABLE.isServer, false);
  EXPECT_FALSE(LAN_TABLE.server);
  EXPECT_EQ(eng::events().count(NETPAIR_PLAYER_DROPPED), 0u);
  EXPECT_TRUE(LAN_TABLE.events.empty());
}

TEST_F(Lan, TheStandInServerRaisesJoinAndDrop) {
  lan_makeServer();
  std::shared_ptr<LanPeer> joined;
  listen(NETPAIR_PLAYER_JOINED, [&](const eng::Event& ev) {
    // The cast needs the exact type stored in the event, a pointer to the LanPeer base; a pointer
    // to a derived peer would throw.
    joined = std::any_cast<std::shared_ptr<LanPeer>>(ev.object);
    lan_serverAddClient(joined);
  });
  std::vector<json> dropped;
  listen(NETPAIR_PLAYER_DROPPED, [&](const eng::Event& ev) { dropped.push_back(ev.data); });
  auto peer = server()->acceptPeer(4);
  EXPECT_EQ(joined, peer);
  EXPECT_EQ(LAN_TABLE.server_client, peer);
  // The drop is raised during the stop, so the recorded listeners must stay registered until the
  // disconnect is over.
  lan_stopServer();
  EXPECT_EQ(dropped, (std::vector<json>{{{"clientID", 4}, {"message", "user disconnect"}}}));
}

TEST_F(Lan, SendingReachesTheOtherSideOnly) {
  const json msg = json::array({"screen_maingame_vs"});
  // setUp brings the link into the wanted state and returns the host's peer, or null when there is
  // none. Holding that peer lets the test see a message wrongly sent to it after the server
  // stopped.
  struct Case {
    const char* what;
    std::function<std::shared_ptr<LoggingPeer>()> setUp;
    bool toClient, toPeer;
  };
  const std::vector<Case> cases = {
      {"guest",
       [] {
         lan_makeClient();
         return nullptr;
       },
       true, false},
      {"host with a peer",
       [] {
         lan_makeServer();
         auto peer = std::make_shared<LoggingPeer>(1);
         lan_serverAddClient(peer);
         return peer;
       },
       false, true},
      {"host before anyone joined",
       [] {
         lan_makeServer();
         return nullptr;
       },
       false, false},
      {"no side", [] { return nullptr; }, false, false},
      {"after the server stopped",
       [] {
         lan_makeServer();
         auto peer = std::make_shared<LoggingPeer>(1);
         lan_serverAddClient(peer);
         lan_stopServer();
         return peer;
       },
       false, false},
      {"after the client stopped",
       [] {
         lan_makeClient();
         lan_stopClient();
         return nullptr;
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lan_reset();
    useStandIns();
    auto peer = c.setUp();
    auto guest = client();
    ASSERT_NO_THROW(lan_sendToOtherPriority(msg));
    const std::size_t toClient = guest ? guest->sent().size() : 0;
    const std::size_t toPeer = peer ? peer->sent().size() : 0;
    EXPECT_EQ(toClient, c.toClient ? 1u : 0u);
    EXPECT_EQ(toPeer, c.toPeer ? 1u : 0u);
    if (c.toPeer) {
      EXPECT_EQ(peer->sent()[0], msg);
    }
  }
}

TEST_F(Lan, StoppingWithNoSideRunningDoesNothing) {
  int heard = 0;
  listen(NETPAIR_RECEIVED, [&](const eng::Event&) { ++heard; });
  ASSERT_NO_THROW(lan_stopClient());
  ASSERT_NO_THROW(lan_stopServer());
  // Stopping a side that never ran leaves its mark absent instead of turning it to false, and the
  // recorded listener stays.
  EXPECT_FALSE(LAN_TABLE.isClient.has_value());
  EXPECT_FALSE(LAN_TABLE.isServer.has_value());
  raise(NETPAIR_RECEIVED);
  EXPECT_EQ(heard, 1);

  // Nor does stopping the side that is not running touch the one that is.
  lan_makeClient();
  // This takes the place of the earlier listener of the same name, so the next raise adds one,
  // from 1 to 2, and not two.
  listen(NETPAIR_RECEIVED, [&](const eng::Event&) { ++heard; });
  lan_stopServer();
  EXPECT_TRUE(lan_isClient());
  raise(NETPAIR_RECEIVED);
  EXPECT_EQ(heard, 2);
}

TEST_F(Lan, EveryLinkGetsAFreshSide) {
  lan_makeClient();
  auto first = client();
  // Leaves a message on the first client, which would show up in the second one's sent list if the
  // object were reused.
  first->sendPriority(json::array({1}));
  lan_stopClient();
  lan_makeClient();
  auto second = client();
  EXPECT_NE(first, second);
  EXPECT_TRUE(second->sent().empty());
  EXPECT_EQ(second->calls(), (std::vector<std::string>{"start", "scanServers"}));
}

TEST_F(Lan, MakingASideStopsTheRunningOneFirst) {
  lan_makeClient();
  // Keeps the old client alive after the table drops it, so its call log can be read and its
  // address cannot be reused by a new side.
  auto oldClient = client();
  lan_makeServer();
  EXPECT_EQ(oldClient->calls().back(), "stop");
  EXPECT_EQ(LAN_TABLE.isClient, false);
  EXPECT_FALSE(LAN_TABLE.client);
  EXPECT_TRUE(lan_isServer());

  auto oldServer = server();
  lan_makeServer();
  // Making a second server also replaces the running one, which is stopped exactly once.
  EXPECT_EQ(count(oldServer->calls(), "stop"), 1);
  EXPECT_NE(server(), oldServer);
  EXPECT_TRUE(lan_isServer());

  oldServer = server();
  lan_makeClient();
  EXPECT_EQ(count(oldServer->calls(), "stop"), 1);
  EXPECT_EQ(LAN_TABLE.isServer, false);
  EXPECT_TRUE(lan_isClient());
}

TEST_F(Lan, AGuestOpensOnlyTheVersusScreen) {
  std::vector<json> opened;
  stagehand().registerScene(LAN_VERSUS_SCENE, [&](const json& params) {
    opened.push_back(params);
    return Scene::make();
  });
  launch.app().advance(100);  // the splash is current
  struct Case {
    json message;
    bool opens;
  };
  // Only an array whose first element is the versus scene's name is accepted; a bare string, an
  // object or the name in second place is refused. The accepted message comes last because it
  // leaves a scene change under way, which would spoil the changing() check of later cases.
  const std::vector<Case> cases = {
      {json::array({"screen_company"}), false},        {json::array({"no_such_scene"}), false},
      {json::array({1, "screen_maingame_vs"}), false}, {json::array(), false},
      {json{{"scene", "screen_maingame_vs"}}, false},  {"screen_maingame_vs", false},
      {json::array({"screen_maingame_vs"}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message.dump());
    EXPECT_EQ(lan_openSceneFromHost(c.message), c.opens);
    EXPECT_FALSE(stagehand().failed());
    EXPECT_EQ(stagehand().changing(), c.opens);
    EXPECT_FALSE(stagehand().isLoaded("no_such_scene"));
  }
  ASSERT_EQ(opened.size(), 1u);
  // The parameters are fixed on the guest's side, as the message carried nothing but the scene
  // name.
  EXPECT_EQ(opened[0], json({{"mode", "versus"}, {"multiplayer", 2}}));
}

}  // namespace
