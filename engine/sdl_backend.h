// The window backend: an SDL window and renderer, the real clock, the mixer
// (engine/mixer_audio.h), and the mouse, fingers, keys and window events turned into engine input.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/backend.h"
#include "engine/draw_path.h"
#include "engine/geom.h"
#include "engine/input.h"
#include "engine/mixer_audio.h"
#include "engine/native.h"
#include "engine/render.h"

struct SDL_Window;
struct SDL_Renderer;
struct _SDL_Sensor;
union SDL_Event;

namespace eng {

// Desktop tilt: the gravity the held arrow keys stand for. The game steers by
// (-yGravity, -xGravity), so each arrow leans the device the way that sends the
// light that way on screen; nothing held is a device lying flat. The whole
// feel of keyboard steering is set here.
AccelEvent arrowGravity(bool left, bool right, bool up, bool down);

class SdlBackend : public Backend {
 public:
  explicit SdlBackend(int windowW = 480, int windowH = 720, DrawPath path = DrawPath::Auto);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // False when no window could be made; the run then ends at its first poll.
  bool ok() const { return renderer_ != nullptr; }
  // The path the window draws by and why ("compositor (auto: ...)"), for the
  // line the launcher prints at start-up; empty without a window.
  const std::string& drawPathReport() const { return drawPathReport_; }
  bool drawsWithCompositor() const { return compositor_; }

  double nowMs() override;
  std::int64_t epochSeconds() override;
  LocalDate localDate(std::int64_t epochSeconds) override;
  std::int64_t epochOfLocalDate(const LocalDate& date) override;
  Screen screen() const override;
  void pollEvents(Engine& engine) override;
  void present(Engine& engine) override;
  void waitNextFrame(double frameMs) override;
  // Draws the tree as present() does and returns the pixels the window then
  // shows (empty when there is no window), without showing them.
  Pixels capture(Engine& engine);
  AudioOut& audioOut() override { return *audio_; }
  NativeHost& nativeHost() override { return host_; }
  bool fixedTextMetrics() const override { return false; }

 private:
  struct Keys {
    bool left = false, right = false, up = false, down = false;
  };
  void drawFrame(Engine& engine);
  void handle(Engine& engine, const SDL_Event& ev);
  void handleWindow(Engine& engine, const SDL_Event& ev);
  void handleKey(Engine& engine, const SDL_Event& ev, bool down);
  void suspend(Engine& engine);
  void resume(Engine& engine);
  void exit(Engine& engine);
  void cancelTouches(Engine& engine);
  // Window coordinates (points) to renderer pixels; they differ on high-DPI
  // screens.
  Vec2 windowToPixels(double x, double y) const;
  int freeFingerId() const;
  void finger(Engine& engine, const SDL_Event& ev);
  void mouse(Engine& engine, const SDL_Event& ev);
  void releaseArrows(Engine& engine);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  _SDL_Sensor* accelerometer_ = nullptr;
  bool compositor_ = false;
  std::string drawPathReport_;
  std::unique_ptr<Renderer> drawer_;
  std::unique_ptr<MixerAudioOut> audio_;
  DesktopHost host_;
  std::uint64_t counterStart_ = 0;
  double counterPerMs_ = 1;
  double frameDueMs_ = -1;  // when the next frame should begin
  bool quitSent_ = false;
  bool minimised_ = false;
  bool mouseDown_ = false;
  double mouseX_ = 0, mouseY_ = 0;  // pixels
  struct Finger {
    int id = 0;
    Vec2 at;  // pixels
  };
  std::map<std::int64_t, Finger> fingers_;  // by SDL finger
  Keys keys_;
};

}  // namespace eng
