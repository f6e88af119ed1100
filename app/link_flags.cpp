/*
 * Checks the values of the versus link's flags, stores them as optionals and lays those that were
 * given over a settings object, so a flag left out keeps that object's own value.
 */
#include "app/link_flags.h"

#include <unistd.h>

#include "versus/link_socket.h"

namespace app {

bool isLinkFlag(const std::string& name) {
  return name == "--link-bind" || name == "--link-broadcast" || name == "--link-port" ||
         name == "--device-name";
}

std::optional<std::string> setLinkFlag(const std::string& name, const std::string& value,
                                       LinkFlags& flags) {
  if (name == "--link-port") {
    const auto a = netpair::parseAddress("0.0.0.0:" + value);
    if (!a || a->port < 1) return name + " needs a port from 1 to 65535, not \"" + value + "\"";
    flags.port = a->port;
  } else if (name == "--device-name") {
    // The name travels in every announcement; a bounded one keeps the
    // datagram small.
    if (value.size() > 64) return name + " takes at most 64 bytes";
    flags.deviceName = value;
  } else {
    // Any name but the two above lands here, and all except --link-bind set broadcast, so the name
    // must have passed isLinkFlag.
    if (!netpair::parseHost(value))
      return name + " needs a dotted IPv4 address like 127.0.0.2, not \"" + value + "\"";
    (name == "--link-bind" ? flags.bind : flags.broadcast) = value;
  }
  return std::nullopt;
}

netpair::LinkSettings withLinkFlags(netpair::LinkSettings s, const LinkFlags& flags) {
  if (flags.bind) s.bindAddress = *flags.bind;
  if (flags.broadcast) s.broadcastAddress = *flags.broadcast;
  if (flags.port) s.discoveryPort = *flags.port;
  return s;
}

std::string machineName() {
  // One zeroed byte is held back, so a cut-off name still ends.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "veyra";
  return name;
}

}  // namespace app
