// Painters for the creatures of darkness, their sheets, corpses and halves.
#pragma once

#include "tools/veyra_art_paint.h"

namespace art {

// Adds this module's painters to the table, by kind.
void addCreaturePainters(PainterTable& table);

}  // namespace art
