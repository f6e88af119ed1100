#include "game_nightfarer/screen_maingame_evsun.h"

#include "foundation/standin_scene.h"

namespace screen_maingame_evsun {

// The game itself comes with the Vovaz Ozude game; until then the scene logs
// the restore record it was opened with and saves nothing.
std::unique_ptr<SceneModule> makeModule() {
  return makeStandInModule(NAME);
}

}  // namespace screen_maingame_evsun
