// The `veyra` command line: options, timed input scripts, the run itself
// (headless on the virtual clock or in a window) and what it leaves behind
// (the display tree as JSON, a screenshot).
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/link_flags.h"
#include "engine/draw_path.h"
#include "engine/engine.h"

namespace app {

// Opens the first scene. The game's start-up replaces the demo here.
using StartFn = std::function<void(eng::Engine&)>;

// The longest run and the latest script event, in ms (about eleven and a half
// days): far beyond any scripted run, and short of the times at which a
// virtual clock stops counting milliseconds.
constexpr double kMaxTimeMs = 1e9;
// The shortest headless frame.
constexpr double kMinDtMs = 1;

struct HarnessOptions {
  bool help = false;
  bool headless = false;
  bool noSpawns = false;     // --no-spawns (headless test seam)
  bool noDamage = false;     // --no-damage (headless test seam)
  std::string documentsDir;  // empty: a temporary folder headless, the user's folder in a window
  std::string assetsDir;     // empty: the engine's default
  std::uint64_t seed = 1;
  double ms = -1;  // run time; negative when not given
  double dtMs = 33;
  // The game's main platform, so the back key (Escape) works; "Win" gives the
  // desktop-simulator profile.
  std::string platform = "Android";
  int windowW = 0, windowH = 0;                  // 0: 640 x 960 headless, 480 x 720 in a window
  eng::DrawPath drawPath = eng::DrawPath::Auto;  // --renderer: how a window draws
  std::string scriptFile;
  std::string dumpTreeFile;
  std::string screenshotFile;
  std::vector<std::string> traces;  // --trace NAME (e.g. "scenes"), repeatable
  std::string demo;                 // --demo NAME: a demo scene instead of the game
  std::string scene;                // --scene NAME: opened after the start-up instead of the first
  nlohmann::json sceneParams = nlohmann::json::object();  // --scene-params JSON
  // --clock: the local date and time the wall clock reads at the start; none:
  // the real clock in a window, the headless backend's fixed start headless.
  std::optional<eng::LocalDate> clock;
  bool servicesLoggedIn = false;  // --services logged-in|logged-out
  std::string serviceLogFile;     // --service-log FILE
  std::string dumpGameFile;       // --dump-game FILE: the game screen's state at the end
  // Settings of the social network's and the micro-blog's stand-ins; none:
  // the game's own values.
  std::optional<std::string> storeLink;   // --store-link TEXT
  std::optional<std::string> socialName;  // --social-name NAME
  bool socialFailFeed = false;            // --social-fail feed
  // --realtime: headless frames paced to the wall clock at --dt.
  bool realtime = false;
  LinkFlags link;  // --link-bind, --link-broadcast, --link-port, --device-name
};

struct ParsedArgs {
  bool ok = false;
  std::string error;
  HarnessOptions options;
};

// A date and time written YYYY-MM-DDTHH:MM:SS, a real one (years 1970 to
// 9999); none for anything else.
std::optional<eng::LocalDate> parseClock(const std::string& text);

// Hands the stand-in settings of the options to the social modules for one
// run (the game's values where the options give none).
void applySocialSettings(const HarnessOptions& options);

// Arguments after the program name.
ParsedArgs parseArgs(const std::vector<std::string>& args);
std::string usage();

struct ScriptEvent {
  enum class Kind { Touch, Key, Tilt, App, Test };
  double t = 0;
  Kind kind = Kind::Touch;
  int line = 0;
  // Touch
  eng::TouchPhase phase = eng::TouchPhase::Began;
  int id = 0;
  double x = 0, y = 0;
  // Key
  std::string key;
  eng::KeyPhase keyPhase = eng::KeyPhase::Down;
  // Tilt
  double gravity[3] = {0, 0, 0};
  // App
  eng::SystemEvent app = eng::SystemEvent::Start;
  // Test: a game screen's test event ("place", ...) and its whole line
  std::string testName;
  nlohmann::json testArgs;
};

struct ParsedScript {
  bool ok = false;
  std::string error;                // "<source>:<line>: <what is wrong>"
  std::vector<ScriptEvent> events;  // in time order; equal times keep file order
};

// One JSON object per line; blank lines are skipped.
ParsedScript parseScript(const std::string& text, const std::string& sourceName);

// Hands one event to the engine. An exit event also ends the run.
void deliver(eng::Engine& engine, const ScriptEvent& ev);

// Feeds script events to the engine at the first frame whose clock time has
// reached their time.
class ScriptFeed {
 public:
  explicit ScriptFeed(std::vector<ScriptEvent> events) : events_(std::move(events)) {}
  // Returns the number of events delivered.
  int deliverDue(eng::Engine& engine, double clockMs);
  bool done() const { return next_ >= events_.size(); }

 private:
  std::vector<ScriptEvent> events_;
  std::size_t next_ = 0;
};

// Type, tag, position, rotation, scale, alpha, visibility, size, text and
// image of the node, and its children for a group.
nlohmann::ordered_json dumpTree(eng::Node& node);
// The whole display tree of the engine: its root, whose children are the
// stage and, above it, the alert overlay.
nlohmann::ordered_json dumpDisplay(eng::Engine& engine);

// Runs after the last frame while the engine still stands; a non-zero result
// becomes the exit code (the game reports a fatal error this way).
using FinishFn = std::function<int(eng::Engine&)>;

// Returns the process exit code: 0, 1 when an output file could not be
// written or the game failed, 2 for a bad script, documents folder or service
// log.
int runHarness(const HarnessOptions& options, const StartFn& start, const FinishFn& finish = {});
// Chooses what to start from the parsed options; an empty function refuses
// them (the chooser has said why) and the run exits 2.
using StartChooser = std::function<StartFn(const HarnessOptions&)>;
int harnessMain(int argc, char** argv, const StartChooser& choose, const FinishFn& finish = {});

}  // namespace app
