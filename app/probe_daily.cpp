/*
 * Plays the daily reward and the upgrade purchases headless on a saved record and prints what the
 * player would see. Both commands check every argument and the record before the engine starts,
 * then drive the real screens by advancing the clock and tapping buttons. A SaveTrace is flushed
 * around each printed line, so SAVE lines stand where the writes happened. The daily command puts
 * a small host scene in the menu's place, while the upgrades command opens the game's own screen.
 */
#include "app/probe_daily.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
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
#include "progression/popup_upgrade.h"
#include "progression/prizehandler.h"
#include "progression/screen_upgrades.h"

namespace probe_daily {

namespace {

constexpr int kBadUsage = 2;
// Long enough for any popup of these screens to pop in or out, and for the
// upgrades screen to come in and open.
constexpr double kSettleMs = 1500;
// Both registers the host scene and requests it as the first one, so the two uses must match.
constexpr const char* kHostScene = "probe_daily_menu";

const char* kUsage =
    "usage: veyra-probe daily --documents DIR --clock YYYY-MM-DDTHH:MM:SS [--seed N] "
    "[--collect] [--trace record]\n"
    "       veyra-probe upgrades buy ID... --documents DIR [--trace record]\n";

// Returns the exit code, so a caller can report and leave in one statement.
int fail(std::ostream& err, const std::string& what) {
  err << "veyra-probe: " << what << "\n" << kUsage;
  return kBadUsage;
}

struct Common {
  std::string documents;
  bool traceRecord = false;
};

// Takes the options both subcommands share; false (with the message in
// `error`) for a bad one.
bool takeCommon(const std::string& name, const std::vector<std::string>& args, std::size_t& i,
                Common& c, std::string& error) {
  // Steps i on to the value, and since i is the caller's own loop index, the loop then carries on
  // after it. On null the error is already set.
  auto value = [&]() -> const std::string* {
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return nullptr;
    }
    return &args[++i];
  };
  if (name == "--documents") {
    const std::string* v = value();
    if (!v) return false;
    c.documents = *v;
    return true;
  }
  if (name == "--trace") {
    const std::string* v = value();
    if (!v) return false;
    if (*v != "record") {
      error = "--trace must be \"record\", not \"" + *v + "\"";
      return false;
    }
    c.traceRecord = true;
    return true;
  }
  error = "unknown option \"" + name + "\"";
  return false;
}

// The record must be there and read as one: the probe never starts a first
// run or sets a damaged file aside.
std::optional<std::string> recordProblem(const std::string& documents) {
  if (documents.empty()) return "--documents DIR is required";
  const std::string path = (std::filesystem::path(documents) / utils_save::FILE_NAME).string();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return "no record at " + path;
  const std::optional<std::string> text = eng::readFile(path);
  if (!text) return "cannot read " + path;
  // Only a check: the parsed record is thrown away, and the game loads the file itself at
  // start-up.
  const nlohmann::json record = nlohmann::json::parse(*text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return path + " is not a saved record";
  return std::nullopt;
}

// Prints the record's SAVE lines logged since the last call, so they come
// out in order with the probe's own lines.
class SaveTrace {
 public:
  // Made before the engine, so saves during start-up are caught. Old log lines are cleared first,
  // which lets the count start at zero.
  SaveTrace(std::ostream& out, bool on) : out_(out), on_(on) {
    eng::clearLoggedLines();
    setRecordTrace(on);
  }
  ~SaveTrace() { setRecordTrace(false); }
  void flush() {
    const auto& lines = eng::loggedLines();
    // A log shorter than the count has been cleared in between, so reading starts again at its
    // first line.
    if (seen_ > lines.size()) seen_ = 0;
    for (; seen_ < lines.size(); ++seen_)
      if (on_ && lines[seen_] == "SAVE") out_ << "SAVE\n";
  }

 private:
  std::ostream& out_;
  bool on_;
  // Index of the next log line to look at.
  std::size_t seen_ = 0;
};

eng::HeadlessOptions headlessOptions(const std::string& documents, std::uint64_t seed) {
  eng::HeadlessOptions o;
  o.documentsDir = documents;
  o.seed = seed;
  // The game's main platform, as the launcher runs it.
  o.device.platformName = "Android";
  return o;
}

// Aims at the node's own origin, converted to content coordinates, so the tap follows the button
// wherever its popup has put it. The popup must have settled first.
void tapAt(eng::HeadlessApp& app, const eng::Node& node) {
  const eng::Vec2 at = node.localToContent({0, 0});
  app.tap(at.x, at.y);
}

std::string photonsText() {
  return utils_save::numberValue(photons_getAmt()).dump();
}

// A scene that stands where the main menu will: it runs the daily check as
// the menu does when it is built.
class MenuHost : public SceneModule {
 public:
  // The callback gets the popup while the scene is still being built, or null when the daily check
  // shows none.
  explicit MenuHost(std::function<void(std::shared_ptr<prizehandler::RewardPopup>)> done)
      : done_(std::move(done)) {}
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    done_(prizehandler::runDailyCheck(scene.get()));
    return scene;
  }

 private:
  std::function<void(std::shared_ptr<prizehandler::RewardPopup>)> done_;
};

}  // namespace

std::optional<eng::LocalDate> parseClock(const std::string& text) {
  // Fixed digit counts mean the conversions below can neither fail nor overflow, and no field can
  // be negative.
  static const std::regex shape(R"((\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2}))");
  std::smatch m;
  if (!std::regex_match(text, m, shape)) return std::nullopt;
  eng::LocalDate d;
  d.year = std::stoi(m[1]);
  d.month = std::stoi(m[2]);
  d.day = std::stoi(m[3]);
  d.hour = std::stoi(m[4]);
  d.minute = std::stoi(m[5]);
  d.second = std::stoi(m[6]);
  // By this rule 2024 and 2000 are leap years and 1900 is not.
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  const int monthDays[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before it indexes monthDays.
  if (d.month < 1 || d.month > 12) return std::nullopt;
  if (d.day < 1 || d.day > monthDays[d.month - 1]) return std::nullopt;
  if (d.hour > 23 || d.minute > 59 || d.second > 59) return std::nullopt;
  return d;
}

int runDaily(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Common common;
  std::optional<eng::LocalDate> clock;
  std::uint64_t seed = 1;
  bool collect = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--collect") {
      collect = true;
    } else if (a == "--clock" || a == "--seed") {
      if (i + 1 >= args.size()) return fail(err, "daily: " + a + " needs a value");
      const std::string& v = args[++i];
      if (a == "--clock") {
        clock = parseClock(v);
        if (!clock)
          return fail(
              err, "daily: --clock expects a date and time YYYY-MM-DDTHH:MM:SS, got \"" + v + "\"");
      } else {
        // Nineteen digits at most still fit in 64 unsigned bits, and a minus sign, which stoull
        // would accept, is refused.
        static const std::regex whole(R"(\d{1,19})");
        if (!std::regex_match(v, whole)) return fail(err, "daily: --seed expects a whole number");
        try {
          seed = std::stoull(v);
        } catch (...) {
          return fail(err, "daily: --seed is too large");
        }
      }
    } else {
      std::string error;
      // Gets i by reference, as an option with a value uses up two arguments.
      if (!takeCommon(a, args, i, common, error)) return fail(err, "daily: " + error);
    }
  }
  if (!clock) return fail(err, "daily: --clock is required");
  if (auto problem = recordProblem(common.documents)) return fail(err, "daily: " + *problem);

  SaveTrace saves(out, common.traceRecord);
  eng::HeadlessApp app(headlessOptions(common.documents, seed));
  // Has to come before startGame, because the daily check runs while the first scene is built.
  app.backend().setDateNow(*clock);

  // Filled by reference from the host scene's callback during startGame; if it stays null, the
  // output is NONE and --collect does nothing.
  std::shared_ptr<prizehandler::RewardPopup> popup;
  GameWiring wiring = app::gameWiring();
  wiring.scenes.push_back({kHostScene, [&popup] {
                             return std::make_unique<MenuHost>(
                                 [&popup](auto shown) { popup = std::move(shown); });
                           }});
  // Makes the start-up open the host scene instead of its usual first one.
  wiring.sceneOverride = SceneRequest{kHostScene};
  startGame(app.engine(), wiring);
  // Prints start-up's saves, those of the daily check included, ahead of the message.
  saves.flush();
  out << (popup ? "MESSAGE " + prizehandler::rewardMessage(popup->grant) : std::string("NONE"))
      << "\n";
  // The popup has to finish coming in before its button can be tapped.
  app.advance(kSettleMs);
  if (collect && popup) {
    tapAt(app, *popup->btnCollect);
    // Gives the collecting time to finish, so its saves are there for the flush below.
    app.advance(kSettleMs);
  }
  saves.flush();
  endGame();
  return 0;
}

int runUpgrades(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty() || args.front() != "buy") return fail(err, "upgrades: expected \"buy ID...\"");
  Common common;
  std::vector<std::string> ids;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Whatever does not begin with two dashes is an id, so ids and options may be mixed. An id
    // given twice is bought twice, one level after the other if the balance allows.
    if (a.rfind("--", 0) != 0) {
      // Checked before anything starts, so a misspelt id leaves the record untouched even when
      // good ids come before it.
      if (!popup_upgrade::find(a))
        return fail(err, "upgrades: \"" + a +
                             "\" is not an upgrade (photoabsorption, luminescence, "
                             "darkresistance, lightsummoner, brightshieldrune)");
      ids.push_back(a);
      continue;
    }
    std::string error;
    if (!takeCommon(a, args, i, common, error)) return fail(err, "upgrades: " + error);
  }
  if (ids.empty()) return fail(err, "upgrades: buy needs at least one id");
  if (auto problem = recordProblem(common.documents)) return fail(err, "upgrades: " + *problem);

  SaveTrace saves(out, common.traceRecord);
  eng::HeadlessApp app(headlessOptions(common.documents, 1));
  app::startVeyra(app.engine(), SceneRequest{screen_upgrades::NAME});
  app.advance(kSettleMs);
  // The cast gives null both when no scene is open and when another one is. That exits 1, apart
  // from the 2 of bad usage.
  auto screen = std::dynamic_pointer_cast<screen_upgrades::Screen>(stagehand().currentGroup());
  if (!screen) {
    endGame();
    err << "veyra-probe: upgrades: the upgrades screen did not open\n";
    return 1;
  }
  for (const std::string& id : ids) {
    // The player dismisses an alert left from the id before.
    if (auto alert = screen->popup_confirm) {
      alert->close();
      app.advance(kSettleMs);
    }
    // Replaces the screen's current upgrade popup, so popup_upgrade is read only after it.
    screen->openUpgrade(id);
    auto popup = screen->popup_upgrade;
    // Flushed first, so saves made up to the opening of this popup come out before its BODY line.
    // The body is built from the level before the purchase.
    saves.flush();
    out << "BODY " << popup_upgrade::bodyText(*popup->upgrade, popup->level) << "\n";
    // One settling lets the popup come in before the tap; the one after the tap lets the purchase
    // and any alert finish before the results are read.
    app.advance(kSettleMs);
    tapAt(app, *popup->panel->btn_yes);
    app.advance(kSettleMs);
    saves.flush();
    if (auto alert = screen->popup_confirm)
      out << "ALERT " << alert->options().text.value_or("") << "\n";
    // Printed whether or not the purchase went through, so an unchanged level beside an ALERT line
    // shows a refusal.
    out << "LEVEL " << id << " " << upgrade_getUpgradeLevel(id) << "\n";
    out << "PHOTONS " << photonsText() << "\n";
  }
  endGame();
  // Comes after endGame, so a save made while the game ends is printed too.
  saves.flush();
  return 0;
}

std::optional<int> run(const std::string& cmd, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err) {
  if (cmd == "daily") return runDaily(args, out, err);
  if (cmd == "upgrades") return runUpgrades(args, out, err);
  // Leaves a command that is not handled here to the caller.
  return std::nullopt;
}

}  // namespace probe_daily
