#include "frontend/screen_intro5.h"

#include <algorithm>
#include <cmath>

#include "foundation/magicres.h"
#include "frontend/intro_kit.h"

namespace screen_intro5 {

namespace {

// Where the Tendril rests, from the canvas centre (its root under the
// cinema frame's bottom bar), and how far right of the
// visible screen it starts.
constexpr double kRestDx = 60, kRestDy = 200;
constexpr double kStartBeyond = 40;

class ScreenIntro5 : public intro_kit::IntroScene {
 public:
  ScreenIntro5() : IntroScene(false) {}

 private:
  double build(Scene& scene) override {
    const double s = intro_kit::addBackground(scene, BACKGROUND);
    tendril_ = intro_kit::addPicture(scene, TENDRIL, s);
    tendril_->tag = "intro.tendril";
    restX_ = magicres::CENTER_X + kRestDx * s;
    startX_ = magicres::right() + kStartBeyond + tendril_->width * s / 2;
    tendril_->x = startX_;
    tendril_->y = magicres::CENTER_Y + kRestDy * s;
    ambiance_ = intro_kit::addAmbiance(scene);
    return s;
  }

  void buildTop(Scene& scene) override { cover_ = intro_kit::addBlackCover(scene); }

  const char* skipScene() const override { return NEXT; }

  void frame(double dt, double t) override {
    intro_kit::driftAmbiance(*ambiance_, dt);
    // Out of the right edge, slowing as it settles.
    const double u = std::clamp(t / SLIDE_MS, 0.0, 1.0);
    tendril_->x = startX_ + (restX_ - startX_) * (1 - std::pow(1 - u, 3));
    cover_->alpha = std::clamp((t - FADE_AT_MS) / FADE_MS, 0.0, 1.0);
    if (t >= FADE_AT_MS + FADE_MS) leave({NEXT, "", std::nullopt});
  }

  std::shared_ptr<eng::Image> tendril_, ambiance_;
  std::shared_ptr<eng::Rect> cover_;
  double restX_ = 0, startX_ = 0;
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<ScreenIntro5>();
}

}  // namespace screen_intro5
