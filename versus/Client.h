// The joining side of the versus link, over one UDP socket connect()ed to
// the host. Everything runs in the engine's repeating timers on the one
// thread: a receive poll and a main-loop tick, each at most once a frame,
// and while it looks for a host the scan poll of the discovery port, the
// handshake attempts and their give-up.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/timer.h"
#include "foundation/lan.h"
#include "versus/link_core.h"
#include "versus/link_files.h"
#include "versus/link_matchmaker.h"

namespace netpair {

class Client : public LanClient, public std::enable_shared_from_this<Client> {
 public:
  explicit Client(LinkSettings settings = clientSettings());
  ~Client() override;

  // A connection from a known address: the socket is bound to `local` and
  // connected to the host at `peer`.
  bool connectTo(const Address& local, const Address& peer, std::string* why = nullptr);
  bool connected() const { return linked_ && conn_.socket.isOpen(); }
  Address localAddress() const { return conn_.socket.local(); }
  // The connection's descriptor, for waiting until a datagram is there; -1
  // without a connection.
  int socketFd() const { return conn_.socket.fd(); }

  void start() override;
  // Listens on the discovery port and lists every host it hears; nothing
  // while a scan runs already.
  void scanServers() override;
  void stopScanning();
  void autoConnect() override;
  // The handshake with a listed host (its address, the key of the list).
  void connect(const std::string& serverIP);
  // Each key given replaces its setting (see LinkSettings); periods take
  // effect at start().
  void setOptions(const nlohmann::json& opts);
  bool scanning() const { return scanTimer_.running(); }
  // The matchmaker across networks: a local scan, and the matchmaker's
  // list of hosts read every second. Its name is looked up here, at first
  // use, never when the client is made.
  void scanServersInternet();
  void setMatchmakerURL(const std::string& host, int port);
  // The hosts found, by address: {name, broadcastPort, port, customBroadcast}.
  nlohmann::json servers() const;
  int myClientID() const { return myClientID_; }
  const LinkSettings& settings() const { return settings_; }
  void stop() override;
  void send(const nlohmann::json& message) override;
  void sendPriority(const nlohmann::json& message, LanSendCallback callback = {}) override;
  void sendFile(const std::string& filename, const std::string& baseDir,
                const std::string& newName = {}) override;
  void disconnect() override;
  void autoRTT() override;
  std::optional<double> RTT() const override { return rtt_; }

  std::int64_t credits() const { return credits_; }
  // The timers' work, one run each.
  void receivePoll();
  void mainLoopTick();

 private:
  void sendPriorityPayload(const nlohmann::json& payload, LanSendCallback callback);
  void startPriority(int slot, SlotStore::Queued q);
  void handle(const Packet& p);
  void drop(const std::string& reason);
  void recharge();
  void ping();
  void scanPoll();
  void attempt();
  void giveUp();
  // Opens the handshake and data sockets for a new attempt.
  bool openHandshake();
  bool takeReply(const Address& from, const std::string& bytes);
  std::weak_ptr<Client> weak() { return weak_from_this(); }

  void internetListPoll();
  void rendezvousTry();
  void startRendezvous();
  std::optional<Address> matchmaker();

  struct Found {
    std::string name;
    int port = 0;
    nlohmann::json customBroadcast;
    bool internet = false;
    Address address;  // of a matchmaker entry
  };

  LinkSettings settings_;
  Connection conn_;
  std::string serverIP_;
  std::int64_t credits_;
  SlotStore slots_;
  FileSender outFiles_;
  FileReceiver inFiles_;
  std::optional<double> rtt_;
  double pingSentAt_ = 0;
  LinkTimers timers_;

  bool linked_ = false;
  int myClientID_ = 0;
  std::map<std::string, Found> found_;
  UdpSocket discovery_, handshake_;
  std::string request_;
  Address target_;
  std::string targetKey_;
  nlohmann::json targetStatus_;
  bool autoConnectPending_ = false;
  SideTimer scanTimer_, attemptTimer_, failTimer_;
  SideTimer scanTimerInternet_, connectTimerInternet_;
  LineConnection matchmaker_;
  std::optional<Address> matchmakerAddress_;
  // The devices the matchmaker named: only their "e" completes a rendezvous.
  std::vector<Address> introduced_;
};

}  // namespace netpair
