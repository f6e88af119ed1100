#include "foundation/standin_scene.h"

#include <utility>

#include "engine/log.h"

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
  return Scene::make();
}

std::unique_ptr<SceneModule> makeStandInModule(const std::string& name) {
  return std::make_unique<StandInModule>(name);
}
