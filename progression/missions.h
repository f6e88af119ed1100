// Missions. This build has no missions yet: initialize() creates none and,
// above all, saves nothing, so a first run leaves exactly the first-run
// record on disk.
#pragma once

namespace missions {

void initialize();

}  // namespace missions
