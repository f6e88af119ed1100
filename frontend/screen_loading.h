// The loading hop through which heavy scenes are entered. Parameters:
// {scene = the target's name, effect = the effect of the onward change,
// params = the target's parameters, optional}. It shows "NOW LOADING" and
// changes on 500 ms after it was built, by when the change into it has ended
// at the standard effect time. Should that change still be running, the hop
// asks again on every frame until the scene manager takes the request, so it
// is taken exactly once and the player is never left on "NOW LOADING".
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/stagehand.h"

namespace screen_loading {

inline constexpr const char* NAME = "screen_loading";
inline constexpr double HOP_DELAY_MS = 500;
inline constexpr double TEXT_SIZE = 40;

std::unique_ptr<SceneModule> makeModule();

// The hop's parameter for a target: no `params` key when the target takes
// none.
nlohmann::json hopParams(const std::string& scene, const std::string& effect,
                         const nlohmann::json& params = nullptr);
// Changes to the hop with `outerEffect`, which then changes to `scene` with
// `effect` and `params` (none when null).
void changeThroughHop(const std::string& scene, const std::string& effect,
                      const std::string& outerEffect, const nlohmann::json& params = nullptr);

// Asks for the onward change the hop stands for. True when the scene manager
// took the request, false when it dropped it because another change was
// still running.
bool changeOnward(const nlohmann::json& hop);

}  // namespace screen_loading
