// veyra-probe missions: the missions of a saved record, by hand or from
// scripts.
//
//   missions goal KIND LEVEL [--seed N]
//       the goal (max_progress) a new mission of that kind gets at that level
//   missions show --documents DIR
//   missions update --documents DIR --counters FILE [--seed N] [--save] [--trace record]
//       one game's counters (a JSON record) applied to DIR/userdata.txt;
//       prints RESULT true|false, and saves only with --save, once, after it
//   missions buy ROW --documents DIR [--yes-taps N] [--trace record]
//       opens the missions screen headless, taps row ROW's buy button, prints
//       DIALOG <text>, taps the dialog's first button N times (default 1) a
//       frame apart, lets the screen settle, then prints the show lines and
//       PHOTONS <balance>
//
// show, update and buy print LEVEL <n>, a line MISSION <id> <progress>
// <max_progress> <0|1 completed> <text> per mission and COST <photons>.
// Bad input (no record, an unknown kind, counters that are not a record)
// exits 2 with a message and writes nothing.
#pragma once

#include <string>
#include <vector>

namespace app {

// The arguments after "missions"; returns the exit code.
int runMissionsProbe(const std::vector<std::string>& args);

}  // namespace app
