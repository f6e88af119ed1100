// Lines for scripted runs and their checks, each kind off unless the launcher
// turns it on:
//   SCENE <name> <params>   per scene entered (--trace scenes), the parameters
//                           as compact JSON (keys sorted) or "null";
//   SAVE                    per write of the player's record (--trace record);
//   CHANGE <ms> <accepted|dropped> <name> <effect|none> <effect-ms> <params>
//                           per scene change asked of the scene manager
//                           (--trace changes), the clock and the effect time
//                           in force in whole ms, the parameters as compact
//                           JSON or "null";
//   SOUND {...}             per request to the sound module (--trace sound),
//                           the call, its arguments and the clock in ms;
//   KEY {...}               per key event (--trace keys): the clock, the key,
//                           its phase and whether the scene showing took it.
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

void setChangeTrace(bool on);
bool changeTraceOn();
std::string changeTraceLine(double clockMs, bool accepted, const nlohmann::json& name,
                            const nlohmann::json& effect, double effectMs,
                            const nlohmann::json& params);
// Prints the line when the trace is on.
void traceChange(bool accepted, const nlohmann::json& name, const nlohmann::json& effect,
                 double effectMs, const nlohmann::json& params);

void setSoundTrace(bool on);
bool soundTraceOn();
// Prints SOUND with the request and the engine's clock when the trace is on.
void traceSound(nlohmann::ordered_json request);

void setKeyTrace(bool on);
bool keyTraceOn();
std::string keyTraceLine(double clockMs, const std::string& key, const std::string& phase,
                         bool handled);
// Prints KEY with the engine's clock when the trace is on.
void traceKey(const std::string& key, const std::string& phase, bool handled);
