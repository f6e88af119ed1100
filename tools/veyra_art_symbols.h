// The little pictures on icons, buttons and badges, by name ("trophy",
// "skull", "hand_tap"...), drawn as filled and stroked shapes.
#pragma once

#include <string>
#include <vector>

#include "tools/veyra_art_canvas.h"

namespace art {

// Draws the symbol centred on (cx, cy) inside a box of `size`, in the colour.
// Returns false (drawing nothing) for a name it does not know.
bool drawSymbol(cairo_t* cr, const std::string& name, double cx, double cy, double size, Rgb color,
                double alpha = 1);
std::vector<std::string> symbolNames();

}  // namespace art
