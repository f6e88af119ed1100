#include "app/scene_table.h"

#include "foundation/standin_scene.h"
#include "frontend/screen_company.h"
#include "frontend/screen_credits.h"
#include "frontend/screen_loading.h"
#include "frontend/screen_mainmenu.h"
#include "frontend/screen_options.h"
#include "frontend/screen_title.h"
#include "frontend/standins_frontend.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/screen_maingame.h"

namespace app {

namespace {

// A screen still to be built opens a plain labelled stand-in under its own
// name, so every scene change the game asks for lands somewhere.
GameWiring::Scene standIn(const char* name) {
  return {name, [name] { return makeStandInModule(name); }};
}

}  // namespace

const std::vector<GameWiring::Scene>& sceneTable() {
  static const std::vector<GameWiring::Scene> table = {
      // Front end.
      {screen_company::NAME, screen_company::makeModule},
      {screen_loading::NAME, screen_loading::makeModule},
      standIn("screen_initial"),
      {screen_intro1::NAME, screen_intro1::makeModule},
      standIn("screen_intro2"),
      standIn("screen_intro3"),
      standIn("screen_intro4"),
      standIn("screen_intro5"),
      {screen_title::NAME, screen_title::makeModule},
      {screen_mainmenu::NAME, screen_mainmenu::makeModule},
      {screen_credits::NAME, screen_credits::makeModule},
      {screen_options::NAME, screen_options::makeModule},
      // Normal and Virev Erez.
      {screen_maingame::NAME, screen_maingame::makeModule},
      // Progression.
      standIn("screen_missions"),
      standIn("screen_achievements"),
      standIn("screen_highscores"),
      standIn("screen_upgrades"),
      standIn("screen_realm"),
      // Vovaz Ozude.
      {screen_maingame_evsun::NAME, screen_maingame_evsun::makeModule},
      standIn("screen_maingame_evsun_vs"),
      // Versus.
      standIn("screen_versus"),
      standIn("screen_multi"),
      standIn("screen_maingame_vs"),
      // Help.
      standIn("screen_help_hub"),
      standIn("screen_controls"),
      standIn("screen_almanac"),
  };
  return table;
}

}  // namespace app
