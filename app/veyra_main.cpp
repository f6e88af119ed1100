/*
 * Hands the harness two callbacks: one turns the options into a start function, the other ends the
 * run and yields its exit code. Trace switches and test settings are applied while choosing,
 * before an engine is passed in.
 */
#include <iostream>

#include "app/composition.h"
#include "app/demo_scene.h"
#include "app/demo_ui.h"
#include "app/game_checks.h"
#include "app/harness.h"
#include "app/trace_creatures.h"
#include "app/trace_link.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/startup.h"
#include "help/help_trace.h"

namespace {

app::StartFn chooseStart(const app::HarnessOptions& o) {
  // A demo returns here, so the trace, dump and scene options below are not applied to it.
  if (o.demo == "engine") return app::openDemoScene;
  if (o.demo == "ui") return app::openUiDemo;
  bool creatures = false, link = false;
  for (const auto& t : o.traces) {
    if (t == "scenes") setSceneTrace(true);
    if (t == "record") setRecordTrace(true);
    if (t == "creatures") creatures = true;
    if (t == "link") link = true;
    if (app::isGameTrace(t)) app::enableGameTrace(t);
    if (t == "changes") setChangeTrace(true);
    if (t == "sound") setSoundTrace(true);
    if (t == "keys") setKeyTrace(true);
    if (t == "help") help_trace::setHelpTrace(true);
  }
  app::setGameDumpFile(o.dumpGameFile);
  app::setTestSeams(o.noSpawns, o.noDamage);
  std::optional<SceneRequest> first;
  if (!o.scene.empty()) {
    if (!app::isSceneName(o.scene)) {
      std::cerr << "veyra: --scene: no scene is called \"" << o.scene << "\"" << std::endl;
      return {};
    }
    first = SceneRequest{o.scene, o.sceneParams};
  }
  // Captures copies, since this runs after chooseStart has returned. The link trace goes first so
  // that it also hears events raised during start-up.
  return [first, creatures, link](eng::Engine& engine) {
    if (link) app::startLinkTrace(engine);
    app::startVeyra(engine, first);
    if (creatures) app::startCreatureTrace(engine);
  };
}

// A scene that failed to load stops the game; the launcher says so in its
// exit code, and in its output when the run ended with the alert still open.
int finishGame(eng::Engine&) {
  if (Stagehand::hasCurrent()) stagehand().stopOnUnansweredError();
  const bool failed = Stagehand::hasCurrent() && stagehand().failed();
  // Written before endGame() and even after a failure, though a failure's 1 then outranks the
  // dump's own code.
  const int dumped = app::writeGameDump();
  endGame();
  app::stopLinkTrace();
  return failed ? 1 : dumped;
}

}  // namespace

int main(int argc, char** argv) {
  return app::harnessMain(argc, argv, chooseStart, finishGame);
}
