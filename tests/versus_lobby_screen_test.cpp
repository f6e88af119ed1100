// The versus lobby as a player meets it, over the link's logging stand-ins:
// touches at the buttons' centres on 640 x 960, link events raised as the
// link raises them, and what the screen shows, sends and changes to.
#include <gtest/gtest.h>

#include "engine/events.h"
#include "engine/text.h"
#include "foundation/lan.h"
#include "tests/frontend_fixture.h"
#include "versus/screen_multi.h"
#include "versus/screen_versus.h"

namespace {

using frontend_test::Game;
using nlohmann::json;

// Touch points for the buttons. Cancel has two places: alone it is centred at 320 on the 640-wide
// screen, and beside Continue the pair sits 100 either side of that, at 220 and 420. The two
// Cancel values also serve as the expected x of its node.
constexpr double kCreateX = 180, kJoinX = 460, kChoiceY = 520;
constexpr double kActionY = 570, kContinueX = 220, kCancelAloneX = 320, kCancelBesideX = 420;
constexpr double kBackX = 57, kBackY = 54;

// Wrapping puts line breaks into the displayed text, so they are turned back into spaces before it
// is compared with the unwrapped TEXT_ constants.
std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n') c = ' ';
  return text;
}

// Starts a lobby scene and installs the logging factories before a test taps anything, so the side
// a tap creates can be read through server() or client(). Tests then alternate touches or raised
// events with checks on the screen, the link's call log and the recorded scene changes.
class LobbyScreen : public ::testing::Test {
 protected:
  // The default argument lets TEST_F build the fixture without arguments, while a derived fixture
  // can pass another lobby's scene name.
  explicit LobbyScreen(const char* scene = screen_versus::NAME) {
    game.start(scene);
    game.settle();
    lan_setFactories([] { return std::make_shared<LoggingClient>(); },
                     [] { return std::make_shared<LoggingServer>(); });
    game.run(100);
  }
  std::string status() {
    // The cast is unchecked, so the node tagged "status" must be an eng::Text. A missing node
    // gives an empty string instead of a crash.
    auto* t = static_cast<eng::Text*>(game.find("status"));
    return t ? oneLine(t->text()) : "";
  }
  double statusY() { return game.find("status")->y; }
  // False for a missing node as well as for a hidden one. Where removal itself matters, a test
  // compares find() with nullptr.
  bool shows(const std::string& tag) {
    eng::Node* n = game.find(tag);
    return n && n->isVisible;
  }
  void tapAt(double x, double y) {
    game.tap(x, y);
    game.run(100);
  }
  // Dispatches straight to the engine's listeners, bypassing the link object, so an event can be
  // raised even after the client has stopped. The run afterwards gives the screen time to react.
  void raise(const char* name, json data, std::any object = {}) {
    eng::Event ev;
    ev.name = name;
    ev.data = std::move(data);
    ev.object = std::move(object);
    eng::events().dispatch(std::move(ev));
    game.run(100);
  }
  // Null when there is no server or it is of another class, so tests assert lan_isServer() before
  // the first use.
  LoggingServer* server() { return dynamic_cast<LoggingServer*>(LAN_TABLE.server.get()); }
  LoggingClient* client() { return dynamic_cast<LoggingClient*>(LAN_TABLE.client.get()); }
  std::vector<std::string> changes() { return Game::acceptedChanges(); }

  Game game;
};

TEST_F(LobbyScreen, OpensOnTheChoice) {
  EXPECT_EQ(status(), screen_versus::TEXT_WELCOME);
  // Wrapped into two lines, it grows upwards from where one line would sit.
  auto* text = static_cast<eng::Text*>(game.find("status"));
  // The bottom edge is what stays fixed. With a line height of 40, one line centred at 440 ends at
  // 460; two lines, 80 high, must then be centred at 420 to end there too.
  const double line = eng::lineHeight(text->font(), screen_versus::TEXT_SIZE);
  EXPECT_NEAR(text->y + text->height / 2, 480 - 40 + line / 2, 1);
  EXPECT_NE(text->text().find('\n'), std::string::npos);
  EXPECT_TRUE(shows("choice"));
  EXPECT_FALSE(shows("spinner"));
  EXPECT_FALSE(shows("cancel"));
  // A touch where the hidden Cancel sits does nothing.
  tapAt(kCancelAloneX, kActionY);
  EXPECT_FALSE(lan_isClient() || lan_isServer());
}

TEST_F(LobbyScreen, HostSearchesThenTakesTheGuestAndContinueOpensTheGame) {
  tapAt(kCreateX, kChoiceY);
  ASSERT_TRUE(lan_isServer());
  // The whole call list is compared, so the broadcast text has to be set before the server starts,
  // and an extra call fails the test.
  EXPECT_EQ(server()->calls(), (std::vector<std::string>{"setCustomBroadcast 1 Player", "start"}));
  EXPECT_EQ(status(), screen_versus::TEXT_SEARCHING);
  EXPECT_EQ(statusY(), 480 - 50);
  EXPECT_FALSE(shows("choice"));
  EXPECT_TRUE(shows("spinner"));
  EXPECT_TRUE(shows("cancel"));

  auto peer = server()->acceptPeer(1);
  game.run(100);
  EXPECT_EQ(status(), screen_versus::TEXT_FOUND);
  EXPECT_FALSE(shows("spinner"));
  EXPECT_EQ(Game::count("player joined"), 1);
  // The nested braces build a JSON object, {"1":1,"playerNumber":2}, not an array. It must be the
  // only message the guest has received so far.
  EXPECT_EQ(peer->sent(), (std::vector<json>{json{{"1", 1}, {"playerNumber", 2}}}));
  EXPECT_EQ(server()->customBroadcast(), "2 Players");
  // Compares pointers, so the table must hold this very peer. The same check after the second join
  // shows that the first guest was not replaced.
  EXPECT_EQ(LAN_TABLE.server_client, std::shared_ptr<LanPeer>(peer));
  // A later joiner is not handled.
  auto third = server()->acceptPeer(2);
  EXPECT_TRUE(third->sent().empty());
  EXPECT_EQ(LAN_TABLE.server_client, std::shared_ptr<LanPeer>(peer));
  ASSERT_TRUE(shows("continue"));
  EXPECT_EQ(game.find("cancel")->x, kCancelBesideX);

  tapAt(kContinueX, kActionY);
  // Checked before settling: the guest is told by the tap itself, not once the host's own scene
  // change has finished.
  EXPECT_EQ(peer->sent().back(), json::array({"screen_maingame_vs"}));
  game.settle();
  EXPECT_EQ(game.current(), "screen_maingame_vs");
  EXPECT_EQ(changes().back(), R"(screen_maingame_vs none 200 {"mode":"versus","multiplayer":2})");
  // The link keeps running into the game.
  EXPECT_TRUE(lan_isServer());
}

TEST_F(LobbyScreen, CancelAfterAJoinStopsTheServerAndRemovesContinue) {
  tapAt(kCreateX, kChoiceY);
  server()->acceptPeer(1);
  game.run(100);
  tapAt(kCancelBesideX, kActionY);
  EXPECT_FALSE(lan_isServer());
  // Continue is removed from the scene, whereas Cancel is only hidden and moved back to the
  // centre, ready for the next choice.
  EXPECT_EQ(game.find("continue"), nullptr);
  EXPECT_EQ(status(), screen_versus::TEXT_WELCOME);
  EXPECT_FALSE(shows("cancel"));
  EXPECT_EQ(game.find("cancel")->x, kCancelAloneX);
  // Then the other choice: the server is long gone when the client starts.
  tapAt(kJoinX, kChoiceY);
  EXPECT_TRUE(lan_isClient());
  EXPECT_FALSE(lan_isServer());
}

TEST_F(LobbyScreen, GuestRetriesWithoutEndAndOpensOnlyOnTheSceneText) {
  tapAt(kJoinX, kChoiceY);
  ASSERT_TRUE(lan_isClient());
  EXPECT_EQ(client()->calls(), (std::vector<std::string>{"start", "scanServers", "autoConnect"}));
  EXPECT_EQ(status(), screen_versus::TEXT_LOOKING);
  EXPECT_TRUE(shows("spinner"));
  EXPECT_TRUE(shows("cancel"));
  // Each failure must start another attempt: the first autoConnect plus three retries gives the
  // four counted below.
  for (int i = 0; i < 3; ++i) raise(NETPAIR_CONNECTION_FAILED, {{"serverIP", "127.0.0.2"}});
  EXPECT_EQ(status(), screen_versus::TEXT_RETRYING);
  EXPECT_EQ(Game::count("connection failed, redisplay manu"), 3);
  EXPECT_EQ(std::count(client()->calls().begin(), client()->calls().end(), "autoConnect"), 4);

  raise(NETPAIR_CONNECTED, {{"myClientID", 1}, {"serverIP", "127.0.0.2"}, {"customBroadcast", 1}});
  EXPECT_EQ(status(), screen_versus::TEXT_CONNECTED);
  // Connecting is not enough to open the game, so the spinner stays while the guest waits for the
  // host's scene message.
  EXPECT_TRUE(shows("spinner"));
  EXPECT_EQ(Game::count("connected"), 1);
  // Near misses: the host's greeting, other scene names, an array of numbers and a bare string.
  // Settling after each one lets a wrongly started scene change finish, so that the check would
  // catch it.
  for (const json& other : {json{{"1", 1}, {"playerNumber", 2}}, json::array({"screen_mainmenu"}),
                            json::array({"screen_maingame"}), json::array({1, 2}), json("x")}) {
    raise(NETPAIR_RECEIVED, {{"message", other}});
    game.settle();
    EXPECT_EQ(game.current(), screen_versus::NAME) << other;
  }
  raise(NETPAIR_RECEIVED, {{"message", json::array({"screen_maingame_vs"})}});
  game.settle();
  EXPECT_EQ(game.current(), "screen_maingame_vs");
  EXPECT_EQ(changes().back(), R"(screen_maingame_vs none 200 {"mode":"versus","multiplayer":2})");
}

TEST_F(LobbyScreen, GuestCancelStopsTheClientAndShowsTheChoice) {
  tapAt(kJoinX, kChoiceY);
  raise(NETPAIR_CONNECTED, {{"myClientID", 1}, {"serverIP", "127.0.0.2"}, {"customBroadcast", 1}});
  tapAt(kCancelAloneX, kActionY);
  EXPECT_FALSE(lan_isClient());
  EXPECT_EQ(status(), screen_versus::TEXT_WELCOME);
  // Stopping the client must also empty the link's event table; the message raised next would
  // otherwise open the game from the choice page.
  EXPECT_TRUE(LAN_TABLE.events.empty());
  // The stopped client's late events reach no lobby listener.
  raise(NETPAIR_RECEIVED, {{"message", json::array({"screen_maingame_vs"})}});
  game.settle();
  EXPECT_EQ(game.current(), screen_versus::NAME);
}

TEST_F(LobbyScreen, BackButtonStopsTheSideAndReturnsToTheMenuOnItsVersusPage) {
  tapAt(kCreateX, kChoiceY);
  tapAt(kBackX, kBackY);
  // Checked before settling, so the server must stop on the touch, not when the menu arrives.
  EXPECT_FALSE(lan_isServer());
  game.settle();
  EXPECT_EQ(game.current(), "screen_mainmenu");
  EXPECT_EQ(changes().back(), R"(screen_mainmenu none 200 {"startidx":2})");
}

TEST_F(LobbyScreen, BackKeyIsTakenOnceAndHopsThroughLoading) {
  tapAt(kJoinX, kChoiceY);
  // The first press is taken and stops the client at once; the second, made before the change has
  // settled, must be refused.
  EXPECT_TRUE(game.backKey());
  EXPECT_FALSE(lan_isClient());
  EXPECT_FALSE(game.backKey());
  game.settle();
  // The first recorded change is the lobby's own opening. The last one goes to the loading screen,
  // which carries the real destination in its "scene" parameter.
  EXPECT_EQ(changes().front(), "screen_versus none 200 {}");
  EXPECT_EQ(changes().back(),
            R"(screen_loading crossfade 200 {"effect":"crossfade","scene":"screen_mainmenu"})");
}

// The older lobby: it opens the Normal game screen as soon as the devices
// have met.
class OlderLobby : public LobbyScreen {
 protected:
  OlderLobby() : LobbyScreen(screen_multi::NAME) {}
  // Inside this fixture's tests these hide the file-level kCreateX and kJoinX, as this lobby's
  // buttons sit elsewhere. The Back coordinates are still the shared ones.
  static constexpr double kCreateX = 190, kJoinX = 450, kButtonY = 540;
};

TEST_F(OlderLobby, HostOpensTheNormalGameOnceAGuestJoined) {
  tapAt(kCreateX, kButtonY);
  EXPECT_EQ(status(), screen_multi::TEXT_WAITING);
  EXPECT_FALSE(shows("choice"));
  // No touch follows the join: accepting the guest is enough to send the greeting and open the
  // game.
  auto peer = server()->acceptPeer(1);
  game.run(100);
  EXPECT_EQ(peer->sent(), (std::vector<json>{json{{"1", 1}, {"playerNumber", 2}}}));
  EXPECT_EQ(server()->customBroadcast(), "2 Players");
  game.settle();
  EXPECT_EQ(game.current(), "screen_maingame");
  EXPECT_EQ(changes().back(), R"(screen_maingame none 200 {"mode":"versus","multiplayer":2})");
}

TEST_F(OlderLobby, GuestRetriesThenOpensTheNormalGameOnConnection) {
  tapAt(kJoinX, kButtonY);
  EXPECT_EQ(status(), screen_multi::TEXT_LOOKING);
  raise(NETPAIR_CONNECTION_FAILED, {{"serverIP", "127.0.0.2"}});
  EXPECT_EQ(status(), screen_multi::TEXT_RETRYING);
  // The first attempt plus one retry.
  EXPECT_EQ(std::count(client()->calls().begin(), client()->calls().end(), "autoConnect"), 2);
  // Unlike in the newer lobby, the connection alone opens the game here, with no scene message
  // from the host.
  raise(NETPAIR_CONNECTED, {{"myClientID", 1}, {"serverIP", "127.0.0.2"}, {"customBroadcast", 1}});
  game.settle();
  EXPECT_EQ(game.current(), "screen_maingame");
  EXPECT_EQ(changes().back(), R"(screen_maingame none 200 {"mode":"versus","multiplayer":2})");
}

TEST_F(OlderLobby, BackStopsTheLinkAndOpensTheMenu) {
  tapAt(kJoinX, kButtonY);
  tapAt(kBackX, kBackY);
  EXPECT_FALSE(lan_isClient());
  game.settle();
  EXPECT_EQ(game.current(), "screen_mainmenu");
  // This lobby passes no parameters to the menu, so they are recorded as null rather than with a
  // startidx.
  EXPECT_EQ(changes().back(), "screen_mainmenu none 200 null");
}

}  // namespace
