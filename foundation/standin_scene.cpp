#include "foundation/standin_scene.h"

#include <utility>

#include "engine/log.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"

namespace {

class StandInModule : public SceneModule {
 public:
  explicit StandInModule(std::string name) : name_(std::move(name)) {}
  std::shared_ptr<eng::Group> create(const nlohmann::json& params) override {
    return makeStandInScene(name_, params);
  }

 private:
  std::string name_;
};

}  // namespace

std::shared_ptr<Scene> makeStandInScene(const std::string& name, const nlohmann::json& params) {
  eng::logLine(name + ": new " +
               params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  auto scene = Scene::make();
  // Plain and labelled, so a player who reaches an unbuilt screen sees where
  // they are rather than an empty frame.
  auto backdrop = magicres::newFullScreenRect(scene.get());
  backdrop->setFillColor(10, 8, 24);
  auto label = eng::Text::make(scene.get(), name, magicres::CENTER_X, magicres::CENTER_Y - 20,
                               gfonts::fonts().mondabold, 30);
  label->tag = "standin.name";
  auto note = eng::Text::make(scene.get(), "This screen is coming soon", magicres::CENTER_X,
                              magicres::CENTER_Y + 24, gfonts::fonts().vezus, 22);
  note->setFillColor(170, 160, 210);
  return scene;
}

std::unique_ptr<SceneModule> makeStandInModule(const std::string& name) {
  return std::make_unique<StandInModule>(name);
}
