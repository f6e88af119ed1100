#include "versus/Client.h"

#include "engine/engine.h"

namespace netpair {

using nlohmann::json;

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

bool Client::connectTo(const Address& local, const Address& peer, std::string* why) {
  if (!conn_.socket.open(local, peer, why)) return false;
  serverIP_ = peer.text();
  conn_.clearCounts();
  conn_.timeout = settings_.timeoutPolls;
  return true;
}

void Client::start() {
  timers_.start(settings_, weak_from_this(), &Client::recharge, &Client::mainLoopTick,
                &Client::receivePoll);
}

void Client::recharge() {
  credits_ = addCredits(credits_, settings_.rechargeAmount, settings_.maxCredits);
}

void Client::stop() {
  // The socket stays open and unread: the host notices by its time-out.
  timers_.cancel();
}

void Client::send(const json& message) {
  if (!connected()) return;
  conn_.transmit(json::array({kPayloadMessage, message}), conn_.plainHeader(kHeaderPlain));
  conn_.clearCounts();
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
  const json packet = json::array({q.payload, header, acksJson(conn_.acks)});
  conn_.clearCounts();
  LanSendCallback callback = q.callback;
  slots_.use(slot, {q.payload, settings_.resendTicks, std::move(q.callback), 0});
  if (callback) callback(LAN_PHASE_BEGAN);
  transmitDatagram(conn_.socket, encodeJson(packet));
  --credits_;
}

void Client::sendFile(const std::string& filename, const std::string& baseDir,
                      const std::string& newName) {
  outFiles_.queue(filename, baseDir, newName, 0);
}

void Client::disconnect() {
  if (!connected()) return;
  auto keep = weak_from_this().lock();
  conn_.socket.close();
  dispatchLinkEvent(NETPAIR_DISCONNECTED,
                    {{"serverIP", serverIP_}, {"message", "user disconnect"}});
}

void Client::autoRTT() {
  ping();
}

void Client::ping() {
  std::weak_ptr<Client> weak = weak_from_this();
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
  conn_.socket.close();
  dispatchLinkEvent(NETPAIR_DISCONNECTED, {{"serverIP", serverIP_}, {"message", reason}});
}

void Client::handle(const Packet& p) {
  ++conn_.received;
  if (p.headerKind == kHeaderPriority) conn_.noteAck(p.slot);
  for (int slot : p.acks) {
    if (auto done = slots_.acknowledge(slot))
      if (done->callback) done->callback(LAN_PHASE_COMPLETE);
  }
  credits_ = addCredits(credits_, p.received, settings_.maxCredits);
  if (p.payloadKind == kPayloadMessage) {
    dispatchLinkEvent(NETPAIR_RECEIVED, {{"message", p.message}});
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
  while (connected()) {
    ReadResult r = conn_.socket.read(kMaxDatagram);
    last = r.status;
    if (r.status != ReadStatus::Data) break;
    // Any datagram keeps the link alive, even one that is refused below.
    traffic = true;
    if (r.oversized) continue;
    const auto value = parseDatagram(r.bytes);
    if (!value) continue;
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
    if (--conn_.timeout <= 0) drop("timeout");
  }
}

void Client::mainLoopTick() {
  auto keep = weak_from_this().lock();
  slots_.tick();
  if (credits_ > 0) {
    if (connected()) {
      if (auto chunk = outFiles_.next()) sendPriorityPayload(chunk->payload, {});
    }
    for (int slot : slots_.busySlots()) {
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
