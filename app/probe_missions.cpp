/*
 * Runs one missions command from the command line: it splits the words into positionals, flag
 * values and switches, checks them, and only then builds a headless engine. The show and update
 * commands put the record into the global USERDATA by hand, while buy starts the whole game on the
 * missions screen and taps its buttons. These three end in the same listing, which reads USERDATA,
 * so a record must be in place before it runs. Record saves reach the output by way of the
 * engine's log, which is cleared before the engine starts and read again at chosen moments.
 */
#include "app/probe_missions.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "progression/missions.h"
#include "progression/popup_missions.h"
#include "progression/screen_missions.h"

namespace app {

namespace {

using nlohmann::json;

// Exit code for refused input, kept apart from the 1 that update returns when the record could not
// be saved.
constexpr int kBadUsage = 2;
// A tapped dialog has popped in well within this; the screen settles (check
// marks, bar, level-up) within the cap.
constexpr double kDialogOpenMs = 800;
constexpr double kSettleCapMs = 30000;
constexpr double kSceneOpenCapMs = 5000;

int usage() {
  std::cerr << "usage: veyra-probe missions goal KIND LEVEL [--seed N]\n"
               "       veyra-probe missions show --documents DIR\n"
               "       veyra-probe missions update --documents DIR --counters FILE [--seed N] "
               "[--save] [--trace record]\n"
               "       veyra-probe missions buy ROW --documents DIR [--yes-taps N] "
               "[--trace record]\n";
  return kBadUsage;
}

int bad(const std::string& message) {
  std::cerr << "veyra-probe: missions: " << message << "\n";
  return kBadUsage;
}

// A non-empty error means parsing stopped at that word, so the other fields may be only partly
// filled and must not be used.
struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // --flag value
  bool save = false;
  bool traceRecord = false;
  std::string error;
};

// Flags may stand anywhere among the positional words, and a repeated flag keeps its last value.
// Whether a flag suits the command is not checked here; each runner reads the ones it needs.
Args parse(const std::vector<std::string>& in) {
  static const std::vector<std::string> valued = {"--seed", "--documents", "--counters",
                                                  "--yes-taps"};
  Args a;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const std::string& w = in[i];
    if (w == "--save") {
      a.save = true;
    } else if (w == "--trace") {
      if (i + 1 >= in.size() || in[i + 1] != "record") {
        a.error = "--trace takes \"record\"";
        return a;
      }
      a.traceRecord = true;
      ++i;
    } else if (std::find(valued.begin(), valued.end(), w) != valued.end()) {
      if (i + 1 >= in.size()) {
        a.error = w + " needs a value";
        return a;
      }
      // Takes the next word whatever it looks like: "--seed --save" stores "--save" as the seed,
      // which seedOf then refuses, and the save switch stays off.
      a.values[w] = in[++i];
    } else if (w.rfind("--", 0) == 0) {
      a.error = "unknown option " + w;
      return a;
    } else {
      a.positional.push_back(w);
    }
  }
  return a;
}

// A whole number in [lo, hi], the whole text.
std::optional<long long> wholeIn(const std::string& text, long long lo, long long hi) {
  // The limit of twelve digits keeps std::stoll from overflowing and throwing. "007" passes as 7;
  // an empty text, "+5" and "5 " do not match.
  static const std::regex digits(R"(-?\d{1,12})");
  if (!std::regex_match(text, digits)) return std::nullopt;
  const long long v = std::stoll(text);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// A JSON record from a file: an object, nested no deeper than a saved record
// may be. Nothing otherwise, with the reason in `why`.
std::optional<json> readRecordFile(const std::string& path, std::string& why) {
  const std::optional<std::string> text = eng::readFile(path);
  if (!text) {
    why = "cannot read " + path;
    return std::nullopt;
  }
  std::optional<json> v = utils_save::decodeObject(*text);
  if (!v) why = path + " does not hold a JSON record";
  return v;
}

// The player's record of DIR, with missions in it.
std::optional<json> readPlayerRecord(const std::string& dir, std::string& why) {
  if (dir.empty()) {
    why = "--documents DIR is required";
    return std::nullopt;
  }
  std::optional<json> record = readRecordFile(dir + "/" + utils_save::FILE_NAME, why);
  // An unreadable record skips this test and is returned empty below, with the reason
  // readRecordFile already gave.
  if (record && !recordField(*record, "missions").is_object()) {
    why = "the record in " + dir + " has no missions (the game makes them at start-up)";
    return std::nullopt;
  }
  return record;
}

eng::HeadlessOptions headlessFor(const std::string& dir, std::uint64_t seed) {
  eng::HeadlessOptions o;
  o.documentsDir = dir;
  o.seed = seed;
  o.device.platformName = "Android";
  return o;
}

std::optional<std::uint64_t> seedOf(const Args& a, std::string& why) {
  auto it = a.values.find("--seed");
  // A fixed default makes runs without --seed start from the same seed each time.
  if (it == a.values.end()) return 1;
  const auto v = wholeIn(it->second, 0, 999999999999LL);
  if (!v) why = "--seed needs a whole number of 0 or more, not \"" + it->second + "\"";
  return v ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*v)) : std::nullopt;
}

// Reads the global USERDATA, so the caller must have filled it or started the game first. A goal
// or progress that is not a number prints as 0, and an id that is not a string prints as its JSON
// text.
void printShow() {
  const json& record = recordField(USERDATA, "missions");
  std::cout << "LEVEL " << missions::levelOf(record) << '\n';
  const json& list = recordField(record, "list");
  if (list.is_array()) {
    for (const json& m : list) {
      const json& id = recordField(m, "id");
      const json& progress = recordField(m, "progress");
      const json& goal = recordField(m, "max_progress");
      std::cout << "MISSION " << (id.is_string() ? id.get<std::string>() : id.dump()) << ' '
                << (progress.is_number() ? progress.dump() : "0") << ' '
                << (goal.is_number() ? goal.dump() : "0") << ' '
                << (missions::countsAsCompleted(m) ? 1 : 0) << ' ' << missions::textOf(m) << '\n';
    }
  }
  std::cout << "COST " << missions::getCurrentMissionCost() << '\n';
}

// The engine's log is not echoed; the record's SAVE lines are passed on.
class SaveLines {
 public:
  // Clearing the log here drops lines from before the command, so make this object before the
  // engine whose saves are to be reported.
  SaveLines() { eng::clearLoggedLines(); }
  // The position is kept between calls, so each SAVE is printed once, at the first flush after it
  // was logged. Where flush is called thus decides where SAVE stands in the output.
  void flush() {
    const auto& lines = eng::loggedLines();
    for (; seen_ < lines.size(); ++seen_)
      if (lines[seen_] == "SAVE") std::cout << "SAVE\n";
  }

 private:
  std::size_t seen_ = 0;
};

int runGoal(const Args& a) {
  // The command word counts as a positional: "goal", KIND and LEVEL make three.
  if (a.positional.size() != 3) return usage();
  const missions::Kind* kind = missions::db_getMission(a.positional[1]);
  if (!kind) return bad("no kind of mission is called \"" + a.positional[1] + "\"");
  const auto level = wholeIn(a.positional[2], 1, missions::MAX_LEVEL);
  if (!level)
    return bad("LEVEL must be a whole number from 1 to " + std::to_string(missions::MAX_LEVEL) +
               ", not \"" + a.positional[2] + "\"");
  std::string why;
  const auto seed = seedOf(a, why);
  if (!seed) return bad(why);
  // Nothing below names the engine; it is built first so that the seed is in force when
  // create_field makes the mission.
  eng::HeadlessApp app(headlessFor("", *seed));
  std::cout << kind->create_field(*level)["max_progress"].dump() << '\n';
  return 0;
}

// Everything that can be refused is checked before the engine is built and USERDATA is touched, so
// bad input changes nothing.
int runShowOrUpdate(const Args& a, bool update) {
  if (a.positional.size() != 1) return usage();
  std::string why;
  const std::string dir = a.values.count("--documents") ? a.values.at("--documents") : "";
  std::optional<json> record = readPlayerRecord(dir, why);
  if (!record) return bad(why);
  std::optional<json> counters;
  if (update) {
    if (!a.values.count("--counters")) return bad("update needs --counters FILE");
    counters = readRecordFile(a.values.at("--counters"), why);
    if (!counters) return bad(why);
  }
  const auto seed = seedOf(a, why);
  if (!seed) return bad(why);

  setRecordTrace(a.traceRecord);
  SaveLines saves;
  eng::HeadlessApp app(headlessFor(dir, *seed));
  // The mission functions and the listing work on this global, so the record moves there before
  // either is called.
  USERDATA = std::move(*record);
  if (update) {
    const bool mattered = missions::updateMissions(USERDATA, *counters);
    std::cout << "RESULT " << (mattered ? "true" : "false") << '\n';
    // A failed save ends the command with 1, after RESULT but before the listing.
    if (a.save && !utils_save::saveUserData(USERDATA)) {
      std::cerr << "veyra-probe: missions: the record could not be saved\n";
      return 1;
    }
    // Flushed only now, so that SAVE follows the RESULT line.
    saves.flush();
  }
  printShow();
  // Leaves no player's record in the global once the command is over.
  USERDATA = json::object();
  return 0;
}

// Taps the button where the player sees it.
void tapButton(eng::HeadlessApp& app, const eng::Node& button) {
  // The button's own origin, mapped through its parents into content coordinates, which is where
  // the tap is aimed.
  const eng::Vec2 at = button.localToContent({0, 0});
  app.tap(at.x, at.y);
}

// Frames until the popup of the screen has nothing left to do.
void settle(eng::HeadlessApp& app) {
  const double end = app.nowMs() + kSettleCapMs;
  while (app.nowMs() < end) {
    // The popup is looked up afresh each frame, so a replaced one is not waited on. With no popup
    // the loop runs on to the cap, and the caller then prints whatever state was reached.
    auto p = screen_missions::currentPopup();
    if (p && p->settled()) break;
    app.step(1);
  }
}

int runBuy(const Args& a) {
  if (a.positional.size() != 2) return usage();
  const auto row = wholeIn(a.positional[1], 1, missions::MISSIONS_PER_LEVEL);
  if (!row) return bad("ROW must be 1, 2 or 3, not \"" + a.positional[1] + "\"");
  long long yesTaps = 1;
  if (a.values.count("--yes-taps")) {
    // Zero is allowed: the dialog is opened and its text printed, but nobody answers it.
    const auto n = wholeIn(a.values.at("--yes-taps"), 0, 100);
    if (!n) return bad("--yes-taps needs a whole number from 0 to 100");
    yesTaps = *n;
  }
  std::string why;
  const std::string dir = a.values.count("--documents") ? a.values.at("--documents") : "";
  // Read only to refuse a bad record early; the game below is given the folder, not this copy.
  if (!readPlayerRecord(dir, why)) return bad(why);

  setRecordTrace(a.traceRecord);
  SaveLines saves;
  eng::HeadlessApp app(headlessFor(dir, 1));
  startVeyra(app.engine(), SceneRequest{screen_missions::NAME});
  // The wait ends when the missions scene is current and the change to it is over, or at the cap
  // in game time.
  const double openBy = app.nowMs() + kSceneOpenCapMs;
  while ((stagehand().getCurrScene() != screen_missions::NAME || stagehand().changing()) &&
         app.nowMs() < openBy)
    app.step(1);
  auto popup = screen_missions::currentPopup();
  int code = 0;
  // Rows count from 1 and buttons from 0, so row 3 is index 2. The test below checks the popup,
  // then the range, then the slot, each guarding the next.
  const std::size_t index = static_cast<std::size_t>(*row) - 1;
  if (!popup || index >= popup->buyButtons.size() || !popup->buyButtons[index]) {
    code = bad("row " + std::to_string(*row) + " has no buy button (its mission is completed)");
  } else {
    saves.flush();
    tapButton(app, *popup->buyButtons[index]);
    app.advance(kDialogOpenMs);
    std::shared_ptr<popup_confirm::Dialog> dialog = popup->dialog;
    if (!dialog) {
      code = bad("no dialog opened");
    } else {
      std::cout << "DIALOG " << dialog->options().text.value_or("") << '\n';
      // Holding the button keeps it alive for the second and later taps, even if the first one
      // closes its dialog.
      const std::shared_ptr<veyra_ui::Button> first = dialog->btnYes;
      for (long long n = 0; n < yesTaps; ++n) {
        tapButton(app, *first);
        app.step(1);
      }
      settle(app);
      saves.flush();
      printShow();
      std::cout << "PHOTONS " << static_cast<long long>(photons_getAmt()) << '\n';
    }
  }
  // The dialog and button handles ended with the block above; the popup is let go here, before
  // endGame takes the game down. The engine goes last, when app leaves scope.
  popup.reset();
  endGame();
  return code;
}

}  // namespace

int runMissionsProbe(const std::vector<std::string>& args) {
  const Args a = parse(args);
  if (!a.error.empty()) return bad(a.error);
  if (a.positional.empty()) return usage();
  // Flags are already split off, so "--seed 5 goal KIND 2" still finds "goal" in front.
  const std::string& what = a.positional.front();
  if (what == "goal") return runGoal(a);
  if (what == "show") return runShowOrUpdate(a, false);
  if (what == "update") return runShowOrUpdate(a, true);
  if (what == "buy") return runBuy(a);
  return usage();
}

}  // namespace app
