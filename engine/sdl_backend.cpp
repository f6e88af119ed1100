#include "engine/sdl_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/window_device.h"

namespace eng {

namespace {

// Where the window opens: VEYRA_WINDOW_POS=X,Y in screen pixels (two games
// side by side), else centred.
std::pair<int, int> windowPosition() {
  const char* env = std::getenv("VEYRA_WINDOW_POS");
  int x = 0, y = 0;
  char tail = 0;
  if (env && std::sscanf(env, "%d,%d%c", &x, &y, &tail) == 2 && x >= 0 && y >= 0 && x < 100000 &&
      y < 100000)
    return {x, y};
  return {SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED};
}

constexpr const char* kWindowTitle = "Veyra: Ashen Vigil";

// SDL reports the push that holds the device up (m/s^2, x right, y up, z out
// of the screen); the game wants the pull of gravity in g along the same axes.
AccelEvent sensorGravity(const float* data) {
  return AccelEvent{-data[0] / SDL_STANDARD_GRAVITY, -data[1] / SDL_STANDARD_GRAVITY,
                    -data[2] / SDL_STANDARD_GRAVITY};
}

bool isBackKey(SDL_Keycode k) {
  return k == SDLK_ESCAPE || k == SDLK_BACKSPACE || k == SDLK_AC_BACK;
}

}  // namespace

AccelEvent arrowGravity(bool left, bool right, bool up, bool down) {
  constexpr double kLean = 0.25;  // g along an axis, about 15 degrees
  const double steerX = (right ? 1 : 0) - (left ? 1 : 0);
  const double steerY = (down ? 1 : 0) - (up ? 1 : 0);
  AccelEvent g;
  g.xGravity = -steerY * kLean;
  g.yGravity = -steerX * kLean;
  g.zGravity = -std::sqrt(std::max(0.0, 1 - g.xGravity * g.xGravity - g.yGravity * g.yGravity));
  return g;
}

// ---------------------------------------------------------------- window

SdlBackend::SdlBackend(int windowW, int windowH, DrawPath path) {
  // The mouse is touch 0 and fingers are touches 1..; neither may pose as
  // the other, or every tap would arrive twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  // Before this process's SDL meets the display: the probe runs elsewhere.
  const RendererFacts probed =
      path == DrawPath::Auto ? probeAcceleratedRenderer() : RendererFacts{};
  counterStart_ = SDL_GetPerformanceCounter();
  counterPerMs_ = SDL_GetPerformanceFrequency() / 1000.0;

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    logLine(std::string("[SDL] cannot start video: ") + SDL_GetError());
  } else {
    if (windowW <= 0 || windowH <= 0) {
      windowW = 480;
      windowH = 720;
    }
    const auto [posX, posY] = windowPosition();
    window_ =
        SDL_CreateWindow(kWindowTitle, posX, posY, std::min(windowW, 16384),
                         std::min(windowH, 16384), SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) logLine(std::string("[SDL] cannot open a window: ") + SDL_GetError());
  }
  if (window_) {
    const WindowRenderer made = openWindowRenderer(window_, path, probed);
    renderer_ = made.sdl;
    compositor_ = made.compositor;
    if (renderer_) drawPathReport_ = made.report;
    if (!renderer_) logLine(std::string("[SDL] cannot make a renderer: ") + SDL_GetError());
  }
  if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
    for (int i = 0; i < SDL_NumSensors() && !accelerometer_; ++i)
      if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accelerometer_ = SDL_SensorOpen(i);
  }
  // A run with no window ends at once; it need not wake the sound card.
  audio_ = std::make_unique<MixerAudioOut>(renderer_ != nullptr);
}

SdlBackend::~SdlBackend() {
  drawer_.reset();  // textures before the renderer that owns them
  audio_.reset();
  if (accelerometer_) SDL_SensorClose(accelerometer_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

double SdlBackend::nowMs() {
  return (SDL_GetPerformanceCounter() - counterStart_) / counterPerMs_;
}

std::int64_t SdlBackend::epochSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

LocalDate SdlBackend::localDate(std::int64_t epochSeconds) {
  const std::time_t t = static_cast<std::time_t>(epochSeconds);
  std::tm tm{};
  LocalDate d;
  if (!localtime_r(&t, &tm)) return d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

std::int64_t SdlBackend::epochOfLocalDate(const LocalDate& date) {
  std::tm tm{};
  tm.tm_year = date.year - 1900;
  tm.tm_mon = date.month - 1;
  tm.tm_mday = date.day;
  tm.tm_hour = date.hour;
  tm.tm_min = date.minute;
  tm.tm_sec = date.second;
  tm.tm_isdst = -1;  // whichever daylight-saving rule holds on that date
  return static_cast<std::int64_t>(std::mktime(&tm));
}

Screen SdlBackend::screen() const {
  int w = 0, h = 0;
  if (!renderer_ || SDL_GetRendererOutputSize(renderer_, &w, &h) != 0)
    return Screen::forWindow(static_cast<int>(Screen::kContentW),
                             static_cast<int>(Screen::kContentH));
  return Screen::forWindow(w, h);
}

Vec2 SdlBackend::windowToPixels(double x, double y) const {
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  if (ww <= 0 || wh <= 0 || SDL_GetRendererOutputSize(renderer_, &pw, &ph) != 0) return {x, y};
  return {x * pw / ww, y * ph / wh};
}

void SdlBackend::pollEvents(Engine& engine) {
  if (!renderer_) {
    // Nothing to show and no way to take input: end the run as a closed
    // window would, after the line that says why.
    exit(engine);
    return;
  }
  SDL_Event ev;
  while (!engine.quitting() && SDL_PollEvent(&ev)) handle(engine, ev);
}

void SdlBackend::handle(Engine& engine, const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_QUIT:
    case SDL_APP_TERMINATING:
      exit(engine);
      break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
      suspend(engine);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      resume(engine);
      break;
    case SDL_WINDOWEVENT:
      handleWindow(engine, ev);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION:
      mouse(engine, ev);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      finger(engine, ev);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      handleKey(engine, ev, ev.type == SDL_KEYDOWN);
      break;
    case SDL_SENSORUPDATE:
      if (accelerometer_ && ev.sensor.which == SDL_SensorGetInstanceID(accelerometer_)) {
        const AccelEvent g = sensorGravity(ev.sensor.data);
        engine.gravity(g.xGravity, g.yGravity, g.zGravity);
      }
      break;
    default:
      break;
  }
}

void SdlBackend::handleWindow(Engine& engine, const SDL_Event& ev) {
  switch (ev.window.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
      minimised_ = true;
      suspend(engine);
      break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_SHOWN:
      if (minimised_) {
        minimised_ = false;
        resume(engine);
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // The button or key may come up in another window; we would never hear.
      cancelTouches(engine);
      releaseArrows(engine);
      break;
    default:
      break;
  }
}

void SdlBackend::mouse(Engine& engine, const SDL_Event& ev) {
  if (ev.type == SDL_MOUSEMOTION) {
    if (ev.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) return;
    const Vec2 p = windowToPixels(ev.motion.x, ev.motion.y);
    mouseX_ = p.x;
    mouseY_ = p.y;
    // A button let go outside the window may never be reported; the first
    // move without it ends the touch there.
    const bool held = (ev.motion.state & SDL_BUTTON_LMASK) != 0;
    if (!held) mouseDown_ = false;
    engine.touchAtPixel(held ? TouchPhase::Moved : TouchPhase::Ended, 0, p.x, p.y);
    return;
  }
  if (ev.button.which == SDL_TOUCH_MOUSEID || ev.button.button != SDL_BUTTON_LEFT) return;
  const bool down = ev.type == SDL_MOUSEBUTTONDOWN;
  if (down == mouseDown_) return;
  const Vec2 p = windowToPixels(ev.button.x, ev.button.y);
  mouseX_ = p.x;
  mouseY_ = p.y;
  mouseDown_ = down;
  engine.touchAtPixel(down ? TouchPhase::Began : TouchPhase::Ended, 0, p.x, p.y);
}

int SdlBackend::freeFingerId() const {
  for (int id = 1;; ++id) {
    const bool taken = std::any_of(fingers_.begin(), fingers_.end(),
                                   [id](const auto& kv) { return kv.second.id == id; });
    if (!taken) return id;
  }
}

void SdlBackend::finger(Engine& engine, const SDL_Event& ev) {
  int pw = 0, ph = 0;
  if (SDL_GetRendererOutputSize(renderer_, &pw, &ph) != 0) return;
  const Vec2 p{ev.tfinger.x * pw, ev.tfinger.y * ph};
  auto it = fingers_.find(ev.tfinger.fingerId);
  if (ev.type == SDL_FINGERDOWN) {
    if (it != fingers_.end()) return;  // already down: a repeated report
    const int id = freeFingerId();
    fingers_[ev.tfinger.fingerId] = Finger{id, p};
    engine.touchAtPixel(TouchPhase::Began, id, p.x, p.y);
    return;
  }
  if (it == fingers_.end()) return;  // went down before we were listening
  const int id = it->second.id;
  it->second.at = p;
  if (ev.type == SDL_FINGERUP) {
    fingers_.erase(it);
    engine.touchAtPixel(TouchPhase::Ended, id, p.x, p.y);
  } else {
    engine.touchAtPixel(TouchPhase::Moved, id, p.x, p.y);
  }
}

void SdlBackend::cancelTouches(Engine& engine) {
  if (mouseDown_) {
    mouseDown_ = false;
    engine.touchAtPixel(TouchPhase::Cancelled, 0, mouseX_, mouseY_);
  }
  const auto down = std::move(fingers_);
  fingers_.clear();
  for (const auto& [sdlId, f] : down)
    engine.touchAtPixel(TouchPhase::Cancelled, f.id, f.at.x, f.at.y);
}

void SdlBackend::handleKey(Engine& engine, const SDL_Event& ev, bool down) {
  const SDL_Keycode k = ev.key.keysym.sym;
  if (isBackKey(k)) {
    if (down && ev.key.repeat) return;  // one press, one back
    engine.key("back", down ? KeyPhase::Down : KeyPhase::Up);
    return;
  }
  bool* held = nullptr;
  switch (k) {
    case SDLK_LEFT:
      held = &keys_.left;
      break;
    case SDLK_RIGHT:
      held = &keys_.right;
      break;
    case SDLK_UP:
      held = &keys_.up;
      break;
    case SDLK_DOWN:
      held = &keys_.down;
      break;
    default:
      return;
  }
  if (*held == down) return;  // key repeat
  *held = down;
  const AccelEvent g = arrowGravity(keys_.left, keys_.right, keys_.up, keys_.down);
  engine.gravity(g.xGravity, g.yGravity, g.zGravity);
}

void SdlBackend::releaseArrows(Engine& engine) {
  if (!keys_.left && !keys_.right && !keys_.up && !keys_.down) return;
  keys_ = Keys{};
  const AccelEvent g = arrowGravity(false, false, false, false);
  engine.gravity(g.xGravity, g.yGravity, g.zGravity);
}

void SdlBackend::suspend(Engine& engine) {
  // The engine cancels the touches that are down; we only forget them.
  mouseDown_ = false;
  fingers_.clear();
  engine.system(SystemEvent::Suspend);
}

void SdlBackend::resume(Engine& engine) {
  frameDueMs_ = -1;  // the time away is no frame to catch up on
  engine.system(SystemEvent::Resume);
}

void SdlBackend::exit(Engine& engine) {
  if (!quitSent_) {
    quitSent_ = true;
    engine.system(SystemEvent::Exit);
  }
  engine.quit();
}

void SdlBackend::drawFrame(Engine& engine) {
  if (!drawer_ || &drawer_->resources() != &engine.resources())
    drawer_ =
        std::make_unique<Renderer>(makeWindowDevice(renderer_, compositor_), engine.resources());
  drawer_->draw(engine);
}

void SdlBackend::present(Engine& engine) {
  if (!renderer_) return;
  drawFrame(engine);
  SDL_RenderPresent(renderer_);
}

Pixels SdlBackend::capture(Engine& engine) {
  if (!renderer_) return {};
  drawFrame(engine);
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0) return {};
  Pixels out(w, h);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, out.bytes.data(), w * 4) !=
      0)
    return {};
  return out;
}

void SdlBackend::waitNextFrame(double frameMs) {
  const double now = nowMs();
  frameDueMs_ = frameDueMs_ < 0 ? now + frameMs : frameDueMs_ + frameMs;
  // A frame that ran long is not made up for with a burst of short ones; the
  // game measures the longer step from the clock.
  if (frameDueMs_ < now) frameDueMs_ = now;
  const double wait = frameDueMs_ - now;
  if (wait >= 1) SDL_Delay(static_cast<Uint32>(wait));
}

}  // namespace eng
