// veyra-probe subcommands over the graveyard, each reading and writing the
// record in --documents DIR as the game does:
//
//   veyra-probe realm buy INDEX --documents DIR [--trace record]
//       the graveyard with one opened corpse holding power-up INDEX (1 to 5):
//       opens its buy dialog as a tap on it does ("DIALOG <text>"), taps Yes,
//       runs until settled, then "DIALOG <text>" and "BUTTONS <yes>|<no>" for
//       a dialog that follows, and "PHOTONS <balance>".
//   veyra-probe realm loot N --documents DIR [--seed S]
//       N slices of empty corpses in one visit: "LOOT <amount>" at each
//       payout of the loot meter, "METER <kill_count>" at the end.
//
// The probe's visit lays out no corpses of the stock. A missing or unreadable
// record or a bad index or count exits 2 with a message and writes nothing.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace probe_realm {

// The exit code when `cmd` is "realm"; nothing otherwise.
std::optional<int> run(const std::string& cmd, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err);

}  // namespace probe_realm
