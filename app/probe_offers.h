// veyra-probe subcommands over the social posting and the photon offers:
//
//   veyra-probe social post-achievement ID TITLE [flags]
//       posts the unlock of achievement ID (titled TITLE) with a callback and
//       runs frames until the callback has run (at most 10 s of game time);
//       prints CALLBACK success=true|false, STATUS <status>, POST_TO_FB true|false
//   veyra-probe offers [--select free_fb|free_tweet] [--web post|close]
//                      [--web-url URL] [flags]
//       shows the photon offers popup, releases a touch inside the offer's row,
//       then has the micro-blog page press "Post", press "Close", or load URL;
//       runs frames until all is settled; prints SHOUTOUT <name> <args>,
//       OVERLAY <text> for each text of the posting overlay, PHOTONS <balance>
//   veyra-probe urlencode TEXT
//       the text as the micro-blog's posting page receives it
//
// Flags as veyra takes them: --documents DIR, --services, --service-log,
// --clock, --trace record, --store-link, --social-name, --social-fail,
// --platform, --seed; and --ms N (stop at N ms of game time), --screenshot
// FILE, --dump-tree FILE, --window WxH (in a window, unless --headless).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace probe_offers {

// The exit code of the subcommand, or nothing when `command` is none of the
// three.
std::optional<int> dispatch(const std::string& command, const std::vector<std::string>& args,
                            std::ostream& out);

}  // namespace probe_offers
