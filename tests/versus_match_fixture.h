// A versus match on one device, over the link's logging stand-ins: the
// opponent's messages raised as the link raises them (with the clientID of
// the host's one guest and the slot of a priority message), and what this
// device sends, shows and keeps.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/events.h"
#include "foundation/lan.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "tests/frontend_fixture.h"
#include "versus/popup_gameover_vs.h"
#include "versus/screen_maingame_vs.h"

namespace versus_test {

using frontend_test::Game;
using nlohmann::json;
using screen_maingame_vs::VsGame;

using frontend_test::Game;
using nlohmann::json;
using screen_maingame_vs::VsGame;

inline constexpr int kGuestId = 7;
inline constexpr double kStartX = 195, kStartY = 524;

// Lines "[LAN] peer 7 send X" / "[LAN] client send X": the plain sends.
inline std::vector<json> plainSent(bool host) {
  const std::string prefix = host ? "[LAN] peer 7 send " : "[LAN] client send ";
  std::vector<json> out;
  for (const auto& line : Game::lines(prefix))
    out.push_back(json::parse(line.substr(prefix.size())));
  return out;
}

inline int countOf(const std::vector<json>& sent, const json& message) {
  return static_cast<int>(std::count(sent.begin(), sent.end(), message));
}

class Match {
 public:
  explicit Match(bool host, bool multiplayer = true) : host_(host) {
    json record = firstRunUserData();
    record["began_ver_1_2"] = true;
    for (const char* card : {"tut_versus_1", "tut_versus_2", "tut_enemies", "tut_pause"})
      record["misc"][card] = 1;
    game.writeRecord(record);
    game.start("screen_credits");
    game.settle();
    lan_setFactories([] { return std::make_shared<LoggingClient>(); },
                     [] { return std::make_shared<LoggingServer>(); });
    if (host) {
      lan_makeServer();
      auto* server = dynamic_cast<LoggingServer*>(LAN_TABLE.server.get());
      peer_ = server->acceptPeer(kGuestId);
      lan_serverAddClient(peer_);
    } else {
      lan_makeClient();
    }
    json params = {{"mode", "versus"}};
    if (multiplayer) params["multiplayer"] = 2;
    stagehand().changeScene(params, screen_maingame_vs::NAME);
    game.settle();
    game.run(100);
    screen_ = std::dynamic_pointer_cast<VsGame>(stagehand().currentGroup());
  }
  ~Match() { game_trace::setGameTrace(false); }

  VsGame& g() { return *screen_; }
  bool host() const { return host_; }

  // One message from the opponent (or, on the host, from device `from`).
  void receive(const json& message, std::optional<int> slot = std::nullopt, int from = kGuestId) {
    json data = {{"message", message}};
    if (host_) data["clientID"] = from;
    if (slot) data["slot"] = *slot;
    raise(NETPAIR_RECEIVED, data);
  }
  void raise(const char* name, json data) {
    eng::Event ev;
    ev.name = name;
    ev.data = std::move(data);
    eng::events().dispatch(std::move(ev));
  }
  std::vector<json> plain() const { return plainSent(host_); }
  std::vector<json> priority() const {
    if (host_) return peer_->sent();
    auto* c = dynamic_cast<LoggingClient*>(LAN_TABLE.client.get());
    return c ? c->sent() : std::vector<json>{};
  }

  // The opponent's half of the start, and this device's press.
  void begin() {
    if (host_)
      receive({2});
    else
      receive({1, 1234567});
    game.tap(kStartX, kStartY);
    game.run(800);
  }
  // The panel's Restart, once its pop-in has ended.
  void pressRestart() {
    game.run(900);
    auto panel = std::dynamic_pointer_cast<popup_gameover_vs::PopupGameoverVs>(g().popup_gameover);
    ASSERT_TRUE(panel);
    game.tapNode(*panel->btnRestart);
    game.run(700);
  }
  void lightOut() {
    g().shoutout("light_out", {{"t", 0}, {"light_out", true}});
    game.run(100);
  }

  Game game;

 private:
  bool host_;
  std::shared_ptr<LoggingPeer> peer_;
  std::shared_ptr<VsGame> screen_;
};

}  // namespace versus_test
