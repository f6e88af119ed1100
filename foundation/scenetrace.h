// A line per scene entered, for scripted runs and their checks:
//   SCENE <name> <params>
// with the parameters as compact JSON (keys sorted) or "null". Off unless the
// launcher turns it on (--trace scenes).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

void setSceneTrace(bool on);
bool sceneTraceOn();
// The line for one scene.
std::string sceneTraceLine(const std::string& name, const nlohmann::json& params);
// Prints the line when the trace is on.
void traceScene(const std::string& name, const nlohmann::json& params);
