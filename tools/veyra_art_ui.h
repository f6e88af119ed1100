// Painters for the interface: panels and their glows, buttons, icons, text
// plates, bars, masks, the logo, credits, tutorial cards and the dials.
#pragma once

#include "tools/veyra_art_paint.h"

namespace art {

// Adds this module's painters to the table, by kind.
void addUiPainters(PainterTable& table);

}  // namespace art
