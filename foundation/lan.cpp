/*
 * Keeps the running network side, client or server, in LAN_TABLE, and starts it, stops it and
 * sends through it. Making a side stops the running one first, and that stop also removes the
 * listeners recorded by name, so listeners for the new side are added after it is made. The sides
 * come from replaceable factories, whose defaults only record and log calls and raise the join and
 * drop events locally. A host's request to open the versus scene is checked here before the
 * Stagehand changes scene.
 */
#include "foundation/lan.h"

#include <utility>

#include "engine/events.h"
#include "engine/log.h"
#include "foundation/stagehand.h"

LanTable LAN_TABLE;

namespace {

struct Factories {
  LanClientFactory client;
  LanServerFactory server;
};

Factories defaultFactories() {
  return {[] { return std::make_shared<LoggingClient>(); },
          [] { return std::make_shared<LoggingServer>(); }};
}

Factories& factories() {
  static Factories f = defaultFactories();
  return f;
}

// Marks a stop as running for its whole extent, so that a listener which
// stops the same side again from inside it returns at once instead of
// walking the side's peers a second time.
class StopGuard {
 public:
  // entered_ takes its value before the body raises the flag. The outer guard finds it down and
  // later lowers it; a nested one finds it up and leaves it up, so the outer stop stays marked to
  // its end.
  explicit StopGuard(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
  ~StopGuard() {
    if (entered_) flag_ = false;
  }
  // A copy would lower the flag while the first guard still stands.
  StopGuard(const StopGuard&) = delete;
  StopGuard& operator=(const StopGuard&) = delete;
  bool nested() const { return !entered_; }

 private:
  bool& flag_;
  bool entered_;
};

// A new side never runs beside an old one.
void stopRunningSide() {
  if (lan_isClient()) lan_stopClient();
  if (lan_isServer()) lan_stopServer();
}

void lanLog(const std::string& line) {
  eng::logLine("[LAN] " + line);
}

// "a.txt" with the new name "b.txt" gives "sendFile a.txt as b.txt"; an empty new name leaves out
// the second half.
std::string sendFileCall(const std::string& filename, const std::string& newName) {
  return "sendFile " + filename + (newName.empty() ? "" : " as " + newName);
}

}  // namespace

void lan_setFactories(LanClientFactory makeClient, LanServerFactory makeServer) {
  Factories& f = factories();
  // Each side falls back by itself: an empty client factory brings back the logging client and
  // leaves the given server factory in use.
  const Factories d = defaultFactories();
  f.client = makeClient ? std::move(makeClient) : d.client;
  f.server = makeServer ? std::move(makeServer) : d.server;
}

void lan_reset() {
  // Only forgets: it calls neither stop() nor disconnect() and takes no recorded listener out of
  // the dispatcher. Stop a running side first if it should end in order.
  LAN_TABLE = LanTable{};
  factories() = defaultFactories();
}

bool lan_isClient() {
  return LAN_TABLE.isClient.value_or(false);
}

bool lan_isServer() {
  return LAN_TABLE.isServer.value_or(false);
}

bool lan_makeClient() {
  stopRunningSide();
  std::shared_ptr<LanClient> client = factories().client();
  // In the table before start(), so code run from inside it can find the client.
  LAN_TABLE.client = client;
  client->start();
  client->scanServers();
  // Raised once start() and scanServers() have returned; lan_sendToOtherPriority goes by this
  // flag, not by the pointer.
  LAN_TABLE.isClient = true;
  return true;
}

void lan_stopClient() {
  if (!LAN_TABLE.client) return;
  StopGuard guard(LAN_TABLE.stoppingClient);
  if (guard.nested()) return;
  // Held here: a listener raised by stop() may forget the table's copy.
  std::shared_ptr<LanClient> client = LAN_TABLE.client;
  client->stop();
  LAN_TABLE.client.reset();
  LAN_TABLE.isClient = false;
  // Comes after stop(), so the recorded listeners still hear what it raises.
  lan_clearEvents();
}

bool lan_makeServer() {
  stopRunningSide();
  std::shared_ptr<LanServer> server = factories().server();
  LAN_TABLE.server = server;
  // Set ahead of start(), so the status is in place when the server begins.
  server->setCustomBroadcast("1 Player");
  server->start();
  LAN_TABLE.isServer = true;
  return true;
}

void lan_serverAddClient(std::shared_ptr<LanPeer> peer) {
  // There is one slot: a new peer replaces the old, and a null one empties it.
  LAN_TABLE.server_client = std::move(peer);
}

void lan_stopServer() {
  if (!LAN_TABLE.server) return;
  StopGuard guard(LAN_TABLE.stoppingServer);
  if (guard.nested()) return;
  // Held here: a listener raised by disconnect() may forget the table's copy.
  std::shared_ptr<LanServer> server = LAN_TABLE.server;
  // Raises netpairPlayerDropped for every joined device while the recorded
  // listeners are still installed; one of them may call us again.
  server->disconnect();
  // Looked at again because a listener run by disconnect() may have emptied the table; stop() is
  // then left out.
  if (LAN_TABLE.server) server->stop();
  LAN_TABLE.isServer = false;
  LAN_TABLE.server.reset();
  lan_clearEvents();
}

void lan_sendToOtherPriority(const nlohmann::json& message) {
  if (lan_isServer()) {
    // A server without a peer drops the message silently, as does a call with no side running.
    if (LAN_TABLE.server_client) LAN_TABLE.server_client->sendPriority(message);
  } else if (lan_isClient()) {
    if (LAN_TABLE.client) LAN_TABLE.client->sendPriority(message);
  }
}

void lan_addEvent(const std::string& name, eng::ListenerId listener) {
  // Handed the same listener again: removing it would leave the name
  // recording a listener the dispatcher no longer has.
  if (auto it = LAN_TABLE.events.find(name); it != LAN_TABLE.events.end() && it->second == listener)
    return;
  // A name holds one listener, so the earlier one leaves the dispatcher before the new one is
  // recorded.
  lan_removeEvent(name);
  LAN_TABLE.events[name] = listener;
}

void lan_removeEvent(const std::string& name) {
  auto it = LAN_TABLE.events.find(name);
  if (it == LAN_TABLE.events.end()) return;
  // Copied out first, as erasing the entry ends the iterator's life.
  const eng::ListenerId id = it->second;
  LAN_TABLE.events.erase(it);
  eng::events().remove(id);
}

void lan_clearEvents() {
  // Taken out first: removing a listener never runs game code, but the table
  // must be empty whatever happens next.
  const std::map<std::string, eng::ListenerId> recorded = std::move(LAN_TABLE.events);
  // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
  LAN_TABLE.events.clear();
  for (const auto& [name, id] : recorded) eng::events().remove(id);
}

bool lan_openSceneFromHost(const nlohmann::json& message) {
  // The type is checked before get, which throws on anything but a string. Elements after the
  // first are ignored.
  if (!message.is_array() || message.empty() || !message[0].is_string()) return false;
  const std::string name = message[0].get<std::string>();
  // The host can open this one scene and no other; any other name is logged and refused.
  if (name != LAN_VERSUS_SCENE) {
    lanLog("ignored a request to open \"" + name + "\"");
    return false;
  }
  if (!Stagehand::hasCurrent() || !stagehand().hasModule(name)) {
    lanLog("the versus game screen is not available");
    return false;
  }
  stagehand().changeScene({{"mode", "versus"}, {"multiplayer", 2}}, name);
  return true;
}

// --- stand-ins

void LoggingPeer::note(const std::string& call) {
  lanLog("peer " + std::to_string(id_) + " " + call);
}

void LoggingPeer::send(const nlohmann::json& message) {
  note("send " + message.dump());
}

// Keeps the message in sent_ as well as logging it; the callback is not called.
void LoggingPeer::sendPriority(const nlohmann::json& message, LanSendCallback) {
  sent_.push_back(message);
  note("sendPriority " + message.dump());
}

// The unnamed second argument is left out of the log.
void LoggingPeer::sendFile(const std::string& filename, const std::string&,
                           const std::string& newName) {
  note(sendFileCall(filename, newName));
}

void LoggingPeer::disconnect() {
  note("disconnect");
}

// Keeps the calls in order in calls_, apart from the log.
void LoggingClient::note(const std::string& call) {
  calls_.push_back(call);
  lanLog("client " + call);
}

void LoggingClient::start() {
  note("start");
}

void LoggingClient::scanServers() {
  note("scanServers");
}

void LoggingClient::autoConnect() {
  note("autoConnect");
}

void LoggingClient::stop() {
  note("stop");
}

void LoggingClient::send(const nlohmann::json& message) {
  note("send " + message.dump());
}

void LoggingClient::sendPriority(const nlohmann::json& message, LanSendCallback) {
  sent_.push_back(message);
  note("sendPriority " + message.dump());
}

void LoggingClient::sendFile(const std::string& filename, const std::string&,
                             const std::string& newName) {
  note(sendFileCall(filename, newName));
}

void LoggingClient::disconnect() {
  note("disconnect");
}

void LoggingClient::autoRTT() {
  note("autoRTT");
}

void LoggingServer::note(const std::string& call) {
  calls_.push_back(call);
  lanLog("server " + call);
}

void LoggingServer::setCustomBroadcast(const std::string& status) {
  broadcast_ = status;
  note("setCustomBroadcast " + status);
}

void LoggingServer::start() {
  note("start");
}

void LoggingServer::disconnect() {
  note("disconnect");
  std::vector<std::shared_ptr<LoggingPeer>> dropped;
  // Emptied before any listener runs: one that stops the server again finds no peers here, so each
  // peer is reported dropped once.
  dropped.swap(peers_);
  for (const auto& peer : dropped) {
    eng::Event ev;
    ev.name = NETPAIR_PLAYER_DROPPED;
    ev.data = {{"clientID", peer->clientID()}, {"message", "user disconnect"}};
    // Passed as the base type, the same as in acceptPeer, so both events carry one kind of
    // pointer.
    ev.object = std::shared_ptr<LanPeer>(peer);
    eng::events().dispatch(std::move(ev));
  }
}

void LoggingServer::stop() {
  note("stop");
  // After lan_stopServer has disconnected, this finds no peers and raises nothing, but is still
  // noted: the calls read disconnect, stop, disconnect.
  disconnect();
}

std::shared_ptr<LoggingPeer> LoggingServer::acceptPeer(int clientID) {
  auto peer = std::make_shared<LoggingPeer>(clientID);
  // Stored before the event goes out, so a listener that stops the server at once drops this peer
  // too. The peer returned may therefore be disconnected already.
  peers_.push_back(peer);
  note("accept " + std::to_string(clientID));
  eng::Event ev;
  ev.name = NETPAIR_PLAYER_JOINED;
  ev.data = {{"clientID", clientID}, {"internet", false}};
  ev.object = std::shared_ptr<LanPeer>(peer);
  eng::events().dispatch(std::move(ev));
  return peer;
}
