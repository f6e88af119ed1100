// The program's composition root: the start-up wired to every module above
// the foundation (the scene table, the game services, missions, the
// achievement banners and check, the social-network manager).
#pragma once

#include <optional>

#include "app/link_flags.h"
#include "foundation/startup.h"

namespace eng {
class Engine;
}

namespace app {

GameWiring gameWiring();

// The game's launch: the start-up over the whole game, opening the given
// scene instead of the first one when set.
void startVeyra(eng::Engine& engine, std::optional<SceneRequest> firstScene = std::nullopt);

// The versus link's settings for the sides the game makes from now on (the
// flags' bind and broadcast addresses and discovery port).
void setLinkSettings(const LinkFlags& flags);

// Whether the table has a scene of that name.
bool isSceneName(const std::string& name);

}  // namespace app
