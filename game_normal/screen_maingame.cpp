#include "game_normal/screen_maingame.h"

#include "foundation/standin_scene.h"

namespace screen_maingame {

// The game itself comes with the Normal game; until then the scene logs the
// mode and restore record it was opened with. It does not save the restore
// record again: that belongs to the real game-over sequence.
std::unique_ptr<SceneModule> makeModule() {
  return makeStandInModule(NAME);
}

}  // namespace screen_maingame
