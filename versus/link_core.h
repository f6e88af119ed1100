// What the two sides of the link share: their settings, one connection's
// counts, the store of priority packets awaiting their acknowledgement, and
// the hook that sees every datagram sent.
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/timer.h"
#include "foundation/lan.h"
#include "versus/link_socket.h"
#include "versus/link_wire.h"

namespace netpair {

struct LinkSettings {
  double networkRate = 30;  // ms between main-loop ticks
  double receiveRate = 1;   // ms between receive polls
  int circularBufferSize = 100;
  int peerBufferSize = 64;  // the other side's, bounding the slots it may send
  int resendTicks = 50;
  int heartbeatTicks = 40;
  int timeoutPolls = 150;
  std::int64_t startCredits = 1000;
  std::int64_t maxCredits = 9999;
  double rechargeRate = 500;
  std::int64_t rechargeAmount = 10;
  std::size_t packetSize = 2000;
  // Received files go here; empty: files are refused. The game sends none.
  std::string documentsDir;

  // Finding each other on the local network.
  std::string applicationName = "Veyra";
  // Where the host announces itself, the port the guests listen on, and
  // the local address every socket of the link binds to. Settings, so a
  // test keeps all of it on loopback.
  std::string broadcastAddress = "255.255.255.255";
  int discoveryPort = 8080;
  std::string bindAddress = "0.0.0.0";
  // The host's name in its announcements; empty: the device's name.
  std::string deviceName;
  // The status the host announces until the game sets one.
  nlohmann::json customBroadcast = 1;
  double broadcastTime = 1000;  // ms between the host's announcements
  double connectTime = 1000;    // ms between the host's looks at handshake requests
  double scanRate = 1000;       // ms between the guest's reads of announcements
  double attemptRate = 100;     // ms between handshake requests
  double giveUpMs = 2000;       // an attempt without a reply ends after this
  // Devices a host registers at most; later requests are not answered.
  int maxClients = 8;

  // The matchmaker across networks (never used by the game's screens).
  std::string matchmakerHost = "matchmaker.veyra.invalid";
  int matchmakerPort = 54613;
};
LinkSettings clientSettings();
LinkSettings hostSettings();

// What the host's and the guest's setOptions share: each key given with a
// value of the right kind replaces the setting; anything else is ignored.
// `host` says which side's keys apply (broadcastTime, customBroadcast,
// connectTime and timeoutTime are the host's only).
void applyOptions(LinkSettings& s, const nlohmann::json& opts, bool host);

// The addresses of the settings, or none (with the setting's name) when
// one is not a dotted IPv4 address.
struct LobbyAddresses {
  Address bind;
  Address broadcast;  // with the discovery port
};
std::optional<LobbyAddresses> lobbyAddresses(const LinkSettings& s, std::string* why = nullptr);

// Sees every datagram the link sends (the probe's and --trace link's lines).
using SentHook = std::function<void(const std::string& datagram)>;
void setSentHook(SentHook hook);

// Priority messages that wait for a free slot, at most this many; more are
// cancelled at once.
inline constexpr std::size_t kMaxQueuedPriority = 256;
// Slots a receiver lists in one acks element at most; a slot beyond is not
// acknowledged and comes again.
inline constexpr std::size_t kMaxPendingAcks = 256;

// One connection: its socket and what it took in since the last new packet.
struct Connection {
  UdpSocket socket;
  std::int64_t received = 0;
  std::vector<int> acks;
  int heartbeat = 40;
  int timeout = 150;

  // Sends one datagram of [payload, header, acks]; false when not open.
  bool transmit(const nlohmann::json& payload, const nlohmann::json& header);
  nlohmann::json plainHeader(int kind) const;
  nlohmann::json priorityHeader(int slot) const;
  void clearCounts();
  void noteAck(int slot);
};

// Sends one datagram on an open socket and shows it to the hook.
bool transmitDatagram(UdpSocket& socket, const std::string& bytes);

// The priority packets sent and not yet acknowledged, by slot, with one
// counter for every peer of the side. A slot still awaiting its ack is never
// given to another message: the counter skips it, and with every slot busy the
// message waits in a queue. A slot whose packet went out more than once rests
// for a resend period after its ack, so that the ack of a late copy cannot
// complete the next message to take the slot.
class SlotStore {
 public:
  struct Stored {
    nlohmann::json payload;
    int countdown = 0;
    LanSendCallback callback;
    int client = 0;
    bool resent = false;
  };
  struct Queued {
    nlohmann::json payload;
    LanSendCallback callback;
    int client = 0;
  };

  SlotStore(int range, int restTicks);
  // The slot the next message takes, or 0 when all are busy. The counter
  // moves only with use().
  int peek() const;
  void use(int slot, Stored stored);
  // An ack of `slot` from `client` (0: the one peer of a client side):
  // forgets the slot's packet and hands it back; none for a free slot or
  // another client's.
  std::optional<Stored> acknowledge(int slot, int client = 0);
  // Forgets the slot's packet (its connection is gone).
  std::optional<Stored> take(int slot);
  // One main-loop tick passed: resting slots come nearer to use.
  void tick() { ++ticks_; }
  Stored* find(int slot);
  std::vector<int> busySlots() const;
  int range() const { return range_; }
  int next() const { return next_; }

  std::deque<Queued>& queue() { return queue_; }
  // A message for when a slot comes free; with the queue full it is
  // cancelled at once.
  void enqueue(Queued q);

 private:
  bool free(int slot) const;
  int range_, restTicks_;
  int next_ = 1;
  long ticks_ = 0;
  std::vector<std::optional<Stored>> slots_;
  std::vector<long> restUntil_;
  std::deque<Queued> queue_;
};

// Counts a stored packet's resend countdown down, or at 0 sends it again
// with the connection's current counts (leaving them as they are) and
// restarts it. Returns whether it was sent.
bool tickStored(SlotStore::Stored& stored, int slot, Connection& conn, int resendTicks);

// Hands queued priority messages the slots that came free. `alive` says
// whether a message's connection still stands; one whose connection is gone
// is cancelled.
void drainQueue(SlotStore& slots, const std::function<bool(int client)>& alive,
                const std::function<void(int slot, SlotStore::Queued)>& start);

// The three timers of a running side: the single recharge, the main loop
// and the receive poll. They run on the engine that was current at start()
// and hold their side weakly, so one that fires after the side is gone does
// nothing and a run keeps its side alive to its end.
class LinkTimers {
 public:
  LinkTimers() = default;
  ~LinkTimers() { cancel(); }
  LinkTimers(const LinkTimers&) = delete;
  LinkTimers& operator=(const LinkTimers&) = delete;

  template <typename Side>
  void start(const LinkSettings& settings, std::weak_ptr<Side> side, void (Side::*recharge)(),
             void (Side::*mainLoop)(), void (Side::*receive)()) {
    auto run = [side](void (Side::*work)()) {
      return [side, work] {
        if (auto self = side.lock()) ((*self).*work)();
      };
    };
    startTimers(settings, run(recharge), run(mainLoop), run(receive));
  }
  void cancel();

 private:
  void startTimers(const LinkSettings& settings, std::function<void()> recharge,
                   std::function<void()> mainLoop, std::function<void()> receive);
  eng::TimerId recharge_ = 0, mainLoop_ = 0, receive_ = 0;
  eng::Timers* timers_ = nullptr;  // the engine's that runs them
};

// One named timer of a side's discovery or handshake (the scan poll, the
// handshake attempt, the give-up, the announcement...), on the engine that
// was current when it was set. Its work holds the side weakly.
class SideTimer {
 public:
  SideTimer() = default;
  ~SideTimer() { cancel(); }
  SideTimer(const SideTimer&) = delete;
  SideTimer& operator=(const SideTimer&) = delete;

  void every(double ms, std::function<void()> work) { set(ms, std::move(work), true); }
  void after(double ms, std::function<void()> work) { set(ms, std::move(work), false); }
  void cancel();
  bool running() const;

 private:
  void set(double ms, std::function<void()> work, bool repeat);
  eng::TimerId id_ = 0;
  eng::Timers* timers_ = nullptr;
};

// Sends one datagram to `to` from an unconnected socket and shows it to the
// sent hook.
bool transmitTo(UdpSocket& socket, const Address& to, const std::string& bytes);
// Hands each datagram waiting on `socket` to `take` with its sender, while
// the socket stays open (a taker may close it), until none is left or
// `take` returns true. Datagrams longer than `limit` are dropped unread.
// Returns whether `take` stopped the reading.
bool drainDatagrams(UdpSocket& socket, std::size_t limit,
                    const std::function<bool(const Address&, const std::string&)>& take);

// Adds what a peer says it received, within 0..cap however large the number.
std::int64_t addCredits(std::int64_t credits, std::int64_t amount, std::int64_t cap);

// The data of netpairReceived for a message packet: {clientID (the host's
// only), message, slot (a priority packet's only)}. The slot lets a
// receiver tell a late copy of a priority message from a newer one.
nlohmann::json receivedData(const Packet& p, std::optional<int> clientID = std::nullopt);

// Raises a link event on the application-wide dispatcher (when an engine
// runs).
void dispatchLinkEvent(const std::string& name, nlohmann::json data, std::any object = {});

}  // namespace netpair
