/*
 * Holds what the two ends of a link share: settings, datagram framing, the slots of priority
 * messages, timers and events. A priority message takes a numbered slot, or waits in the queue
 * when none is free, and is sent again by tickStored until acknowledge or take empties the slot.
 * drainQueue then moves waiting messages into freed slots. Timers are tied to the current engine,
 * and their users must cope with that engine being gone.
 */
#include "versus/link_core.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/events.h"

namespace netpair {

using nlohmann::json;

namespace {

// One hook for the whole process, created on first use so that no initialisation order matters.
SentHook& sentHook() {
  static SentHook hook;
  return hook;
}

}  // namespace

LinkSettings clientSettings() {
  return LinkSettings{};
}

LinkSettings hostSettings() {
  LinkSettings s;
  s.circularBufferSize = 64;
  s.peerBufferSize = 100;
  s.startCredits = 9999;
  return s;
}

namespace {

// A missing, mistyped or out-of-range value leaves the setting as it was. For whole-number
// settings a fraction is refused, not rounded, and the range test comes first so that the cast to
// long long is defined.
template <typename T>
void takeNumber(const nlohmann::json& opts, const char* key, T& into, double lo, double hi) {
  auto it = opts.find(key);
  if (it == opts.end() || !it->is_number()) return;
  const double v = it->get<double>();
  if (!(v >= lo && v <= hi)) return;
  if constexpr (std::is_integral_v<T>) {
    if (v != static_cast<double>(static_cast<long long>(v))) return;
  }
  into = static_cast<T>(v);
}

}  // namespace

void applyOptions(LinkSettings& s, const json& opts, bool host) {
  if (!opts.is_object()) return;
  if (auto it = opts.find("applicationName"); it != opts.end() && it->is_string())
    s.applicationName = it->get<std::string>();
  takeNumber(opts, "networkRate", s.networkRate, 1, 60000);
  takeNumber(opts, "maxCredits", s.maxCredits, 0, 1e12);
  takeNumber(opts, "rechargeRate", s.rechargeRate, 0, 1e9);
  takeNumber(opts, "rechargeAmount", s.rechargeAmount, 0, 1e12);
  takeNumber(opts, "circularBufferSize", s.circularBufferSize, 2, 100000);
  std::size_t packet = s.packetSize;
  takeNumber(opts, "packetSize", packet, 1, 60000);
  s.packetSize = packet;
  // The options below are read for a host only; a client's are ignored.
  if (!host) return;
  takeNumber(opts, "broadcastTime", s.broadcastTime, 1, 1e9);
  takeNumber(opts, "connectTime", s.connectTime, 1, 1e9);
  takeNumber(opts, "timeoutTime", s.timeoutPolls, 1, 1e9);
  if (auto it = opts.find("customBroadcast"); it != opts.end()) s.customBroadcast = *it;
}

std::optional<LobbyAddresses> lobbyAddresses(const LinkSettings& s, std::string* why) {
  const auto bind = parseHost(s.bindAddress);
  const auto broadcast = parseHost(s.broadcastAddress);
  if (!bind || !broadcast) {
    // With both addresses unreadable, only bindAddress is named.
    if (why) *why = !bind ? "bindAddress" : "broadcastAddress";
    return std::nullopt;
  }
  LobbyAddresses out{*bind, *broadcast};
  // The discovery port replaces whatever port the broadcast address carried.
  out.broadcast.port = s.discoveryPort;
  return out;
}

void setSentHook(SentHook hook) {
  sentHook() = std::move(hook);
}

// True means the bytes were handed to an open socket, not that they were delivered. The hook sees
// them before they go out.
bool transmitDatagram(UdpSocket& socket, const std::string& bytes) {
  if (!socket.isOpen()) return false;
  if (sentHook()) sentHook()(bytes);
  socket.send(bytes);
  return true;
}

bool Connection::transmit(const json& payload, const json& header) {
  // Each datagram is an array of payload, header and pending acknowledgements, so acknowledgements
  // travel with other traffic.
  return transmitDatagram(socket, encodeJson(json::array({payload, header, acksJson(acks)})));
}

json Connection::plainHeader(int kind) const {
  return json::array({kind, received});
}

json Connection::priorityHeader(int slot) const {
  return json::array({kHeaderPriority, received, slot});
}

void Connection::clearCounts() {
  received = 0;
  acks.clear();
}

void Connection::noteAck(int slot) {
  // Past the limit the slot is not noted, and this packet goes unacknowledged for now.
  if (acks.size() < kMaxPendingAcks) acks.push_back(slot);
}

SlotStore::SlotStore(int range, int restTicks)
    : range_(std::max(range, 2)),
      restTicks_(restTicks),
      slots_(static_cast<std::size_t>(range_)),
      restUntil_(static_cast<std::size_t>(range_), 0) {}

bool SlotStore::free(int slot) const {
  const auto i = static_cast<std::size_t>(slot);
  // An empty slot may still be resting after a resent message, see acknowledge().
  return !slots_[i] && ticks_ >= restUntil_[i];
}

int SlotStore::peek() const {
  for (int i = 0; i < range_ - 1; ++i) {
    // Walks slots 1 to range − 1 once, starting at next_: with range 4 and next_ 3 it tries 3, 1,
    // 2.
    const int s = 1 + (next_ - 1 + i) % (range_ - 1);
    if (free(s)) return s;
  }
  return 0;
}

void SlotStore::use(int slot, Stored stored) {
  slots_[static_cast<std::size_t>(slot)] = std::move(stored);
  next_ = slot + 1 >= range_ ? 1 : slot + 1;
}

std::optional<SlotStore::Stored> SlotStore::acknowledge(int slot, int client) {
  Stored* s = find(slot);
  // An acknowledgement from a client other than the one addressed must not free the slot.
  if (!s || s->client != client) return std::nullopt;
  // A message sent more than once can be acknowledged more than once. The rest keeps a late second
  // acknowledgement from freeing a new message in the same slot. At tick 10 with a rest of 5, the
  // slot opens again at tick 16.
  if (s->resent) restUntil_[static_cast<std::size_t>(slot)] = ticks_ + restTicks_ + 1;
  return take(slot);
}

std::optional<SlotStore::Stored> SlotStore::take(int slot) {
  if (!find(slot)) return std::nullopt;
  auto& entry = slots_[static_cast<std::size_t>(slot)];
  std::optional<Stored> out = std::move(entry);
  // Moving from an optional leaves it engaged, so without the reset the slot would still count as
  // busy.
  entry.reset();
  return out;
}

SlotStore::Stored* SlotStore::find(int slot) {
  if (slot < 1 || slot >= range_) return nullptr;
  auto& entry = slots_[static_cast<std::size_t>(slot)];
  return entry ? &*entry : nullptr;
}

void SlotStore::enqueue(Queued q) {
  // When the queue is full the new message is the one cancelled; those already waiting keep their
  // place.
  if (queue_.size() < kMaxQueuedPriority) {
    queue_.push_back(std::move(q));
  } else if (q.callback) {
    q.callback(LAN_PHASE_CANCELLED);
  }
}

std::vector<int> SlotStore::busySlots() const {
  std::vector<int> out;
  for (int s = 1; s < range_; ++s)
    if (slots_[static_cast<std::size_t>(s)]) out.push_back(s);
  return out;
}

bool tickStored(SlotStore::Stored& stored, int slot, Connection& conn, int resendTicks) {
  // With resendTicks 3, three calls count down and the fourth sends, so resends come every fourth
  // call.
  if (stored.countdown > 0) {
    --stored.countdown;
    return false;
  }
  stored.countdown = resendTicks;
  stored.resent = true;
  // The header and acknowledgements are built afresh, so a resend carries the connection's current
  // state with the old payload.
  transmitDatagram(
      conn.socket,
      encodeJson(json::array({stored.payload, conn.priorityHeader(slot), acksJson(conn.acks)})));
  return true;
}

void drainQueue(SlotStore& slots, const std::function<bool(int client)>& alive,
                const std::function<void(int slot, SlotStore::Queued)>& start) {
  while (!slots.queue().empty()) {
    const bool live = alive(slots.queue().front().client);
    const int slot = live ? slots.peek() : 0;
    // A live message that finds no slot holds back all those behind it, which keeps the order of
    // sending.
    if (live && slot == 0) return;
    // Taken off the queue before any callback runs, so a callback that queues more finds it
    // consistent.
    SlotStore::Queued q = std::move(slots.queue().front());
    slots.queue().pop_front();
    if (live)
      start(slot, std::move(q));
    else if (q.callback)
      q.callback(LAN_PHASE_CANCELLED);
  }
}

void LinkTimers::startTimers(const LinkSettings& settings, std::function<void()> recharge,
                             std::function<void()> mainLoop, std::function<void()> receive) {
  cancel();
  if (!eng::Engine::hasCurrent()) return;
  timers_ = &eng::Engine::current().timers();
  // The recharge fires once, unlike the two timers below, so continued recharging needs a new
  // timer after each run.
  recharge_ = timers_->after(settings.rechargeRate, std::move(recharge));
  mainLoop_ = timers_->every(settings.networkRate, std::move(mainLoop));
  receive_ = timers_->every(settings.receiveRate, std::move(receive));
}

void LinkTimers::cancel() {
  // The engine may have gone first; its timers went with it.
  if (timers_ && eng::Engine::hasCurrent() && &eng::Engine::current().timers() == timers_)
    for (eng::TimerId id : {recharge_, mainLoop_, receive_}) timers_->cancel(id);
  recharge_ = mainLoop_ = receive_ = 0;
  timers_ = nullptr;
}

void SideTimer::set(double ms, std::function<void()> work, bool repeat) {
  cancel();
  if (!eng::Engine::hasCurrent()) return;
  timers_ = &eng::Engine::current().timers();
  if (repeat) {
    id_ = timers_->every(ms, std::move(work));
  } else {
    // A one-shot timer is over once it has fired.
    id_ = timers_->after(ms, [this, work = std::move(work)] {
      // Cleared before the work runs, so that work calling set() keeps its new timer instead of
      // having it wiped here.
      id_ = 0;
      timers_ = nullptr;
      work();
    });
  }
}

void SideTimer::cancel() {
  if (timers_ && id_ && eng::Engine::hasCurrent() && &eng::Engine::current().timers() == timers_)
    timers_->cancel(id_);
  id_ = 0;
  timers_ = nullptr;
}

bool SideTimer::running() const {
  return id_ != 0 && timers_ && eng::Engine::hasCurrent() &&
         &eng::Engine::current().timers() == timers_ && timers_->pending(id_);
}

bool transmitTo(UdpSocket& socket, const Address& to, const std::string& bytes) {
  if (!socket.isOpen()) return false;
  if (sentHook()) sentHook()(bytes);
  return socket.sendTo(to, bytes);
}

// True only when take() asked to stop; false when the socket has no more data, fails or is closed.
// The loop tests the socket again each time, as take() may close it.
bool drainDatagrams(UdpSocket& socket, std::size_t limit,
                    const std::function<bool(const Address&, const std::string&)>& take) {
  while (socket.isOpen()) {
    Address from;
    const ReadResult r = socket.readFrom(limit, from);
    if (r.status != ReadStatus::Data) return false;
    // An oversized datagram is skipped without ending the read, so those behind it still get
    // through.
    if (r.oversized) continue;
    if (take(from, r.bytes)) return true;
  }
  return false;
}

std::int64_t addCredits(std::int64_t credits, std::int64_t amount, std::int64_t cap) {
  // Credits already above the cap are left alone, not cut down to it.
  if (credits >= cap) return credits;
  // Both sides bounded first, so no sum overflows whatever the peer wrote.
  const std::int64_t room = cap - credits;
  // With 90 credits and a cap of 100, an amount of 50 adds 10; a negative amount adds nothing.
  return credits + std::clamp<std::int64_t>(amount, 0, room);
}

nlohmann::json receivedData(const Packet& p, std::optional<int> clientID) {
  nlohmann::json data = {{"message", p.message}};
  if (clientID) data["clientID"] = *clientID;
  if (p.headerKind == kHeaderPriority) data["slot"] = p.slot;
  return data;
}

void dispatchLinkEvent(const std::string& name, json data, std::any object) {
  // Without an engine there is no dispatcher, and the event is dropped.
  if (!eng::Engine::hasCurrent()) return;
  eng::Event ev;
  ev.name = name;
  ev.data = std::move(data);
  ev.object = std::move(object);
  eng::events().dispatch(std::move(ev));
}

}  // namespace netpair
