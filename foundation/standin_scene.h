// The scene of a screen this build does not have yet: an empty group that
// logs the parameters it was opened with ("<name>: new <params>"), so scripted
// runs show where the game would have gone and with what.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/stagehand.h"

std::shared_ptr<Scene> makeStandInScene(const std::string& name, const nlohmann::json& params);

// A module whose every entry builds makeStandInScene(name, params).
std::unique_ptr<SceneModule> makeStandInModule(const std::string& name);
