// stagehand: the scene manager. Every screen of the game is a scene module,
// registered here by name; the manager builds the entering scene at once,
// plays a transition while both scenes run, then removes the leaving scene and
// drops its module, so each entry into a screen starts with fresh state.
//
// For screen writers:
//
//   class ScreenFoo : public SceneModule {        // module state lives here
//     std::shared_ptr<eng::Group> create(const nlohmann::json& params) override {
//       auto scene = Scene::make();               // or any eng::Group
//       ...draw into scene...
//       scene->frameFunc = [this](double dt) { /* one frame, dt in ms */ };
//       scene->backFunc = [this] { return scene->leaveOnBack([] {...}); };
//       scene->onClean = [this] { /* drop global listeners and timers */ };
//       scene->addShoutout("onSuccessfulPurchase", [this](const nlohmann::json& a) {...});
//       return scene;
//     }
//   };
//   stagehand().registerModule<ScreenFoo>("screen_foo");
//   stagehand().registerScene("screen_bar", [](const nlohmann::json& p) {...});  // stateless
//
//   stagehand().changeScene("screen_foo");                         // (name)
//   stagehand().changeScene("screen_foo", "fade");                  // (name, effect)
//   stagehand().changeScene(params, "screen_foo");                  // (params, name)
//   stagehand().changeScene(params, "screen_foo", "crossfade");     // (params, name, effect)
//   stagehand().changeScene("screen_foo", "fade", "red");           // fade colour by name
//   stagehand().changeScene("screen_foo", "fade", 255, 0, 0);       // or as red, green, blue
//
// The first argument is the parameter record only when it is an object or an
// array; a null first argument is taken as the name (and reported as a bad
// one). Effects: "moveFromRight", "overFromRight" and their Left, Top and
// Bottom variants (one effect time T), "crossfade", "fade", "flip" (2T),
// "downFlip" (4T); anything else finishes after the safe delay (50 ms), or at
// once when params holds `nodelay` = true. A change asked for while one runs
// is dropped and returns true.
//
// Start-up inserts stagehandView() into its root group before the first change.
// Names that come from outside the game (the network) must be checked with
// hasModule() first: an unknown name stops the game.
//
// Frames and the back key: the manager keeps the game's one frame listener
// and one key listener for the scenes. Every frame each live scene (both of
// them during a change) gets onFrame(dt), dt being the engine clock's ms since
// that scene's previous frame (its first counted from when it was built); a
// scene built during a frame starts on the next one, and a cleaned scene gets
// no more. On Android each press of the back key (its "down") is offered once
// to the current scene's onBack, which hands it to its innermost open popup
// first; during a change the leaving scene is asked first, and the entering
// one only when the leaving one did not take it.
//
// Errors (unknown module, a failing factory, new() or clean()) show the alert
// "Stagehand Class - ERROR", log the report between lines of dashes and then
// stop the engine; failed() tells the launcher to exit with an error.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/input.h"
#include "engine/listeners.h"
#include "engine/node.h"
#include "engine/shapes.h"
#include "foundation/frame_clock.h"
#include "foundation/magicres.h"

namespace stagehand_detail {
struct Plan;
}

// The group a scene returns. Any eng::Group will do; this one also carries
// the scene's clean-up and the named methods that doShoutout can reach.
class Scene : public eng::Group {
 public:
  static std::shared_ptr<Scene> make() { return std::make_shared<Scene>(); }

  // Runs when the scene has been left and taken off the view.
  std::function<void()> onClean;
  // Runs right after the scene was built.
  std::function<void()> onInitVars;

  // One frame of the scene, dt in ms (see the manager's frame clock).
  std::function<void(double dt)> frameFunc;
  // The back key, pressed while the scene shows; true when the scene took it.
  std::function<bool()> backFunc;
  // Set once the back key has started the scene on its way out.
  bool handledBack = false;

  virtual void clean() {
    if (onClean) onClean();
  }
  virtual void initVars() {
    if (onInitVars) onInitVars();
  }
  virtual void onFrame(double dt) {
    if (frameFunc) frameFunc(dt);
  }
  virtual bool onBack() { return backFunc && backFunc(); }

  // The back key's way out of the scene, taken once: the first call sets
  // handledBack, runs `leave` and returns true; once handledBack is set the
  // key is not taken, so later presses while the scene goes pass on.
  bool leaveOnBack(const std::function<void()>& leave);

  void addShoutout(const std::string& name, std::function<void(const nlohmann::json&)> fn);
  bool hasShoutout(const std::string& name) const { return shoutouts_.count(name) > 0; }
  // Calls the named method; false when the scene has none of that name.
  bool shoutout(const std::string& name, const nlohmann::json& args);

 private:
  std::map<std::string, std::function<void(const nlohmann::json&)>> shoutouts_;
};

// A loaded scene module: made when the manager loads the module, destroyed
// when it unloads it.
class SceneModule {
 public:
  virtual ~SceneModule() = default;
  // The scene's new(params): builds and returns the scene's group. Throwing
  // or returning null is a fatal error of the manager.
  virtual std::shared_ptr<eng::Group> create(const nlohmann::json& params) = 0;
  // Runs when the module is unloaded.
  virtual void clean() {}
};

class Stagehand {
 public:
  using ModuleFactory = std::function<std::unique_ptr<SceneModule>()>;
  using SceneFunction = std::function<std::shared_ptr<eng::Group>(const nlohmann::json&)>;

  static constexpr double kDefaultEffectMs = 200;
  static constexpr double kDefaultSafeDelayMs = 50;

  // Needs the current engine; reads the visible screen's size (magicres)
  // once. Becomes the current manager; destroy it before the engine.
  Stagehand();
  ~Stagehand();
  Stagehand(const Stagehand&) = delete;
  Stagehand& operator=(const Stagehand&) = delete;

  static Stagehand& current();
  static bool hasCurrent();

  // Registers (or replaces) a module. A factory that throws or returns null
  // counts as a module that failed to load.
  void registerModule(const std::string& name, ModuleFactory factory);
  template <typename M>
  void registerModule(const std::string& name) {
    registerModule(name, [] { return std::make_unique<M>(); });
  }
  // A scene without module state. An empty function is a module without new().
  void registerScene(const std::string& name, SceneFunction fn);
  bool hasModule(const std::string& name) const { return registry_.count(name) > 0; }
  // Whether the module's state object is alive right now.
  bool isLoaded(const std::string& name) const { return loaded_.count(name) > 0; }

  bool changeScene(const nlohmann::json& a, const nlohmann::json& b = nullptr,
                   const nlohmann::json& c = nullptr, const nlohmann::json& d = nullptr,
                   const nlohmann::json& e = nullptr, const nlohmann::json& f = nullptr);
  // Values that are not finite numbers of 0 or more are ignored.
  void changeFxTime(const nlohmann::json& ms);
  void changeSafeDelay(const nlohmann::json& ms);
  double effectTime() const { return effectMs_; }
  double safeDelay() const { return safeDelayMs_; }

  // Calls the named method of the current scene's group (during a change, the
  // leaving one). Returns whether there was one.
  bool doShoutout(const std::string& name, const nlohmann::json& params = nullptr);

  std::string getPrevScene() const { return prev_.name; }
  std::string getCurrScene() const { return curr_.name; }
  std::string getNextScene() const { return next_.name; }
  bool changing() const { return changing_; }
  // The current scene's group; null before the first scene.
  std::shared_ptr<eng::Group> currentGroup() const { return curr_.group; }

  const std::shared_ptr<eng::Group>& stagehandView() const { return view_; }

  // Runs as each scene is about to be built, with its name and parameters
  // (the launcher's scene trace listens here).
  std::function<void(const std::string& name, const nlohmann::json& params)> onSceneEnter;

  // When on, an error is shown in an alert before the game stops.
  bool showDebug = true;
  // An error has stopped the game.
  bool failed() const { return failed_; }
  // An error whose alert nobody answered (a headless run answers none) stops
  // the game now, logged as an answered one is. True when there was one.
  bool stopOnUnansweredError();

 private:
  struct Slot {
    std::string name = "main";
    std::shared_ptr<eng::Group> group;
    magicres::Bounds builtFor;                     // the visible screen its scene was laid out for
    std::optional<frame_clock::FrameClock> clock;  // from when the scene was built
  };
  enum class Layer { Current, Previous, Next, Blocker, Popup, Cover, Count };

  std::shared_ptr<eng::Group>& layer(Layer l) { return layers_[static_cast<int>(l)]; }
  void restack();
  void replaceLayer(Layer l);
  void placeLayer(Layer l, double x, double y);
  void sweepStage(const std::string& sceneName, eng::Group* sceneGroup);
  bool loadNext(const nlohmann::json& params, const std::string& name);
  SceneModule* loadModule(const std::string& name);
  void startEffect(const std::string& effect, const nlohmann::json& params,
                   const nlohmann::json& colour1, const nlohmann::json& colour2,
                   const nlohmann::json& colour3);
  void runPhases(std::shared_ptr<stagehand_detail::Plan> plan, std::size_t index);
  void finishChange();
  void unloadModule(const std::string& name);
  void makeBlocker(bool visible);
  void followBounds();
  // The one frame listener and the one key listener, from the first scene on.
  void listen();
  void runFrame();
  bool offerBack(const eng::KeyEvent& ev);
  bool takeBack(const eng::KeyEvent& ev);
  // The scenes showing now, the leaving one first during a change.
  std::vector<std::shared_ptr<Scene>> liveScenes() const;
  Slot* slotOf(const Scene& scene);
  void report(const std::string& text, const std::string& detail = "");
  void stopWithError(const std::string& message, const std::string& detail);
  // Wraps a callback so it does nothing once this manager is gone.
  std::function<void()> guarded(std::function<void()> fn);

  struct Registration {
    ModuleFactory factory;
    SceneFunction function;
    bool isFunction = false;
  };

  double width_, height_;
  std::shared_ptr<eng::Group> view_;
  std::shared_ptr<eng::Group> layers_[static_cast<int>(Layer::Count)];
  std::shared_ptr<eng::Rect> blocker_;
  std::shared_ptr<eng::Rect> cover_;
  Slot curr_, prev_, next_;
  std::string entering_ = "main";
  double effectMs_ = kDefaultEffectMs;
  double safeDelayMs_ = kDefaultSafeDelayMs;
  bool changing_ = false;
  bool failed_ = false;
  // The first error shown in an alert not answered yet: its message and detail.
  std::optional<std::pair<std::string, std::string>> unanswered_;
  std::map<std::string, Registration> registry_;
  std::map<std::string, std::unique_ptr<SceneModule>> loaded_;
  eng::ListenerId frameListener_ = 0, keyListener_ = 0;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  eng::ListenerId resizeListener_ = 0;
  Stagehand* previous_ = nullptr;
};

// A module whose scene is made by `fn`, for screens that keep no state in
// their module.
std::unique_ptr<SceneModule> moduleOf(Stagehand::SceneFunction fn);

// The current scene manager (made by start-up).
Stagehand& stagehand();
