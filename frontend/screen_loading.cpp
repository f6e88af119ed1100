#include "frontend/screen_loading.h"

#include "engine/text.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"

namespace screen_loading {

namespace {

constexpr double kTextSize = 40;

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json& params) override {
    auto scene = Scene::make();
    auto backdrop = magicres::newFullScreenRect(scene.get());
    backdrop->setFillColor(0, 0, 0);
    eng::Text::make(scene.get(), "NOW LOADING", W / 2, H / 2, gfonts::fonts().vezus, kTextSize);
    const eng::TimerId timer = eng::after(HOP_DELAY_MS, [hop = params] { changeOnward(hop); });
    // Left early by some other change, the hop must not pull the player on
    // to its target afterwards.
    scene->onClean = [timer] { eng::cancelTimer(timer); };
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

bool changeOnward(const nlohmann::json& hop) {
  if (!Stagehand::hasCurrent()) return false;
  const nlohmann::json& scene = recordField(hop, "scene");
  const nlohmann::json& effect = recordField(hop, "effect");
  const nlohmann::json& target = recordField(hop, "params");
  if (!target.is_object() && !target.is_array()) return stagehand().changeScene(scene, effect);
  return stagehand().changeScene(target, scene, effect);
}

}  // namespace screen_loading
