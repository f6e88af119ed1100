#include "progression/missions.h"

namespace missions {

void initialize() {}

}  // namespace missions
