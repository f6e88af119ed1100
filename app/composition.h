// The program's composition root: the start-up wired to every module above
// the foundation (the scene table, the game services, missions, the
// achievement banners and check, the social-network manager).
#pragma once

#include <optional>

#include "foundation/startup.h"

namespace eng {
class Engine;
}

namespace app {

GameWiring gameWiring();

// The game's launch: the start-up over the whole game, opening the given
// scene instead of the first one when set.
void startVeyra(eng::Engine& engine, std::optional<SceneRequest> firstScene = std::nullopt);

// Whether the table has a scene of that name.
bool isSceneName(const std::string& name);

}  // namespace app
