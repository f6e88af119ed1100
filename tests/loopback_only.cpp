// Every test of this suite runs with the link's loopback guard on: no socket
// binds to, connects to or sends to an address outside 127.0.0.0/8, so a
// test can never reach a real network, whatever its settings say.
#include "versus/link_socket.h"

namespace {

const bool guardOn = [] {
  netpair::setLoopbackOnly(true);
  return true;
}();

}  // namespace
