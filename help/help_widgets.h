// What the help screens share: the backdrop picture, and a text that acts as
// a button (the hub's two choices and the almanac's titles).
#pragma once

#include <functional>
#include <memory>

#include "engine/image.h"
#include "engine/node.h"

namespace help_widgets {

inline constexpr const char* BACKGROUND_IMAGE = "imgs/bg.jpg";
inline constexpr const char* HIGHLIGHT_IMAGE = "imgs/inapp/powerups_hl.png";

// "imgs/bg.jpg" centred on the canvas, as wide as the visible screen.
std::shared_ptr<eng::Image> addBackground(eng::Group& parent);

// A highlight picture stretched round a text's box, hidden; `extraW` and
// `extraH` are added to the text's size.
std::shared_ptr<eng::Image> addHighlight(eng::Group& parent, double cx, double cy, double textW,
                                         double textH, double extraW, double extraH);

// Makes `hitArea` take touches like a button: a touch that begins on it shows
// `highlight` and keeps the touch; while the finger moves the highlight shows
// only inside the area's bounds; when the touch ends or is cancelled the
// highlight hides, the touch is let go and `action` runs if the finger was
// inside. The area takes touches while hidden (alpha 0, hit-testable).
void actAsButton(const std::shared_ptr<eng::Node>& hitArea,
                 const std::shared_ptr<eng::Node>& highlight, std::function<void()> action);

}  // namespace help_widgets
