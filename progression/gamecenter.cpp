#include "progression/gamecenter.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <utility>

#include "foundation/servicelog.h"

namespace gamecenter {

namespace {

struct Journal {
  std::vector<Call> calls;
  std::function<void(const Call&)> observer;
};

Journal& journal() {
  static Journal j;
  return j;
}

void record(Call call) {
  Journal& j = journal();
  j.calls.push_back(std::move(call));
  if (j.observer) j.observer(j.calls.back());
}

// Scores are whole numbers; they go to the log as such ("value":12, not 12.0).
nlohmann::ordered_json scoreValue(double value) {
  constexpr double kLargestExact = 9007199254740992.0;  // 2^53
  if (std::floor(value) == value && std::fabs(value) <= kLargestExact)
    return static_cast<std::int64_t>(value);
  return value;
}

}  // namespace

void initialize() {
  record({"initialize", "", 0});
  serviceLog({{"service", kService}, {"call", "initialize"}});
}

void postScore(const std::string& category, double value) {
  record({"postScore", category, value});
  serviceLog({{"service", kService},
              {"call", "postScore"},
              {"board", category},
              {"value", scoreValue(value)}});
}

bool loggedIn() {
  return servicelog::loggedIn(kService);
}

const std::vector<Call>& calls() {
  return journal().calls;
}

void clearCalls() {
  journal().calls.clear();
}

void onCall(std::function<void(const Call&)> observer) {
  journal().observer = std::move(observer);
}

}  // namespace gamecenter
