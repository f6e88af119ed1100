/*
 * Holds one switch for the help trace, writes records as single log lines while it is on, and
 * shortens the numbers that go into them.
 */
#include "help/help_trace.h"

#include <cmath>

#include "engine/log.h"

namespace help_trace {

namespace {
bool g_on = false;
}

void setHelpTrace(bool on) {
  g_on = on;
}

bool helpTraceOn() {
  return g_on;
}

void print(const std::string& prefix, const nlohmann::ordered_json& record) {
  if (g_on)
    eng::logLine(prefix + " " +
                 record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

nlohmann::ordered_json number(double v) {
  // JSON has no form for NaN or infinity.
  if (!std::isfinite(v)) return nullptr;
  const double whole = std::round(v);
  // The upper bound keeps the cast within long long. 3.0 becomes 3, while 1.23456 goes on to
  // become 1.2346.
  if (std::abs(v - whole) < 1e-9 && std::abs(whole) < 9e15) return static_cast<long long>(whole);
  return std::round(v * 10000) / 10000;
}

nlohmann::ordered_json numbers(nlohmann::ordered_json record) {
  if (record.is_number_float()) return number(record.get<double>());
  if (record.is_structured())
    for (auto& v : record) v = numbers(std::move(v));
  return record;
}

}  // namespace help_trace
