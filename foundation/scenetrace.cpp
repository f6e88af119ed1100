#include "foundation/scenetrace.h"

#include "engine/log.h"

namespace {

bool g_traceOn = false;
bool g_recordTraceOn = false;

}  // namespace

void setSceneTrace(bool on) {
  g_traceOn = on;
}

bool sceneTraceOn() {
  return g_traceOn;
}

std::string sceneTraceLine(const std::string& name, const nlohmann::json& params) {
  return "SCENE " + name + " " +
         params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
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
