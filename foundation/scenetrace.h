// Lines for scripted runs and their checks, each kind off unless the launcher
// turns it on:
//   SCENE <name> <params>   per scene entered (--trace scenes), the parameters
//                           as compact JSON (keys sorted) or "null";
//   SAVE                    per write of the player's record (--trace record).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

void setSceneTrace(bool on);
bool sceneTraceOn();
// The line for one scene.
std::string sceneTraceLine(const std::string& name, const nlohmann::json& params);
// Prints the line when the trace is on.
void traceScene(const std::string& name, const nlohmann::json& params);

void setRecordTrace(bool on);
bool recordTraceOn();
// Prints SAVE when the trace is on; called once the record is on disk.
void traceRecordSave();
