/*
 * Opens the realm screen headless over a saved record, then either buys a powerup through its
 * dialog or slices corpses and prints the loot. Command line and record are checked before an
 * engine exists. A Visit owns the engine and the screen for one run: its constructor starts the
 * game and waits for the screen, and its destructor takes them down and prints the last saves.
 * Each runner must check that the screen opened before it uses the Visit further.
 */
#include "app/probe_realm.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "gameplay/realm_entity.h"
#include "progression/screen_realm.h"

namespace probe_realm {

namespace {

constexpr int kBadUsage = 2;
// A loot run steps one frame for each slice, so this bounds how long it can last.
constexpr int kMostSlices = 100000;
// Long enough for a dialog to pop in or out and for a cut to end.
constexpr double kSettleMs = 1500;
constexpr double kFadeInMs = 400;

const char* kUsage =
    "usage: veyra-probe realm buy INDEX --documents DIR [--trace record]\n"
    "       veyra-probe realm loot N --documents DIR [--seed S]\n";

int fail(std::ostream& err, const std::string& what) {
  err << "veyra-probe: realm: " << what << "\n" << kUsage;
  return kBadUsage;
}

struct Args {
  std::string action;
  // The powerup's index for buy, the number of slices for loot.
  long long number = 0;
  std::string documents;
  bool traceRecord = false;
  std::uint64_t seed = 1;
};

// False, with the message in `error`, for a bad command line.
bool parse(const std::vector<std::string>& args, Args& a, std::string& error) {
  // Nine digits at most, so the value fits an int and the cast in the index check below loses
  // nothing.
  static const std::regex whole(R"(\d{1,9})");
  // Nineteen nines are still below 2^64, about 1.8e19, so a matching text fits the seed.
  static const std::regex seedShape(R"(\d{1,19})");
  if (args.size() < 2 || (args[0] != "buy" && args[0] != "loot")) {
    error = "expected \"buy INDEX\" or \"loot N\"";
    return false;
  }
  a.action = args[0];
  if (!std::regex_match(args[1], whole)) {
    error = a.action + ": \"" + args[1] + "\" is not a whole number";
    return false;
  }
  a.number = std::stoll(args[1]);
  if (a.action == "buy" && !realm_entity::isPowerupIndex(static_cast<int>(a.number))) {
    error = "buy: the index must be 1 to 5, not " + args[1];
    return false;
  }
  if (a.action == "loot" && a.number > kMostSlices) {
    error = "loot: at most " + std::to_string(kMostSlices) + " slices";
    return false;
  }
  // Every option here takes a value, so the words are read in pairs.
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Tested before the name is looked at, so an unknown option in last place is reported as
    // needing a value.
    if (i + 1 >= args.size()) {
      error = name + " needs a value";
      return false;
    }
    const std::string& v = args[++i];
    if (name == "--documents") {
      a.documents = v;
    } else if (name == "--trace" && a.action == "buy") {
      if (v != "record") {
        error = "--trace must be \"record\", not \"" + v + "\"";
        return false;
      }
      a.traceRecord = true;
    } else if (name == "--seed" && a.action == "loot") {
      if (!std::regex_match(v, seedShape)) {
        error = "--seed expects a whole number";
        return false;
      }
      try {
        a.seed = std::stoull(v);
      } catch (...) {
        error = "--seed is too large";
        return false;
      }
    } else {
      // Also reached by --seed with buy and --trace with loot, since those branches test the
      // action too.
      error = a.action + ": unknown option \"" + name + "\"";
      return false;
    }
  }
  if (a.documents.empty()) {
    error = "--documents DIR is required";
    return false;
  }
  return true;
}

// The record must be there and read as one: the probe never starts a first
// run or sets a damaged file aside.
std::optional<std::string> recordProblem(const std::string& documents) {
  const std::string path = documents + "/" + utils_save::FILE_NAME;
  const std::optional<std::string> text = eng::readFile(path);
  if (!text) return "no readable record at " + path;
  // Malformed text would make parse throw, so accept tests it first. Valid JSON that is not an
  // object, such as [1,2], is refused as well.
  if (!nlohmann::json::accept(*text) || !nlohmann::json::parse(*text).is_object())
    return path + " does not hold a saved record";
  return std::nullopt;
}

// The graveyard, opened over the record, with its tutorial card put away and
// no more corpses to lay out from the stock.
class Visit {
 public:
  Visit(const Args& a, std::ostream& out) : out_(out), trace_(a.traceRecord) {
    // Old lines go before the trace is switched on, so only this visit's saves are counted.
    eng::clearLoggedLines();
    setRecordTrace(trace_);
    eng::HeadlessOptions o;
    o.documentsDir = a.documents;
    o.seed = a.seed;
    o.device.platformName = "Android";
    app_ = std::make_unique<eng::HeadlessApp>(o);
    app::startVeyra(app_->engine(), SceneRequest{screen_realm::NAME});
    // The scene may need some frames to come up. Until then the cast gives null, and after ten
    // tries the screen stays null, which is how a runner learns of the failure.
    for (int i = 0; i < 10 && !screen_; ++i) {
      screen_ = std::dynamic_pointer_cast<screen_realm::Screen>(stagehand().currentGroup());
      if (!screen_) app_->step();
    }
    if (!screen_) return;
    screen_->remaining = 0;
    screen_->stockAtEntry = 0;
    // The card is held weakly, so it may be gone or never have been there.
    if (auto card = screen_->tutorial.tutorial_popup.lock()) card->doClose();
    app_->step();
  }
  ~Visit() {
    // The screen is let go before the game ends, and the flush comes after endGame so that saves
    // made while closing are printed too. The output stream must therefore outlive the visit.
    screen_.reset();
    endGame();
    flushSaves();
    setRecordTrace(false);
  }

  eng::HeadlessApp& app() { return *app_; }
  screen_realm::Screen* screen() { return screen_.get(); }
  void flushSaves() {
    const auto& lines = eng::loggedLines();
    // A log shorter than the position was cleared in between: at position 12 with 3 lines left,
    // reading starts again from 0.
    if (seen_ > lines.size()) seen_ = 0;
    for (; seen_ < lines.size(); ++seen_)
      if (trace_ && lines[seen_] == "SAVE") out_ << "SAVE\n";
  }
  void tap(const eng::Node& node) {
    const eng::Vec2 at = node.localToContent({0, 0});
    app_->tap(at.x, at.y);
  }
  // The dialog showing now, registered or not.
  std::shared_ptr<popup_confirm::Dialog> shownDialog() {
    // Of several open dialogs the last in child order wins. One that is closing is skipped,
    // because the dialog just answered may still be among the children.
    std::shared_ptr<popup_confirm::Dialog> shown;
    for (std::size_t i = 0; i < screen_->numChildren(); ++i)
      if (auto d = std::dynamic_pointer_cast<popup_confirm::Dialog>(screen_->child(i)))
        if (!d->wasDestroyed() && !d->closing) shown = d;
    return shown;
  }

 private:
  std::ostream& out_;
  bool trace_;
  std::unique_ptr<eng::HeadlessApp> app_;
  std::shared_ptr<screen_realm::Screen> screen_;
  std::size_t seen_ = 0;
};

std::string photonsText() {
  return utils_save::numberValue(photons_getAmt()).dump();
}

constexpr int kNotOpened = 1;
const char* kNotOpenedText = "veyra-probe: realm: the graveyard did not open\n";

int runBuy(const Args& a, std::ostream& out, std::ostream& err) {
  Visit visit(a, out);
  auto* screen = visit.screen();
  // The comma prints the message first and then makes the exit code the returned value.
  if (!screen) return err << kNotOpenedText, kNotOpened;
  const vector2 centre(magicres::CENTER_X, magicres::CENTER_Y);
  auto corpse = screen->createEntity(
      centre, centre, realm_entity::Content::ofPowerup(static_cast<int>(a.number)), 3);
  visit.app().advance(kFadeInMs);
  corpse->kill("h");
  // The tap below needs the orb that the kill opens, so it gets time to appear first.
  visit.app().advance(kSettleMs);
  // The player's tap on the opened orb.
  visit.tap(*corpse->powerup_group->icon);
  // Saves made so far are printed before the DIALOG line, and those from the purchase after it.
  visit.flushSaves();
  auto buyDialog = screen->popup_c;
  if (!buyDialog) {
    err << "veyra-probe: realm: the buy dialog did not open\n";
    return 1;
  }
  out << "DIALOG " << buyDialog->options().text.value_or("") << "\n";
  // The dialog gets time to pop in before its first button is tapped, and the second wait lets the
  // answer play out.
  visit.app().advance(kSettleMs);
  visit.tap(*buyDialog->btnYes);
  visit.app().advance(kSettleMs);
  visit.flushSaves();
  // A follow-up dialog is optional; without one, the output goes straight to the balance.
  if (auto next = visit.shownDialog()) {
    out << "DIALOG " << next->options().text.value_or("") << "\n";
    out << "BUTTONS " << next->options().yes_text << "|" << next->options().no_text << "\n";
  }
  out << "PHOTONS " << photonsText() << "\n";
  return 0;
}

// No SAVE lines come from this command, since --trace is refused for it. With N at 0 only the
// METER line is printed.
int runLoot(const Args& a, std::ostream& out, std::ostream& err) {
  Visit visit(a, out);
  auto* screen = visit.screen();
  if (!screen) return err << kNotOpenedText, kNotOpened;
  const vector2 centre(magicres::CENTER_X, magicres::CENTER_Y);
  for (long long i = 0; i < a.number; ++i) {
    // The list's length before the cut shows whether it paid: from 4 to 5 prints the new last
    // entry, still 4 prints nothing.
    const std::size_t paid = screen->lootPaid.size();
    auto corpse = screen->createEntity(centre, centre, realm_entity::Content::none(), 2);
    screen->slice(corpse, centre.add(vector2(10, 0)));
    if (screen->lootPaid.size() > paid) out << "LOOT " << screen->lootPaid.back() << "\n";
    // The field keeps up: cut corpses fade and are swept as in play.
    visit.app().step();
  }
  out << "METER " << screen->kill_count << "\n";
  return 0;
}

}  // namespace

std::optional<int> run(const std::string& cmd, const std::vector<std::string>& args,
                       std::ostream& out, std::ostream& err) {
  // Any other command is left to the caller, with nothing printed.
  if (cmd != "realm") return std::nullopt;
  Args a;
  std::string error;
  if (!parse(args, a, error)) return fail(err, error);
  // Comes before the runners because a Visit starts the game over this folder as soon as it is
  // made.
  if (auto problem = recordProblem(a.documents)) return fail(err, *problem);
  return a.action == "buy" ? runBuy(a, out, err) : runLoot(a, out, err);
}

}  // namespace probe_realm
