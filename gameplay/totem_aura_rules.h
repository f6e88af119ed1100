// What the light's totem auras change in the play field's passes: absorbing a
// totem, the vortex aura's catch and drag, the Raspcore growth, the moves of
// Darkmites and bullets under the auras and near the fields, and the contact
// of a protected light. The light keeps the auras themselves (totem_auras).
#pragma once

#include <optional>

#include "foundation/vector2.h"
#include "gameplay/totem_kit.h"

namespace totem_kit {

// Contact pass, first: absorbs every free totem whose anchor lies within
// 0.9 r + TOTEM_RADIUS of the light (10000 points, the aura, "a_totems" and
// "a_<id>"). Returns how many.
int absorbTotems(TotemKit& kit, double r);

// Frame step after the light moves: Darkmites and bullets the vortex aura
// holds keep their offset from the light.
void dragStuckEnemies(TotemKit& kit);
// Frame step: while the Raspcore aura runs, the growth timer runs; returns
// the radius to add (2 per completed period).
double raspcoreGrowth(TotemKit& kit, double dt);

// Movement pass, one Darkmite: the vortex catch, the step toward the light
// (away from it under the electric field, into a vortex hole at twice its
// speed), the circle of protection's rim and the fields, the facing and the
// tick. Returns false when the Darkmite did not move (dead, spawning or
// frozen; it is still ticked unless dead). `lifespan`: the age at which a
// Darkmite dies on its own, uncounted; none for no limit.
bool moveDarkmite(TotemKit& kit, enemy_tap::Darkmite& e, double dt,
                  std::optional<double> lifespan = std::nullopt);
// Movement pass, one bullet.
void moveBullet(TotemKit& kit, Bullet& b, double dt);

// How far a Darkmite (with its own radius) or a bullet reaches the light.
double darkmiteContactReach(const TotemKit& kit, double r, double enemyRadius);
double bulletContactReach(const TotemKit& kit, double r);

// The outcome of a protected contact pass.
struct ProtectedContact {
  int darkmites = 0;
  int bullets = 0;
  // The electric-field sound and the white flash are due (once a pass).
  bool flashDue = false;
};
// Contact pass while the light is protected: every Darkmite and bullet in
// reach dies, 10 and 3 points, no registerKill, dust and the kill flicker.
// Plays the sound and the flash once when any died. Does nothing when the
// light is not protected.
ProtectedContact protectedContact(TotemKit& kit, double r);

}  // namespace totem_kit
