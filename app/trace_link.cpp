#include "app/trace_link.h"

#include <iostream>

#include "engine/engine.h"
#include "foundation/lan.h"
#include "versus/link_core.h"
#include "versus/link_wire.h"

namespace app {

std::string linkTraceLine(double ms, const std::string& what) {
  return "LINK " + netpair::encodeJson(ms) + " " + what;
}

void startLinkTrace(eng::Engine& engine) {
  netpair::setSentHook([&engine](const std::string& datagram) {
    std::cout << linkTraceLine(engine.nowMs(), "SENT " + datagram) << std::endl;
  });
  // The game's own listeners come and go with its scenes; this one is never
  // recorded by the link glue, so it hears every event for the whole run.
  for (const char* name : {NETPAIR_SERVER_FOUND, NETPAIR_DONE_SCANNING, NETPAIR_CONNECTED,
                           NETPAIR_CONNECTION_FAILED, NETPAIR_DISCONNECTED, NETPAIR_RECEIVED,
                           NETPAIR_FILE_RECEIVED, NETPAIR_PLAYER_JOINED, NETPAIR_PLAYER_DROPPED}) {
    engine.events().add(name, [&engine, name](const eng::Event& ev) {
      std::cout << linkTraceLine(engine.nowMs(),
                                 std::string("EVENT ") + name + " " + netpair::encodeJson(ev.data))
                << std::endl;
    });
  }
}

void stopLinkTrace() {
  netpair::setSentHook({});
}

}  // namespace app
