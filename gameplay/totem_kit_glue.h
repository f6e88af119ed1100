// The seams between the totem kit and the play field that hosts it: the
// owner operations that gameplay objects call on the field (the light's
// auras, bombs, turrets), passed on to the kit; the two script lines of the
// command-line checks (a totem placed at rest, an aura given); and the kit's
// part of the checks' GAME line.
#pragma once

#include <nlohmann/json.hpp>

#include "gameplay/entity.h"
#include "gameplay/totem_kit.h"

namespace totem_kit {

// The owner operations, as the field's Owner overrides call them.
void relayCallExplosion(TotemKit& kit, const entity::ExplosionRequest& req);
void relayPushDeferredExplosionCalc(TotemKit& kit, const entity::DeferredExplosion& req);
void relayShootFlames(TotemKit& kit, const entity::FlameRequest& req);
void relayCreateProximityBomb(TotemKit& kit, const entity::BombRequest& req);
void relayExplodeProximityBomb(TotemKit& kit, const vector2& at);

// {"place":"totem"}: a totem of the kind at rest at the point, its wobble
// from no offset. Null for a kind outside 1 to 7.
totem::Totem* placeTotem(TotemKit& kit, int kind, double x, double y);
// {"aura":K}: the light takes the kind's aura as if it had absorbed it.
// False for a kind outside 1 to 7 or without a light.
bool giveAura(TotemKit& kit, int kind);

// totems [{type, x, y}], fields [{kind, x, y, r}], flames (count), turrets
// [{x, y, shotsLeft}], bombs (count), auras {id: ms left}, loops
// {"6": {volume, playing}, ... "9"}.
nlohmann::ordered_json describeTotems(const TotemKit& kit);

}  // namespace totem_kit
