// An empty scene that hands over to the company splash with "fade" once
// 200 ms have passed on its clock. The start-up opens the splash itself, so
// nothing opens this one in play; the launcher's --scene does.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_initial {

inline constexpr const char* NAME = "screen_initial";
inline constexpr double LEAVE_AT_MS = 200;
inline constexpr const char* NEXT_SCENE = "screen_company";

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_initial
