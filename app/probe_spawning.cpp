/*
 * Turns a command word and its arguments into one call on the spawner and one printed line. Each
 * branch checks its arguments in full before it writes to out, so a refused call leaves out
 * untouched and puts a single message on err.
 */
#include "app/probe_spawning.h"

#include <charconv>
#include <cmath>

#include "game_normal/spawner.h"

namespace app {

namespace {

constexpr int kBadUsage = 2;

// to_chars writes no terminator, so the string's end comes from r.ptr. The shortest form of a
// double takes at most 24 characters, which is why r.ec goes unread.
std::string shortest(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The whole word must be a number: "1e3" gives 1000, but "12ms" stops short of the end and fails.
// from_chars also reads "inf" and "nan", hence isfinite.
std::optional<double> gameTime(const std::string& s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v) || v < 0)
    return std::nullopt;
  return v;
}

int bad(std::ostream& err, const std::string& cmd, const std::string& why) {
  err << "veyra-probe: " << cmd << ": " << why << "\n";
  return kBadUsage;
}

}  // namespace

std::optional<int> runSpawningProbe(const std::string& cmd, const std::vector<std::string>& args,
                                    std::ostream& out, std::ostream& err) {
  if (cmd == "creation-rates") {
    if (args.size() < 2 || args.size() > 3) return bad(err, cmd, "expected MODE T [frenzy]");
    if (args[0] != "normal" && args[0] != "frenzy")
      return bad(err, cmd, "MODE must be \"normal\" or \"frenzy\", not \"" + args[0] + "\"");
    const auto t = gameTime(args[1]);
    if (!t) return bad(err, cmd, "T must be a game time in ms from 0 up, not \"" + args[1] + "\"");
    if (args.size() == 3 && args[2] != "frenzy")
      return bad(err, cmd, "the third word can only be \"frenzy\", not \"" + args[2] + "\"");
    // "normal T" passes false, false; "normal T frenzy" false, true; "frenzy T" true, true, with
    // or without the third word.
    const bool bloodMoon = args[0] == "frenzy";
    // Virev Erez is always in its frenzy.
    const spawner::Rates r = spawner::creationRates(*t, bloodMoon, bloodMoon || args.size() == 3);
    out << "specters=" << shortest(r.specters) << " darkmites=" << shortest(r.darkmites)
        << " tendrils=" << shortest(r.tendrils) << "\n";
    return 0;
  }
  if (cmd == "level-table" || cmd == "darkmite-speed") {
    if (args.size() != 1) return bad(err, cmd, "expected T");
    const auto t = gameTime(args[0]);
    if (!t) return bad(err, cmd, "T must be a game time in ms from 0 up, not \"" + args[0] + "\"");
    if (cmd == "darkmite-speed") {
      out << shortest(spawner::darkmiteSpeed(*t)) << "\n";
    } else {
      std::string list;
      for (int lvl : spawner::levelTable(*t))
        list += (list.empty() ? "" : ",") + std::to_string(lvl);
      out << list << "\n";
    }
    return 0;
  }
  return std::nullopt;
}

}  // namespace app
