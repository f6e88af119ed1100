// The help hub: two pictures with their labels, "Almanac" and "Controls",
// each opening its screen, and the back button to the main menu. Opened with
// no parameters by the main menu's INFORMATION through the loading screen.
// The back key is not handled here.
#pragma once

#include <memory>

#include "foundation/stagehand.h"

namespace screen_help_hub {

inline constexpr const char* NAME = "screen_help_hub";

struct Choice {
  const char* image;
  double dx, dy;  // the image centre from the canvas centre
  const char* label;
  const char* target;
};
inline constexpr Choice CHOICES[] = {
    {"imgs/infohub/almanac.png", -170, -10, "Almanac", "screen_almanac"},
    {"imgs/infohub/controls.png", 170, 0, "Controls", "screen_controls"},
};
inline constexpr double LABEL_SIZE = 30;
inline constexpr double LABEL_BELOW = 160;
// The hit area is the image grown by these; the highlight the label grown by these.
inline constexpr double HIT_EXTRA_W = 100, HIT_EXTRA_H = 200;
inline constexpr double HIGHLIGHT_EXTRA_W = 50, HIGHLIGHT_EXTRA_H = 20;

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_help_hub
