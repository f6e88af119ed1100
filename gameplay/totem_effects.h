// Tapped totems and the totem effect queue. A tapped Chakra totem acts at
// once (where the config says so); any other kind pops first (150 ms swell)
// and queues its effect at the top of the swell. The queue is run at the very end of every frame,
// in every state, and each effect starts there: a ring and a delayed explosion, a circle field, a
// vortex hole, a mote burst or a turret.
#pragma once

#include "foundation/vector2.h"
#include "gameplay/totem_kit.h"

namespace totem_kit {

// Taps every totem within TAP_REACH of the point that is not absorbed,
// exploded or popping: 10000 points, "t_totems" and "t_<id>" (when scored),
// and its effect. Returns how many were tapped.
int tapTotems(TotemKit& kit, const vector2& at);
// The first such totem within reach, or null (the almanac page selects one
// instead of tapping it for points).
totem::Totem* totemAt(TotemKit& kit, const vector2& at);
// The pop of one totem and the effect that follows, without the points.
void burstTotem(TotemKit& kit, totem::Totem& t);

// Queues the effect of the kind at the point with the reach r (350 by
// default). A Daybreak effect starts the yellow flash at once.
void pushTotemEffect(TotemKit& kit, const TotemEffect& effect);
// Starts every queued effect in order, then empties the queue.
void calcTotemEffects(TotemKit& kit);

// The Raspcore burst: 30 to 50 motes thrown 100 to 150 out in 350 ms.
void explodeGlowBullets(TotemKit& kit, double x, double y);

// Drops the totems the light absorbed or whose pop has ended.
void sweepTotems(TotemKit& kit);

}  // namespace totem_kit
