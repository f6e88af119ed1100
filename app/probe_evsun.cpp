/*
 * Prints one JSON line of evsun_rules values for each game time given on the command line. The
 * whole argument list is checked before the first line goes out, so a bad argument at the end
 * still leaves the output empty. The option applies to all the times wherever it stands, and the
 * last one given wins.
 */
#include "app/probe_evsun.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "game_nightfarer/evsun_rules.h"
#include "game_normal/ingame_counters.h"

namespace app {

namespace {

// The text must be used up to its end, since stod reads "12abc" as 12. Empty or out-of-range text
// makes stod throw, which ends as nothing too.
std::optional<double> number(const std::string& s) {
  try {
    std::size_t used = 0;
    const double v = std::stod(s, &used);
    if (used != s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<int> runEvsunProbe(const std::string& cmd, const std::vector<std::string>& args,
                                 std::ostream& out, std::ostream& err) {
  if (cmd != "evsun-rules") return std::nullopt;
  namespace r = evsun_rules;
  int summoner = 0;
  std::vector<double> times;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--lightsummoner") {
      const auto v = i + 1 < args.size() ? number(args[i + 1]) : std::nullopt;
      // 2.5 is refused here, where the cast below would cut it to 2. A missing value also lands
      // here.
      if (!v || *v < 0 || *v > 5 || *v != std::floor(*v)) {
        err << "veyra-probe: --lightsummoner takes a whole number from 0 to 5\n";
        return 2;
      }
      summoner = static_cast<int>(*v);
      ++i;
      continue;
    }
    const auto t = number(args[i]);
    if (!t || *t < 0) {
      err << "veyra-probe: evsun-rules: \"" << args[i] << "\" is not a game time in ms\n";
      return 2;
    }
    times.push_back(*t);
  }
  if (times.empty()) {
    err << "veyra-probe: evsun-rules [--lightsummoner N] MS...\n";
    return 2;
  }
  auto n = [](double v) { return ingame_counters::jsonNumber(v); };
  for (double t : times) {
    const auto [lo, hi] = r::totemDropRange(t);
    const double cut = r::totemCut(summoner);
    nlohmann::ordered_json j;
    j["t"] = n(t);
    j["levelPool"] = r::levelPool(t);
    j["trickleRate"] = n(r::trickleRate(t));
    j["moveSpeed"] = n(r::calcMoveSpeed(t));
    j["moteGrowth"] = n(r::moteGrowth(t));
    j["moteTarget"] = r::moteTarget(t);
    j["daybreakChance"] = n(r::calcDaybreakChance(t));
    // The cut comes off before the truncation: 10.5 less 0.8 is 9.7 and prints 9.
    j["totemDrop"] = {n(std::trunc(lo - cut)), n(std::trunc(hi - cut))};
    j["maxTotems"] = r::maxTotems(summoner);
    out << j.dump() << "\n";
  }
  return 0;
}

}  // namespace app
