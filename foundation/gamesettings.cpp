// The build switches are compile-time constants; this unit only makes sure the
// header stands on its own.
#include "foundation/gamesettings.h"
