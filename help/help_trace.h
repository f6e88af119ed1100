// The help section's lines for scripted runs (`--trace help`): one CONTROLS
// line after every frame of the controls pager and one ALMANAC line after
// every frame of the almanac, each a compact JSON record.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace help_trace {

void setHelpTrace(bool on);
bool helpTraceOn();
// Prints "<prefix> <record>" when the trace is on.
void print(const std::string& prefix, const nlohmann::ordered_json& record);
// A number as the lines write it: whole numbers without a fraction, others
// rounded to four places.
nlohmann::ordered_json number(double v);
// Every number of the record written as number() writes it.
nlohmann::ordered_json numbers(nlohmann::ordered_json record);

}  // namespace help_trace
