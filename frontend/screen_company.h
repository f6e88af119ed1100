// The company splash, the first scene of a start without a restore record.
// Opened with no parameters.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_company {

inline constexpr const char* NAME = "screen_company";
std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_company
