/*
 * Evaluates the almanac pages' path and flash formulas for numbers given on the command line and
 * prints the results as JSON lines. runAlmanacProbe picks the command; each command checks all its
 * arguments before it computes, then calls page_kit, so the figures come from the pages' own code.
 */
#include "app/probe_almanac.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>

#include "help/help_trace.h"
#include "help/page_kit.h"

namespace app {

namespace {

// A plain decimal number, the whole text: no hex, no "inf", no trailing junk.
std::optional<double> decimal(const std::string& text) {
  // Takes "12.", ".5" and "1e3"; refuses "1e", " 5" and an empty text.
  static const std::regex shape(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
  if (!std::regex_match(text, shape)) return std::nullopt;
  const double v = std::strtod(text.c_str(), nullptr);
  // The shape also admits "1e999", which strtod turns into infinity.
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

int runPath(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2) {
    err << "veyra-probe: almanac-path needs two or more control points X,Y\n";
    return 2;
  }
  std::vector<vector2> points;
  for (const std::string& a : args) {
    // Splits at the first comma, so "1,2,3" leaves "2,3" for y, which decimal refuses.
    const auto comma = a.find(',');
    const auto x = comma == std::string::npos ? std::nullopt : decimal(a.substr(0, comma));
    const auto y = comma == std::string::npos ? std::nullopt : decimal(a.substr(comma + 1));
    if (!x || !y) {
      err << "veyra-probe: almanac-path: \"" << a << "\" is not a point X,Y of two numbers\n";
      return 2;
    }
    points.emplace_back(*x, *y);
  }
  const page_kit::Path path = page_kit::pathThrough(points);
  // The ordered kind prints the keys in the order they are set here.
  nlohmann::ordered_json j;
  j["length"] = help_trace::number(path.length);
  j["maxtime"] = help_trace::number(page_kit::walkMs(path.length));
  out << j.dump() << '\n';
  return 0;
}

int runFlash(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "veyra-probe: almanac-flash needs one or more ratios R\n";
    return 2;
  }
  // Parsed in full first, so one bad ratio means no output lines at all.
  std::vector<double> ratios;
  for (const std::string& a : args) {
    const auto r = decimal(a);
    if (!r) {
      err << "veyra-probe: almanac-flash: \"" << a << "\" is not a number\n";
      return 2;
    }
    ratios.push_back(*r);
  }
  for (double r : ratios) {
    const page_kit::Flash f = page_kit::teleportFlash(r);
    nlohmann::ordered_json j;
    j["r"] = help_trace::number(r);
    j["white"] = help_trace::number(f.white);
    j["black"] = help_trace::number(f.black);
    out << j.dump() << '\n';
  }
  return 0;
}

}  // namespace

std::optional<int> runAlmanacProbe(const std::string& cmd, const std::vector<std::string>& args,
                                   std::ostream& out, std::ostream& err) {
  if (cmd == "almanac-path") return runPath(args, out, err);
  if (cmd == "almanac-flash") return runFlash(args, out, err);
  // Not a command of this probe, which the caller can tell apart from an exit code.
  return std::nullopt;
}

}  // namespace app
