#include "foundation/scenetrace.h"

#include <utility>

#include "engine/log.h"

namespace {

bool g_traceOn = false;

// Wraps a module: the trace line goes out as the manager asks for the scene.
class TracedModule : public SceneModule {
 public:
  TracedModule(std::string name, std::unique_ptr<SceneModule> inner)
      : name_(std::move(name)), inner_(std::move(inner)) {}
  std::shared_ptr<eng::Group> create(const nlohmann::json& params) override {
    traceScene(name_, params);
    return inner_->create(params);
  }
  void clean() override { inner_->clean(); }

 private:
  std::string name_;
  std::unique_ptr<SceneModule> inner_;
};

}  // namespace

void setSceneTrace(bool on) {
  g_traceOn = on;
}

bool sceneTraceOn() {
  return g_traceOn;
}

std::string sceneTraceLine(const std::string& name, const nlohmann::json& params) {
  return "SCENE " + name + " " +
         params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void traceScene(const std::string& name, const nlohmann::json& params) {
  if (g_traceOn) eng::logLine(sceneTraceLine(name, params));
}

void registerTracedModule(Stagehand& manager, const std::string& name,
                          Stagehand::ModuleFactory factory) {
  manager.registerModule(name,
                         [name, factory = std::move(factory)]() -> std::unique_ptr<SceneModule> {
                           std::unique_ptr<SceneModule> inner = factory ? factory() : nullptr;
                           // A module that fails to load stays a failure the manager reports.
                           if (!inner) return nullptr;
                           return std::make_unique<TracedModule>(name, std::move(inner));
                         });
}
