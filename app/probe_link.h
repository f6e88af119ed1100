// veyra-probe subcommands over the versus link, on loopback only:
//
//   veyra-probe link --role client|host --bind 127.0.0.1:PORT --peer 127.0.0.1:PORT
//                    [--frames N] [--dt MS] [--realtime] [--script FILE] [--documents DIR]
//       one link endpoint whose connection already stands (the host's device
//       is client number 1), started before frame 1. Frame k runs the script
//       lines of tick k in file order, then the engine's timers: the receive
//       poll, then main-loop tick k. Script lines, one JSON object a line:
//         {"tick":5,"send":MSG}   {"tick":5,"sendPriority":MSG,"id":"m1"}
//         {"tick":9,"disconnect":true}   {"tick":9,"stop":true}
//       and "every":K on any of them repeats it each K ticks. Prints
//         TICK k SENT <datagram>            every datagram sent
//         TICK k EVENT <name> <fields>      every link event
//         TICK k CALLBACK <id> <phase>      began, complete, cancelled
//         END ticks=N credits=C
//       --documents is where received files go (none: files are refused).
//
//   veyra-probe relay --listen 127.0.0.1:A --via 127.0.0.1:V --forward 127.0.0.1:B
//                     [--loss P] [--dup P] [--reorder P] [--delay MIN-MAX] [--seed N]
//                     [--seconds S]
//       what reaches A goes out of V to B; what reaches V from B goes back out
//       of A to A's last sender, each datagram lost, doubled, held back behind
//       the next or delayed as the seeded dice say. After S seconds prints
//         RELAY a>b forwarded=N dropped=N duplicated=N reordered=N
//         RELAY b>a ...
//
// Every address must lie in 127.0.0.0/8. A bad flag, address or script line
// exits 2 with a message naming it.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace probe_link {

// The exit code when `cmd` is one of these subcommands; nothing otherwise.
std::optional<int> run(const std::string& cmd, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err);

}  // namespace probe_link
