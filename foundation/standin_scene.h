// The scene of a screen this build does not have yet: it names the screen,
// says it is not built, and leads back to the main menu by its back button
// (straight) and by the back key (through the loading hop), so a player who
// reaches it is never stuck. It logs the parameters it was opened with
// ("<name>: new <params>"), so scripted runs show where the game would have
// gone and with what.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/stagehand.h"

std::shared_ptr<Scene> makeStandInScene(const std::string& name, const nlohmann::json& params);

// A module whose every entry builds makeStandInScene(name, params).
std::unique_ptr<SceneModule> makeStandInModule(const std::string& name);

// The words of a stand-in, for other stand-in scenes: the screen's name and
// the "not built" note, at the centre of `scene`.
void drawStandInLabels(Scene& scene, const std::string& name);
