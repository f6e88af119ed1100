// The one two-device link of the versus game. It outlives scenes: the lobby
// makes it, the versus game screen uses it and whichever screen ends the match
// stops it, so it lives in LAN_TABLE rather than in a scene.
//
// Every link side is made fresh for each link (nothing of an earlier match
// survives), and the glue keeps one recorded listener per link event, so a
// scene that registers a new listener also drops the one an earlier scene left
// behind.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/listeners.h"

// The link events on the application-wide dispatcher.
inline constexpr const char* NETPAIR_CONNECTED = "netpairConnected";
inline constexpr const char* NETPAIR_CONNECTION_FAILED = "netpairConnectionFailed";
inline constexpr const char* NETPAIR_DISCONNECTED = "netpairDisconnected";
inline constexpr const char* NETPAIR_RECEIVED = "netpairReceived";
inline constexpr const char* NETPAIR_PLAYER_JOINED = "netpairPlayerJoined";
inline constexpr const char* NETPAIR_PLAYER_DROPPED = "netpairPlayerDropped";
inline constexpr const char* NETPAIR_FILE_RECEIVED = "netpairFileReceived";
// The guest's search for hosts.
inline constexpr const char* NETPAIR_SERVER_FOUND = "netpairServerFound";
inline constexpr const char* NETPAIR_DONE_SCANNING = "netpairDoneScanning";

// What becomes of a reliable send: "began" when it first goes out,
// "complete" when the other device acknowledged it, "cancelled" when it is
// dropped because the connection is gone.
inline constexpr const char* LAN_PHASE_BEGAN = "began";
inline constexpr const char* LAN_PHASE_COMPLETE = "complete";
inline constexpr const char* LAN_PHASE_CANCELLED = "cancelled";
using LanSendCallback = std::function<void(const std::string& phase)>;

// The only scene a host may send its guest into.
inline constexpr const char* LAN_VERSUS_SCENE = "screen_maingame_vs";

// The host's handle of a joined device. netpairPlayerJoined carries it in the
// event's object as a std::shared_ptr<LanPeer>.
class LanPeer {
 public:
  virtual ~LanPeer() = default;
  virtual int clientID() const = 0;
  // Once, with no word of its loss.
  virtual void send(const nlohmann::json& message) = 0;
  // Reliable: resent until acknowledged; nothing is sent to a dropped device.
  virtual void sendPriority(const nlohmann::json& message, LanSendCallback callback = {}) = 0;
  // Queues the file `filename` of the folder `baseDir`, to arrive as
  // `newName` (empty: its own name); a file that cannot be read is not sent.
  virtual void sendFile(const std::string& filename, const std::string& baseDir,
                        const std::string& newName = {}) = 0;
  // Ends the link to this device; nothing when it is gone already.
  virtual void disconnect() = 0;
};

// The joining side.
class LanClient {
 public:
  virtual ~LanClient() = default;
  virtual void start() = 0;
  virtual void scanServers() = 0;
  // Connects to the first host the scan hears; each call is one whole
  // attempt, ending in netpairConnected or netpairConnectionFailed.
  virtual void autoConnect() = 0;
  // The link's timers stop; nothing more is sent or read.
  virtual void stop() = 0;
  virtual void send(const nlohmann::json& message) = 0;
  virtual void sendPriority(const nlohmann::json& message, LanSendCallback callback = {}) = 0;
  virtual void sendFile(const std::string& filename, const std::string& baseDir,
                        const std::string& newName = {}) = 0;
  // Ends the connection, raising netpairDisconnected "user disconnect".
  virtual void disconnect() = 0;
  // Keeps measuring the round trip to the host; RTT() is the last one in ms.
  virtual void autoRTT() = 0;
  virtual std::optional<double> RTT() const = 0;
};

// The hosting side.
class LanServer {
 public:
  virtual ~LanServer() = default;
  virtual void setCustomBroadcast(const std::string& status) = 0;
  virtual void start() = 0;
  // Drops every joined device, raising netpairPlayerDropped for each at once.
  virtual void disconnect() = 0;
  virtual void stop() = 0;
};

struct LanTable {
  // The recorded listener of each link event, at most one per name.
  std::map<std::string, eng::ListenerId> events;
  // Absent until the first link of that side, true while it runs, false after.
  std::optional<bool> isClient, isServer;
  std::shared_ptr<LanClient> client;
  std::shared_ptr<LanServer> server;
  // The joined device on the host. Stopping the server leaves it: the game
  // screens clear it when the peer drops.
  std::shared_ptr<LanPeer> server_client;
  // Set while a stop runs, so a listener that stops the link again from
  // inside it returns at once.
  bool stoppingClient = false, stoppingServer = false;
};

extern LanTable LAN_TABLE;

// Where fresh link sides come from. Until the versus link is wired in, the
// defaults are the logging stand-ins below.
using LanClientFactory = std::function<std::shared_ptr<LanClient>()>;
using LanServerFactory = std::function<std::shared_ptr<LanServer>()>;
void lan_setFactories(LanClientFactory makeClient, LanServerFactory makeServer);
// A new launch: no side, no recorded listeners, the default factories.
void lan_reset();

bool lan_isClient();
bool lan_isServer();
// A side already running is stopped first, so its timers and sockets never
// outlive it.
bool lan_makeClient();
// Does nothing when no client runs.
void lan_stopClient();
bool lan_makeServer();
void lan_serverAddClient(std::shared_ptr<LanPeer> peer);
// Does nothing when no server runs.
void lan_stopServer();
// To the other device, reliably; nothing when no side runs or no peer joined.
void lan_sendToOtherPriority(const nlohmann::json& message);
// The caller registers `listener` with the dispatcher itself; this forgets
// (and unregisters) whatever else was recorded under the name before. The
// listener already recorded there stays registered.
void lan_addEvent(const std::string& name, eng::ListenerId listener);
void lan_removeEvent(const std::string& name);
void lan_clearEvents();

// The guest's answer to a message from its host that names a scene: only the
// versus game screen is opened, with {mode = "versus", multiplayer = 2}.
// Returns whether the message named it; any other message or name is ignored,
// so a device on the network cannot open arbitrary scenes.
bool lan_openSceneFromHost(const nlohmann::json& message);

// --- stand-ins that open no socket: each call is logged as
// "[LAN] <side> <call>" and remembered.

class LoggingPeer : public LanPeer {
 public:
  explicit LoggingPeer(int id) : id_(id) {}
  int clientID() const override { return id_; }
  void send(const nlohmann::json& message) override;
  void sendPriority(const nlohmann::json& message, LanSendCallback callback = {}) override;
  void sendFile(const std::string& filename, const std::string& baseDir,
                const std::string& newName = {}) override;
  void disconnect() override;
  // What went out reliably.
  const std::vector<nlohmann::json>& sent() const { return sent_; }

 private:
  void note(const std::string& call);
  int id_;
  std::vector<nlohmann::json> sent_;
};

class LoggingClient : public LanClient {
 public:
  void start() override;
  void scanServers() override;
  void autoConnect() override;
  void stop() override;
  void send(const nlohmann::json& message) override;
  void sendPriority(const nlohmann::json& message, LanSendCallback callback = {}) override;
  void sendFile(const std::string& filename, const std::string& baseDir,
                const std::string& newName = {}) override;
  void disconnect() override;
  void autoRTT() override;
  std::optional<double> RTT() const override { return std::nullopt; }
  const std::vector<std::string>& calls() const { return calls_; }
  const std::vector<nlohmann::json>& sent() const { return sent_; }

 private:
  void note(const std::string& call);
  std::vector<std::string> calls_;
  std::vector<nlohmann::json> sent_;
};

class LoggingServer : public LanServer {
 public:
  void setCustomBroadcast(const std::string& status) override;
  void start() override;
  void disconnect() override;
  void stop() override;
  // A device joins: it is kept and netpairPlayerJoined {clientID, internet =
  // false} is raised with the peer as the event's object.
  std::shared_ptr<LoggingPeer> acceptPeer(int clientID);
  const std::vector<std::string>& calls() const { return calls_; }
  const std::string& customBroadcast() const { return broadcast_; }

 private:
  void note(const std::string& call);
  std::vector<std::string> calls_;
  std::vector<std::shared_ptr<LoggingPeer>> peers_;
  std::string broadcast_;
};
