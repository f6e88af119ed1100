/*
 * Gathers the name and the module maker of each scene into one list, so that code which changes
 * scenes by name need not include the screens' own headers. A new scene needs its header included
 * above and a row in the table. The rows hold the makers themselves, not their results, so
 * building the list makes no module.
 */
#include "app/scene_table.h"

#include "frontend/screen_company.h"
#include "frontend/screen_credits.h"
#include "frontend/screen_initial.h"
#include "frontend/screen_intro1.h"
#include "frontend/screen_intro2.h"
#include "frontend/screen_intro3.h"
#include "frontend/screen_intro4.h"
#include "frontend/screen_intro5.h"
#include "frontend/screen_loading.h"
#include "frontend/screen_mainmenu.h"
#include "frontend/screen_options.h"
#include "frontend/screen_title.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_nightfarer_variant/screen_maingame_evsun_vs.h"
#include "game_normal/screen_maingame.h"
#include "help/screen_almanac.h"
#include "help/screen_controls.h"
#include "help/screen_help_hub.h"
#include "progression/screen_achievements.h"
#include "progression/screen_highscores.h"
#include "progression/screen_missions.h"
#include "progression/screen_realm.h"
#include "progression/screen_upgrades.h"
#include "versus/screen_maingame_vs.h"
#include "versus/screen_multi.h"
#include "versus/screen_versus.h"

namespace app {

// The table is filled on the first call and then shared: later calls return the same vector, and
// the reference stays good until the program's static objects are destroyed.
const std::vector<GameWiring::Scene>& sceneTable() {
  // Both halves of a row must come from the same namespace. A NAME paired with another screen's
  // makeModule would still compile, and that name would then open the wrong scene. Screen_maingame
  // needs just one row although it serves two modes, while the two evsun screens have separate
  // modules and so a row each.
  static const std::vector<GameWiring::Scene> table = {
      // Front end.
      {screen_company::NAME, screen_company::makeModule},
      {screen_loading::NAME, screen_loading::makeModule},
      {screen_initial::NAME, screen_initial::makeModule},
      {screen_intro1::NAME, screen_intro1::makeModule},
      {screen_intro2::NAME, screen_intro2::makeModule},
      {screen_intro3::NAME, screen_intro3::makeModule},
      {screen_intro4::NAME, screen_intro4::makeModule},
      {screen_intro5::NAME, screen_intro5::makeModule},
      {screen_title::NAME, screen_title::makeModule},
      {screen_mainmenu::NAME, screen_mainmenu::makeModule},
      {screen_credits::NAME, screen_credits::makeModule},
      {screen_options::NAME, screen_options::makeModule},
      // Normal and Virev Erez.
      {screen_maingame::NAME, screen_maingame::makeModule},
      // Progression.
      {screen_missions::NAME, screen_missions::makeModule},
      {screen_achievements::NAME, screen_achievements::makeModule},
      {screen_highscores::NAME, screen_highscores::makeModule},
      {screen_upgrades::NAME, screen_upgrades::makeModule},
      {screen_realm::NAME, screen_realm::makeModule},
      // Vovaz Ozude.
      {screen_maingame_evsun::NAME, screen_maingame_evsun::makeModule},
      {screen_maingame_evsun_vs::NAME, screen_maingame_evsun_vs::makeModule},
      // Versus.
      {screen_versus::NAME, screen_versus::makeModule},
      {screen_multi::NAME, screen_multi::makeModule},
      {screen_maingame_vs::NAME, screen_maingame_vs::makeModule},
      // Help.
      {screen_help_hub::NAME, screen_help_hub::makeModule},
      {screen_controls::NAME, screen_controls::makeModule},
      {screen_almanac::NAME, screen_almanac::makeModule},
  };
  return table;
}

}  // namespace app
