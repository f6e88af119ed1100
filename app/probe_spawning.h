// veyra-probe's window on a Normal or Virev Erez game's difficulty tables.
//
//   creation-rates MODE T [frenzy]
//       "specters=A darkmites=B tendrils=C" at game time T ms; MODE "normal"
//       or "frenzy" (Virev Erez, with its constant frenzy factor); the word
//       frenzy applies a Normal frenzy wave's factor
//   level-table T    the level list a creature is drawn from at game time T
//   darkmite-speed T the speed of a Darkmite the spawner makes at game time T
//
// Numbers print in their shortest round-trip form. Bad input exits 2.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// The exit code when `cmd` is one of these subcommands, else nothing.
std::optional<int> runSpawningProbe(const std::string& cmd, const std::vector<std::string>& args,
                                    std::ostream& out, std::ostream& err);

}  // namespace app
