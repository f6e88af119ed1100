// A line per scene entered, for scripted runs and their checks:
//   SCENE <name> <params>
// with the parameters as compact JSON (keys sorted) or "null". Off unless the
// launcher turns it on (--trace scenes).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "foundation/stagehand.h"

void setSceneTrace(bool on);
bool sceneTraceOn();
// The line for one scene.
std::string sceneTraceLine(const std::string& name, const nlohmann::json& params);
// Prints the line when the trace is on.
void traceScene(const std::string& name, const nlohmann::json& params);

// Registers a scene module so that each entry into it is traced before the
// module builds the scene.
void registerTracedModule(Stagehand& manager, const std::string& name,
                          Stagehand::ModuleFactory factory);
template <typename M>
void registerTracedModule(Stagehand& manager, const std::string& name) {
  registerTracedModule(manager, name, [] { return std::make_unique<M>(); });
}
