// The Vovaz Ozude fight: the tap that kills (no swipes, no flings), the
// movement of everything in the world, the contact of Darkmites, bullets and
// motes with the light, and the sweep of what finished dying. Scores take no
// factor from the light's radius here.
#pragma once

#include "foundation/vector2.h"

namespace screen_maingame_evsun {

class EvsunGame;

// A finger down at `at` (world coordinates): every live Darkmite within reach,
// frozen or not, up to the tap cap, and every bullet within reach die for
// n² points; motes within reach rush to the light.
void tapAt(EvsunGame& g, const vector2& at);
// Applies the queued touches in arrival order.
void calcTouchEvents(EvsunGame& g);

// The ring blast of a hit light: a short shake, and everything within
// `radius` of `center` freezes now and dies once the blast has spread.
void callRingExplosion(EvsunGame& g, const vector2& center, double radius);
// The blasts due, in call order, each scoring n² for what it killed.
void resolveDeferredExplosions(EvsunGame& g);

void moveAll(EvsunGame& g, double dt);
void collideWithLight(EvsunGame& g);
void sweepDeleted(EvsunGame& g);

}  // namespace screen_maingame_evsun
