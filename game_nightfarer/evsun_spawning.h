// Who enters the Vovaz Ozude world: the trickle behind the travelling light,
// the ring wave around it every 18 s, the map wave over the whole world every
// 50 s from the first minute, the split children of dying Darkmites, the
// light motes kept in stock and the totems dropped on a timer. All draws come
// from the engine's seeded generator.
#pragma once

#include <optional>
#include <string>

#include "foundation/vector2.h"

namespace screen_maingame_evsun {

class EvsunGame;

// A point at a whole distance in [minR, maxR] from the light, at a whole
// angle in [minAngle, maxAngle] degrees; up to 50 draws until it lies in the
// world (the later ones at any angle), the last one used whatever it is.
vector2 randomPlayerProximity(EvsunGame& g, int minR, int maxR, int minAngle = 1,
                              int maxAngle = 360);
// A Darkmite placed, facing the light, growing in, on the list and traced.
// Does nothing when the list is full.
bool addDarkmite(EvsunGame& g, const vector2& at, double speed, const std::string& by,
                 std::optional<int> forceLevel = std::nullopt);

void spawnTrickle(EvsunGame& g, double dt, double t);
void spawnAround(EvsunGame& g);
void spawnMap(EvsunGame& g);
void topUpMotes(EvsunGame& g);
// Installs the split of dying Darkmites, cut to the room left under the cap.
void installSplit(EvsunGame& g);

void spawnTotem(EvsunGame& g);
// A totem of the kind at the point in the world's field layer, on the
// screen's list (it counts toward the cap from then on), traced as `by`.
void addTotem(EvsunGame& g, int kind, const vector2& at, const std::string& by);
void reset_totemtimer(EvsunGame& g);
// The totem, ring and map timers of one running frame, in that order.
void runSpawnTimers(EvsunGame& g, double dt);

}  // namespace screen_maingame_evsun
