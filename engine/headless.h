// The backend for tests and scripted runs: no window and no audio device. The
// clock is virtual and moves only when a frame is waited for (or when a test
// moves it), the calendar is fixed to UTC so every machine sees the same date,
// and sound and native calls are recorded for assertions.
//
// HeadlessApp wraps an Engine over this backend and drives it frame by frame
// the way the window loop does: events, then the frame, then the clock moves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/backend.h"
#include "engine/device.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/native.h"
#include "engine/screen.h"
#include "engine/timer.h"

namespace eng {

// Calendar arithmetic in UTC (proleptic Gregorian), independent of the
// machine's time zone.
LocalDate utcDateOf(std::int64_t epochSeconds);
std::int64_t epochOfUtcDate(const LocalDate& date);

// The clock shared by the headless backend and its recorders.
struct VirtualClock {
  double ms = 0;
};

struct AudioCall {
  std::string what;  // "load", "play", "stop", "pause", "resume", "volume", "device"
  int channel = 0;
  int handle = 0;
  int loops = 0;
  double volume = 0;    // the channel's volume (for "play": at the start)
  bool paused = false;  // for "device": whether the output was paused
  std::string file;     // for "load"; for "play" the file of the handle
  double atMs = 0;
};

// Records what the engine asks of the sound output and keeps a channel table
// that ends sounds on the virtual clock.
//
// A run lasts as long as it likes, so only the latest calls are kept (loops
// set their volumes every frame), and a volume that changes nothing is not a
// call at all. A test that reads a whole run asks for every call.
class RecordingAudioOut : public AudioOut {
 public:
  // How many of the latest calls are kept unless every call is asked for.
  static constexpr std::size_t kRecentCalls = 4096;

  explicit RecordingAudioOut(const VirtualClock& clock) : clock_(clock) {}

  int load(const std::string& file) override;
  double lengthMs(int handle) const override;
  void play(int channel, int handle, int loops) override;
  void stop(int channel) override;
  void pause(int channel) override;
  void resume(int channel) override;
  void setVolume(int channel, double v) override;
  bool playing(int channel) const override;
  void pauseDevice(bool paused) override;

  // The latest calls, oldest first: all of them once keepEveryCall(true).
  const std::deque<AudioCall>& calls() const { return calls_; }
  std::vector<AudioCall> callsOf(const std::string& what) const;
  void clearCalls() { calls_.clear(); }
  void keepEveryCall(bool on) { keepEveryCall_ = on; }
  // The file a handle was loaded from; empty for an unknown handle.
  std::string fileOf(int handle) const;
  // The handle on a channel that is still sounding or paused, else 0.
  int handleOn(int channel) const;
  double volume(int channel) const;
  bool devicePaused() const { return devicePaused_; }

 private:
  struct Loaded {
    std::string file;
    double lengthMs = 0;
  };
  struct Channel {
    int handle = 0;
    int loops = 0;
    double volume = 1;
    bool active = false;
    bool paused = false;
    double startMs = 0;
    // Time spent paused (by the channel or the device) since the start.
    double pausedMs = 0;
    double pauseBeganMs = 0;
  };
  Channel& channel(int ch) { return channels_[ch]; }
  double pausedSoFar(const Channel& c) const;
  bool frozen(const Channel& c) const { return c.paused || devicePaused_; }
  void freeze(Channel& c, bool wasFrozen);
  void record(AudioCall call);
  std::vector<int> targets(int channel) const;

  const VirtualClock& clock_;
  std::vector<Loaded> loaded_;  // handle = index + 1
  std::map<int, Channel> channels_;
  std::deque<AudioCall> calls_;
  bool keepEveryCall_ = false;
  bool devicePaused_ = false;
};

// Does nothing outside the game, like NullHost, and remembers each call.
class RecordingHost : public NativeHost {
 public:
  struct Call {
    std::string what;  // "openURL", "vibrate", "idleTimer", "statusBar"
    std::string arg;   // the address, or "on"/"off"
  };
  void openURL(const std::string& url) override { calls_.push_back({"openURL", url}); }
  void vibrate() override { calls_.push_back({"vibrate", ""}); }
  void setIdleTimer(bool enabled) override {
    calls_.push_back({"idleTimer", enabled ? "on" : "off"});
  }
  void setStatusBarHidden(bool hidden) override {
    calls_.push_back({"statusBar", hidden ? "hidden" : "shown"});
  }
  const std::vector<Call>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
};

struct HeadlessConfig {
  int pixelW = 640, pixelH = 960;
  double dtMs = 33;
  // 2026-01-15 12:00:00 UTC.
  std::int64_t epochAtZero = 1768478400;
  // Text measured as a window measures it, with the real typeface; fixed
  // metrics (each code point size / 2 wide) are for tests that ask for them.
  bool fixedTextMetrics = false;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(HeadlessConfig config = {});

  double nowMs() override { return clock_.ms; }
  std::int64_t epochSeconds() override;
  LocalDate localDate(std::int64_t epochSeconds) override { return utcDateOf(epochSeconds); }
  std::int64_t epochOfLocalDate(const LocalDate& date) override { return epochOfUtcDate(date); }
  Screen screen() const override { return Screen::forWindow(pixelW_, pixelH_); }
  void pollEvents(Engine&) override {}
  void present(Engine&) override {}
  // Moves the clock by the configured frame time; the requested one is for
  // real clocks that pace themselves.
  void waitNextFrame(double frameMs) override;
  AudioOut& audioOut() override { return audio_; }
  NativeHost& nativeHost() override { return host_; }
  bool fixedTextMetrics() const override { return fixedTextMetrics_; }

  void advanceClock(double ms);
  double dtMs() const { return dtMs_; }
  void setDtMs(double ms);
  // The calendar: epoch seconds at clock 0, or the date it is now.
  void setEpochAtZero(std::int64_t seconds) { epochAtZero_ = seconds; }
  std::int64_t epochAtZero() const { return epochAtZero_; }
  void setDateNow(const LocalDate& date);
  void setPixelSize(int w, int h);

  RecordingAudioOut& recorder() { return audio_; }
  RecordingHost& host() { return host_; }

 private:
  VirtualClock clock_;
  int pixelW_, pixelH_;
  double dtMs_;
  std::int64_t epochAtZero_;
  bool fixedTextMetrics_ = false;
  RecordingAudioOut audio_{clock_};
  RecordingHost host_;
};

struct HeadlessOptions {
  int pixelW = 640, pixelH = 960;
  double dtMs = 33;
  DeviceInfo device;
  // Empty: a fresh temporary folder, removed with the app.
  std::string documentsDir;
  // Empty: the engine's default asset folder.
  std::string assetsDir;
  std::uint64_t seed = 1;
  std::int64_t epochAtZero = HeadlessConfig{}.epochAtZero;
  bool fixedTextMetrics = HeadlessConfig{}.fixedTextMetrics;
  // What the game's wall clock reads at clock 0 (see EngineConfig).
  std::optional<LocalDate> wallClockStart;
};

class HeadlessApp {
 public:
  explicit HeadlessApp(HeadlessOptions options = {});
  ~HeadlessApp();
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  Engine& engine() { return *engine_; }
  HeadlessBackend& backend() { return *backend_; }
  RecordingAudioOut& recorder() { return backend_->recorder(); }
  RecordingHost& host() { return backend_->host(); }
  const std::string& documentsDir() const { return documentsDir_; }
  double nowMs() const { return backend_->nowMs(); }

  // Runs whole frames; stops early once the game has asked to exit.
  // Returns the number of frames run.
  int step(int frames = 1);
  // Runs frames until the clock has moved by at least `ms`.
  int advance(double ms);
  // The game asked to exit, or an exit event ended the run.
  bool finished() const { return engine_->quitting(); }

  TouchRecord touch(TouchPhase phase, int id, double x, double y);
  // Began and ended at one point, `framesHeld` frames apart.
  void tap(double x, double y, int id = 0, int framesHeld = 0);
  // Began at the first point, moved through the middle ones, ended at the
  // last, with `framesPerStep` frames between successive events.
  void drag(const std::vector<Vec2>& points, int id = 0, int framesPerStep = 1);
  bool key(const std::string& name, KeyPhase phase = KeyPhase::Down);
  void gravity(double x, double y, double z);
  // Exit also ends the run, as closing the window does.
  void system(SystemEvent ev);
  // Draws the current tree with the software renderer.
  bool screenshot(const std::string& path);

 private:
  HeadlessBackend* backend_ = nullptr;  // owned by the engine
  std::unique_ptr<Engine> engine_;
  std::string documentsDir_;
  bool ownsDocuments_ = false;
};

}  // namespace eng
