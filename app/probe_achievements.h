// veyra-probe's achievement subcommands, over the player's record in a
// documents folder, as the game reads and writes it:
//
//   veyra-probe achievements check --documents DIR [options]
//       one check of the achievements;
//   veyra-probe misc-set KEY VALUE --documents DIR [options]
//       one saving misc_set, which checks the achievements, saves, and posts
//       the number unlocked to the game services.
//
// Options: --services logged-in|logged-out (default logged-out), --service-log
// FILE, --trace record, --platform NAME (default "Android").
//
// Before the step the game services are brought to the start's state (their
// answers delivered); after it their answers are delivered again. No frame
// runs, so no banner shows. The output, in list order:
//   UNLOCKED <id>   each id the step granted
//   QUEUED <id>     each id it queued for a banner (and reported)
//   PHOTONS <balance>
//   TOTAL <number unlocked>
// With --trace record, a SAVE line leads for each write of the record; the
// game's other console lines go to standard error.
// A missing or damaged record exits 2 with a message and is left untouched.
#pragma once

#include <string>
#include <vector>

namespace app {

// The arguments after "achievements" and after "misc-set".
int probeAchievements(const std::vector<std::string>& args);
int probeMiscSet(const std::vector<std::string>& args);

}  // namespace app
