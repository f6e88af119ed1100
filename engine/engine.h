// The engine object: owns the display tree, input routing, timers, tweens,
// sprites, sound, files, native services and the generator, and runs frames in
// a fixed order: input, timers, tweens, sprites, frame listeners, render.
//
// One engine is current at a time; the free functions (stage(), after(),
// tweenTo(), audio(), ...) act on it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/backend.h"
#include "engine/device.h"
#include "engine/events.h"
#include "engine/files.h"
#include "engine/input.h"
#include "engine/native.h"
#include "engine/node.h"
#include "engine/rng.h"
#include "engine/screen.h"
#include "engine/text.h"
#include "engine/timer.h"
#include "engine/tween.h"

namespace eng {

class Sprite;
class Resources;

struct EngineConfig {
  std::string documentsDir;  // empty = the default folder
  std::string assetsDir;     // empty = the default folder
  DeviceInfo device;
  std::uint64_t seed = 1;
  // What the wall clock reads when the engine starts, in the backend's own
  // calendar; it then runs on with the backend's clock (virtual headless,
  // real in a window). None: the backend's clock as it is.
  std::optional<LocalDate> wallClockStart;
};

class Engine {
 public:
  Engine(std::unique_ptr<Backend> backend, EngineConfig config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static bool hasCurrent();

  Backend& backend() { return *backend_; }
  Group& stage() { return *stage_; }
  Group& overlay() { return *overlay_; }  // above the stage: alerts
  Input& input() { return input_; }
  Tweens& tweens() { return tweens_; }
  Timers& timers() { return timers_; }
  Events& events() { return events_; }
  Audio& audio() { return *audio_; }
  Native& native() { return *native_; }
  Rng& rng() { return rng_; }
  Files& files() { return files_; }
  Fonts& fonts() { return fonts_; }
  Resources& resources() { return *resources_; }
  const Screen& screen() const { return screen_; }
  const DeviceInfo& device() const { return config_.device; }
  ListenerList<FrameListener>& frameListeners() { return frames_; }
  double nowMs() { return backend_->nowMs(); }
  // The wall clock and the calendar the game reads: the backend's, moved to
  // the configured start.
  std::int64_t epochSeconds() { return backend_->epochSeconds() + wallClockOffset_; }
  LocalDate localDate() { return backend_->localDate(epochSeconds()); }
  LocalDate localDateOf(std::int64_t seconds) { return backend_->localDate(seconds); }
  std::uint64_t frameCount() const { return frameCount_; }

  // Input, delivered at once (the engine is between frames when called).
  TouchRecord touch(TouchPhase phase, int id, double x, double y);
  // Window pixels -> content.
  TouchRecord touchAtPixel(TouchPhase phase, int id, double px, double py);
  bool key(const std::string& keyName, KeyPhase phase = KeyPhase::Down);
  void gravity(double x, double y, double z);
  void system(SystemEvent ev);
  bool suspended() const { return suspended_; }

  // Sends applicationStart (once, before the first frame).
  void start();
  // One frame without drawing: timers, tweens, sprites, frame listeners.
  // A window that changed its size since the last frame first sends
  // RESIZE_EVENT, with screen() already the new one.
  void stepFrame();
  // Draws the current tree through the backend.
  void present() { backend_->present(*this); }
  // One whole frame: OS events, the frame's steps, drawing, then the wait for
  // the next one. Returns false when the app is to end.
  bool frame(double frameMs);
  // Runs frames at 30 a second until exit is requested. Returns the exit code.
  int run(double maxMs = -1);
  bool quitting() const { return quit_; }
  void quit() { quit_ = true; }

  // Sprites register themselves so frames can advance them.
  void addSprite(Sprite* s);
  void removeSprite(Sprite* s);
  // Unconsumed back keys (nothing acts on them on a desktop).
  int unconsumedBackKeys() const { return unconsumedBack_; }

 private:
  std::unique_ptr<Backend> backend_;
  EngineConfig config_;
  Screen screen_;
  Files files_;
  Fonts fonts_;
  std::unique_ptr<Resources> resources_;
  std::shared_ptr<Group> root_;  // holds stage and overlay
  std::shared_ptr<Group> stage_;
  std::shared_ptr<Group> overlay_;
  Input input_;
  Tweens tweens_;
  Timers timers_;
  Events events_;
  std::unique_ptr<Audio> audio_;
  std::unique_ptr<Native> native_;
  Rng rng_;
  ListenerList<FrameListener> frames_;
  std::vector<Sprite*> sprites_;
  void takeScreen();

  bool started_ = false, suspended_ = false, quit_ = false;
  std::uint64_t frameCount_ = 0;
  int unconsumedBack_ = 0;
  std::int64_t wallClockOffset_ = 0;  // seconds added to the backend's clock
  Engine* previous_ = nullptr;
};

}  // namespace eng
