// Two parts that the social popups and overlays share: the dark layer over
// the whole visible screen, and the icon button with a white label in the
// regular face.
#pragma once

#include <memory>
#include <string>

#include "engine/node.h"
#include "engine/shapes.h"
#include "foundation/veyra_ui.h"

namespace popupparts {

inline constexpr const char* BACK_ICON = "imgs/inapp/back.png";
inline constexpr const char* BACK_ICON_GLOW = "imgs/inapp/back_glow.png";

// Black over the whole visible screen at `alpha`, for a parent whose origin
// is the centre of the canvas. It takes no touches until given a listener.
std::shared_ptr<eng::Rect> dimLayer(eng::Group* parent, double alpha);

struct Label {
  std::string text;
  std::string icon, glow;
  double fontSize = 28;
  double gap = veyra_ui::ButtonOptions{}.hspace;
  bool tintGlow = false;
};
// Centred on its own origin; the caller inserts and places it.
std::shared_ptr<veyra_ui::Button> labelledButton(const Label& label);

}  // namespace popupparts
