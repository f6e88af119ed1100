#include "frontend/screen_initial.h"

#include "engine/timer.h"
#include "frontend/scene_clock.h"

namespace screen_initial {

std::unique_ptr<SceneModule> makeModule() {
  return moduleOf([](const nlohmann::json&) -> std::shared_ptr<eng::Group> {
    auto scene = Scene::make();
    // Asked on every frame until the change is taken: the scene manager
    // drops requests made while another change runs.
    const eng::ListenerId frames = frontend::everyFrame([](double, double elapsed) {
      if (elapsed >= LEAVE_AT_MS) stagehand().changeScene(NEXT_SCENE, "fade");
    });
    scene->onClean = [frames] { eng::removeFrameListener(frames); };
    return scene;
  });
}

}  // namespace screen_initial
