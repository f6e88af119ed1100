// Painters for backgrounds, overlays, the star field and the intro's art.
#pragma once

#include "tools/veyra_art_paint.h"

namespace art {

// Adds this module's painters to the table, by kind.
void addScenePainters(PainterTable& table);

}  // namespace art
