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
#include "frontend/screen_company.h"
#include "frontend/screen_loading.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/screen_maingame.h"
#include "progression/achievements.h"
#include "progression/fbmanager.h"
#include "progression/gamecenter.h"
#include "progression/missions.h"

using nlohmann::json;

namespace {

struct SceneEntry {
  const char* name;
  std::unique_ptr<SceneModule> (*make)();
};

// Every scene module of the game, by the name scenes change to.
constexpr SceneEntry kScenes[] = {
    {screen_company::NAME, screen_company::makeModule},
    {screen_loading::NAME, screen_loading::makeModule},
    {screen_maingame::NAME, screen_maingame::makeModule},
    {screen_maingame_evsun::NAME, screen_maingame_evsun::makeModule},
};

// What a launch made that must go before its engine does.
struct Launch {
  std::unique_ptr<Raudio> sound;
  std::unique_ptr<Stagehand> scenes;
  std::shared_ptr<eng::Group> root;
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
void freshModules() {
  utils_device::unload();
  gamecenter::clearCalls();
  achievements::clearChecks();
  achievements::dgroup.reset();
  lan_reset();
  USERDATA = json::object();
}

void applySavedVolumes(Raudio& sound) {
  sound.setBgmVolume(storedLevel("audio_bgm_level"));
  sound.setSFXVolume(storedLevel("audio_sfx_level"));
}

// The company splash, or the game screen whose game-over screen the last run
// ended on.
void openFirstScene() {
  const json& stored = recordField(USERDATA, "sudden_kill_restore");
  if (stored.is_null()) {
    stagehand().changeScene(screen_company::NAME);
    return;
  }
  // Out of the record and off the disk before the game screen opens: the
  // screen writes it again itself before its game-over popup shows.
  const json restore = stored;
  USERDATA.erase("sudden_kill_restore");
  utils_save::saveUserData(USERDATA);

  const json& from = recordField(restore, "from");
  if (from == "normal" || from == "frenzy") {
    stagehand().changeScene({{"mode", from}, {"skr", restore}}, screen_maingame::NAME);
    return;
  }
  if (from == "evsun") {
    stagehand().changeScene({{"skr", restore}}, screen_maingame_evsun::NAME);
    return;
  }
  stagehand().changeScene(screen_company::NAME);
}

}  // namespace

void registerGameScenes() {
  for (const SceneEntry& scene : kScenes) stagehand().registerModule(scene.name, scene.make);
  stagehand().onSceneEnter = traceScene;
}

void startGame(eng::Engine& engine) {
  endGame();
  g_launch = new Launch();
  freshModules();

  // 1. The device.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  engine.input().setMultitouch(true);
  engine.native().setIdleTimer(false);

  // 2. Build switches are constants; the game services come up.
  gamecenter::initialize();

  // 3. Screen facts.
  engine.native().setStatusBarHidden(true);
  W = eng::Screen::kContentW;
  H = eng::Screen::kContentH;
  IS_IPAD = utils::str_startswith(engine.device().model, "iPad");

  // 4. Sound (before the record exists: music plays at volume 1 until step
  // 8), then the scene manager, which reads the screen bounds once.
  g_launch->sound = std::make_unique<Raudio>();
  magicres::load(engine.screen());
  g_launch->scenes = std::make_unique<Stagehand>();
  registerGameScenes();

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
  missions::initialize();

  // 11. The achievement banner layer.
  achievements::dgroup = eng::Group::make(g_launch->root.get());

  // 12. The record functions are plain functions; the link starts idle.
  lan_reset();

  // 13. Banners show above every scene and every popup.
  g_launch->root->insert(stagehand().stagehandView());
  g_launch->root->insert(achievements::dgroup);

  // 14. The first scene.
  openFirstScene();

  // 15. The social-network manager.
  fbmanager::initialize();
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
  achievements::dgroup.reset();
  delete launch;
}
