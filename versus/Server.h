// The hosting side of the versus link: one UDP socket per joined device,
// each connect()ed to that device, one credit pool and one priority-slot
// counter for them all. Runs in the engine's repeating timers on the one
// thread.
//
// A device's handle (ServerPeer) holds the host weakly, so a handle kept
// after the host stopped sends nothing.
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

class Server;

class ServerPeer : public LanPeer {
 public:
  ServerPeer(std::weak_ptr<Server> server, int id) : server_(std::move(server)), id_(id) {}
  int clientID() const override { return id_; }
  void send(const nlohmann::json& message) override;
  void sendPriority(const nlohmann::json& message, LanSendCallback callback = {}) override;
  void sendFile(const std::string& filename, const std::string& baseDir,
                const std::string& newName = {}) override;
  void disconnect() override;

 private:
  std::weak_ptr<Server> server_;
  int id_;
};

class Server : public LanServer, public std::enable_shared_from_this<Server> {
 public:
  explicit Server(LinkSettings settings = hostSettings());
  ~Server() override;

  // A device whose connection already stands: a socket bound to `local` and
  // connected to `peer`, under the next client number. None when the socket
  // cannot be opened.
  std::shared_ptr<ServerPeer> attachClient(const Address& local, const Address& peer,
                                           std::string* why = nullptr);
  // The local end of a device's socket, and its descriptor for waiting until
  // a datagram is there (-1 for a device that is gone).
  std::optional<Address> clientAddress(int id) const;
  int clientSocketFd(int id) const;

  void setCustomBroadcast(const std::string& status) override;
  // Any JSON value; absent (null) keeps the current one.
  void setCustomBroadcast(const nlohmann::json& status);
  const nlohmann::json& customBroadcast() const { return status_; }
  // Each key given replaces its setting (see LinkSettings); periods take
  // effect at start().
  void setOptions(const nlohmann::json& opts);
  const LinkSettings& settings() const { return settings_; }
  // Opens the handshake socket and the announced one, then announces every
  // broadcastTime and reads handshake requests every connectTime.
  void start() override;
  void startLocal() { start(); }
  // The announcement as it goes out now.
  nlohmann::json announcement() const;
  // The local end of the handshake socket (the announcements' source).
  Address handshakeAddress() const { return handshake_.local(); }
  std::size_t clientCount() const { return clients_.size(); }
  // The matchmaker across networks: registers this host with it (looking
  // its name up at first use) and takes the guests it introduces.
  void startInternet();
  void setMatchmakerURL(const std::string& host, int port);
  bool registered() const { return registered_; }
  void disconnect() override;
  void stop() override;

  void sendTo(int id, const nlohmann::json& message);
  void sendPriorityTo(int id, const nlohmann::json& message, LanSendCallback callback);
  void sendFileTo(int id, const std::string& filename, const std::string& baseDir,
                  const std::string& newName);
  // Drops the device with "user disconnect"; nothing when it is gone.
  void disconnectClient(int id);

  std::int64_t credits() const { return credits_; }
  void receivePoll();
  void mainLoopTick();

 private:
  struct Record {
    int id = 0;
    Address ip;          // the device's data socket
    int clientPort = 0;  // where its handshake came from
    Connection conn;
    std::shared_ptr<ServerPeer> object;
  };
  std::shared_ptr<Record> record(int id) const;
  void sendPriorityPayload(int id, const nlohmann::json& payload, LanSendCallback callback);
  void startPriority(Record& rec, int slot, SlotStore::Queued q);
  void sendPlain(Record& rec, const nlohmann::json& payload);
  // Reads one device's socket; false when a rendezvous datagram ends the poll.
  bool pollClient(const std::shared_ptr<Record>& rec);
  void handle(Record& rec, const Packet& p);
  void dropClient(int id, const std::string& reason);
  void recharge();
  std::shared_ptr<Record> attach(const Address& local, const Address& peer, int id,
                                 std::string* why);
  bool openLobby();
  void announce();
  void handshakePoll();
  void takeRequest(const Address& from, int dataPort);
  void sendReply(const Address& to, const Record& rec);
  std::string deviceName() const;
  void matchmakerPoll();
  void sendRegistration();

  LinkSettings settings_;
  nlohmann::json status_;
  UdpSocket handshake_, announced_;
  SideTimer broadcastTimer_, connectTimer_, connectMatchmaker_;
  bool started_ = false, registered_ = false;
  LineConnection matchmaker_;
  std::optional<Address> matchmakerAddress_;
  // Guests the matchmaker introduced, waiting for their "e".
  struct Pending {
    Address at;
    std::shared_ptr<Record> rec;
  };
  std::vector<Pending> pending_;
  std::int64_t credits_;
  SlotStore slots_;
  FileSender outFiles_;
  FileReceiver inFiles_;
  std::map<int, std::shared_ptr<Record>> clients_;
  int clientCount_ = 0;
  LinkTimers timers_;
};

}  // namespace netpair
