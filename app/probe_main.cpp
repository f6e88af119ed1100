// veyra-probe: runs the game's foundation helpers by hand or from scripts.
//
//   veyra-probe gesture          lines "id phase x y" on standard input, each
//                                fed as a touch through the engine; prints
//                                "id gesture x y r" for every finished stroke
//   veyra-probe timefmt MS...    one time text a line
//   veyra-probe commafy VALUE... one grouped number a line
//   veyra-probe magicres WxH     the visible screen of a window of W x H pixels
//   veyra-probe almanac-path X,Y X,Y ...  a Darkmite path's length and walk time
//   veyra-probe almanac-flash R...        the teleport flash's alphas
//   veyra-probe achievements check --documents DIR [...]
//   veyra-probe misc-set KEY VALUE --documents DIR [...]
//                                one achievement check, or one saving misc_set,
//                                over the saved record (app/probe_achievements.h)
//
// Exit codes: 0 fine, 1 some input lines were skipped, 2 bad command line.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/probe_achievements.h"
#include "app/probe_almanac.h"
#include "app/probe_daily.h"
#include "app/probe_evsun.h"
#include "app/probe_link.h"
#include "app/probe_missions.h"
#include "app/probe_offers.h"
#include "app/probe_realm.h"
#include "app/probe_spawning.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/lib_gesture.h"
#include "foundation/magicres.h"
#include "foundation/utils.h"

namespace {

constexpr int kBadUsage = 2;
constexpr int kMaxWindowSide = 100000;

int usage() {
  std::cerr << "usage: veyra-probe gesture < lines of \"id phase x y\"\n"
               "       veyra-probe timefmt MS...\n"
               "       veyra-probe commafy VALUE...\n"
               "       veyra-probe magicres WxH\n"
               "       veyra-probe achievements check --documents DIR [--services S]\n"
               "           [--service-log FILE] [--trace record] [--platform NAME]\n"
               "       veyra-probe misc-set KEY VALUE --documents DIR [same options]\n"
               "       veyra-probe creation-rates normal|frenzy T [frenzy]\n"
               "       veyra-probe level-table T\n"
               "       veyra-probe darkmite-speed T\n"
               "       veyra-probe link --role client|host --bind 127.0.0.1:PORT\n"
               "           --peer 127.0.0.1:PORT [--frames N] [--dt MS] [--realtime]\n"
               "           [--script FILE] [--documents DIR]\n"
               "       veyra-probe almanac-path X,Y X,Y ...\n"
               "       veyra-probe almanac-flash R...\n"
               "       veyra-probe relay --listen 127.0.0.1:A --via 127.0.0.1:V\n"
               "           --forward 127.0.0.1:B [--loss P] [--dup P] [--reorder P]\n"
               "           [--delay MIN-MAX] [--seed N] [--seconds S]\n";
  return kBadUsage;
}

// A plain decimal number, the whole text: no hex, no "inf", no trailing junk.
std::optional<double> parseNumber(const std::string& text) {
  static const std::regex decimal(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
  if (!std::regex_match(text, decimal)) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

std::optional<eng::TouchPhase> parsePhase(const std::string& word) {
  for (auto p : {eng::TouchPhase::Began, eng::TouchPhase::Moved, eng::TouchPhase::Ended,
                 eng::TouchPhase::Cancelled})
    if (word == eng::phaseName(p)) return p;
  return std::nullopt;
}

std::string twoDecimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v + 0.0);  // + 0.0: no "-0.00"
  return buf;
}

int runGesture() {
  eng::HeadlessApp app;
  // Several fingers at once, as the game turns on at start-up.
  app.engine().input().setMultitouch(true);
  magicres::load(app.engine().screen());
  lib_gesture::load();
  int skipped = 0, lineNo = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    ++lineNo;
    std::istringstream in(line);
    std::string idText, phaseText, xText, yText, extra;
    if (!(in >> idText)) continue;  // blank line
    in >> phaseText >> xText >> yText;
    static const std::regex touchId(R"(-?\d{1,9})");
    auto phase = parsePhase(phaseText);
    auto x = parseNumber(xText), y = parseNumber(yText);
    if (!std::regex_match(idText, touchId) || !phase || !x || !y || (in >> extra)) {
      std::cerr << "veyra-probe: stdin:" << lineNo << ": expected \"id phase x y\" with phase "
                << "began, moved, ended or cancelled, got \"" << line << "\"\n";
      ++skipped;
      continue;
    }
    int id = std::stoi(idText);
    app.touch(*phase, id, *x, *y);
    if (*phase != eng::TouchPhase::Ended && *phase != eng::TouchPhase::Cancelled) continue;
    if (auto r = lib_gesture::GestureResult(id)) {
      std::cout << id << ' ' << r->gesture << ' ' << twoDecimals(r->x) << ' ' << twoDecimals(r->y)
                << ' ' << twoDecimals(r->r) << '\n';
    }
  }
  lib_gesture::Exit();
  return skipped ? 1 : 0;
}

int runTimefmt(const std::vector<std::string>& args) {
  std::vector<double> times;
  for (const auto& a : args) {
    auto ms = parseNumber(a);
    if (!ms) {
      std::cerr << "veyra-probe: timefmt: \"" << a << "\" is not a number of milliseconds\n";
      return kBadUsage;
    }
    times.push_back(*ms);
  }
  for (double ms : times) std::cout << utils::getTimeFormattedString(ms) << '\n';
  return 0;
}

int runCommafy(const std::vector<std::string>& args) {
  // A value that reads as a number is grouped as one (1234.0 gives 1,234);
  // anything else as text.
  for (const auto& a : args) {
    auto n = parseNumber(a);
    std::cout << (n ? utils::commafy(*n) : utils::commafy(a)) << '\n';
  }
  return 0;
}

int runMagicres(const std::string& size) {
  static const std::regex shape(R"((\d{1,6})x(\d{1,6}))");
  std::smatch m;
  if (!std::regex_match(size, m, shape)) {
    std::cerr << "veyra-probe: magicres: expected WxH in pixels, got \"" << size << "\"\n";
    return kBadUsage;
  }
  int w = std::stoi(m[1]), h = std::stoi(m[2]);
  if (w < 1 || h < 1 || w > kMaxWindowSide || h > kMaxWindowSide) {
    std::cerr << "veyra-probe: magicres: window sides must be 1 to " << kMaxWindowSide << "\n";
    return kBadUsage;
  }
  eng::HeadlessOptions opt;
  opt.pixelW = w;
  opt.pixelH = h;
  eng::HeadlessApp app(opt);
  magicres::load(app.engine().screen());
  const magicres::Bounds& b = magicres::bounds();
  std::cout << "left=" << twoDecimals(b.left) << " top=" << twoDecimals(b.top)
            << " right=" << twoDecimals(b.right) << " bottom=" << twoDecimals(b.bottom)
            << " width=" << twoDecimals(b.width) << " height=" << twoDecimals(b.height) << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Engine diagnostics stay off standard output, which scripts read.
  eng::setLogEcho(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  const std::string cmd = args.front();
  args.erase(args.begin());
  if (auto rc = probe_daily::run(cmd, args, std::cout, std::cerr)) return *rc;
  if (auto code = probe_offers::dispatch(cmd, args, std::cout)) return *code;
  if (auto rc = app::runSpawningProbe(cmd, args, std::cout, std::cerr)) return *rc;
  if (auto rc = app::runEvsunProbe(cmd, args, std::cout, std::cerr)) return *rc;
  if (auto rc = probe_realm::run(cmd, args, std::cout, std::cerr)) return *rc;
  if (auto rc = probe_link::run(cmd, args, std::cout, std::cerr)) return *rc;
  if (auto rc = app::runAlmanacProbe(cmd, args, std::cout, std::cerr)) return *rc;
  if (cmd == "gesture" && args.empty()) return runGesture();
  if (cmd == "timefmt" && !args.empty()) return runTimefmt(args);
  if (cmd == "commafy" && !args.empty()) return runCommafy(args);
  if (cmd == "magicres" && args.size() == 1) return runMagicres(args.front());
  if (cmd == "missions") return app::runMissionsProbe(args);
  if (cmd == "achievements") return app::probeAchievements(args);
  if (cmd == "misc-set") return app::probeMiscSet(args);
  return usage();
}
