#include "versus/lobby_flow.h"

#include <any>
#include <memory>

#include "engine/events.h"
#include "engine/log.h"
#include "foundation/lan.h"

namespace lobby_flow {

using nlohmann::json;

namespace {

// Registers the listener and records it with the glue, in that order.
void listen(const char* name, std::function<void(const eng::Event&)> fn) {
  lan_addEvent(name, eng::events().add(name, std::move(fn)));
}

}  // namespace

json firstMessage() {
  // The mixed record {1, playerNumber = 2} as one JSON object.
  return {{"1", 1}, {"playerNumber", 2}};
}

json matchParams() {
  return {{"mode", "versus"}, {"multiplayer", 2}};
}

void host(std::function<void()> joined) {
  lan_makeServer();
  listen(NETPAIR_PLAYER_JOINED, [joined](const eng::Event& ev) {
    const auto* peer = std::any_cast<std::shared_ptr<LanPeer>>(&ev.object);
    if (!peer || !*peer) return;
    eng::logLine("player joined");
    lan_serverAddClient(*peer);
    (*peer)->sendPriority(firstMessage());
    if (LAN_TABLE.server) LAN_TABLE.server->setCustomBroadcast(STATUS_FULL);
    // Held here: removing the listener may free what it captured.
    const auto then = joined;
    lan_removeEvent(NETPAIR_PLAYER_JOINED);
    if (then) then();
  });
}

void join(GuestHooks hooks) {
  lan_makeClient();
  listen(NETPAIR_CONNECTION_FAILED, [failed = hooks.failed](const eng::Event&) {
    eng::logLine("connection failed, redisplay manu");
    if (failed) failed();
    if (LAN_TABLE.client) LAN_TABLE.client->autoConnect();
  });
  listen(NETPAIR_CONNECTED, [connected = hooks.connected](const eng::Event&) {
    eng::logLine("connected");
    const auto then = connected;
    lan_removeEvent(NETPAIR_CONNECTED);
    if (then) then();
  });
  if (LAN_TABLE.client) LAN_TABLE.client->autoConnect();
}

void awaitScene() {
  auto self = std::make_shared<eng::ListenerId>(0);
  *self = eng::events().add(NETPAIR_RECEIVED, [self](const eng::Event& ev) {
    if (!ev.data.is_object() || !ev.data.contains("message")) return;
    if (!lan_openSceneFromHost(ev.data["message"])) return;
    // The game screen opened at once and recorded its own listener in this
    // one's place; only this one goes, never the screen's.
    auto recorded = LAN_TABLE.events.find(NETPAIR_RECEIVED);
    if (recorded != LAN_TABLE.events.end() && recorded->second == *self)
      lan_removeEvent(NETPAIR_RECEIVED);
  });
  lan_addEvent(NETPAIR_RECEIVED, *self);
}

void stopLink() {
  if (lan_isClient()) lan_stopClient();
  if (lan_isServer()) lan_stopServer();
}

}  // namespace lobby_flow
