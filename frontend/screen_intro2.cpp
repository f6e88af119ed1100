/*
 * Runs the scene on its time t: motes drift to the light and set off pulses of its glow, a
 * Darkmite walks from 7000 ms, and the camera zooms from 8500 ms and then pans with the walk. The
 * pictures and creatures sit in one camera layer, so zoom, pan and tremble move them together. In
 * frame the order matters: the walk yields the step that follow uses, and runZoom sets the flag
 * that lets follow start.
 */
#include "frontend/screen_intro2.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/rtimer.h"
#include "foundation/vector2.h"
#include "frontend/intro_kit.h"

namespace screen_intro2 {

namespace {

constexpr const char* kBackground = "imgs/intro/scene_2/bg.jpg";
constexpr const char* kPulseGlow = "imgs/light.png";
constexpr const char* kMote = "imgs/smallglow.png";
constexpr const char* kFigure = "imgs/intro/scene_2/veyra.png";
constexpr const char* kForeground = "imgs/intro/scene_2/foreground.png";

// The light point, a little left of and above the figure's centre.
const vector2 kP{magicres::CENTER_X - 4, magicres::CENTER_Y - 100};
constexpr double kFigureY = magicres::CENTER_Y - 80;
constexpr double kForegroundX = magicres::CENTER_X + 56.5;
constexpr double kForegroundDrift = -2;  // units per second
constexpr double kForegroundDriftEndMs = 5000;

constexpr double kMoteScale = 0.5;
constexpr int kMoteMinDistance = 90;
constexpr int kMoteMaxDistance = 500;
constexpr double kPulseStartScale = 0.3;
constexpr double kPulseSwell = 0.1;

// The Darkmite starts down and to the right of the light, facing it.
const vector2 kCreepStart{kP.x + 150, kP.y + 40};
constexpr int kCreepLevel = 1;
constexpr double kCreepWalkMs = 7000;
constexpr double kCreepSpeed = 18;
constexpr double kCreepFinalSpeed = 30;

constexpr double kZoomStartMs = 8500;
constexpr double kZoomMs = 550;
constexpr double kZoomGrowth = 1.5;
constexpr double kZoomPower = 1.8;
const vector2 kZoomShift{-900, -400};
constexpr double kFollowStartMs = kZoomStartMs + kZoomMs;
constexpr int kShake = 9;
constexpr int kJoltOdds = 30;
constexpr double kJolt = 21;

struct Mote {
  std::shared_ptr<eng::Image> image;
  vector2 r_vel;  // units per second
};

class ScreenIntro2 : public intro_kit::IntroScene {
 public:
  ScreenIntro2() : IntroScene(true) {}

 private:
  double build(Scene& scene) override {
    camera_ = makeCamera(scene);
    eng::Group& cam = *camera_;
    const double s = intro_kit::addBackground(cam, kBackground);
    glow_ = intro_kit::addPicture(cam, kPulseGlow, kPulseStartScale, kP.x, kP.y);
    glow_->alpha = 0;
    motes_ = eng::Group::make(&cam);
    motes_->tag = "intro.motes";
    creep_ = intro_kit::placeDarkmite(cam, kCreepLevel, kCreepStart, kP, kCreepSpeed);
    ambiance_ = intro_kit::addAmbiance(cam);
    intro_kit::addPicture(cam, kFigure, 1, magicres::CENTER_X, kFigureY);
    foreground_ = intro_kit::addPicture(cam, kForeground, s, kForegroundX, magicres::CENTER_Y);
    cover_ = magicres::newFullScreenRect(&cam);
    cover_->setFillColor(0, 0, 0);
    cover_->alpha = 0;
    cover_->tag = "intro.cover";

    eng::Rng& r = eng::rng();
    // The first motes start 90 to 500 units from the light, so some can arrive early: from 90, the
    // 70 units to MOTE_REACH take about 2.3 s at 30 a second.
    for (std::size_t i = 0; i < MOTES; ++i)
      spawnMote(static_cast<double>(r.integer(kMoteMinDistance, kMoteMaxDistance)));
    return s;
  }

  // A mote from an edge of the screen, or from `distance` away in a random
  // direction, on its way to the light.
  void spawnMote(std::optional<double> distance = std::nullopt) {
    vector2 start;
    if (distance) {
      const double turn = static_cast<double>(eng::rng().integer(1, 360));
      start = kP.add(vector2(*distance, 0).rotate(turn));
    } else {
      start = magicres::createRandomEdgePosition();
    }
    Mote m;
    m.image = intro_kit::addPicture(*motes_, kMote, kMoteScale, start.x, start.y);
    // Set once and aimed at kP, so a mote flies straight and its speed does not depend on where it
    // started.
    m.r_vel = kP.subtract(start).normalized().cmult(MOTE_SPEED);
    motes_list_.push_back(std::move(m));
  }

  void runPulse(double dt) {
    if (!pulse_) return;
    pulse_->tick(dt);
    if (pulse_->isFinished()) {
      glow_->alpha = 0;
      pulse_.reset();
      return;
    }
    // Half a sine wave: 0 at both ends and 1 at half time, when the scale peaks at 0.4, so the
    // glow fades in and out.
    const double wave = std::sin(std::numbers::pi * pulse_->getRatio());
    glow_->setScale(kPulseStartScale + kPulseSwell * wave);
    glow_->alpha = wave;
  }

  void runMotes(double dt) {
    for (Mote& m : motes_list_) intro_kit::drift(*m.image, m.r_vel.x, m.r_vel.y, dt);
    // At most one mote is added a frame, before arrivals are removed, so a single arrival is
    // replaced on the next frame and three take three frames.
    if (motes_list_.size() < MOTES) spawnMote();
    // Every mote that arrived feeds the light; any number of them in one
    // frame make one pulse.
    bool fed = false;
    std::vector<Mote> keep;
    keep.reserve(motes_list_.size());
    for (Mote& m : motes_list_) {
      if (vector2::create(*m.image).subtract(kP).magnitude() < MOTE_REACH) {
        m.image->removeSelf();
        fed = true;
      } else {
        keep.push_back(std::move(m));
      }
    }
    motes_list_.swap(keep);
    // Replaces a pulse that is still running, so the glow starts over from 0.
    if (fed) pulse_ = rtimer::create(PULSE_MS);
  }

  // The zoom toward the light: quadratic in scale, the shift a little
  // ahead of it.
  void runZoom(double t) {
    if (zoomed_ || t < kZoomStartMs) return;
    // At 8775 ms u is 0.5: the scale is 1 + 1.5 * 0.25 = 1.375, while the shift has made 0.29 of
    // its way against 0.25 for the scale.
    const double u = std::min(1.0, (t - kZoomStartMs) / kZoomMs);
    const double k = std::pow(u, kZoomPower);
    camera_->zoomTo(1 + kZoomGrowth * u * u, k * kZoomShift.x, k * kZoomShift.y);
    // Set once the final scale of 2.5 and the full shift are in place; from then on runZoom leaves
    // the camera alone, so it cannot undo the pans of follow.
    zoomed_ = u >= 1;
  }

  // The camera pans against the Darkmite's step and trembles, now and then
  // with a jolt.
  void follow(const vector2& step) {
    camera_->setBase(camera_->base_x - step.x, camera_->base_y - step.y);
    eng::Rng& r = eng::rng();
    // One frame in 30 on average jolts by 21 on both axes, each with its own random sign; the
    // others shake.
    if (r.integer(1, kJoltOdds) == 1) {
      const double dx = r.integer(0, 1) ? kJolt : -kJolt;
      const double dy = r.integer(0, 1) ? kJolt : -kJolt;
      camera_->offset(dx, dy);
    } else {
      camera_->shake(kShake);
    }
  }

  void frame(double dt, double t) override {
    intro_kit::driftAmbiance(*ambiance_, dt);
    runPulse(dt);
    runMotes(dt);

    if (t <= kForegroundDriftEndMs) intro_kit::drift(*foreground_, kForegroundDrift, 0, dt);
    vector2 step;
    if (t > CHANGE_AFTER_MS) creep_->move_speed = kCreepFinalSpeed;
    if (t >= kCreepWalkMs) {
      const double before_x = creep_->x, before_y = creep_->y;
      intro_kit::walk(*creep_, dt);
      step = {creep_->x - before_x, creep_->y - before_y};
    }
    runZoom(t);
    // The walk has run since 7000 ms, so step holds this frame's movement. zoomed_ alone keeps
    // follow off until 9050 ms, as u reaches 1 no earlier.
    if (zoomed_ && t >= kFollowStartMs && t <= CHANGE_AFTER_MS) follow(step);
    if (t >= CUT_TO_BLACK_MS) cover_->alpha = 1;
    if (t > CHANGE_AFTER_MS) leave({NEXT, "", std::nullopt});
  }

  void cleanUp() override {
    // Undoes the 2000 ms effect time the first scene asked for with its long fade.
    stagehand().changeFxTime(intro_kit::STANDARD_FX_MS);
    if (creep_) creep_->r_destroy();
    creep_.reset();
  }

  std::shared_ptr<intro_kit::CameraLayer> camera_;
  std::shared_ptr<eng::Image> glow_, ambiance_, foreground_;
  std::shared_ptr<eng::Group> motes_;
  std::shared_ptr<eng::Rect> cover_;
  std::shared_ptr<enemy_tap::Darkmite> creep_;
  std::vector<Mote> motes_list_;
  // Empty while no pulse runs.
  std::optional<rtimer> pulse_;
  bool zoomed_ = false;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<ScreenIntro2>();
}

}  // namespace screen_intro2
