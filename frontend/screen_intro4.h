// The last scene of the intro: Darkmites, Specters and Tendrils close in
// on a light from the bottom and the lower sides while the camera trembles;
// at 5500 ms everything freezes, the camera plunges into the light and the
// picture fades to black, over Skip too; then the title, by the plain swap.
// Skip goes to the title with "fade", also during the plunge and the fade.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/stagehand.h"

namespace screen_intro4 {

inline constexpr const char* NAME = "screen_intro4";
inline constexpr double FREEZE_AFTER_MS = 5500;
inline constexpr double FREEZE_DELAY_MS = 10;
inline constexpr double PLUNGE_MS = 1500;
inline constexpr double FADE_MS = 2000;

inline constexpr std::size_t MAX_DARKMITES = 80;
inline constexpr std::size_t MAX_SPECTERS = 10;
inline constexpr std::size_t MAX_TENDRILS = 4;
inline constexpr double DARKMITE_GAP_MS = 500;
inline constexpr double SPECTER_GAP_MS = 1500;
inline constexpr double TENDRIL_GAP_MS = 1000;
inline constexpr double TENDRIL_GROWTH_MS = 6000;

// The plunge's curve: a slow straight start up to 1/128 at half-way, then
// r^7 to the end.
double plungeCurve(double r);

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_intro4
