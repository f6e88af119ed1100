#include "app/composition.h"

#include "app/scene_table.h"
#include "engine/node.h"
#include "foundation/lan.h"
#include "foundation/servicelog.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "frontend/screen_company.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/screen_maingame.h"
#include "progression/achievements.h"
#include "progression/fbmanager.h"
#include "progression/gamecenter.h"
#include "progression/missions.h"
#include "progression/social.h"
#include "versus/Client.h"
#include "versus/Server.h"

namespace app {

namespace {

using nlohmann::json;

// The game screen that ended on its game-over screen, reopened into it.
std::optional<SceneRequest> restoredScene(const json& restore) {
  const json& from = recordField(restore, "from");
  if (from == "normal" || from == "frenzy")
    return SceneRequest{screen_maingame::NAME, {{"mode", from}, {"skr", restore}}};
  if (from == "evsun") return SceneRequest{screen_maingame_evsun::NAME, {{"skr", restore}}};
  return std::nullopt;
}

void resetProgression() {
  gamecenter::reset();
  achievements::reset();
  achievements::dgroup.reset();
}

// The banners' layer, and the queue driver that fills it for the whole run.
std::shared_ptr<eng::Group> makeBannerLayer(eng::Group* root) {
  achievements::dgroup = eng::Group::make(root);
  achievements::startQueueDriver();
  return achievements::dgroup;
}

// A saving misc_set checks the achievements, saves, then reports how many are
// unlocked.
void installRecordHooks() {
  setRecordHooks({achievements::checkForAchievements, [] {
                    gamecenter::postScore("total_achievements",
                                          achievements::totalAchievementsUnlocked());
                  }});
}

LinkFlags& linkFlags() {
  static LinkFlags flags;
  return flags;
}

// The versus link's real sides over UDP.
void installLink() {
  const LinkFlags flags = linkFlags();
  lan_setFactories(
      [flags] {
        return std::make_shared<netpair::Client>(withLinkFlags(netpair::clientSettings(), flags));
      },
      [flags] {
        return std::make_shared<netpair::Server>(withLinkFlags(netpair::hostSettings(), flags));
      });
}

}  // namespace

GameWiring gameWiring() {
  GameWiring w;
  w.scenes = sceneTable();
  w.firstScene = screen_company::NAME;
  w.restoredScene = restoredScene;
  w.resetModules = resetProgression;
  w.initServices = [] { gamecenter::initialize(); };
  w.initMissions = missions::initialize;
  w.makeBannerLayer = makeBannerLayer;
  w.installRecordHooks = installRecordHooks;
  w.initSocial = social::initializeForLaunch;
  w.installLink = installLink;
  w.takeDown = [] {
    achievements::cleanUp();
    achievements::dgroup.reset();
  };
  return w;
}

void startVeyra(eng::Engine& engine, std::optional<SceneRequest> firstScene) {
  GameWiring w = gameWiring();
  w.sceneOverride = std::move(firstScene);
  // A run that starts logged in to the game services opens its scene once
  // the start's sign-in has answered, so the scene meets a logged-in player.
  if (w.sceneOverride && servicelog::loggedIn(gamecenter::kService))
    w.holdSceneOverride = gamecenter::whenSignInSettled;
  startGame(engine, w);
}

void setLinkSettings(const LinkFlags& flags) {
  linkFlags() = flags;
}

bool isSceneName(const std::string& name) {
  for (const GameWiring::Scene& scene : sceneTable())
    if (scene.name == name) return true;
  return false;
}

}  // namespace app
