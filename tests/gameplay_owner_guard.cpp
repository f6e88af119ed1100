/*
 * Installs a hook for the whole test run that turns a call to an operation an owner left at its
 * default into a test failure, unless a live AllowMissingOperations holds the count g_allowed
 * above zero.
 */
#include "tests/gameplay_owner_guard.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "gameplay/entity.h"

namespace owner_guard {

namespace {

// A count, not a flag, so allowances can nest: when an inner one ends, 2 drops to 1 and the outer
// still holds.
int g_allowed = 0;

std::string typeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

class Guard : public ::testing::Environment {
 public:
  void SetUp() override {
    entity::setMissingHook([](const entity::Owner& owner, const char* operation) {
      if (g_allowed > 0) return;
      ADD_FAILURE() << typeName(typeid(owner)) << " does not implement " << operation
                    << ", which one of its objects called";
    });
  }
  void TearDown() override { entity::setMissingHook({}); }
};

// Static initialisation registers the guard before main can run the tests. GoogleTest owns and
// deletes it.
[[maybe_unused]] ::testing::Environment* const kGuard =
    ::testing::AddGlobalTestEnvironment(new Guard);

}  // namespace

AllowMissingOperations::AllowMissingOperations() {
  ++g_allowed;
}
AllowMissingOperations::~AllowMissingOperations() {
  --g_allowed;
}

}  // namespace owner_guard
