// The controls pager: seven instruction pictures on a sideways pager that
// turns by swiping, by two arrows or by tapping a page number, the row of
// page numbers that marks the page shown, and the way back: the back button
// to the help hub, the phone's back key (once) to the main menu through the
// loading screen.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/slideview2.h"
#include "foundation/stagehand.h"

namespace screen_controls {

inline constexpr const char* NAME = "screen_controls";
inline constexpr int PAGE_COUNT = 7;
inline constexpr const char* PAGES[PAGE_COUNT] = {"enemies", "ender",     "pause",      "powerups",
                                                  "evsun",   "evsun_tap", "evsun_totem"};
inline constexpr double PAGE_ABOVE_CENTRE = 20;
inline constexpr double ROW_ABOVE_BOTTOM = 70;
inline constexpr double MARKER_FIRST_X = -180, MARKER_PITCH = 60;
inline constexpr double MARKER_SIZE = 27;
inline constexpr double BOX_W = 30, BOX_H = 40;
inline constexpr double ARROW_X = 240;
inline constexpr const char* ARROW_IMAGE = "imgs/buttons/btn_controls_arrow.png";
inline constexpr const char* ARROW_OVER_IMAGE = "imgs/buttons/btn_controls_arrow_over.png";
inline constexpr double ARROW_W = 45, ARROW_H = 49, ARROW_OVER_W = 51, ARROW_OVER_H = 57;
// The selected number's colour on its white box.
inline constexpr double SELECTED_INK[3] = {8, 2, 41};

// One page marker: its number and the box behind it.
struct Marker {
  std::shared_ptr<eng::Rect> box;
  std::shared_ptr<eng::Text> number;
  bool selected = false;
};

class Controls : public Scene {
 public:
  int current_page = 1;
  std::shared_ptr<slideview2::Slider> slider;
  std::array<Marker, PAGE_COUNT> markers;

  // Records page n and gives its marker, and only its, the selected look.
  void setPageNum(int n);
  // The pages whose markers show the selected look, in order.
  std::vector<int> selectedMarkers() const;
};

std::unique_ptr<SceneModule> makeModule();

}  // namespace screen_controls
