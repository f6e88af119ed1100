/*
 * Builds a cinematic scene from back to front and then drives it from two hooks on the scene
 * group, one per frame and one at clean. Each frame advances the scene's clock, repeats a pending
 * exit request and runs the derived scene's timeline; the clean hook shuts this down for good.
 * Exits pass through requestChange(), which touches the shared effect time only when its request
 * can be taken. The recording override and the change log are statics shared by all scenes. The
 * remaining functions place, walk and discard creatures held in lists that the scenes own.
 */
#include "frontend/intro_kit.h"

#include <cmath>
#include <numbers>
#include <utility>

#include "engine/engine.h"
#include "engine/rng.h"
#include "engine/timer.h"
#include "foundation/gamesettings.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"

namespace intro_kit {

namespace {

constexpr int kMinWalkSpeed = 25;
constexpr int kMaxWalkSpeed = 40;

// Empty means no override, so recordingMode() falls back to the build's own switch.
std::optional<bool>& recordingOverride() {
  static std::optional<bool> value;
  return value;
}

struct ChangeLog {
  bool on = false;
  std::vector<ChangeRecord> records;
};

ChangeLog& changeLog() {
  static ChangeLog log;
  return log;
}

std::shared_ptr<eng::Rect> blackBar(eng::Group& parent, double left, double top, double w,
                                    double h) {
  auto bar = eng::Rect::makeFromEdges(&parent, left, top, w, h);
  bar->setFillColor(0, 0, 0);
  return bar;
}

}  // namespace

// ---------------------------------------------------------------------------
// Clock and pictures

double fitScale(double pictureHeight) {
  // A picture with no height gets scale 1 instead of a division by zero.
  return pictureHeight > 0 ? magicres::height() / pictureHeight : 1;
}

std::shared_ptr<eng::Image> addPicture(eng::Group& parent, const std::string& path, double s,
                                       double x, double y) {
  auto img = eng::Image::make(&parent, path);
  img->setScale(s);
  img->x = x;
  img->y = y;
  return img;
}

std::shared_ptr<eng::Image> addPicture(eng::Group& parent, const std::string& path, double s) {
  return addPicture(parent, path, s, magicres::CENTER_X, magicres::CENTER_Y);
}

double addBackground(eng::Group& parent, const std::string& path) {
  auto bg = eng::Image::make(&parent, path);
  const double s = fitScale(bg->contentHeight());
  bg->setScale(s);
  bg->x = magicres::CENTER_X;
  bg->y = magicres::CENTER_Y;
  return s;
}

void drift(eng::Node& node, double vx, double vy, double dt) {
  // Speeds are per second and dt is in ms: 10 units per second over 50 ms moves the node 0.5.
  node.x += vx * dt / 1000;
  node.y += vy * dt / 1000;
}

// ---------------------------------------------------------------------------
// Camera layer

std::shared_ptr<CameraLayer> CameraLayer::make(eng::Group& parent) {
  auto layer = std::make_shared<CameraLayer>();
  parent.insert(layer);
  return layer;
}

// Only stores the new base; the layer stays where it is until rest(), shake() or offset() places
// it.
void CameraLayer::setBase(double bx, double by) {
  base_x = bx;
  base_y = by;
}

void CameraLayer::zoomTo(double scale, double bx, double by) {
  setScale(scale);
  setBase(bx, by);
  rest();
}

void CameraLayer::rest() {
  offset(0, 0);
}

// Each shake starts from the base, not from the last shaken position, so repeated shakes don't
// make the layer wander. Call rest() to end one, or the last offset stays.
void CameraLayer::shake(int amp) {
  eng::Rng& r = eng::rng();
  const double dx = static_cast<double>(r.integer(-amp, amp));
  const double dy = static_cast<double>(r.integer(-amp, amp));
  offset(dx, dy);
}

void CameraLayer::offset(double dx, double dy) {
  x = base_x + dx;
  y = base_y + dy;
}

// ---------------------------------------------------------------------------
// Cinema frame and Skip

FrameEdges addCinemaFrame(eng::Group& parent, double s, bool ipad) {
  auto frame = eng::Image::make(&parent, LETTERBOX_IMAGE);
  frame->setScale(s);
  frame->x = magicres::CENTER_X;
  frame->y = magicres::CENTER_Y;
  // The content size is multiplied by s here although the frame is already scaled, because it is
  // treated as the unscaled size.
  const double halfW = frame->contentWidth() * s / 2;
  const double halfH = frame->contentHeight() * s / 2;
  const FrameEdges e{magicres::CENTER_X - halfW, magicres::CENTER_Y - halfH,
                     magicres::CENTER_X + halfW, magicres::CENTER_Y + halfH};

  const double visibleW = magicres::width(), visibleH = magicres::height();
  // Each bar starts exactly at a frame edge and extends outward by a fixed thickness, so these
  // edges must match the frame's drawn size. The side bars span the visible height and the caps
  // the visible width.
  blackBar(parent, e.left - SIDE_BAR_W, magicres::top(), SIDE_BAR_W, visibleH);
  blackBar(parent, e.right, magicres::top(), SIDE_BAR_W, visibleH);
  blackBar(parent, magicres::left(), e.top - CAP_BAR_H, visibleW, CAP_BAR_H);
  blackBar(parent, magicres::left(), e.bottom, visibleW, CAP_BAR_H);
  // The picture's soft inner edge goes over the bars; an iPad shows the
  // bars alone.
  frame->toFront();
  frame->isVisible = !ipad;
  return e;
}

std::shared_ptr<veyra_ui::Button> addSkipButton(eng::Group& parent, const FrameEdges& frame,
                                                std::function<void()> onSkip, bool recording) {
  // Callers must expect null here; finish() checks for it before clearing the trigger.
  if (recording) return nullptr;
  veyra_ui::ButtonOptions o;
  o.icon = SKIP_IMAGE;
  o.icon_glow = SKIP_IMAGE;
  o.glow_notint = true;
  o.text = SKIP_LABEL;
  o.font = gfonts::fonts().vezus;
  o.fontSize = SKIP_FONT_SIZE;
  o.hspace = SKIP_HSPACE;
  auto button = veyra_ui::newButton(o);
  button->tag = "intro.skip";
  parent.insert(button);
  // The button's content is centred on its origin; its right centre is what
  // stands at the given point. On a screen much taller than the canvas the
  // frame reaches far past the sides, and the button would leave the screen
  // with it: there it keeps its insets from the screen's edges instead.
  double right = frame.right - SKIP_RIGHT_INSET;
  // The inset point itself must be past the screen's edge before the fallback applies. With the
  // screen's right at 700, a frame edge at 800 gives 750, which becomes 650; a frame edge at 740
  // gives 690, which stays.
  if (right > magicres::right()) right = magicres::right() - SKIP_RIGHT_INSET;
  double y = frame.bottom - SKIP_BOTTOM_INSET;
  if (y > magicres::bottom()) y = magicres::bottom() - SKIP_BOTTOM_INSET;
  button->x = right - button->contentWidth() / 2;
  button->y = y;
  button->alpha = SKIP_ALPHA;
  button->trigger = [onSkip = std::move(onSkip)](veyra_ui::Button&) {
    if (onSkip) onSkip();
  };
  return button;
}

std::shared_ptr<eng::Rect> addBlackCover(eng::Group& parent) {
  auto cover = magicres::newFullScreenRect(&parent);
  cover->setFillColor(0, 0, 0);
  // Starts fully transparent, so adding the cover changes nothing on screen until its alpha is
  // raised.
  cover->alpha = 0;
  cover->tag = "intro.cover";
  return cover;
}

std::shared_ptr<eng::Image> addAmbiance(eng::Group& parent) {
  return addPicture(parent, AMBIANCE_IMAGE, 1);
}

void driftAmbiance(eng::Node& ambiance, double dt) {
  drift(ambiance, AMBIANCE_DRIFT_X, AMBIANCE_DRIFT_Y, dt);
}

// ---------------------------------------------------------------------------
// Scene changes

bool requestChange(const Exit& exit, double sceneMs) {
  // The current scene and the free flag are read before the request, because changeScene() may
  // alter both. A refused request still goes to the scene manager and is still logged, with
  // accepted false.
  Stagehand& sh = stagehand();
  const std::string from = sh.getCurrScene();
  const bool free = !sh.changing();
  // A running change reads the effect time at each of its phases: only a
  // change that is taken may set it.
  if (free && exit.fxMs) sh.changeFxTime(*exit.fxMs);
  if (exit.effect.empty())
    sh.changeScene(exit.scene);
  else
    sh.changeScene(exit.scene, exit.effect);
  ChangeLog& log = changeLog();
  if (log.on) log.records.push_back({from, sceneMs, eng::nowMs(), exit, sh.effectTime(), free});
  return free;
}

void recordChanges(bool on) {
  changeLog().on = on;
}

const std::vector<ChangeRecord>& recordedChanges() {
  return changeLog().records;
}

void clearRecordedChanges() {
  changeLog().records.clear();
}

bool recordingMode() {
  return recordingOverride().value_or(gamesettings::RECORDING_MODE);
}

void overrideRecordingMode(std::optional<bool> on) {
  recordingOverride() = on;
}

// ---------------------------------------------------------------------------
// The scene base

std::shared_ptr<eng::Group> IntroScene::create(const nlohmann::json&) {
  // The order matters: build() draws the art and yields the scale the frame needs, the frame's
  // edges place Skip, and buildTop() comes last so its art lies above them all. The hooks capture
  // a bare this, so the module must outlive their use.
  auto scene = Scene::make();
  elapsed_ = 0;
  const double s = build(*scene);
  const FrameEdges frame = addCinemaFrame(*scene, s, IS_IPAD);
  skip_ = addSkipButton(
      *scene, frame, [this] { skip(); }, recordingMode());
  buildTop(*scene);
  scene->frameFunc = [this](double dt) { onFrame(dt); };
  scene->onClean = [this] { finish(); };
  return scene;
}

std::shared_ptr<CameraLayer> IntroScene::makeCamera(Scene& scene) {
  auto camera = CameraLayer::make(scene);
  camera->tag = "intro.camera";
  return camera;
}

void IntroScene::onFrame(double dt) {
  // Once finished, the art may already be destroyed, so neither the clock nor the timeline may run
  // again.
  if (finished_) return;
  elapsed_ += dt;
  // A request made during a running change is not taken, so it is repeated each frame. The
  // timeline keeps running meanwhile, and frame() must cope with being called after leave().
  if (exit_) requestChange(*exit_, elapsed_);
  frame(dt, elapsed_);
}

void IntroScene::skip() {
  // Without a restored effect time, fxMs stays empty and requestChange() leaves the current time
  // in force.
  Exit to{skipScene(), FADE, std::nullopt};
  if (skipRestoresFx_) to.fxMs = STANDARD_FX_MS;
  leave(std::move(to));
}

void IntroScene::leave(Exit exit) {
  // The first exit wins: pressing Skip after the timeline has chosen its own way out changes
  // nothing, and the reverse holds too.
  if (exit_ || finished_) return;
  exit_ = std::move(exit);
  requestChange(*exit_, elapsed());
}

void IntroScene::finish() {
  if (finished_) return;
  // Set before cleanUp() so that a nested call returns at once and the scene's things are
  // destroyed a single time. Dropping the trigger keeps a late press from reaching this module.
  finished_ = true;
  if (skip_) skip_->trigger = nullptr;
  cleanUp();
}

// ---------------------------------------------------------------------------
// Creatures of the later scenes

int rollLevel() {
  // The strict comparisons make the odds 19 in 100 for level 3 (1 to 19), 30 for level 2 (20 to
  // 49) and 51 for level 1.
  const auto roll = eng::rng().integer(1, 100);
  if (roll < 20) return 3;
  if (roll < 50) return 2;
  return 1;
}

int rollWalkSpeed() {
  return static_cast<int>(eng::rng().integer(kMinWalkSpeed, kMaxWalkSpeed));
}

double facing(const vector2& from, const vector2& to) {
  // atan2 gives 0 for a target to the right, while rotation 0 here faces up, hence the quarter
  // turn. With y growing downward, a target straight above gives -90 + 90 = 0, and one to the
  // right gives 90.
  const vector2 d = to.subtract(from);
  return std::atan2(d.y, d.x) * 180 / std::numbers::pi + 90;
}

std::shared_ptr<enemy_tap::Darkmite> placeDarkmite(eng::Group& parent, int lvl, const vector2& p,
                                                   const vector2& toward, double speed) {
  enemy_tap::CreateOptions o;
  o.lvl = lvl;
  o.radius = DARKMITE_RADIUS;
  o.parent = &parent;
  auto d = enemy_tap::create(o);
  d->x = p.x;
  d->y = p.y;
  d->rotation = facing(p, toward);
  d->move_speed = speed;
  // The direction is normalized so that move_speed alone sets the pace, however far away the
  // target is.
  d->dir = toward.subtract(p).normalized();
  // Must follow the position and rotation writes, as it passes them on to the display group;
  // walk() does the same after each move.
  d->commitXYRotToDgroup();
  return d;
}

void walk(enemy_tap::Darkmite& d, double dt) {
  // A creature lacking a direction or a speed stands still.
  if (!d.dir || !d.move_speed) return;
  const double step = *d.move_speed * dt / 1000;
  d.x += d.dir->x * step;
  d.y += d.dir->y * step;
  d.commitXYRotToDgroup();
}

void walkAll(DarkmiteList& list, double dt) {
  for (auto& d : list) walk(*d, dt);
}

void dropStrays(DarkmiteList& list) {
  DarkmiteList keep, gone;
  keep.reserve(list.size());
  // Being past either edge is enough, and the comparison is strict: a creature at exactly -70
  // stays. Order among the kept ones is preserved.
  for (auto& d : list) (d->x < STRAY_LIMIT || d->y < STRAY_LIMIT ? gone : keep).push_back(d);
  list.swap(keep);
  // Destruction waits until the list holds just the survivors, so anything it sets off never meets
  // a creature half removed.
  for (auto& d : gone) d->r_destroy();
}

SpawnGate::SpawnGate() : lastMs_(eng::nowMs()) {}

bool SpawnGate::open(double gapMs) const {
  // Strictly more than the gap: after mark() at 1000, a gap of 500 opens at 1501, not 1500. Asking
  // does not restart the wait, so the caller must call mark() when it spawns.
  return eng::nowMs() - lastMs_ > gapMs;
}

void SpawnGate::mark() {
  lastMs_ = eng::nowMs();
}

}  // namespace intro_kit
