// veyra-probe's window on the Vovaz Ozude game's tables.
//
//   evsun-rules [--lightsummoner N] MS...
//       one JSON line per game time MS: {t, levelPool, trickleRate, moveSpeed,
//       moteGrowth, moteTarget, daybreakChance, totemDrop [min, max] (the
//       Light Summoner cut applied), maxTotems}
//
// Bad input exits 2 with a message.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace app {

std::optional<int> runEvsunProbe(const std::string& cmd, const std::vector<std::string>& args,
                                 std::ostream& out, std::ostream& err);

}  // namespace app
