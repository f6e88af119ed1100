/*
 * Plays a timed picture sequence: build stacks the room, its lit version, the light, the ambiance
 * and the foreground, with both lit pictures at alpha 0. Each frame then sets their alphas afresh
 * from the scene time t, so no fade state is kept between frames and a long frame simply lands
 * further along.
 */
#include "frontend/screen_intro1.h"

#include <algorithm>

#include "foundation/magicres.h"
#include "frontend/intro_kit.h"

namespace screen_intro1 {

namespace {

constexpr const char* kBackground = "imgs/intro/scene_1/bg.jpg";
constexpr const char* kLitBackground = "imgs/intro/scene_1/bg2.jpg";
constexpr const char* kLight = "imgs/intro/scene_1/light.png";
constexpr const char* kForeground = "imgs/intro/scene_1/foreground.png";

constexpr double kLightOnMs = 3000;
constexpr double kLitFadeEndMs = 3500;
constexpr double kLightFullMs = 3600;
constexpr double kLightDimMs = 3900;
constexpr double kLightBackMs = 4200;
constexpr double kDimAlpha = 0.6;

// From a to b as t runs from t0 to t1, held at the ends.
double ramp(double t, double t0, double t1, double a, double b) {
  // Halfway gives the midpoint: ramp(3250, 3000, 3500, 0, 1) is 0.5. t0 and t1 must differ, as
  // their gap is the divisor.
  const double u = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
  return a + (b - a) * u;
}

// The light flickers on: up, a dip, and back to full.
double lightAlpha(double t) {
  // Each piece starts at the value the last one ended on, so the light never jumps: 0.5 at 3300
  // ms, 1 at 3600, 0.8 at 3750, 0.6 at 3900, and 1 from 4200.
  if (t < kLightFullMs) return ramp(t, kLightOnMs, kLightFullMs, 0, 1);
  if (t < kLightDimMs) return ramp(t, kLightFullMs, kLightDimMs, 1, kDimAlpha);
  return ramp(t, kLightDimMs, kLightBackMs, kDimAlpha, 1);
}

class ScreenIntro1 : public intro_kit::IntroScene {
 public:
  ScreenIntro1() : IntroScene(true) {}

 private:
  double build(Scene& scene) override {
    const double s = intro_kit::addBackground(scene, kBackground);
    lit_ = intro_kit::addPicture(scene, kLitBackground, s);
    lit_->alpha = 0;
    light_ = eng::Image::make(&scene, kLight);
    light_->setAnchor(eng::RefPoint::TopLeft);
    light_->x = magicres::left();
    light_->y = magicres::top();
    light_->alpha = 0;
    ambiance_ = intro_kit::addAmbiance(scene);
    intro_kit::addPicture(scene, kForeground, s);
    return s;
  }

  void frame(double dt, double t) override {
    intro_kit::driftAmbiance(*ambiance_, dt);
    lit_->alpha = ramp(t, kLightOnMs, kLitFadeEndMs, 0, 1);
    light_->alpha = lightAlpha(t);
    if (t >= CHANGE_MS) leave({NEXT, intro_kit::FADE, LONG_FADE_FX_MS});
  }

  std::shared_ptr<eng::Image> lit_, light_, ambiance_;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<ScreenIntro1>();
}

}  // namespace screen_intro1
