// The versus link's command-line settings: where its sockets bind, where the
// host announces itself, the discovery port and the announced name. They
// exist so two games on one machine, and every test, can keep the whole
// lobby on loopback.
#pragma once

#include <optional>
#include <string>

#include "versus/link_core.h"

namespace app {

struct LinkFlags {
  std::optional<std::string> bind;        // --link-bind ADDR
  std::optional<std::string> broadcast;   // --link-broadcast ADDR
  std::optional<int> port;                // --link-port N
  std::optional<std::string> deviceName;  // --device-name NAME
};

bool isLinkFlag(const std::string& name);
// Takes one flag's value; the error names the flag.
std::optional<std::string> setLinkFlag(const std::string& name, const std::string& value,
                                       LinkFlags& flags);
// The settings with the flags given put in.
netpair::LinkSettings withLinkFlags(netpair::LinkSettings s, const LinkFlags& flags);
// The name a device announces without --device-name: the machine's.
std::string machineName();

}  // namespace app
