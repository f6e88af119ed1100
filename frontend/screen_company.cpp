#include "frontend/screen_company.h"

#include "engine/image.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/tween_helpers.h"
#include "frontend/scene_clock.h"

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

    auto musicStarted = std::make_shared<bool>(false);
    const eng::ListenerId frames = frontend::everyFrame([musicStarted](double, double elapsed) {
      if (!*musicStarted && elapsed >= MUSIC_AT_MS) {
        *musicStarted = true;
        raudio().playBgm("bgm_intro");
      }
      // Asked on every frame until the transition ends and the listener goes;
      // the scene manager takes the first request.
      if (elapsed >= LEAVE_AT_MS) stagehand().changeScene(NEXT_SCENE, "fade");
    });
    scene->onClean = [frames] { eng::removeFrameListener(frames); };
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace screen_company
