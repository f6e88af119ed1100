#include "frontend/screen_initial.h"

namespace screen_initial {

std::unique_ptr<SceneModule> makeModule() {
  return moduleOf([](const nlohmann::json&) -> std::shared_ptr<eng::Group> {
    auto scene = Scene::make();
    // Asked on every frame until the change is taken: the scene manager
    // drops requests made while another change runs.
    scene->frameFunc = [elapsed = 0.0](double dt) mutable {
      elapsed += dt;
      if (elapsed >= LEAVE_AT_MS) stagehand().changeScene(NEXT_SCENE, "fade");
    };
    return scene;
  });
}

}  // namespace screen_initial
