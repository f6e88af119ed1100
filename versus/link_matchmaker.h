// The matchmaker across networks, which introduces hosts and guests that do
// not share a local network (the game's screens never use it): one TCP
// connection of JSON lines to it, and UDP to the port above. Everything it
// and the devices it names send is checked before use; a line is at most
// 64 KB, and its host name is looked up only when the matchmaker is first
// used.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "versus/link_socket.h"

namespace netpair {

inline constexpr const char* kMatchmakerTag = "AureloAutoInternet";
inline constexpr std::size_t kMaxMatchmakerLine = 64 * 1024;

// The matchmaker's address by name (a dotted address needs no lookup), or
// none; each call that needs a name looked up counts in lookupsMade(). Under
// the loopback guard no name is looked up at all (it would ask the network's
// name servers), and only a loopback address is taken.
std::optional<Address> lookUpMatchmaker(const std::string& host, int port);
int lookupsMade();

// A non-blocking TCP connection that reads and writes whole lines.
class LineConnection {
 public:
  LineConnection() = default;
  ~LineConnection() { close(); }
  LineConnection(const LineConnection&) = delete;
  LineConnection& operator=(const LineConnection&) = delete;

  // Starts connecting; false when the system refuses at once.
  bool begin(const Address& to);
  // Whether the connection stands, waiting up to `waitMs` for it.
  bool ready(int waitMs = 0);
  bool isOpen() const { return fd_ >= 0; }
  void close();
  bool sendLine(const nlohmann::json& value);
  // The next whole line when one has come, decoded; a line that is not
  // JSON is skipped, and one longer than kMaxMatchmakerLine closes the
  // connection.
  std::optional<nlohmann::json> readLine();

 private:
  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

// An "l" line's host entries: [address, port, name, status] each, the bad
// ones left out.
struct ListedHost {
  Address address;
  std::string name;
  nlohmann::json status;
  std::string key() const { return address.text() + std::to_string(address.port); }
};
std::vector<ListedHost> readHostList(const nlohmann::json& line);
// ["c", address, port] and ["n", address, port]: the device named.
std::optional<Address> readIntroduction(const nlohmann::json& line, const char* tag);
bool isRendezvousE(const std::string& datagram);

}  // namespace netpair
