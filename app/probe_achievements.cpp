/*
 * Runs one achievement step against a saved record and prints what it changed. Both entry points
 * check their leading arguments and hand run a step to carry out. run parses the options, reads
 * the record, starts a headless engine, loads the record into the global USERDATA, and compares
 * the unlocked ids before and after the step. The record, the achievements and the game services
 * are process-wide state, so the order of set-up matters and a Services object resets much of it
 * at the end.
 */
#include "app/probe_achievements.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/scenetrace.h"
#include "foundation/servicelog.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/achievements.h"
#include "progression/gamecenter.h"

namespace app {

namespace {

// Exit code for bad arguments, an unusable record or a service log that cannot be opened.
constexpr int kBadUsage = 2;
const char* const kPlatforms[] = {"Win", "Android", "iPhone OS", "Mac OS X"};

struct ProbeOptions {
  std::string documentsDir;
  bool loggedIn = false;
  std::string serviceLog;
  bool traceRecord = false;
  std::string platform = "Android";
};

// Thrown by the option parser, the record reader and the Services constructor; run catches it,
// prints the message and returns kBadUsage.
struct Refusal {
  std::string message;
};

// Options come strictly as a name and a value, so a lone last word is refused before it is even
// looked up. A repeated option overwrites the earlier value.
ProbeOptions parseOptions(const std::vector<std::string>& args) {
  ProbeOptions o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) throw Refusal{name + " needs a value, or is not an option"};
    const std::string& value = args[++i];
    if (name == "--documents") {
      o.documentsDir = value;
    } else if (name == "--services") {
      if (value != "logged-in" && value != "logged-out")
        throw Refusal{"--services must be \"logged-in\" or \"logged-out\", not \"" + value + "\""};
      o.loggedIn = value == "logged-in";
    } else if (name == "--service-log") {
      o.serviceLog = value;
    } else if (name == "--trace") {
      if (value != "record") throw Refusal{"--trace must be \"record\", not \"" + value + "\""};
      o.traceRecord = true;
    } else if (name == "--platform") {
      bool known = false;
      // The match is exact, capitals and spaces included: "android" is refused.
      for (const char* p : kPlatforms) known = known || value == p;
      if (!known)
        throw Refusal{"--platform must be Win, Android, \"iPhone OS\" or \"Mac OS X\", not \"" +
                      value + "\""};
      o.platform = value;
    } else {
      throw Refusal{"unknown option " + name};
    }
  }
  if (o.documentsDir.empty()) throw Refusal{"--documents DIR is required"};
  return o;
}

// The record as the game would read it; refused, untouched, when it is not
// there or does not read as a record.
nlohmann::json readRecord(const std::string& dir) {
  const std::string path = (std::filesystem::path(dir) / utils_save::FILE_NAME).string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw Refusal{path + ": no saved record there"};
  if (!std::filesystem::is_regular_file(path, ec)) throw Refusal{path + " is not a regular file"};
  const std::optional<std::string> text = eng::readFile(path);
  if (!text) throw Refusal{path + ": cannot be read"};
  // Parsing with exceptions off turns bad text into a discarded value, which the next check
  // refuses along with valid JSON that is not an object, such as a list.
  nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
  if (record.is_discarded() || !record.is_object())
    throw Refusal{path + ": damaged, it does not read as a record"};
  return record;
}

// The whole text must be a finite number: "5x" stops short of the end, "inf" is not finite, and
// "1e999" sets errno.
std::optional<double> parseNumber(const std::string& s) {
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // look like a failure.
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (errno != 0 || end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The service state and log for one probe run.
class Services {
 public:
  explicit Services(const ProbeOptions& o) {
    servicelog::resetServices(o.loggedIn);
    std::string why;
    if (!o.serviceLog.empty() && !servicelog::openLog(o.serviceLog, &why))
      throw Refusal{"--service-log: cannot write " + o.serviceLog + ": " + why};
    setRecordTrace(o.traceRecord);
  }
  // run declares its Services before the engine, so this clean-up happens after the engine is
  // gone, also when an exception leaves run.
  ~Services() {
    clearRecordHooks();
    achievements::reset();
    gamecenter::reset();
    setRecordTrace(false);
    servicelog::closeLog();
    servicelog::resetServices(false);
  }
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;
};

std::set<std::string> unlockedIds() {
  std::set<std::string> ids;
  for (const achievements::Row& r : achievements::LIST())
    if (achievements::isUnlocked(r.id)) ids.insert(r.id);
  return ids;
}

int run(const std::vector<std::string>& optionArgs, const std::function<void()>& step) {
  try {
    const ProbeOptions o = parseOptions(optionArgs);
    // Read before the service log is opened or the engine built, so a bad record is refused before
    // either is touched.
    nlohmann::json record = readRecord(o.documentsDir);
    Services services(o);
    eng::HeadlessOptions ho;
    ho.documentsDir = o.documentsDir;
    ho.device.platformName = o.platform;
    eng::HeadlessApp app(ho);

    // The game's state at the point of the step: the record as start-up
    // leaves it in memory, the services signed in (or not) as the run began.
    USERDATA = std::move(record);
    // Must follow the move into USERDATA and come before the achievements are looked at, as they
    // are judged on the completed record.
    fillInOlderRecord(USERDATA);
    achievements::reset();
    gamecenter::reset();
    gamecenter::initialize();
    app.engine().start();
    // Answers to the sign-in arrive before the snapshot, so whatever they unlock is not reported
    // as the step's doing.
    gamecenter::deliverAnswers();

    const std::set<std::string> before = unlockedIds();
    // Drops the lines logged by start-up; the output below then covers just the step and the
    // answers to it.
    eng::clearLoggedLines();
    step();
    gamecenter::deliverAnswers();

    // The game's console goes to standard error, but for the record's trace,
    // whose SAVE lines lead standard output.
    for (const std::string& line : eng::loggedLines()) {
      if (line == "SAVE")
        std::cout << line << '\n';
      else
        std::cerr << line << '\n';
    }

    const auto& queue = achievements::queue();
    // As a set, the queue gives each id once, and walking LIST below prints them in list order,
    // not in queue order.
    const std::set<std::string> queued(queue.begin(), queue.end());
    for (const achievements::Row& r : achievements::LIST())
      if (!before.count(r.id) && achievements::isUnlocked(r.id))
        std::cout << "UNLOCKED " << r.id << '\n';
    for (const achievements::Row& r : achievements::LIST())
      if (queued.count(r.id)) std::cout << "QUEUED " << r.id << '\n';
    std::cout << "PHOTONS " << utils_save::numberValue(photons_getAmt()).dump() << '\n';
    std::cout << "TOTAL " << achievements::totalAchievementsUnlocked() << std::endl;
    return 0;
  } catch (const Refusal& r) {
    std::cerr << "veyra-probe: " << r.message << std::endl;
    return kBadUsage;
  }
}

}  // namespace

// Drops the word "check" and passes the rest on as options.
int probeAchievements(const std::vector<std::string>& args) {
  if (args.empty() || args.front() != "check") {
    std::cerr << "veyra-probe: achievements: expected \"check\"" << std::endl;
    return kBadUsage;
  }
  return run({args.begin() + 1, args.end()}, [] { achievements::checkForAchievements(); });
}

// KEY and VALUE are taken by position before any option is parsed, so a negative number such as -5
// is a valid value.
int probeMiscSet(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::cerr << "veyra-probe: misc-set: expected KEY VALUE" << std::endl;
    return kBadUsage;
  }
  const std::string key = args[0];
  const std::optional<double> value = parseNumber(args[1]);
  if (key.empty() || !value) {
    std::cerr << "veyra-probe: misc-set: expected a key and a number, not \"" << key << "\" \""
              << args[1] << "\"" << std::endl;
    return kBadUsage;
  }
  // The hooks go in within the step, after start-up and the snapshot, so what they unlock counts
  // as the step's. The achievements check above does not install them.
  return run({args.begin() + 2, args.end()}, [key, value] {
    // The hooks a saving misc_set runs in the game: check, save, post.
    gameWiring().installRecordHooks();
    misc_set(key, *value);
  });
}

}  // namespace app
