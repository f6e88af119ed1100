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
// The contact pass, made of steps a variant of the screen can recompose:
// the harmful contacts (at most one Darkmite and one bullet), the motes,
// then the end steps: the ring blast of a hit, the light's new radius and,
// when it went out, the death moment.
struct ContactPass {
  double before = 0;      // the radius when the pass began
  int shieldsBefore = 0;  // the shields when the pass began
  double r = 0;           // the radius as the pass has left it so far
  bool out = false;       // a hit put the light out
  vector2 light;
};
ContactPass beginContact(EvsunGame& g);
void hitByDarkmites(EvsunGame& g, ContactPass& p);
void hitByBullets(EvsunGame& g, ContactPass& p);
void absorbMotes(EvsunGame& g, ContactPass& p);
void blastAfterHit(EvsunGame& g, const ContactPass& p);
void settleRadius(EvsunGame& g, const ContactPass& p);
void collideWithLight(EvsunGame& g);
void sweepDeleted(EvsunGame& g);

}  // namespace screen_maingame_evsun
