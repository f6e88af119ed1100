/*
 * Runs in two parts split at FREEZE_AFTER_MS. Before it, closeIn moves three kinds of creature
 * toward the light kL, drops stray Darkmites and spawns more, each kind under its own cap and
 * gate. After it, plunge runs three timers in turn instead: a wait, a zoom and a fade to black, at
 * whose end the scene leaves for the title. Creatures live in the camera layer and the cover
 * outside it, and cleanUp destroys the three lists.
 */
#include "frontend/screen_intro4.h"

#include <cmath>
#include <optional>

#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "frontend/intro_kit.h"
#include "gameplay/enemy_flick.h"
#include "gameplay/enemy_slash.h"

namespace screen_intro4 {

namespace {

constexpr const char* kBackground = "imgs/intro/scene_4/bg.jpg";
constexpr const char* kLight = "imgs/intro/scene_4/light.png";

// The light everything closes in on.
const vector2 kL{magicres::CENTER_X, magicres::CENTER_Y - 130};

constexpr std::size_t kDarkmitesAtStart = 20;
constexpr int kDarkmiteMinDistance = 100, kDarkmiteMaxDistance = 200;
constexpr std::size_t kSpectersAtStart = 5;
constexpr int kSpecterMinDistance = 140, kSpecterMaxDistance = 200;
constexpr double kSpecterTimeFactor = 0.4;
constexpr double kSpecterScale = 0.7;
constexpr double kFirstTendrilDrop = 160;

constexpr int kShake = 6;
constexpr double kPlungeGrowth = 7;
const vector2 kPlungeShift{-3700, -1400};
constexpr double kPlungeKnee = 0.5;
constexpr double kPlungeKneeValue = 1.0 / 128;
constexpr int kPlungePower = 7;

// A point on the bottom edge, or on the lower half of the left or right
// edge.
vector2 edgePoint() {
  eng::Rng& r = eng::rng();
  // 1 is the bottom edge, 2 the left and 3 the right; the sides draw y between mid-height and the
  // bottom.
  const auto side = r.integer(1, 3);
  if (side == 1) return {static_cast<double>(magicres::randomW()), magicres::bottom()};
  const auto lowTop =
      static_cast<std::int64_t>(magicres::top() + std::floor(magicres::height() / 2));
  const auto y =
      static_cast<double>(r.integer(lowTop, static_cast<std::int64_t>(magicres::bottom())));
  return {side == 2 ? magicres::left() : magicres::right(), y};
}

// An edge point, taken `distance` nearer the light when given.
vector2 approach(std::optional<double> distance) {
  const vector2 p = edgePoint();
  if (!distance) return p;
  // A point 300 from the light with distance 100 starts 200 away from it. A distance greater than
  // the gap would carry it past the light.
  return p.add(kL.subtract(p).normalized().cmult(*distance));
}

double drawDistance(int lo, int hi) {
  return static_cast<double>(eng::rng().integer(lo, hi));
}

class ScreenIntro4 : public intro_kit::IntroScene {
 public:
  ScreenIntro4() : IntroScene(false) {}

 private:
  double build(Scene& scene) override {
    camera_ = makeCamera(scene);
    eng::Group& cam = *camera_;
    const double s = intro_kit::addBackground(cam, kBackground);
    creatures_ = eng::Group::make(&cam);
    creatures_->tag = "intro.creatures";
    ambiance_ = intro_kit::addAmbiance(cam);
    intro_kit::addPicture(cam, kLight, 1, kL.x, kL.y);

    darkmiteGate_ = specterGate_ = tendrilGate_ = intro_kit::SpawnGate();
    for (std::size_t i = 0; i < kDarkmitesAtStart; ++i)
      spawnDarkmite(drawDistance(kDarkmiteMinDistance, kDarkmiteMaxDistance));
    for (std::size_t i = 0; i < kSpectersAtStart; ++i)
      spawnSpecter(drawDistance(kSpecterMinDistance, kSpecterMaxDistance));
    spawnTendril(
        vector2(magicres::right(), magicres::top() + magicres::height() / 2 + kFirstTendrilDrop));
    return s;
  }

  // The cover goes on the scene, not the camera layer, so the plunge's zoom neither scales nor
  // shifts it.
  void buildTop(Scene& scene) override { cover_ = intro_kit::addBlackCover(scene); }

  void spawnDarkmite(std::optional<double> distance = std::nullopt) {
    const vector2 p = approach(distance);
    const int lvl = intro_kit::rollLevel();
    darkmites_.push_back(
        intro_kit::placeDarkmite(*creatures_, lvl, p, kL, intro_kit::rollWalkSpeed()));
  }

  void spawnSpecter(std::optional<double> distance = std::nullopt) {
    const int lvl = intro_kit::rollLevel();
    enemy_flick::NewOptions o;
    o.lvl = lvl;
    o.parent = creatures_.get();
    auto e = enemy_flick::create(o);
    const vector2 p = approach(distance);
    e->dgroup->x = p.x;
    e->dgroup->y = p.y;
    enemy_flick::InitOptions init;
    init.start = p;
    init.goal = kL;
    // The intro only shows its creatures: a touch on one does nothing.
    init.handleTouch = [](const eng::TouchEvent&) { return false; };
    init.time_factor = kSpecterTimeFactor;
    e->init(init);
    e->dgroup->setScale(kSpecterScale);
    specters_.push_back(std::move(e));
  }

  void spawnTendril(std::optional<vector2> start = std::nullopt) {
    enemy_slash::NewOptions o;
    // Only the first tendril is given a start, 160 below mid-height on the right edge; later ones
    // draw an edge point.
    o.start = start ? *start : edgePoint();
    o.goal = kL;
    o.time = TENDRIL_GROWTH_MS;
    o.lvl = intro_kit::rollLevel();
    o.parent = creatures_.get();
    auto e = enemy_slash::create(o);
    e->init();
    tendrils_.push_back(std::move(e));
  }

  void spawnDue() {
    // The gate is marked only after a spawn, so frames turned away by the cap do not restart the
    // gap.
    if (darkmites_.size() < MAX_DARKMITES && darkmiteGate_.open(DARKMITE_GAP_MS)) {
      spawnDarkmite();
      darkmiteGate_.mark();
    }
    // Specters and tendrils leave their lists only in cleanUp, so their caps limit how many appear
    // in the whole scene, those made in build included.
    if (specters_.size() < MAX_SPECTERS && specterGate_.open(SPECTER_GAP_MS)) {
      spawnSpecter();
      specterGate_.mark();
    }
    if (tendrils_.size() < MAX_TENDRILS && tendrilGate_.open(TENDRIL_GAP_MS)) {
      spawnTendril();
      tendrilGate_.mark();
    }
  }

  void closeIn(double dt) {
    camera_->shake(kShake);
    intro_kit::driftAmbiance(*ambiance_, dt);
    intro_kit::walkAll(darkmites_, dt);
    for (auto& e : specters_) e->update(dt, kL);
    for (auto& e : tendrils_) e->update(dt);
    intro_kit::dropStrays(darkmites_);
    spawnDue();
  }

  // Frozen: a short delay, the plunge, then the fade; each starts on the
  // frame after the one before has finished.
  void plunge(double dt) {
    // Runs once. Walking has stopped already, as closeIn is no longer called; the sprites'
    // animations need a pause of their own.
    if (!frozen_) {
      frozen_ = true;
      enemy_tap::pauseAllSprites();
      camera_->rest();
    }
    if (!delay_.isFinished()) {
      // Each frame ticks just one timer, and time left over when one finishes is not handed to the
      // next, so the parts may last a little longer than their timers.
      delay_.tick(dt);
    } else if (!zoom_.isFinished()) {
      zoom_.tick(dt);
      const double e = plungeCurve(zoom_.getRatio());
      // At ratio 0.9 the curve gives 0.48, a scale of about 4.35; at 1 the scale is 8 and the
      // shift is all of kPlungeShift.
      camera_->zoomTo(1 + kPlungeGrowth * e, e * kPlungeShift.x, e * kPlungeShift.y);
    } else {
      fade_.tick(dt);
      cover_->alpha = fade_.getRatio();
      if (fade_.isFinished()) leave({intro_kit::TITLE_SCENE, "", std::nullopt});
    }
  }

  void frame(double dt, double t) override {
    if (t <= FREEZE_AFTER_MS)
      closeIn(dt);
    else
      plunge(dt);
  }

  void cleanUp() override {
    intro_kit::destroyAll(darkmites_);
    intro_kit::destroyAll(specters_);
    intro_kit::destroyAll(tendrils_);
  }

  std::shared_ptr<intro_kit::CameraLayer> camera_;
  std::shared_ptr<eng::Group> creatures_;
  std::shared_ptr<eng::Image> ambiance_;
  std::shared_ptr<eng::Rect> cover_;
  intro_kit::DarkmiteList darkmites_;
  std::vector<std::shared_ptr<enemy_flick::FlickEnemy>> specters_;
  std::vector<std::shared_ptr<enemy_slash::SlashEnemy>> tendrils_;
  intro_kit::SpawnGate darkmiteGate_, specterGate_, tendrilGate_;
  // Built with the scene but ticked only in plunge, so the delay counts from the freeze.
  rtimer delay_ = rtimer::create(FREEZE_DELAY_MS);
  rtimer zoom_ = rtimer::create(PLUNGE_MS);
  rtimer fade_ = rtimer::create(FADE_MS);
  bool frozen_ = false;
};

}  // namespace

double plungeCurve(double r) {
  // The slow straight start meets the seventh power at 0.5, where both give 1/128, so the zoom
  // does not jump. At 0.25 the line gives 1/256, where the power would give only 1/16384.
  if (r < kPlungeKnee) return r / kPlungeKnee * kPlungeKneeValue;
  return std::pow(r, kPlungePower);
}

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<ScreenIntro4>();
}

}  // namespace screen_intro4
