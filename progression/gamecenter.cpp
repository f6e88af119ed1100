#include "progression/gamecenter.h"

#include <utility>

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

}  // namespace

void initialize() {
  record({"initialize", "", 0});
}

void postScore(const std::string& category, double value) {
  record({"postScore", category, value});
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
