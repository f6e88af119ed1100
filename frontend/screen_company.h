// The company splash, the first scene of a start without a restore record.
// Opened with no parameters. The maker's logo, a spark that flies into it,
// the intro music from 3200 ms on its clock, and the fade to the first intro
// scene from 5500 ms.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_company {

inline constexpr const char* NAME = "screen_company";
inline constexpr const char* LOGO_IMAGE = "qfn/company.png";
inline constexpr const char* SPARK_IMAGE = "qfn/seg.png";
inline constexpr double SPARK_DELAY_MS = 3000;
inline constexpr double SPARK_FLIGHT_MS = 300;
inline constexpr double MUSIC_AT_MS = 3200;
inline constexpr double LEAVE_AT_MS = 5500;
inline constexpr const char* NEXT_SCENE = "screen_intro1";

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_company
