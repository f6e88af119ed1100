// veyra-probe subcommands over the daily prize and the upgrades, each reading
// and writing the record in --documents DIR as the game does:
//
//   veyra-probe daily --documents DIR --clock YYYY-MM-DDTHH:MM:SS [--seed N]
//                     [--collect] [--trace record]
//       runs the main menu's daily check once with the wall clock at that
//       local time; prints "MESSAGE <text>" when the prize popup opens, else
//       "NONE". --collect then presses Collect.
//   veyra-probe upgrades buy ID... --documents DIR [--trace record]
//       on the upgrades screen, for each id in turn: opens its popup
//       ("BODY <text>"), presses Yes (OK at the last level) with a touch,
//       then "ALERT <text>" when the not-enough alert opened, "LEVEL <id> <n>"
//       and "PHOTONS <balance>".
//
// --trace record prints SAVE for every write of the record, in order with
// the rest. A missing or unreadable record, an unknown id or a bad date exits
// 2 with a message and writes nothing.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/timer.h"

namespace probe_daily {

// The exit code when `cmd` is one of these subcommands; nothing otherwise.
std::optional<int> run(const std::string& cmd, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err);

int runDaily(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runUpgrades(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// "YYYY-MM-DDTHH:MM:SS" with a real calendar date and time of day.
std::optional<eng::LocalDate> parseClock(const std::string& text);

}  // namespace probe_daily
