// `--trace creatures`: a line `CREATURES <ms> tap=<n> flick=<n> slash=<n>
// ender=<n>` on every frame where one of the live counts changes, `ms` the
// engine clock. Darkmites and Warpods are counted from their modules'
// registries (paused ones included); Specters and Tendrils are the ones on
// the display that have not been destroyed.
#pragma once

#include <string>

namespace eng {
class Engine;
}

namespace app {

struct CreatureCounts {
  int tap = 0, flick = 0, slash = 0, ender = 0;
  bool operator==(const CreatureCounts&) const = default;
};

CreatureCounts countCreatures(eng::Engine& engine);
std::string creaturesLine(double ms, const CreatureCounts& counts);

// Prints the line whenever the counts differ from the last ones printed,
// for the rest of this engine's life.
void startCreatureTrace(eng::Engine& engine);

}  // namespace app
