#include "frontend/screen_company.h"

#include "engine/image.h"
#include "engine/tween.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/tween_helpers.h"

namespace screen_company {

namespace {

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json&) override {
    auto scene = Scene::make();
    // The splash is black wherever the logo is not, margins included.
    magicres::newFullScreenRect(scene.get())->setFillColor(0, 0, 0);
    auto logo = eng::Image::make(scene.get(), LOGO_IMAGE);
    logo->x = magicres::CENTER_X;
    logo->y = magicres::CENTER_Y;
    auto spark = eng::Image::make(scene.get(), SPARK_IMAGE);
    spark->x = 0;
    spark->y = 0;
    tweens::moveTo(spark, magicres::CENTER_X, magicres::CENTER_Y,
                   tweens::over(SPARK_FLIGHT_MS, eng::Ease::Linear, SPARK_DELAY_MS));

    // The splash's time, summed from its frames since it was built.
    scene->frameFunc = [elapsed = 0.0, musicStarted = false](double dt) mutable {
      elapsed += dt;
      if (!musicStarted && elapsed >= MUSIC_AT_MS) {
        musicStarted = true;
        raudio().playBgm("bgm_intro");
      }
      // Asked on every frame until the transition ends and the frames stop;
      // the scene manager takes the first request.
      if (elapsed >= LEAVE_AT_MS) stagehand().changeScene(NEXT_SCENE, "fade");
    };
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_company
