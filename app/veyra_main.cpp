#include <iostream>

#include "app/composition.h"
#include "app/demo_scene.h"
#include "app/demo_ui.h"
#include "app/harness.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"

namespace {

app::StartFn chooseStart(const app::HarnessOptions& o) {
  if (o.demo == "engine") return app::openDemoScene;
  if (o.demo == "ui") return app::openUiDemo;
  for (const auto& t : o.traces) {
    if (t == "scenes") setSceneTrace(true);
    if (t == "record") setRecordTrace(true);
    if (t == "changes") setChangeTrace(true);
    if (t == "sound") setSoundTrace(true);
  }
  std::optional<SceneRequest> first;
  if (!o.scene.empty()) {
    if (!app::isSceneName(o.scene)) {
      std::cerr << "veyra: --scene: no scene is called \"" << o.scene << "\"" << std::endl;
      return {};
    }
    first = SceneRequest{o.scene, o.sceneParams};
  }
  return [first](eng::Engine& engine) { app::startVeyra(engine, first); };
}

// A scene that failed to load stops the game; the launcher says so in its
// exit code.
int finishGame(eng::Engine&) {
  const bool failed = Stagehand::hasCurrent() && stagehand().failed();
  endGame();
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  return app::harnessMain(argc, argv, chooseStart, finishGame);
}
