#include "frontend/screen_loading.h"

#include "engine/text.h"
#include "engine/timer.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"

namespace screen_loading {

namespace {

// The hop's one job: the onward change, taken exactly once.
class Hop {
 public:
  explicit Hop(nlohmann::json params) : params_(std::move(params)) {}
  ~Hop() { stop(); }

  void arm() {
    timer_ = eng::after(HOP_DELAY_MS, [this] {
      timer_ = 0;
      retrying_ = !changeOnward(params_);
    });
  }
  // A request the manager dropped is made again every frame until taken.
  void frame() {
    if (retrying_ && changeOnward(params_)) stop();
  }
  // Left early by some other change, the hop must not pull the player on to
  // its target afterwards.
  void stop() {
    if (timer_) eng::cancelTimer(timer_);
    timer_ = 0;
    retrying_ = false;
  }

 private:
  nlohmann::json params_;
  eng::TimerId timer_ = 0;
  bool retrying_ = false;
};

class Module : public SceneModule {
 public:
  std::shared_ptr<eng::Group> create(const nlohmann::json& params) override {
    auto scene = Scene::make();
    auto backdrop = magicres::newFullScreenRect(scene.get());
    backdrop->setFillColor(0, 0, 0);
    eng::Text::make(scene.get(), "NOW LOADING", W / 2, H / 2, gfonts::fonts().vezus, TEXT_SIZE);
    auto hop = std::make_shared<Hop>(params);
    hop->arm();
    scene->frameFunc = [hop](double) { hop->frame(); };
    scene->onClean = [hop] { hop->stop(); };
    return scene;
  }
};

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return std::make_unique<Module>();
}

nlohmann::json hopParams(const std::string& scene, const std::string& effect,
                         const nlohmann::json& params) {
  nlohmann::json hop = {{"scene", scene}, {"effect", effect}};
  if (params.is_object() || params.is_array()) hop["params"] = params;
  return hop;
}

void changeThroughHop(const std::string& scene, const std::string& effect,
                      const std::string& outerEffect, const nlohmann::json& params) {
  stagehand().changeScene(hopParams(scene, effect, params), NAME, outerEffect);
}

bool changeOnward(const nlohmann::json& hop) {
  if (!Stagehand::hasCurrent()) return true;
  Stagehand& manager = stagehand();
  // A request made while another change runs is dropped by the manager; it is
  // still made, so a trace of the changes shows each attempt.
  const bool taken = !manager.changing();
  const nlohmann::json& scene = recordField(hop, "scene");
  const nlohmann::json& effect = recordField(hop, "effect");
  const nlohmann::json& target = recordField(hop, "params");
  if (!target.is_object() && !target.is_array())
    manager.changeScene(scene, effect);
  else
    manager.changeScene(target, scene, effect);
  return taken;
}

}  // namespace screen_loading
