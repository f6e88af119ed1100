/*
 * Runs the host's whole session: it lets devices join, then moves their packets in both
 * directions. A device enters through a handshake request, an introduction by the matchmaker or
 * attachClient(), and each way ends in a Record in clients_ with its own connected socket. From
 * then on receivePoll() reads those sockets and hands packets to handle(), while mainLoopTick()
 * resends, feeds files and drains the queue. The devices share slots_ and credits_, so one
 * device's unacknowledged packets can make another's wait. Events and send callbacks run in the
 * middle of these methods and may drop devices, so records are looked up again by id afterwards.
 */
#include "versus/Server.h"

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "engine/log.h"
#include "versus/link_discovery.h"

namespace netpair {

using nlohmann::json;

// The locked pointer also keeps the host alive for the length of the call, even if a listener it
// triggers releases the last other reference. The methods below rely on the same.
void ServerPeer::send(const json& message) {
  if (auto s = server_.lock()) s->sendTo(id_, message);
}

void ServerPeer::sendPriority(const json& message, LanSendCallback callback) {
  if (auto s = server_.lock()) s->sendPriorityTo(id_, message, std::move(callback));
}

void ServerPeer::sendFile(const std::string& filename, const std::string& baseDir,
                          const std::string& newName) {
  if (auto s = server_.lock()) s->sendFileTo(id_, filename, baseDir, newName);
}

void ServerPeer::disconnect() {
  if (auto s = server_.lock()) s->disconnectClient(id_);
}

// The later members read settings_, not the moved-from parameter, which works only because the
// class declares settings_ ahead of them.
Server::Server(LinkSettings settings)
    : settings_(std::move(settings)),
      credits_(settings_.startCredits),
      slots_(settings_.circularBufferSize, settings_.resendTicks),
      outFiles_(settings_.packetSize),
      inFiles_(settings_.documentsDir, settings_.packetSize) {
  status_ = settings_.customBroadcast;
}

// Dispatches no drop events; a host that should tell its listeners has to go through stop() first.
Server::~Server() {
  timers_.cancel();
}

std::shared_ptr<ServerPeer> Server::attachClient(const Address& local, const Address& peer,
                                                 std::string* why) {
  // clientCount_ counts numbers handed out, not live devices: after clients 1 and 2 joined and 1
  // left, the next is 3. It rises only once the socket is open, so a failed attempt uses up no
  // number.
  auto rec = attach(local, peer, clientCount_ + 1, why);
  if (!rec) return nullptr;
  ++clientCount_;
  return rec->object;
}

// Opens the socket before touching clients_, so a failure leaves no entry behind. It dispatches no
// event; announcing the player is up to the caller. The host must be owned by a shared_ptr by now,
// otherwise the handle gets an empty weak pointer and its sends do nothing.
std::shared_ptr<Server::Record> Server::attach(const Address& local, const Address& peer, int id,
                                               std::string* why) {
  auto rec = std::make_shared<Record>();
  if (!rec->conn.socket.open(local, peer, why)) return nullptr;
  rec->id = id;
  rec->ip = peer;
  rec->conn.heartbeat = settings_.heartbeatTicks;
  rec->conn.timeout = settings_.timeoutPolls;
  rec->object = std::make_shared<ServerPeer>(weak_from_this(), rec->id);
  clients_[rec->id] = rec;
  return rec;
}

std::optional<Address> Server::clientAddress(int id) const {
  auto rec = record(id);
  if (!rec) return std::nullopt;
  return rec->conn.socket.local();
}

int Server::clientSocketFd(int id) const {
  auto rec = record(id);
  return rec ? rec->conn.socket.fd() : -1;
}

std::shared_ptr<Server::Record> Server::record(int id) const {
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : it->second;
}

void Server::setCustomBroadcast(const std::string& status) {
  // The explicit json picks the other overload. The text becomes a JSON string value and is not
  // parsed.
  setCustomBroadcast(json(status));
}

void Server::setCustomBroadcast(const json& status) {
  if (!status.is_null()) status_ = status;
  // A registered host sends its registration again even when the status was null and stayed as it
  // was.
  if (registered_) sendRegistration();
}

void Server::setMatchmakerURL(const std::string& host, int port) {
  settings_.matchmakerHost = host;
  settings_.matchmakerPort = port;
  // Forgets the cached address, so the next startInternet() looks up the new name.
  matchmakerAddress_.reset();
}

void Server::sendRegistration() {
  matchmaker_.sendLine(
      json::array({kMatchmakerTag, settings_.applicationName, "s", deviceName(), status_}));
}

// Calls itself through connectMatchmaker_ until the line connection is ready, then cancels that
// timer and registers. Each step is skipped when already done, so repeated calls are harmless; a
// call on a ready connection just registers again.
void Server::startInternet() {
  if (!started_) start();
  if (!matchmakerAddress_)
    matchmakerAddress_ = lookUpMatchmaker(settings_.matchmakerHost, settings_.matchmakerPort);
  if (!matchmakerAddress_) return;
  if (!matchmaker_.isOpen()) matchmaker_.begin(*matchmakerAddress_);
  if (matchmaker_.ready()) {
    connectMatchmaker_.cancel();
    registered_ = true;
    sendRegistration();
    return;
  }
  if (!connectMatchmaker_.running()) {
    std::weak_ptr<Server> w = weak_from_this();
    connectMatchmaker_.every(500, [w] {
      if (auto self = w.lock()) self->startInternet();
    });
  }
}

void Server::matchmakerPoll() {
  if (!registered_ || !matchmakerAddress_) return;
  if (const auto line = matchmaker_.readLine()) {
    const auto at = readIntroduction(*line, "n");
    // Compares address and port together, so two guests behind one address count as different.
    // Without this check a repeated introduction would open a second socket for the same guest.
    auto known = [&](const Address& a) {
      for (const auto& p : pending_)
        if (p.at.ip == a.ip && p.at.port == a.port) return true;
      for (const auto& [id, rec] : clients_)
        if (rec->ip.ip == a.ip && rec->ip.port == a.port) return true;
      return false;
    };
    if (at && guardAllows(*at) && !known(*at) && pending_.size() < 8) {
      auto rec = std::make_shared<Record>();
      Address local = lobbyAddresses(settings_) ? lobbyAddresses(settings_)->bind : Address{};
      local.port = 0;
      if (rec->conn.socket.open(local, std::nullopt)) pending_.push_back({*at, rec});
    }
  }
  // The matchmaker's datagram port is the one after its line port: with the line on 9000, these go
  // to 9001.
  const Address udp{matchmakerAddress_->ip, matchmakerAddress_->port + 1};
  // Every pass sends both datagrams for each waiting guest again and reads at most one back. Only
  // an "e" from exactly the introduced address and port lets the guest in.
  for (std::size_t i = 0; i < pending_.size();) {
    Pending& p = pending_[i];
    UdpSocket& s = p.rec->conn.socket;
    transmitTo(s, udp,
               encodeJson(json::array(
                   {kMatchmakerTag, settings_.applicationName, "cs", p.at.text(), p.at.port})));
    transmitTo(s, p.at, encodeJson(json::array({"e"})));
    Address from;
    const ReadResult r = s.readFrom(kMaxDiscoveryDatagram, from);
    const bool met = r.status == ReadStatus::Data && !r.oversized && from.ip == p.at.ip &&
                     from.port == p.at.port && isRendezvousE(r.bytes);
    // The order matters: connectTo() is reached only when the guest has answered and there is
    // room, so a guest met while the host is full stays pending.
    if (!met || static_cast<int>(clients_.size()) >= settings_.maxClients || !s.connectTo(p.at)) {
      ++i;
      continue;
    }
    // The record is copied out first because the erase invalidates p. The index stays put, since
    // the next guest slides into position i.
    auto rec = p.rec;
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    rec->id = ++clientCount_;
    rec->ip = from;
    rec->clientPort = from.port;
    rec->conn.heartbeat = settings_.heartbeatTicks;
    rec->conn.timeout = settings_.timeoutPolls;
    rec->object = std::make_shared<ServerPeer>(weak_from_this(), rec->id);
    clients_[rec->id] = rec;
    dispatchLinkEvent(NETPAIR_PLAYER_JOINED, {{"clientID", rec->id}, {"internet", true}},
                      std::shared_ptr<LanPeer>(rec->object));
  }
}

void Server::setOptions(const json& opts) {
  applyOptions(settings_, opts, true);
  // Copied only when the key was given; otherwise any option change would overwrite a status set
  // through setCustomBroadcast().
  if (opts.is_object() && opts.contains("customBroadcast")) status_ = settings_.customBroadcast;
}

std::string Server::deviceName() const {
  if (!settings_.deviceName.empty()) return settings_.deviceName;
  return eng::Engine::hasCurrent() ? eng::Engine::current().device().name : "veyra";
}

// Names the port of announced_, although announce() sends from handshake_. A guest therefore sees
// one port in the text and another as the datagram's source.
json Server::announcement() const {
  return announcementJson(settings_.applicationName,
                          {deviceName(), announced_.local().port, status_});
}

void Server::start() {
  started_ = true;
  // Started before the lobby, so devices added by attachClient() are still served when the lobby
  // cannot open.
  timers_.start(settings_, weak_from_this(), &Server::recharge, &Server::mainLoopTick,
                &Server::receivePoll);
  if (!openLobby()) return;
  std::weak_ptr<Server> w = weak_from_this();
  broadcastTimer_.every(settings_.broadcastTime, [w] {
    if (auto self = w.lock()) self->announce();
  });
  connectTimer_.every(settings_.connectTime, [w] {
    if (auto self = w.lock()) self->handshakePoll();
  });
}

bool Server::openLobby() {
  if (handshake_.isOpen()) return true;
  std::string why;
  const auto addrs = lobbyAddresses(settings_, &why);
  if (!addrs) {
    eng::logLine("[LAN] host: the " + why + " setting is not an address");
    return false;
  }
  SocketOptions broadcasting;
  broadcasting.broadcast = true;
  Address local = addrs->bind;
  // Port 0 lets the system choose a free port for each of the two sockets.
  local.port = 0;
  if (!handshake_.open(local, std::nullopt, &why, broadcasting) ||
      !announced_.open(local, std::nullopt, &why)) {
    eng::logLine("[LAN] host: " + why);
    // Both are closed whichever one failed. A handshake socket left open would make the next call
    // return true at the top with only half a lobby.
    handshake_.close();
    announced_.close();
    return false;
  }
  return true;
}

void Server::announce() {
  const auto addrs = lobbyAddresses(settings_);
  if (!addrs) return;
  transmitTo(handshake_, addrs->broadcast, encodeJson(announcement()));
}

void Server::sendReply(const Address& to, const Record& rec) {
  // The port is that of the device's own data socket, where its traffic goes from now on, not that
  // of the handshake socket the reply leaves from.
  const HandshakeReply reply{deviceName(), rec.conn.socket.local().port, rec.id};
  transmitTo(handshake_, to, encodeJson(replyJson(settings_.applicationName, reply)));
}

void Server::handshakePoll() {
  auto keep = weak_from_this().lock();
  drainDatagrams(handshake_, kMaxDiscoveryDatagram,
                 [&](const Address& from, const std::string& bytes) {
                   const auto request = readRequest(bytes, settings_.applicationName);
                   if (request && guardAllows(from)) takeRequest(from, request->dataPort);
                   return false;
                 });
  // The matchmaker work has no timer of its own; it runs at the pace of connectTime.
  matchmakerPoll();
}

// Sorts a request into three cases by the sender: a repeat of an attempt already accepted, a
// device coming back from a known address, or a new address. Only the last is held to maxClients,
// because a returning device frees its old places first.
void Server::takeRequest(const Address& from, int dataPort) {
  std::vector<std::shared_ptr<Record>> ofAddress;
  for (const auto& [id, rec] : clients_)
    if (rec->ip.ip == from.ip) ofAddress.push_back(rec);
  // A repeat of one attempt: answered again, nothing registered.
  bool repeat = false;
  for (const auto& rec : ofAddress) {
    if (rec->clientPort != from.port) continue;
    repeat = true;
    sendReply(from, *rec);
  }
  if (repeat) return;
  int number = 0;
  if (ofAddress.empty()) {
    if (static_cast<int>(clients_.size()) >= settings_.maxClients) return;
    number = clientCount_ + 1;
  } else {
    // The device joins again with new sockets: its old clients go, and it
    // takes the lowest of their numbers, which no live client holds.
    number = ofAddress.front()->id;
    // If clients 3 and 5 came from this address, both are dropped and the new one becomes 3, with
    // clientCount_ unchanged. ofAddress owns the records, so they outlive their removal from
    // clients_.
    for (const auto& rec : ofAddress) {
      number = std::min(number, rec->id);
      dropClient(rec->id, "timeout");
    }
  }
  const auto addrs = lobbyAddresses(settings_);
  Address local = addrs ? addrs->bind : Address{};
  local.port = 0;
  std::string why;
  // The socket connects to the data port named in the request, while from.port is kept below as
  // clientPort, the mark by which a repeat is recognised.
  auto rec = attach(local, {from.ip, dataPort}, number, &why);
  if (!rec) {
    eng::logLine("[LAN] host: " + why);
    return;
  }
  if (ofAddress.empty()) ++clientCount_;
  rec->clientPort = from.port;
  // Sent before the event, because a listener may drop the device and so close the socket whose
  // port the reply names.
  sendReply(from, *rec);
  dispatchLinkEvent(NETPAIR_PLAYER_JOINED, {{"clientID", rec->id}},
                    std::shared_ptr<LanPeer>(rec->object));
}

void Server::recharge() {
  credits_ = addCredits(credits_, settings_.rechargeAmount, settings_.maxCredits);
}

void Server::disconnect() {
  auto keep = weak_from_this().lock();
  // A snapshot: each drop runs listeners that may stop the host meanwhile.
  std::vector<int> ids;
  for (const auto& [id, rec] : clients_) ids.push_back(id);
  for (int id : ids) disconnectClient(id);
}

void Server::stop() {
  // Listeners run by disconnect() may release the host, and members are still used after it
  // returns.
  auto keep = weak_from_this().lock();
  disconnect();
  broadcastTimer_.cancel();
  connectTimer_.cancel();
  connectMatchmaker_.cancel();
  matchmaker_.close();
  registered_ = false;
  timers_.cancel();
}

// Clears the counts only after the packet that reports them has been built. Setting the heartbeat
// back means any ordinary traffic postpones the next empty heartbeat packet. Credits are spent
// without being checked, so the pool can go below zero.
void Server::sendPlain(Record& rec, const json& payload) {
  rec.conn.transmit(payload, rec.conn.plainHeader(kHeaderPlain));
  rec.conn.clearCounts();
  rec.conn.heartbeat = settings_.heartbeatTicks;
  --credits_;
}

void Server::sendTo(int id, const json& message) {
  if (auto rec = record(id)) sendPlain(*rec, json::array({kPayloadMessage, message}));
}

void Server::sendPriorityTo(int id, const json& message, LanSendCallback callback) {
  sendPriorityPayload(id, json::array({kPayloadMessage, message}), std::move(callback));
}

void Server::sendPriorityPayload(int id, const json& payload, LanSendCallback callback) {
  auto rec = record(id);
  if (!rec) return;
  const int slot = slots_.peek();
  if (slot == 0) {
    // Every slot of the host awaits its ack: this one waits its turn.
    slots_.enqueue({payload, std::move(callback), id});
    return;
  }
  startPriority(*rec, slot, {payload, std::move(callback), id});
}

// The caller must hold the record by shared_ptr, because the callback may drop the device while
// rec is still in use here.
void Server::startPriority(Record& rec, int slot, SlotStore::Queued q) {
  auto keep = weak_from_this().lock();
  const json packet =
      json::array({q.payload, rec.conn.priorityHeader(slot), acksJson(rec.conn.acks)});
  rec.conn.clearCounts();
  rec.conn.heartbeat = settings_.heartbeatTicks;
  LanSendCallback callback = q.callback;
  // The slot is taken before the callback runs; a priority message sent from inside the callback
  // would otherwise be given the same slot.
  slots_.use(slot, {q.payload, settings_.resendTicks, std::move(q.callback), rec.id});
  if (callback) callback(LAN_PHASE_BEGAN);
  transmitDatagram(rec.conn.socket, encodeJson(packet));
  --credits_;
}

void Server::sendFileTo(int id, const std::string& filename, const std::string& baseDir,
                        const std::string& newName) {
  // Only queues the file; its chunks leave one at a time from mainLoopTick().
  if (record(id)) outFiles_.queue(filename, baseDir, newName, id);
}

void Server::disconnectClient(int id) {
  if (!record(id)) return;
  dropClient(id, "user disconnect");
}

// The record leaves clients_ before the event goes out, so a listener that disconnects the same id
// finds nothing and cannot cause a second drop. Priority packets still stored are not cancelled
// here; mainLoopTick() does that when it finds their client has no record.
void Server::dropClient(int id, const std::string& reason) {
  auto keep = weak_from_this().lock();
  auto rec = record(id);
  if (!rec) return;
  rec->conn.socket.close();
  clients_.erase(id);
  inFiles_.discardFrom(id);
  outFiles_.forgetClient(id);
  dispatchLinkEvent(NETPAIR_PLAYER_DROPPED, {{"clientID", id}, {"message", reason}},
                    std::shared_ptr<LanPeer>(rec->object));
}

void Server::handle(Record& rec, const Packet& p) {
  ++rec.conn.received;
  // Noted before the payload is looked at, so a priority packet is acknowledged whatever kind of
  // payload it carries.
  if (p.headerKind == kHeaderPriority) rec.conn.noteAck(p.slot);
  for (int slot : p.acks) {
    // Only this device's own packets: an ack never completes another's.
    if (auto done = slots_.acknowledge(slot, rec.id))
      if (done->callback) done->callback(LAN_PHASE_COMPLETE);
  }
  credits_ = addCredits(credits_, p.received, settings_.maxCredits);
  if (!record(rec.id)) return;  // a callback dropped the device
  switch (p.payloadKind) {
    case kPayloadMessage:
      dispatchLinkEvent(NETPAIR_RECEIVED, receivedData(p, rec.id),
                        std::shared_ptr<LanPeer>(rec.object));
      break;
    case kPayloadFileChunk:
      if (p.chunk)
        if (auto name = inFiles_.take(*p.chunk, rec.id))
          dispatchLinkEvent(NETPAIR_FILE_RECEIVED, {{"filename", *name}, {"clientID", rec.id}});
      break;
    case kPayloadPing:
      // Answered at once, carrying the ping's acknowledgement back.
      rec.conn.transmit(json::array({kPayloadHeartbeat}), rec.conn.plainHeader(kHeaderPlain));
      rec.conn.clearCounts();
      rec.conn.heartbeat = settings_.heartbeatTicks;
      --credits_;
      break;
    default:
      break;
  }
}

// Empties the socket, then settles the two countdowns. Any datagram counts as a sign of life, even
// one too large or unreadable.
bool Server::pollClient(const std::shared_ptr<Record>& rec) {
  const WireLimits limits{settings_.circularBufferSize, settings_.peerBufferSize};
  const int id = rec->id;
  bool traffic = false;
  ReadStatus last = ReadStatus::Empty;
  // Looked up again for every datagram, since handle() runs listeners that may drop this device.
  while (record(id)) {
    ReadResult r = rec->conn.socket.read(kMaxDatagram);
    last = r.status;
    if (r.status != ReadStatus::Data) break;
    traffic = true;
    if (r.oversized) continue;
    const auto value = parseDatagram(r.bytes);
    if (!value) continue;
    if (isRendezvous(*value, false)) return false;
    if (const auto packet = decodePacket(*value, limits)) handle(*rec, *packet);
  }
  if (!record(id)) return true;
  if (last == ReadStatus::Closed) {
    dropClient(id, "closed");
    return true;
  }
  if (traffic) {
    rec->conn.timeout = settings_.timeoutPolls;
  } else if (last == ReadStatus::Empty) {
    // With timeoutPolls at 3, three empty polls in a row count down to 0 and the fourth drops the
    // device.
    if (rec->conn.timeout <= 0) {
      dropClient(id, "timeout");
      return true;
    }
    --rec->conn.timeout;
  }
  const bool due = rec->conn.heartbeat <= 0;
  // Counted down before the send, because sendPlain() restores the full value. With heartbeatTicks
  // at 2, two quiet polls pass and the third sends.
  --rec->conn.heartbeat;
  if (due) sendPlain(*rec, json::array({kPayloadHeartbeat}));
  return true;
}

void Server::receivePoll() {
  auto keep = weak_from_this().lock();
  // Listeners can add or remove clients during the loop, which would upset iteration over
  // clients_. The copies also keep each record alive while handle() holds a reference to it.
  std::vector<std::shared_ptr<Record>> snapshot;
  for (const auto& [id, rec] : clients_) snapshot.push_back(rec);
  for (const auto& rec : snapshot) {
    if (!record(rec->id)) continue;  // dropped by a listener of this poll
    if (!pollClient(rec)) return;
  }
}

void Server::mainLoopTick() {
  auto keep = weak_from_this().lock();
  slots_.tick();
  // File chunks are the one kind of traffic here that waits for credits, at most one per tick.
  // They travel as priority packets, so each is held until acknowledged.
  if (credits_ > 0) {
    if (auto chunk = outFiles_.next()) sendPriorityPayload(chunk->client, chunk->payload, {});
  }
  for (int slot : slots_.busySlots()) {
    SlotStore::Stored* s = slots_.find(slot);
    // A cancelled callback earlier in this loop may have changed the slots since the list was
    // made.
    if (!s) continue;
    auto rec = record(s->client);
    if (!rec) {
      // Taken out of the store before its callback runs, so the slot is already released if the
      // callback sends something new.
      auto gone = slots_.take(slot);
      if (gone && gone->callback) gone->callback(LAN_PHASE_CANCELLED);
      continue;
    }
    if (tickStored(*s, slot, rec->conn, settings_.resendTicks)) --credits_;
  }
  // Comes last, so slots released above can go to waiting messages in the same tick.
  drainQueue(
      slots_, [this](int client) { return record(client) != nullptr; },
      [this](int slot, SlotStore::Queued q) {
        if (auto rec = record(q.client)) startPriority(*rec, slot, std::move(q));
      });
}

}  // namespace netpair
