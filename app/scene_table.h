// Every scene module of the game, by the name scenes change to. The one place
// that knows them all; the start-up gets the table from here.
#pragma once

#include <vector>

#include "foundation/startup.h"

namespace app {

const std::vector<GameWiring::Scene>& sceneTable();

}  // namespace app
