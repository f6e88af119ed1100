/*
 * Launches the game on a small scene of its own to try out social posting and the offers popup,
 * then prints what happened. A runner parses the flags, prepares the folder and the log, and
 * builds a ProbeRun, which adds the scene to the game's wiring and starts it. Scene and runner
 * share an Observed struct: the scene stores the popup and its show time there, and the runner
 * waits on them frame by frame. That struct must be made before the ProbeRun and outlive it, since
 * the scene's callbacks and the run's destructor both use it.
 */
#include "app/probe_offers.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>

#include "app/composition.h"
#include "app/harness.h"
#include "engine/engine.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/render.h"
#include "engine/sdl_backend.h"
#include "foundation/magicres.h"
#include "foundation/scenetrace.h"
#include "foundation/servicelog.h"
#include "foundation/shiftingbg.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "progression/fbmanager.h"
#include "progression/popup_inapp.h"
#include "progression/socialsettings.h"
#include "progression/twittermgr.h"

namespace probe_offers {

namespace {

using nlohmann::json;

constexpr int kBadUsage = 2;
// Used both to register the scene and to ask for it at launch, so the two cannot drift apart.
constexpr const char* kProbeScene = "probe_offers";
// The longest a probe waits for the game to settle, in game time.
constexpr double kMaxWaitMs = 10000;
// Long enough for the popup to have popped in and its list to have faded in.
constexpr double kPopupSettledMs = 800;
// Long enough for the micro-blog overlay to have faded in.
constexpr double kPageShownMs = 600;
// A window advances game time by this fixed step, about 33.3 ms a frame; headless runs use the
// step from the options instead.
constexpr double kWindowFrameMs = 1000.0 / 30.0;

// The harness flags a probe understands.
const std::set<std::string> kHarnessFlags = {
    "--documents",  "--services",    "--service-log", "--clock",    "--trace",
    "--store-link", "--social-name", "--social-fail", "--platform", "--seed",
    "--ms",         "--screenshot",  "--dump-tree",   "--window",   "--headless"};

struct ProbeArgs {
  app::HarnessOptions options;
  std::vector<std::string> positional;
  // Empty means the flag was not given, which works because parse refuses an empty value.
  std::string select, web, webUrl;
};

int fail(const std::string& message) {
  std::cerr << "veyra-probe: " << message << "\n";
  return kBadUsage;
}

// Splits the probe's own flags off and reads the rest as veyra reads them.
// An error message, or nothing.
std::optional<std::string> parse(const std::vector<std::string>& args, bool offersFlags,
                                 ProbeArgs& out) {
  std::vector<std::string> harness;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("--", 0) != 0) {
      out.positional.push_back(a);
      continue;
    }
    // Without an "=" the whole word is the name, so "--web=post" and "--web post" both give
    // "--web".
    const std::string name = a.substr(0, a.find('='));
    // Stays null for the social command, so --select and its companions end there as unknown
    // options.
    std::string* own = nullptr;
    if (offersFlags && name == "--select") own = &out.select;
    if (offersFlags && name == "--web") own = &out.web;
    if (offersFlags && name == "--web-url") own = &out.webUrl;
    if (own) {
      // A longer word than the name means the value came after "="; otherwise the next word is
      // used up as the value.
      if (name != a) {
        *own = a.substr(name.size() + 1);
      } else if (i + 1 < args.size()) {
        *own = args[++i];
      }
      // Refuses forms such as "--web=", where nothing follows the sign.
      if (own->empty()) return name + " needs a value";
      continue;
    }
    if (!kHarnessFlags.count(name)) return "unknown option " + name;
    harness.push_back(a);
    // The value travels with its flag, or the 7 of "--seed 7" would be read as a positional on the
    // next turn. The --headless switch takes none.
    if (name == a && name != "--headless" && i + 1 < args.size()) harness.push_back(args[++i]);
  }
  const app::ParsedArgs parsed = app::parseArgs(harness);
  if (!parsed.ok) return parsed.error;
  out.options = parsed.options;
  for (const std::string& t : out.options.traces)
    if (t != "record") return "--trace: a probe traces only \"record\"";
  if (!out.select.empty() && out.select != "free_fb" && out.select != "free_tweet")
    return "--select must be \"free_fb\" or \"free_tweet\", not \"" + out.select + "\"";
  if (!out.web.empty() && out.web != "post" && out.web != "close")
    return "--web must be \"post\" or \"close\", not \"" + out.web + "\"";
  if (!out.web.empty() && !out.webUrl.empty()) return "give --web or --web-url, not both";
  return std::nullopt;
}

std::string number(double v) {
  char buf[64];
  // Whole amounts below 1e15, where a double is still exact, print in full: 1200000 gives
  // "1200000", where %g would give "1.2e+06". Others keep six significant digits, so 2.5 gives
  // "2.5".
  if (std::floor(v) == v && std::fabs(v) < 1e15)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// What the probe's scene saw.
struct Observed {
  // Must be set before the launch, because the scene's shout-out handler writes through it.
  std::ostream* out = nullptr;
  // Set by the runner, not by the scene: it tells the scene whether to show the popup.
  bool offers = false;
  std::shared_ptr<popup_inapp::InappPopup> popup;
  // Game time at which the popup was shown, -1 until then.
  double shownAtMs = -1;
};

// A plain scene over the game's background that shows the offers popup when
// asked to and prints every shout-out it receives.
class ProbeScene : public SceneModule {
 public:
  explicit ProbeScene(Observed& seen) : seen_(seen) {}

  std::shared_ptr<eng::Group> create(const json&) override {
    auto scene = Scene::make();
    auto bg = shiftingbg::create();
    scene->insert(bg);
    // The callbacks below capture this reference and not the scene module, so they do not depend
    // on how long the module lives.
    Observed& seen = seen_;
    scene->addShoutout("onSuccessfulPurchase", [&seen](const json& args) {
      *seen.out << "SHOUTOUT onSuccessfulPurchase " << args.dump() << std::endl;
    });
    if (seen.offers) {
      seen.popup = popup_inapp::create();
      scene->insert(seen.popup);
      seen.popup->x = magicres::CENTER_X;
      seen.popup->y = magicres::CENTER_Y;
      seen.popup->show();
      seen.shownAtMs = eng::nowMs();
    }
    // Each listener call keeps its own running copy, so the ticks get the time since the previous
    // frame: calls at 100 and 133 ms give 33. Starting from now, not 0, keeps the first tick
    // small.
    double last = eng::nowMs();
    const eng::ListenerId frames = eng::addFrameListener([&seen, bg, last]() mutable {
      const double now = eng::nowMs();
      bg->tick(now - last);
      // Releasing the popup in Observed is enough to stop its ticks.
      if (seen.popup) seen.popup->tick(now - last);
      last = now;
    });
    const eng::ListenerId keys =
        eng::Engine::current().input().addKeyListener([&seen](const eng::KeyEvent& ev) {
          // Only the press of "back" goes to the popup, not its release. With no popup the key is
          // reported as not handled.
          return ev.keyName == "back" && ev.phase == eng::KeyPhase::Down && seen.popup &&
                 seen.popup->handleBack();
        });
    // Both listeners belong to the engine and not to the scene, and they refer to Observed, so
    // they have to be taken off when the scene is cleaned.
    scene->onClean = [frames, keys] {
      eng::removeFrameListener(frames);
      eng::Engine::current().input().removeKeyListener(keys);
    };
    return scene;
  }

 private:
  Observed& seen_;
};

// One game launch over a headless engine, or a window, for one probe.
class ProbeRun {
 public:
  // Services, social settings and the trace switch are process-wide, so they are set before the
  // engine and the game start, and put back by the destructor.
  ProbeRun(const app::HarnessOptions& o, Observed& seen) : options_(o), seen_(seen) {
    servicelog::resetServices(o.servicesLoggedIn);
    app::applySocialSettings(o);
    setRecordTrace(!o.traces.empty());
    // The same launch settings in either kind of engine.
    auto configure = [&o](auto& config) {
      // The two settings types differ but share these field names, which is why the lambda takes
      // any type.
      config.documentsDir = o.documentsDir;
      config.assetsDir = o.assetsDir;
      config.device.platformName = o.platform;
      config.seed = o.seed;
      config.wallClockStart = o.clock;
    };
    // A width of 0 stands for no window asked for, and --headless wins when both are given.
    if (o.headless || o.windowW == 0) {
      eng::HeadlessOptions ho;
      configure(ho);
      ho.dtMs = o.dtMs;
      headless_ = std::make_unique<eng::HeadlessApp>(ho);
    } else {
      eng::EngineConfig config;
      configure(config);
      window_ = std::make_unique<eng::Engine>(
          std::make_unique<eng::SdlBackend>(o.windowW, o.windowH), config);
    }
    GameWiring w = app::gameWiring();
    // The factory makes a new scene on each request, and all of them report into the same
    // Observed.
    w.scenes.push_back({kProbeScene, [&seen] { return std::make_unique<ProbeScene>(seen); }});
    w.sceneOverride = SceneRequest{kProbeScene, json::object()};
    startGame(engine(), w);
  }

  ~ProbeRun() {
    // What the scene made goes with the launch, before its engine does.
    seen_.popup.reset();
    // The game ends while its engine still exists, and the engine goes before the globals are
    // reset and the log is closed. Only one of the two engines was ever made; resetting the other
    // does nothing.
    endGame();
    headless_.reset();
    window_.reset();
    setRecordTrace(false);
    socialsettings::resetSettings();
    servicelog::closeLog();
    servicelog::resetServices(false);
  }

  eng::Engine& engine() { return headless_ ? headless_->engine() : *window_; }
  double nowMs() { return engine().nowMs(); }
  bool finished() { return engine().quitting(); }
  void frame() {
    if (headless_)
      headless_->step(1);
    else
      engine().frame(kWindowFrameMs);
  }
  // Runs frames until `done` says so, the run's --ms is reached or the
  // longest wait is over. False when --ms or the wait ended it.
  bool runUntil(const std::function<bool()>& done) {
    // The --ms value is a point in game time, while the default counts from this call: begun at
    // 800 ms, the wait ends at 10800 ms, or at 2000 ms with --ms 2000.
    const double limit = options_.ms >= 0 ? options_.ms : nowMs() + kMaxWaitMs;
    while (!finished()) {
      // Asked before the limit is tested, so a condition that comes true on the last frame still
      // counts.
      if (done()) return true;
      if (nowMs() >= limit) return false;
      frame();
    }
    // A game that is quitting also ends the wait as not done.
    return false;
  }
  // Lets the run go on to its --ms, when one was given.
  void runOut() {
    // A negative value means --ms was not given.
    if (options_.ms < 0) return;
    while (!finished() && nowMs() < options_.ms) frame();
  }
  // The screenshot and the display tree the flags ask for; false when one
  // could not be written.
  bool writeOutputs() {
    // A failed screenshot does not stop the tree from being written, so both are tried and both
    // failures are reported.
    bool ok = true;
    if (!options_.screenshotFile.empty() &&
        !eng::saveScreenshotPNG(engine(), options_.screenshotFile)) {
      std::cerr << "veyra-probe: cannot write " << options_.screenshotFile << "\n";
      ok = false;
    }
    if (!options_.dumpTreeFile.empty() &&
        !eng::writeFileAtomic(options_.dumpTreeFile, app::dumpDisplay(engine()).dump(2) + "\n")) {
      std::cerr << "veyra-probe: cannot write " << options_.dumpTreeFile << "\n";
      ok = false;
    }
    return ok;
  }
  // Touches the centre of a node as a finger would: down, then up.
  void tap(const eng::Node& node) {
    const eng::Box b = node.contentBounds();
    // An edge pair of 100 and 300 gives 200. Both touches go out with the same finger number and
    // no frame between them.
    const double x = (b.xMin + b.xMax) / 2, y = (b.yMin + b.yMax) / 2;
    engine().touch(eng::TouchPhase::Began, 1, x, y);
    engine().touch(eng::TouchPhase::Ended, 1, x, y);
  }

 private:
  app::HarnessOptions options_;
  Observed& seen_;
  std::unique_ptr<eng::HeadlessApp> headless_;
  std::unique_ptr<eng::Engine> window_;
};

// Checks what must hold before a launch: the documents folder and the log.
std::optional<std::string> prepare(const app::HarnessOptions& o) {
  // An empty folder name is let through unchecked. The error code makes a failure a message and
  // not an exception, and a folder that already exists is no failure.
  if (!o.documentsDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(o.documentsDir, ec);
    if (ec || !std::filesystem::is_directory(o.documentsDir))
      return "--documents: cannot use the folder " + o.documentsDir;
  }
  std::string why;
  // Opened before the launch, so that calls made while the game starts can be logged and a bad
  // path is refused early.
  if (!o.serviceLogFile.empty() && !servicelog::openLog(o.serviceLogFile, &why))
    return "--service-log: cannot write " + o.serviceLogFile + ": " + why;
  return std::nullopt;
}

int runSocial(const std::vector<std::string>& args, std::ostream& out) {
  ProbeArgs a;
  if (auto error = parse(args, false, a)) return fail("social: " + *error);
  if (a.positional.size() != 3 || a.positional[0] != "post-achievement")
    return fail("usage: veyra-probe social post-achievement ID TITLE [flags]");
  if (auto error = prepare(a.options)) return fail(*error);
  Observed seen;
  seen.out = &out;
  ProbeRun run(a.options, seen);

  // Empty until the callback has run, which keeps "no answer" apart from an answer of false.
  std::optional<bool> success;
  fbmanager::postAchievement(
      [&success](const json& result) { success = isSet(recordField(result, "success")); },
      {{"achievement_id", a.positional[1]}, {"achievement_text", a.positional[2]}});
  run.runUntil([&] { return success.has_value(); });
  run.runOut();
  const bool written = run.writeOutputs();
  out << "CALLBACK " << (success ? (*success ? "success=true" : "success=false") : "none") << "\n";
  out << "STATUS " << fbmanager::status() << "\n";
  out << "POST_TO_FB " << (isSet(recordField(USERDATA, "post_to_fb")) ? "true" : "false")
      << std::endl;
  // This tests whether an answer came, not what it was: success=false still exits 0, while no
  // callback or an unwritten output exits 1.
  return success && written ? 0 : 1;
}

// The posting on either service is over: nothing in flight, no overlay up,
// no page open.
bool offersSettled(const popup_inapp::InappPopup& popup) {
  // A login under way and a post waiting for one count as unfinished too, though nothing has been
  // sent yet.
  return fbmanager::postsInFlight() == 0 && !fbmanager::hasPendingPost() &&
         fbmanager::status() != fbmanager::LOGGING_IN && !popup.postingOverlay() &&
         !twittermgr::popupOpen();
}

int runOffers(const std::vector<std::string>& args, std::ostream& out) {
  ProbeArgs a;
  if (auto error = parse(args, true, a)) return fail("offers: " + *error);
  if (!a.positional.empty()) return fail("offers: unexpected argument \"" + a.positional[0] + "\"");
  if (auto error = prepare(a.options)) return fail(*error);
  Observed seen;
  seen.out = &out;
  seen.offers = true;
  ProbeRun run(a.options, seen);

  // The popup pops in first, as the player sees it.
  if (!run.runUntil([&] { return seen.popup && run.nowMs() >= seen.shownAtMs + kPopupSettledMs; }))
    return fail("offers: the popup never showed");
  // Taken right after the tap and held, because the run is settled only once the popup has no
  // overlay any more, and its texts are printed after that.
  std::shared_ptr<fbpopup::Overlay> overlay;
  if (!a.select.empty()) {
    run.tap(*seen.popup->row(a.select)->highlight);
    overlay = seen.popup->postingOverlay();
  }
  // The web flags act on the micro-blog page, so they are used only when that offer was tapped.
  if (a.select == "free_tweet" && (!a.web.empty() || !a.webUrl.empty())) {
    const double opened = run.nowMs();
    run.runUntil([&] { return run.nowMs() >= opened + kPageShownMs; });
    webpopup::LocalPage* page = twittermgr::localPage();
    // A page or button that is not there is passed over, and the run goes on to settle.
    if (a.web == "post" && page && page->postButton()) run.tap(*page->postButton());
    if (a.web == "close" && twittermgr::closeButton()) run.tap(*twittermgr::closeButton());
    if (!a.webUrl.empty() && page) page->navigate(a.webUrl);
  }
  // With no offer tapped there is no posting to wait for.
  if (!a.select.empty()) run.runUntil([&] { return offersSettled(*seen.popup); });
  run.runOut();
  const bool written = run.writeOutputs();
  if (overlay)
    for (const std::string& text : overlay->shownTexts()) out << "OVERLAY " << text << "\n";
  out << "PHOTONS " << number(photons_getAmt()) << std::endl;
  return written ? 0 : 1;
}

int runUrlencode(const std::vector<std::string>& args, std::ostream& out) {
  // The text is taken as it stands, so one that begins with two dashes is encoded and not read as
  // a flag. No game is launched.
  if (args.size() != 1) return fail("usage: veyra-probe urlencode TEXT");
  out << twittermgr::urlEncode(args.front()) << std::endl;
  return 0;
}

}  // namespace

std::optional<int> dispatch(const std::string& command, const std::vector<std::string>& args,
                            std::ostream& out) {
  if (command == "social") return runSocial(args, out);
  if (command == "offers") return runOffers(args, out);
  if (command == "urlencode") return runUrlencode(args, out);
  return std::nullopt;
}

}  // namespace probe_offers
