/*
 * Runs the client end of a link to a game host: it finds hosts by broadcast or through a
 * matchmaker, connects to one, then trades JSON datagrams with it. Scans fill found_, connect
 * picks an entry from it, and either the handshake or the rendezvous ends by tying conn_.socket to
 * the host and setting linked_. From then on receivePoll reads packets and watches for silence,
 * while mainLoopTick resends, feeds queued messages and files, and sends heartbeats. Credits limit
 * the sending done by mainLoopTick. Event listeners may call back into the client, so state is
 * settled before events go out.
 */
#include "versus/Client.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "versus/link_discovery.h"

namespace netpair {

using nlohmann::json;

// The other initialisers read settings_, so it has to stay declared ahead of those members in the
// class.
Client::Client(LinkSettings settings)
    : settings_(std::move(settings)),
      credits_(settings_.startCredits),
      slots_(settings_.circularBufferSize, settings_.resendTicks),
      outFiles_(settings_.packetSize),
      inFiles_(settings_.documentsDir, settings_.packetSize) {
  conn_.heartbeat = settings_.heartbeatTicks;
  conn_.timeout = settings_.timeoutPolls;
}

Client::~Client() {
  timers_.cancel();
}

// Links straight to a known peer, with no scan or handshake, and raises no NETPAIR_CONNECTED
// event. The caller learns the outcome from the return value.
bool Client::connectTo(const Address& local, const Address& peer, std::string* why) {
  if (!conn_.socket.open(local, peer, why)) return false;
  linked_ = true;
  serverIP_ = peer.text();
  conn_.clearCounts();
  conn_.timeout = settings_.timeoutPolls;
  return true;
}

// The timers receive a weak pointer, so the client must already be owned by a shared_ptr; called
// from the constructor, weak_from_this would be empty.
void Client::start() {
  timers_.start(settings_, weak_from_this(), &Client::recharge, &Client::mainLoopTick,
                &Client::receivePoll);
}

void Client::recharge() {
  credits_ = addCredits(credits_, settings_.rechargeAmount, settings_.maxCredits);
}

void Client::stop() {
  // Ending the scan raises an event, and a listener may answer it by calling connect. Doing this
  // first lets the lines below cancel the timers such a call starts.
  stopScanning();
  autoConnectPending_ = false;
  attemptTimer_.cancel();
  failTimer_.cancel();
  scanTimerInternet_.cancel();
  connectTimerInternet_.cancel();
  matchmaker_.close();
  // The socket stays open and unread: the host notices by its time-out.
  timers_.cancel();
}

void Client::setOptions(const json& opts) {
  applyOptions(settings_, opts, false);
}

// The keys are the strings connect expects. A host found by broadcast lists its port twice, as
// broadcastPort and port; one from the matchmaker has port and the internet flag.
json Client::servers() const {
  json out = json::object();
  for (const auto& [key, f] : found_) {
    if (f.internet)
      out[key] = {{"name", f.name},
                  {"port", f.port},
                  {"customBroadcast", f.customBroadcast},
                  {"internet", true}};
    else
      out[key] = {{"name", f.name},
                  {"broadcastPort", f.port},
                  {"port", f.port},
                  {"customBroadcast", f.customBroadcast}};
  }
  return out;
}

void Client::setMatchmakerURL(const std::string& host, int port) {
  settings_.matchmakerHost = host;
  settings_.matchmakerPort = port;
  // Forgets the looked-up address; otherwise matchmaker() would go on returning the old host.
  matchmakerAddress_.reset();
}

// A successful lookup is kept until setMatchmakerURL. A failed one leaves the field empty, so the
// next call tries again.
std::optional<Address> Client::matchmaker() {
  if (!matchmakerAddress_)
    matchmakerAddress_ = lookUpMatchmaker(settings_.matchmakerHost, settings_.matchmakerPort);
  return matchmakerAddress_;
}

void Client::scanServersInternet() {
  // The local scan runs alongside and goes on even if the matchmaker cannot be reached.
  scanServers();
  const auto mm = matchmaker();
  if (!mm || !matchmaker_.begin(*mm) || !matchmaker_.ready(1000)) {
    matchmaker_.close();
    eng::logLine("[LAN] matchmaker: no connection");
    return;
  }
  matchmaker_.sendLine(json::array({kMatchmakerTag, settings_.applicationName, "c"}));
  scanTimerInternet_.every(settings_.scanRate, [w = weak()] {
    if (auto self = w.lock()) self->internetListPoll();
  });
}

void Client::internetListPoll() {
  auto keep = weak_from_this().lock();
  const auto line = matchmaker_.readLine();
  if (!line) return;
  for (const ListedHost& h : readHostList(*line)) {
    const std::string key = h.key();
    // Each listing overwrites the entry and raises the event again, even for a known host, unlike
    // scanPoll, which stays quiet about repeats.
    found_[key] = {h.name, h.address.port, h.status, true, h.address};
    dispatchLinkEvent(NETPAIR_SERVER_FOUND, {{"serverIP", key},
                                             {"port", h.address.port},
                                             {"customBroadcast", h.status},
                                             {"serverName", h.name},
                                             {"internet", true}});
    if (autoConnectPending_) {
      autoConnectPending_ = false;
      connect(key);
      return;
    }
    if (!scanTimerInternet_.running()) return;  // a listener connected
  }
}

void Client::startRendezvous() {
  scanTimerInternet_.cancel();
  introduced_.clear();
  connectTimerInternet_.every(1000, [w = weak()] {
    if (auto self = w.lock()) self->rendezvousTry();
  });
  // The first try comes after the timer is set, so that success within it can cancel the timer.
  rendezvousTry();
}

void Client::rendezvousTry() {
  auto keep = weak_from_this().lock();
  const auto mm = matchmaker();
  if (!mm) return;
  // A linked socket belongs to an earlier host and is replaced. An open, unlinked one is kept
  // between tries, so the port the matchmaker and the hosts have seen stays the same.
  if (!conn_.socket.isOpen() || linked_) {
    Address local = lobbyAddresses(settings_) ? lobbyAddresses(settings_)->bind : Address{};
    local.port = 0;
    std::string why;
    if (!conn_.socket.open(local, std::nullopt, &why)) {
      eng::logLine("[LAN] rendezvous: " + why);
      return;
    }
    linked_ = false;
  }
  // The matchmaker's datagram port is one above its configured port: 5000 for the list means 5001
  // here.
  const Address udp{mm->ip, mm->port + 1};
  transmitTo(
      conn_.socket, udp,
      encodeJson(json::array({kMatchmakerTag, settings_.applicationName, "cc", targetKey_})));
  for (;;) {
    Address from;
    const ReadResult r = conn_.socket.readFrom(kMaxDiscoveryDatagram, from);
    // Nothing more to read ends this try; the timer starts the next one.
    if (r.status != ReadStatus::Data) return;
    if (r.oversized) continue;
    if (from.ip == udp.ip && from.port == udp.port) {
      const auto v = parseDatagram(r.bytes);
      const auto host = v ? readIntroduction(*v, "c") : std::nullopt;
      if (!host || !guardAllows(*host)) continue;
      // Tries repeat and so may introductions; the cap keeps the list from growing without end.
      if (introduced_.size() < 8) introduced_.push_back(*host);
      transmitTo(conn_.socket, *host, encodeJson(json::array({"e"})));
      continue;
    }
    // Only a device the matchmaker named completes the rendezvous.
    const bool named = std::any_of(introduced_.begin(), introduced_.end(), [&](const Address& a) {
      return a.ip == from.ip && a.port == from.port;
    });
    if (!named || !isRendezvousE(r.bytes)) continue;
    if (!conn_.socket.connectTo(from)) return;
    linked_ = true;
    connectTimerInternet_.cancel();
    serverIP_ = from.text();
    conn_.clearCounts();
    // The rendezvous carries no client number.
    myClientID_ = 0;
    dispatchLinkEvent(
        NETPAIR_CONNECTED,
        {{"myClientID", 0}, {"serverIP", serverIP_}, {"customBroadcast", targetStatus_}});
    // Set after the event, so time spent in listeners does not eat into the allowed silence.
    conn_.timeout = settings_.timeoutPolls;
    return;
  }
}

void Client::scanServers() {
  if (scanning()) return;
  std::string why;
  const auto addrs = lobbyAddresses(settings_, &why);
  if (!addrs) {
    eng::logLine("[LAN] scan: the " + why + " setting is not an address");
    return;
  }
  if (!discovery_.isOpen()) {
    // Broadcasts reach a socket bound to the wildcard or to the broadcast
    // address itself, never one bound to a single device's address.
    Address local = addrs->bind.ip == 0 ? addrs->bind : addrs->broadcast;
    local.port = settings_.discoveryPort;
    SocketOptions shared;
    shared.reuseAddress = true;
    if (!discovery_.open(local, std::nullopt, &why, shared)) {
      // Another program holds the port: this scan simply hears nothing.
      eng::logLine("[LAN] scan ended: discovery port " + std::to_string(local.port) + ": " + why);
      return;
    }
  }
  // Cleared only once the socket is open, so a scan that fails to start leaves the earlier list
  // usable.
  found_.clear();
  scanTimer_.every(settings_.scanRate, [w = weak()] {
    if (auto self = w.lock()) self->scanPoll();
  });
}

void Client::stopScanning() {
  if (!scanning()) return;
  auto keep = weak_from_this().lock();
  // The scan is fully ended before the event, so a listener may start a new one from it.
  scanTimer_.cancel();
  discovery_.close();
  dispatchLinkEvent(NETPAIR_DONE_SCANNING, {{"servers", servers()}});
}

void Client::scanPoll() {
  auto keep = weak_from_this().lock();
  // A listener that connects stops the scan and closes the socket.
  drainDatagrams(
      discovery_, kMaxDiscoveryDatagram, [&](const Address& from, const std::string& bytes) {
        const auto a = readAnnouncement(bytes, settings_.applicationName);
        if (!a || !guardAllows(from)) return false;
        const std::string key = from.text();
        // A host announces itself repeatedly; the same address and port raise no second event. A
        // changed port replaces the entry and is announced anew.
        if (auto it = found_.find(key); it != found_.end() && it->second.port == from.port)
          return false;
        found_[key] = {a->deviceName, from.port, a->customBroadcast, false, {}};
        dispatchLinkEvent(NETPAIR_SERVER_FOUND, {{"serverIP", key},
                                                 {"port", from.port},
                                                 {"customBroadcast", a->customBroadcast},
                                                 {"serverName", a->deviceName}});
        if (autoConnectPending_) {
          // Cleared before connecting, so that a further host heard in this pass does not start a
          // second connection.
          autoConnectPending_ = false;
          connect(key);
        }
        return false;
      });
}

// Only arms the flag and makes sure a scan runs; the connection is made by whichever poll first
// hears a host.
void Client::autoConnect() {
  autoConnectPending_ = true;
  // Every attempt starts from an empty list, so a host heard before it is
  // heard again and taken.
  found_.clear();
  scanServers();
}

void Client::connect(const std::string& serverIP) {
  stopScanning();
  // Looked up after stopScanning, whose event may let a listener change found_. An unknown key
  // ends here without an event, though the scan has been stopped.
  const auto it = found_.find(serverIP);
  if (it == found_.end()) return;
  targetKey_ = serverIP;
  targetStatus_ = it->second.customBroadcast;
  if (it->second.internet) {
    startRendezvous();
    return;
  }
  const auto host = parseHost(serverIP);
  if (!host) return;
  target_ = {host->ip, it->second.port};
  // The new target is already stored, so the running timers now ask the new host, but the give-up
  // deadline of the first call still holds.
  if (failTimer_.running()) return;  // an attempt is under way
  failTimer_.after(settings_.giveUpMs, [w = weak()] {
    if (auto self = w.lock()) self->giveUp();
  });
  attemptTimer_.every(settings_.attemptRate, [w = weak()] {
    if (auto self = w.lock()) self->attempt();
  });
  attempt();
}

// Opens two sockets on ports chosen by the system: handshake_ asks, conn_.socket will carry the
// traffic. The request names the second one's port, so both must be open before it is built. If
// either fails, both are closed and the next attempt starts afresh.
bool Client::openHandshake() {
  std::string why;
  const auto addrs = lobbyAddresses(settings_, &why);
  Address local = addrs ? addrs->bind : Address{};
  local.port = 0;
  if (!addrs || !handshake_.open(local, std::nullopt, &why) ||
      !conn_.socket.open(local, std::nullopt, &why)) {
    eng::logLine("[LAN] handshake: " + why);
    handshake_.close();
    conn_.socket.close();
    return false;
  }
  linked_ = false;
  request_ = encodeJson(requestJson(settings_.applicationName, {conn_.socket.local().port}));
  return true;
}

void Client::attempt() {
  auto keep = weak_from_this().lock();
  // Sockets are reused from one attempt to the next, so the stored request stays true. A set
  // linked_ marks a socket of an earlier connection, which must not be taken over.
  if (!handshake_.isOpen() || !conn_.socket.isOpen() || linked_) {
    if (!openHandshake()) return;
  }
  transmitTo(handshake_, target_, request_);
  drainDatagrams(
      handshake_, kMaxDiscoveryDatagram,
      [&](const Address& from, const std::string& bytes) { return takeReply(from, bytes); });
}

bool Client::takeReply(const Address& from, const std::string& bytes) {
  // Only the host asked answers: a reply from any other address or port
  // could steer the connection elsewhere.
  if (from.ip != target_.ip || from.port != target_.port) return false;
  const auto reply = readReply(bytes, settings_.applicationName);
  if (!reply) return false;
  std::string why;
  // Traffic goes to the port named in the reply, not the one that was asked. On failure the timers
  // keep running and the next attempt asks again.
  if (!conn_.socket.connectTo({target_.ip, reply->clientSocketPort}, &why)) {
    eng::logLine("[LAN] handshake: " + why);
    return false;
  }
  handshake_.close();
  linked_ = true;
  attemptTimer_.cancel();
  failTimer_.cancel();
  myClientID_ = reply->clientNumber;
  serverIP_ = targetKey_;
  conn_.clearCounts();
  dispatchLinkEvent(
      NETPAIR_CONNECTED,
      {{"myClientID", myClientID_}, {"serverIP", serverIP_}, {"customBroadcast", targetStatus_}});
  conn_.timeout = settings_.timeoutPolls;
  return true;
}

void Client::giveUp() {
  auto keep = weak_from_this().lock();
  attemptTimer_.cancel();
  // The sockets stay open for the next attempt.
  dispatchLinkEvent(NETPAIR_CONNECTION_FAILED, {{"serverIP", targetKey_}});
}

// Sent once, with no slot, resend or callback. Credits are not checked here and may go below zero,
// which holds back the resends in mainLoopTick until they recover.
void Client::send(const json& message) {
  if (!connected()) return;
  conn_.transmit(json::array({kPayloadMessage, message}), conn_.plainHeader(kHeaderPlain));
  conn_.clearCounts();
  // A message shows life as well as a heartbeat does, so the countdown starts over.
  conn_.heartbeat = settings_.heartbeatTicks;
  --credits_;
}

void Client::sendPriority(const json& message, LanSendCallback callback) {
  sendPriorityPayload(json::array({kPayloadMessage, message}), std::move(callback));
}

void Client::sendPriorityPayload(const json& payload, LanSendCallback callback) {
  // Without a connection the message is lost and its slot stays free.
  if (!connected()) return;
  const int slot = slots_.peek();
  // Zero means that no slot is free, so it can never serve as a slot number.
  if (slot == 0) {
    // Every slot awaits its ack: overwriting one would lose that message and
    // let its late ack complete this one, so this one waits its turn.
    slots_.enqueue({payload, std::move(callback), 0});
    return;
  }
  startPriority(slot, {payload, std::move(callback), 0});
}

void Client::startPriority(int slot, SlotStore::Queued q) {
  auto keep = weak_from_this().lock();  // a callback may drop the last owner
  const json header = conn_.priorityHeader(slot);
  // The packet copies the pending acks, so the counts may be cleared only after it is built.
  const json packet = json::array({q.payload, header, acksJson(conn_.acks)});
  conn_.clearCounts();
  LanSendCallback callback = q.callback;
  // The slot is taken before the callback runs: a callback that sends another priority message
  // then gets a different slot. The callback was copied above because this line moves it away.
  slots_.use(slot, {q.payload, settings_.resendTicks, std::move(q.callback), 0});
  if (callback) callback(LAN_PHASE_BEGAN);
  transmitDatagram(conn_.socket, encodeJson(packet));
  --credits_;
}

void Client::sendFile(const std::string& filename, const std::string& baseDir,
                      const std::string& newName) {
  outFiles_.queue(filename, baseDir, newName, 0);
}

// The host is sent nothing. Messages still in slots are cancelled later by mainLoopTick, which
// needs credits above zero to reach them.
void Client::disconnect() {
  if (!connected()) return;
  auto keep = weak_from_this().lock();
  conn_.socket.close();
  linked_ = false;
  dispatchLinkEvent(NETPAIR_DISCONNECTED,
                    {{"serverIP", serverIP_}, {"message", "user disconnect"}});
}

void Client::autoRTT() {
  ping();
}

void Client::ping() {
  std::weak_ptr<Client> weak = weak_from_this();
  // Measures from the began phase, just before the datagram leaves, to the ack: began at 1000 and
  // complete at 1045 gives 45. Completion sends the next ping, so the chain runs until a ping is
  // cancelled or lost with the connection. Members are touched only after the weak pointer has
  // been locked.
  sendPriorityPayload(json::array({kPayloadPing, 0}), [weak, this](const std::string& phase) {
    auto self = weak.lock();
    if (!self || !eng::Engine::hasCurrent()) return;
    if (phase == LAN_PHASE_BEGAN) {
      pingSentAt_ = eng::nowMs();
    } else if (phase == LAN_PHASE_COMPLETE) {
      rtt_ = eng::nowMs() - pingSentAt_;
      ping();
    }
  });
}

void Client::drop(const std::string& reason) {
  // Closed and unlinked before the event, so a listener can connect again at once without this
  // call undoing it.
  conn_.socket.close();
  linked_ = false;
  dispatchLinkEvent(NETPAIR_DISCONNECTED, {{"serverIP", serverIP_}, {"message", reason}});
}

void Client::handle(const Packet& p) {
  ++conn_.received;
  // Only priority packets occupy a slot at the sender, so only they are noted for an ack, which
  // travels with a later packet.
  if (p.headerKind == kHeaderPriority) conn_.noteAck(p.slot);
  for (int slot : p.acks) {
    if (auto done = slots_.acknowledge(slot))
      if (done->callback) done->callback(LAN_PHASE_COMPLETE);
  }
  // The peer reports how many packets it received, and that count is handed back as credits.
  credits_ = addCredits(credits_, p.received, settings_.maxCredits);
  if (p.payloadKind == kPayloadMessage) {
    dispatchLinkEvent(NETPAIR_RECEIVED, receivedData(p));
  } else if (p.payloadKind == kPayloadFileChunk && p.chunk) {
    if (auto name = inFiles_.take(*p.chunk, 0))
      dispatchLinkEvent(NETPAIR_FILE_RECEIVED, {{"filename", *name}});
  }
}

void Client::receivePoll() {
  if (!connected()) return;
  auto keep = weak_from_this().lock();  // a listener may drop the last owner
  const WireLimits limits{settings_.circularBufferSize, settings_.peerBufferSize};
  bool traffic = false;
  ReadStatus last = ReadStatus::Empty;
  // Tested on each round because handling a packet runs listeners that may disconnect.
  while (connected()) {
    ReadResult r = conn_.socket.read(kMaxDatagram);
    last = r.status;
    if (r.status != ReadStatus::Data) break;
    // Any datagram keeps the link alive, even one that is refused below.
    traffic = true;
    if (r.oversized) continue;
    const auto value = parseDatagram(r.bytes);
    if (!value) continue;
    // Ends the poll at once: the silence countdown is neither restarted nor lowered, and later
    // datagrams wait for the next poll.
    if (isRendezvous(*value, true)) return;
    const auto packet = decodePacket(*value, limits);
    if (packet) handle(*packet);
  }
  // A listener ended the connection: nothing is left to count.
  if (!connected()) return;
  if (last == ReadStatus::Closed) {
    drop("closed");
  } else if (traffic) {
    conn_.timeout = settings_.timeoutPolls;
  } else if (last == ReadStatus::Empty) {
    // Counts silent polls in a row: with timeoutPolls at 3 the count goes 2, 1, 0 and the third
    // one drops the link. A status other than Empty or Closed leaves the count alone.
    if (--conn_.timeout <= 0) drop("timeout");
  }
}

void Client::mainLoopTick() {
  auto keep = weak_from_this().lock();
  slots_.tick();
  // Tested once per pass, so the sends below can take the credits under zero; the next pass then
  // skips this block until they are refilled.
  if (credits_ > 0) {
    if (connected()) {
      // One chunk at most per tick, sent as a priority payload so that it is acknowledged and
      // resent like a message.
      if (auto chunk = outFiles_.next()) sendPriorityPayload(chunk->payload, {});
    }
    for (int slot : slots_.busySlots()) {
      // Looked up afresh by number, since callbacks run in this loop may have emptied slots listed
      // at its start.
      SlotStore::Stored* s = slots_.find(slot);
      if (!s) continue;  // a callback of this pass took it
      if (!connected()) {
        auto gone = slots_.take(slot);
        if (gone && gone->callback) gone->callback(LAN_PHASE_CANCELLED);
        continue;
      }
      if (tickStored(*s, slot, conn_, settings_.resendTicks)) --credits_;
    }
  }
  // Messages that waited for a slot go out as slots come free; with the
  // connection gone they end.
  drainQueue(
      slots_, [this](int) { return connected(); },
      [this](int slot, SlotStore::Queued q) { startPriority(slot, std::move(q)); });
  // Resetting and lowering in the same tick gives a period of exactly heartbeatTicks: 60 becomes
  // 59 now and reaches 0 again for the 60th tick after this one. Heartbeats cost no credit and go
  // out even when there is none left.
  if (conn_.heartbeat == 0) {
    if (connected()) {
      conn_.transmit(json::array({kPayloadHeartbeat}), conn_.plainHeader(kHeaderClientHeartbeat));
      conn_.clearCounts();
    }
    conn_.heartbeat = settings_.heartbeatTicks;
  }
  --conn_.heartbeat;
}

}  // namespace netpair
