/*
 * Builds a placeholder scene from a name and a parameter record. The module keeps only the name,
 * so each entry runs the same free function with its own parameters. That function logs, stacks
 * the background, labels and back button in that order, then hooks the back key.
 */
#include "foundation/standin_scene.h"

#include <utility>

#include "engine/log.h"
#include "engine/text.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/shiftingbg.h"
#include "foundation/ui.h"

namespace {

constexpr const char* kMenu = "screen_mainmenu";
constexpr const char* kHop = "screen_loading";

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

void drawStandInLabels(Scene& scene, const std::string& name) {
  auto label = eng::Text::make(&scene, name, magicres::CENTER_X, magicres::CENTER_Y - 20,
                               gfonts::fonts().mondabold, 30);
  label->tag = "standin.name";
  auto note = eng::Text::make(&scene, "not built", magicres::CENTER_X, magicres::CENTER_Y + 24,
                              gfonts::fonts().vezus, 22);
  note->tag = "standin.note";
  note->setFillColor(170, 160, 210);
}

std::shared_ptr<Scene> makeStandInScene(const std::string& name, const nlohmann::json& params) {
  // The replace handler keeps dump from throwing on text that is not valid UTF-8; a throw while a
  // scene is being built is fatal to the manager.
  eng::logLine(name + ": new " +
               params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  auto scene = Scene::make();
  scene->insert(shiftingbg::create());
  drawStandInLabels(*scene, name);
  scene->insert(ui::newBackButton([] { stagehand().changeScene(kMenu); }));

  // The back key leaves once; later presses while the scene goes are not taken.
  std::weak_ptr<Scene> weak = scene;
  // The scene stores this function, so capturing a shared pointer to it would form a cycle and
  // keep the scene alive.
  scene->backFunc = [weak] {
    auto me = weak.lock();
    return me && me->leaveOnBack([] {
      // The record tells the hop where to go next; the last argument is the effect into the hop
      // itself.
      stagehand().changeScene(nlohmann::json{{"scene", kMenu}, {"effect", "crossfade"}}, kHop,
                              "crossfade");
    });
  };
  return scene;
}

std::unique_ptr<SceneModule> makeStandInModule(const std::string& name) {
  return std::make_unique<StandInModule>(name);
}
