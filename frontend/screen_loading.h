// The loading hop through which heavy scenes are entered. Parameters:
// {scene = the target's name, effect = the effect of the onward change,
// params = the target's parameters, optional}. It shows "NOW LOADING" and
// changes on once, 500 ms after it was built, by when the change into it has
// ended at the standard effect time.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>

#include "foundation/stagehand.h"

namespace screen_loading {

inline constexpr const char* NAME = "screen_loading";
inline constexpr double HOP_DELAY_MS = 500;

std::unique_ptr<SceneModule> makeModule();
// The onward change the hop asks for.
bool changeOnward(const nlohmann::json& hop);

}  // namespace screen_loading
