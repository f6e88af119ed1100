// `--trace link`: a line `LINK <ms> SENT <datagram>` for every datagram the
// game's versus link sends and `LINK <ms> EVENT <name> <fields>` for every
// link event, `ms` the engine clock.
#pragma once

#include <string>

namespace eng {
class Engine;
}

namespace app {

std::string linkTraceLine(double ms, const std::string& what);

// For the rest of this engine's life (the sent lines until the next call
// or stopLinkTrace()).
void startLinkTrace(eng::Engine& engine);
void stopLinkTrace();

}  // namespace app
