#include "foundation/startup.h"

#include <cstdio>
#include <memory>

#include "engine/engine.h"
#include "engine/screen.h"
#include "foundation/lan.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/scenetrace.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "foundation/utils_device.h"
#include "foundation/utils_save.h"

using nlohmann::json;

namespace {

// What a launch made that must go before its engine does.
struct Launch {
  std::unique_ptr<Raudio> sound;
  std::unique_ptr<Stagehand> scenes;
  std::shared_ptr<eng::Group> root;
  std::shared_ptr<eng::Group> banners;
  std::function<void()> takeDown;
};

// Deliberately not freed at exit: by then the engine these objects belong to
// is gone, and taking them down would reach into it.
Launch* g_launch = nullptr;

// A level as stored; the sound module keeps volumes within 0 to 1 itself.
double storedLevel(const char* key) {
  const json& level = recordField(USERDATA, key);
  return level.is_number() ? level.get<double>() : 0.5;
}

// Brings the modules that keep state between calls back to their state at
// load, as a fresh process would have them.
void freshModules(const GameWiring& wiring) {
  utils_device::unload();
  clearRecordHooks();
  if (wiring.resetModules) wiring.resetModules();
  lan_reset();
  USERDATA = json::object();
}

void applySavedVolumes(Raudio& sound) {
  sound.setBgmVolume(storedLevel("audio_bgm_level"));
  sound.setSFXVolume(storedLevel("audio_sfx_level"));
}

// The company splash, or the game screen whose game-over screen the last run
// ended on.
void openFirstScene(const GameWiring& wiring) {
  if (wiring.sceneOverride) {
    auto open = [scene = *wiring.sceneOverride] {
      if (Stagehand::hasCurrent()) stagehand().changeScene(scene.params, scene.name);
    };
    if (wiring.holdSceneOverride)
      wiring.holdSceneOverride(open);
    else
      open();
    return;
  }
  const json& stored = recordField(USERDATA, "sudden_kill_restore");
  if (stored.is_null()) {
    stagehand().changeScene(wiring.firstScene);
    return;
  }
  // Out of the record and off the disk before the game screen opens: the
  // screen writes it again itself before its game-over popup shows.
  const json restore = stored;
  USERDATA.erase("sudden_kill_restore");
  utils_save::saveUserData(USERDATA);

  const std::optional<SceneRequest> reopen =
      wiring.restoredScene ? wiring.restoredScene(restore) : std::nullopt;
  if (reopen)
    stagehand().changeScene(reopen->params, reopen->name);
  else
    stagehand().changeScene(wiring.firstScene);
}

}  // namespace

void registerGameScenes(const GameWiring& wiring) {
  for (const GameWiring::Scene& scene : wiring.scenes)
    stagehand().registerModule(scene.name, scene.make);
  stagehand().onSceneEnter = traceScene;
}

void startGame(eng::Engine& engine, const GameWiring& wiring) {
  endGame();
  g_launch = new Launch();
  g_launch->takeDown = wiring.takeDown;
  freshModules(wiring);

  // 1. The device.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  engine.input().setMultitouch(true);
  engine.native().setIdleTimer(false);

  // 2. Build switches are constants; the game services come up.
  if (wiring.initServices) wiring.initServices();

  // 3. Screen facts.
  engine.native().setStatusBarHidden(true);
  W = eng::Screen::kContentW;
  H = eng::Screen::kContentH;
  IS_IPAD = utils::str_startswith(engine.device().model, "iPad");

  // 4. Sound (before the record exists: music plays at volume 1 until step
  // 8), then the scene manager, which follows the screen bounds after they
  // follow the window.
  g_launch->sound = std::make_unique<Raudio>();
  magicres::load(engine.screen());
  magicres::follow();
  g_launch->scenes = std::make_unique<Stagehand>();
  registerGameScenes(wiring);

  // 5. The root group.
  g_launch->root = eng::Group::make(&engine.stage());

  // 6. The record; a first run writes the defaults.
  USERDATA = utils_save::loadUserData(firstRunUserData());
  g_launch->sound->useRecord(&USERDATA);

  // 7. and 8. The saved volumes, on the music and the effect channels; the
  // master volume is the player's device setting and stays.
  defaultAudioLevels(USERDATA);
  applySavedVolumes(*g_launch->sound);

  // 9. Older records are brought up to date in memory; the next save writes it.
  fillInOlderRecord(USERDATA);

  // 10. Missions.
  if (wiring.initMissions) wiring.initMissions();

  // 11. The achievement banner layer.
  if (wiring.makeBannerLayer) g_launch->banners = wiring.makeBannerLayer(g_launch->root.get());

  // 12. The record functions are plain functions; what a saving one calls
  // beyond the record comes from above. The link starts idle.
  if (wiring.installRecordHooks) wiring.installRecordHooks();
  lan_reset();
  if (wiring.installLink) wiring.installLink();

  // 13. Banners show above every scene and every popup.
  g_launch->root->insert(stagehand().stagehandView());
  if (g_launch->banners) g_launch->root->insert(g_launch->banners);

  // 14. The first scene.
  openFirstScene(wiring);

  // 15. The social-network manager.
  if (wiring.initSocial) wiring.initSocial();
}

void endGame() {
  if (!g_launch) return;
  Launch* launch = g_launch;
  g_launch = nullptr;
  lan_reset();
  launch->scenes.reset();
  if (launch->sound) launch->sound->useRecord(nullptr);
  launch->sound.reset();
  if (launch->root) launch->root->removeSelf();
  if (launch->takeDown) launch->takeDown();
  clearRecordHooks();
  delete launch;
}
