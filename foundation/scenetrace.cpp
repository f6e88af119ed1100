/*
 * Builds and prints tagged single-line records of scenes, scene changes, record saves, sound
 * requests and key events. Separate file-wide flags, off at first, gate the trace functions, so a
 * call whose flag is off prints nothing. The line builders ignore those flags and only return
 * strings, so a line can be had without printing it.
 */
#include "foundation/scenetrace.h"

#include <cmath>

#include "engine/log.h"
#include "engine/timer.h"

namespace {

bool g_traceOn = false;
bool g_recordTraceOn = false;
bool g_changeTraceOn = false;
bool g_soundTraceOn = false;

// Bytes that are not valid UTF-8 are replaced; the default handler would throw from inside a trace
// call. The indent of -1 keeps the JSON on one line.
std::string compact(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Rounds to the nearest, halves away from zero: 16.5 gives 17.
long long wholeMs(double ms) {
  return std::llround(ms);
}

}  // namespace

void setSceneTrace(bool on) {
  g_traceOn = on;
}

bool sceneTraceOn() {
  return g_traceOn;
}

std::string sceneTraceLine(const std::string& name, const nlohmann::json& params) {
  return "SCENE " + name + " " + compact(params);
}

void traceScene(const std::string& name, const nlohmann::json& params) {
  if (g_traceOn) eng::logLine(sceneTraceLine(name, params));
}

void setRecordTrace(bool on) {
  g_recordTraceOn = on;
}

bool recordTraceOn() {
  return g_recordTraceOn;
}

void traceRecordSave() {
  if (g_recordTraceOn) eng::logLine("SAVE");
}

void setChangeTrace(bool on) {
  g_changeTraceOn = on;
}

bool changeTraceOn() {
  return g_changeTraceOn;
}

// A clock of 1233.6, the name "menu", a null effect, an effect time of 0 and null parameters give
// "CHANGE 1234 accepted menu none 0 null".
std::string changeTraceLine(double clockMs, bool accepted, const nlohmann::json& name,
                            const nlohmann::json& effect, double effectMs,
                            const nlohmann::json& params) {
  // A bare number or string counts as no parameters and prints as null.
  const bool hasParams = params.is_object() || params.is_array();
  return "CHANGE " + std::to_string(wholeMs(clockMs)) + (accepted ? " accepted " : " dropped ") +
         (name.is_string() ? name.get<std::string>() : compact(name)) + " " +
         (effect.is_string() ? effect.get<std::string>() : std::string("none")) + " " +
         std::to_string(wholeMs(effectMs)) + " " + (hasParams ? compact(params) : "null");
}

void traceChange(bool accepted, const nlohmann::json& name, const nlohmann::json& effect,
                 double effectMs, const nlohmann::json& params) {
  if (g_changeTraceOn)
    eng::logLine(changeTraceLine(eng::nowMs(), accepted, name, effect, effectMs, params));
}

void setSoundTrace(bool on) {
  g_soundTraceOn = on;
}

bool soundTraceOn() {
  return g_soundTraceOn;
}

void traceSound(nlohmann::ordered_json request) {
  if (!g_soundTraceOn) return;
  // Times are whole ms in the game; they print as such ("ms":200, not 200.0).
  for (auto& [key, value] : request.items()) {
    (void)key;
    // 200.0 becomes 200 while 0.5 stays as it is. Infinity equals its own floor, so the finite
    // test must keep it from the rounding.
    if (value.is_number_float() && std::isfinite(value.get<double>()) &&
        std::floor(value.get<double>()) == value.get<double>())
      value = wholeMs(value.get<double>());
  }
  // Added after the loop, because inserting a key during it could invalidate the iteration.
  request["clock"] = wholeMs(eng::nowMs());
  eng::logLine("SOUND " + request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {
bool g_keyTraceOn = false;
}

void setKeyTrace(bool on) {
  g_keyTraceOn = on;
}

bool keyTraceOn() {
  return g_keyTraceOn;
}

std::string keyTraceLine(double clockMs, const std::string& key, const std::string& phase,
                         bool handled) {
  // The ordered type keeps the keys as inserted; plain json would sort "handled" before "key".
  nlohmann::ordered_json j;
  j["clock"] = wholeMs(clockMs);
  j["key"] = key;
  j["phase"] = phase;
  j["handled"] = handled;
  return "KEY " + j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void traceKey(const std::string& key, const std::string& phase, bool handled) {
  if (g_keyTraceOn) eng::logLine(keyTraceLine(eng::nowMs(), key, phase, handled));
}
