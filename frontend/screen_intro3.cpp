/*
 * Keeps a stream of Darkmites crossing while the camera and the Specter follow fixed times. build
 * lays out the picture and scatters the first walkers; each frame then moves the walkers, drops
 * strays, adds at most one newcomer, sets the camera and shakes it. The walkers' group is inside
 * the camera layer, so the zoom carries them along.
 */
#include "frontend/screen_intro3.h"

#include <algorithm>
#include <vector>

#include "engine/image.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "foundation/vector2.h"
#include "frontend/intro_kit.h"

namespace screen_intro3 {

namespace {

constexpr const char* kBackground = "imgs/intro/scene_3/bg.jpg";
constexpr const char* kForeground = "imgs/intro/scene_3/foreground.png";
constexpr const char* kSpecterSheet = "imgs/intro/scene_3/specter_sheet.png";

constexpr int kSheetFrameW = 290, kSheetFrameH = 182, kSheetFrames = 15;
constexpr double kSheetMs = 3800;
// Where the Specter shows on the foreground: a fraction of its drawn width
// right of its centre, and a distance below its top edge. The camera's zoom
// closes in on that place.
constexpr double kPerchFraction = 0.1758;
constexpr double kPerchDrop = 60;
constexpr double kSpecterStartMs = 8200;
constexpr double kSpecterLatestMs = 8700;

// The stream: starts on a row above the bottom, from a little inside the
// left edge to well past the right one, and heads up and to the left.
constexpr double kRowLift = 200;
constexpr double kRowLeftInset = 30;
constexpr double kRowRightOverhang = 300;
constexpr double kTravel = 500;
constexpr int kTravelJitter = 10;
constexpr int kScatterMin = 3, kScatterMax = 6;

constexpr int kShake = 3;
constexpr double kZoomStartMs = 7000;
constexpr double kZoomMs = 200;
constexpr double kZoomGrowth = 1.3;
const vector2 kZoomBase{-860, -100};
constexpr double kEaseBackMs = 5000;
constexpr double kEaseBack = 0.3;

// Rises (1-6, holding 6), turns (7-10), stares (11), lunges (12-15) and
// sinks back (14-12) into the stare.
std::vector<int> specterSteps() {
  // Comes to 38 steps, so the 3800 ms of kSheetMs allow 100 ms for each. In the inserts the first
  // number is the count and the second the frame: ten times frame 11.
  std::vector<int> steps = {1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10};
  steps.insert(steps.end(), 10, 11);
  for (int f : {12, 13, 14, 15, 14, 13, 12}) steps.push_back(f);
  steps.insert(steps.end(), 10, 11);
  return steps;
}

class ScreenIntro3 : public intro_kit::IntroScene {
 public:
  ScreenIntro3() : IntroScene(false) {}

 private:
  double build(Scene& scene) override {
    camera_ = makeCamera(scene);
    eng::Group& cam = *camera_;
    const double s = intro_kit::addBackground(cam, kBackground);
    walkers_ = eng::Group::make(&cam);
    walkers_->tag = "intro.darkmites";

    auto fg = eng::Image::make(&cam, kForeground);
    fg->setScale(s);
    const double fgW = fg->contentWidth() * s, fgH = fg->contentHeight() * s;
    fg->x = magicres::CENTER_X;
    // y is the centre, so half the drawn height up from the bottom rests the picture's lower edge
    // on the screen's.
    fg->y = magicres::bottom() - fgH / 2;

    auto sheet = eng::ImageSheet::load(kSpecterSheet, {kSheetFrameW, kSheetFrameH, kSheetFrames});
    specter_ = eng::Sprite::make(&cam, sheet, {{"main", specterSteps(), kSheetMs, 1}});
    specter_->setSequence("main");
    // fgW already includes the scale s, so the sideways offset grows with the picture; the 60-unit
    // drop stays fixed.
    specter_->x = fg->x + kPerchFraction * fgW;
    specter_->y = fg->y - fgH / 2 + kPerchDrop;
    specter_->tag = "intro.specter";

    gate_ = intro_kit::SpawnGate();
    for (std::size_t i = 0; i < SCATTERED_AT_START; ++i) spawn(true);
    return s;
  }

  void spawn(bool scattered) {
    eng::Rng& r = eng::rng();
    const vector2 start{static_cast<double>(r.integer(
                            static_cast<std::int64_t>(magicres::left() + kRowLeftInset),
                            static_cast<std::int64_t>(magicres::right() + kRowRightOverhang))),
                        magicres::bottom() - kRowLift};
    const int lvl = intro_kit::rollLevel();
    // 500 up and 490 to 510 to the left, so the paths run close to 45 degrees with slight
    // variation.
    const vector2 target = start.add(vector2(
        -kTravel + static_cast<double>(r.integer(-kTravelJitter, kTravelJitter)), -kTravel));
    vector2 p = start;
    if (scattered) {
      // Puts a starting walker 0.3 to 0.6 of the way along its path, so the stream is already
      // under way; 0.3 is about 150 units left and 150 up.
      const double along = 0.1 * static_cast<double>(r.integer(kScatterMin, kScatterMax));
      p = start.add(target.subtract(start).cmult(along));
    }
    darkmites_.push_back(
        intro_kit::placeDarkmite(*walkers_, lvl, p, target, intro_kit::rollWalkSpeed()));
  }

  void runCamera(double t) {
    if (t >= kZoomStartMs) {
      const double u = std::min(1.0, (t - kZoomStartMs) / kZoomMs);
      double scale = 1 + kZoomGrowth * u;
      // Starts from 0 at 7200 ms, so the scale does not jump: 1.65 at 7100 ms, 2.3 at 7200, then
      // slowly down to 2 at 12200, where the scene is due to change.
      if (u >= 1) scale -= kEaseBack * std::min(1.0, (t - kZoomStartMs - kZoomMs) / kEaseBackMs);
      camera_->setScale(scale);
      camera_->setBase(u * kZoomBase.x, u * kZoomBase.y);
    }
    // A frame must fall between 8200 and 8700 ms, or the Specter does not play. Started at 8200 it
    // has 4000 ms before the change, enough for its 3800.
    if (!specterStarted_ && t >= kSpecterStartMs && t <= kSpecterLatestMs) {
      specterStarted_ = true;
      specter_->play();
    }
  }

  void frame(double dt, double t) override {
    intro_kit::walkAll(darkmites_, dt);
    // Strays go before the count is checked, so a freed place can be filled in the same frame.
    intro_kit::dropStrays(darkmites_);
    if (darkmites_.size() < MAX_DARKMITES && gate_.open(SPAWN_GAP_MS)) {
      spawn(false);
      gate_.mark();
    }
    runCamera(t);
    camera_->shake(kShake);
    if (t > CHANGE_AFTER_MS) leave({NEXT, "", std::nullopt});
  }

  void cleanUp() override {
    intro_kit::destroyAll(darkmites_);
    stagehand().changeFxTime(intro_kit::STANDARD_FX_MS);
  }

  std::shared_ptr<intro_kit::CameraLayer> camera_;
  std::shared_ptr<eng::Group> walkers_;
  std::shared_ptr<eng::Sprite> specter_;
  intro_kit::DarkmiteList darkmites_;
  intro_kit::SpawnGate gate_;
  bool specterStarted_ = false;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<ScreenIntro3>();
}

}  // namespace screen_intro3
