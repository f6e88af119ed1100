#include "frontend/screen_company.h"

#include "foundation/standin_scene.h"

namespace screen_company {

// The splash itself comes with the front end; until then the scene only
// shows that start-up reached it.
std::unique_ptr<SceneModule> makeModule() {
  return makeStandInModule(NAME);
}

}  // namespace screen_company
