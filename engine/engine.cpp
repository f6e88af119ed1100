#include "engine/engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/image.h"
#include "engine/log.h"
#include "engine/resources.h"

namespace eng {

namespace {

Engine* g_current = nullptr;

bool fileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string firstExisting(const std::vector<std::string>& candidates) {
  for (const auto& c : candidates)
    if (fileExists(c)) return c;
  return candidates.empty() ? std::string() : candidates.back();
}

// The game ships Monda; machines without it get DejaVu Sans under the same
// names, so every screen still has text, and the start says what is missing
// (the typeface is fetched beside the sources, not kept with them).
void registerGameFonts(Fonts& fonts, const Files& files) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
  const std::string mondaRegular = files.assetPath("fonts/Monda-Regular.ttf");
  const std::string mondaBold = files.assetPath("fonts/Monda-Bold.ttf");
  std::string missing;
  for (const std::string& face : {mondaRegular, mondaBold})
    if (!fileExists(face)) missing += (missing.empty() ? "" : " and ") + face;
  if (!missing.empty())
    logLine("[FONTS] the Monda typeface is missing (" + missing +
            "): text is drawn in DejaVu Sans. Fetch it with 'source scripts/setup && veyra_fonts' "
            "and build again.");
  const std::string regular = firstExisting({mondaRegular, dejavu + "DejaVuSans.ttf"});
  const std::string bold = firstExisting({mondaBold, dejavu + "DejaVuSans-Bold.ttf"});
  for (const char* name : {"Monda", "MondaRegular", "Monda-Regular"})
    fonts.registerFace(name, regular);
  for (const char* name : {"MondaBold", "Monda-Bold"}) fonts.registerFace(name, bold);
  fonts.registerFace(Fonts::kSystem, dejavu + "DejaVuSans.ttf");
  fonts.registerFace(Fonts::kSystemBold, dejavu + "DejaVuSans-Bold.ttf");
}

std::string orDefault(const std::string& value, std::string (*fallback)()) {
  return value.empty() ? fallback() : value;
}

}  // namespace

Engine::Engine(std::unique_ptr<Backend> backend, EngineConfig config)
    : backend_(std::move(backend)),
      config_(std::move(config)),
      screen_(backend_->screen()),
      files_(orDefault(config_.documentsDir, defaultDocumentsDir),
             orDefault(config_.assetsDir, defaultAssetsDir)) {
  previous_ = g_current;
  g_current = this;
  registerGameFonts(fonts_, files_);
  resources_ = std::make_unique<Resources>(
      files_, fonts_, backend_->fixedTextMetrics() ? TextMetrics::Fixed : TextMetrics::Font);
  root_ = std::make_shared<Group>();
  stage_ = Group::make(root_.get());
  overlay_ = Group::make(root_.get());
  audio_ = std::make_unique<Audio>(backend_->audioOut());
  native_ = std::make_unique<Native>(backend_->nativeHost(), *overlay_);
  rng_.seed(config_.seed);
  timers_.setNow(backend_->nowMs());
  if (config_.wallClockStart)
    wallClockOffset_ =
        backend_->epochOfLocalDate(*config_.wallClockStart) - backend_->epochSeconds();
}

Engine::~Engine() {
  // Take the tree down while this engine is still current, so nodes that
  // unregister themselves (sprites, touch focus) find it.
  native_.reset();
  if (root_) root_->removeSelf();
  overlay_.reset();
  stage_.reset();
  root_.reset();
  sprites_.clear();
  g_current = previous_;
}

Engine& Engine::current() {
  if (!g_current) {
    std::fputs("veyra: no engine is running\n", stderr);
    std::abort();
  }
  return *g_current;
}

bool Engine::hasCurrent() {
  return g_current != nullptr;
}

TouchRecord Engine::touch(TouchPhase phase, int id, double x, double y) {
  TouchEvent ev;
  ev.phase = phase;
  ev.id = id;
  ev.x = x;
  ev.y = y;
  // The root holds the stage and, above it, the alert overlay, so an open
  // alert is hit first.
  return input_.deliverTouch(*root_, ev);
}

TouchRecord Engine::touchAtPixel(TouchPhase phase, int id, double px, double py) {
  Vec2 c = screen_.pixelToContent(px, py);
  return touch(phase, id, c.x, c.y);
}

bool Engine::key(const std::string& keyName, KeyPhase phase) {
  KeyEvent ev{keyName, phase};
  bool consumed = input_.deliverKey(ev);
  if (!consumed && keyName == "back" && phase == KeyPhase::Down) ++unconsumedBack_;
  return consumed;
}

void Engine::gravity(double x, double y, double z) {
  input_.deliverAccel(AccelEvent{x, y, z});
}

void Engine::system(SystemEvent ev) {
  switch (ev) {
    case SystemEvent::Start:
      if (started_) return;
      started_ = true;
      break;
    case SystemEvent::Suspend:
      if (suspended_) return;
      // Fingers that were down when the app left the screen never come up.
      for (int id : input_.activeTouches()) {
        TouchEvent t;
        t.phase = TouchPhase::Cancelled;
        t.id = id;
        if (auto f = input_.focus(id)) {
          Vec2 p = f->localToContent({0, 0});
          t.x = p.x;
          t.y = p.y;
        }
        input_.deliverTouch(*root_, t);
      }
      suspended_ = true;
      audio_->suspend(true);
      break;
    case SystemEvent::Resume:
      if (!suspended_) return;
      suspended_ = false;
      audio_->suspend(false);
      break;
    case SystemEvent::Exit:
      break;
  }
  input_.deliverSystem(ev);
}

void Engine::start() {
  system(SystemEvent::Start);
}

void Engine::stepFrame() {
  start();
  takeScreen();
  if (suspended_) return;
  const double now = backend_->nowMs();
  timers_.update(now);
  tweens_.update(now);
  // Advancing a sprite runs no game code, so the list cannot change here.
  // The sprites lie all over the heap: asking for those a few places ahead
  // early lets their cache misses overlap.
  constexpr std::size_t kAhead = 4;
  for (std::size_t i = 0; i < sprites_.size(); ++i) {
    if (i + kAhead < sprites_.size()) sprites_[i + kAhead]->prefetchForAdvance();
    sprites_[i]->advance(now);
  }
  audio_->update(now);
  frames_.dispatch([](FrameListener& fn) {
    fn();
    return false;
  });
  ++frameCount_;
}

void Engine::takeScreen() {
  const Screen now = backend_->screen();
  const bool reshaped = now.pixelW != screen_.pixelW || now.pixelH != screen_.pixelH;
  screen_ = now;
  if (reshaped) events_.dispatch(Event{RESIZE_EVENT, {}, {}});
}

bool Engine::frame(double frameMs) {
  backend_->pollEvents(*this);
  if (quit_) return false;
  stepFrame();
  if (native_->exitRequested()) {
    system(SystemEvent::Exit);
    quit_ = true;
    return false;
  }
  present();
  backend_->waitNextFrame(frameMs);
  return !quit_;
}

int Engine::run(double maxMs) {
  start();
  const double begin = backend_->nowMs();
  constexpr double kFrameMs = 1000.0 / 30.0;
  while (frame(kFrameMs)) {
    if (maxMs >= 0 && backend_->nowMs() - begin >= maxMs) break;
  }
  return 0;
}

void Engine::addSprite(Sprite* s) {
  if (std::find(sprites_.begin(), sprites_.end(), s) == sprites_.end()) sprites_.push_back(s);
}

void Engine::removeSprite(Sprite* s) {
  std::erase(sprites_, s);
}

const DeviceInfo& device() {
  return Engine::current().device();
}

}  // namespace eng
