// Painters for light and magic: glows, rings, the light's layers, the darkness
// vignette, orbs, totems and auras, and the effect sheets.
#pragma once

#include "tools/veyra_art_paint.h"

namespace art {

// Adds this module's painters to the table, by kind.
void addEffectPainters(PainterTable& table);

}  // namespace art
