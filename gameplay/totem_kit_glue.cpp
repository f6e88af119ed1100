/*
 * Turns each request from the play field into the kit's own option types or plain arguments and
 * forwards it; the relays keep no state and return nothing. placeTotem and giveAura act on the kit
 * and the light directly, and refuse a kind that totem::isKind rejects. describeTotems then reads
 * the kit's lists and the light's auras, changing neither, into one JSON record.
 */
#include "gameplay/totem_kit_glue.h"

#include <cmath>
#include <string>

#include "engine/engine.h"
#include "gameplay/totem_auras.h"
#include "gameplay/totem_explosions.h"
#include "gameplay/totem_fields.h"
#include "gameplay/totem_loops.h"

namespace totem_kit {

void relayCallExplosion(TotemKit& kit, const entity::ExplosionRequest& req) {
  callExplosion(kit,
                ExplosionOptions{.x = req.x, .y = req.y, .radius = req.radius, .etype = req.etype});
}

void relayPushDeferredExplosionCalc(TotemKit& kit, const entity::DeferredExplosion& req) {
  pushDeferredExplosionCalc(kit,
                            ExplosionRecord{.c = req.center, .r = req.radius, .type = req.type});
}

void relayShootFlames(TotemKit& kit, const entity::FlameRequest& req) {
  shootFlames(kit, req.x, req.y, req.r, req.amt);
}

void relayCreateProximityBomb(TotemKit& kit, const entity::BombRequest& req) {
  createProximityBomb(kit, BombOptions{.x = req.x, .y = req.y, .size = req.size});
}

void relayExplodeProximityBomb(TotemKit& kit, const vector2& at) {
  explodeProximityBomb(kit, at.x, at.y);
}

totem::Totem* placeTotem(TotemKit& kit, int kind, double x, double y) {
  if (!totem::isKind(kind)) return nullptr;
  auto t = totem::create({.type = kind, .parent = &kit.host.effectsLayer()});
  t->setPosition(x, y);
  t->internalTimer = 0;
  // The list keeps its own share of the totem. The pointer returned below is only borrowed and
  // must not be used once the totem is gone.
  kit.powerup_totems.push_back(t);
  return t.get();
}

bool giveAura(TotemKit& kit, int kind) {
  glow::Light* light = kit.host.light();
  if (!light || !totem::isKind(kind)) return false;
  totem_auras::auras(*light).triggerTotemAura(kind);
  return true;
}

nlohmann::ordered_json describeTotems(const TotemKit& kit) {
  using J = nlohmann::ordered_json;
  J out;
  // Made an array at once, so that a kit with no totems gives [] and not null.
  J totems = J::array();
  for (const auto& t : kit.powerup_totems)
    if (t && !t->isAbsorbed && !t->isExploded)
      totems.push_back({{"type", t->type}, {"x", t->x}, {"y", t->y}});
  out["totems"] = totems;
  J fields = J::array();
  for (const auto& f : kit.powerup_circleofprotections)
    if (f)
      fields.push_back({{"kind", "protection"},
                        {"x", f->center().x},
                        {"y", f->center().y},
                        {"r", CIRCLE_OF_PROTECTION_FIELD_R}});
  for (const auto& v : kit.powerup_vortices)
    if (v)
      fields.push_back(
          {{"kind", "vortex"}, {"x", v->center().x}, {"y", v->center().y}, {"r", v->radius}});
  out["fields"] = fields;
  out["flames"] = kit.powerup_emberflames.size();
  J turrets = J::array();
  for (const auto& t : kit.powerup_turrets)
    if (t) turrets.push_back({{"x", t->x}, {"y", t->y}, {"shotsLeft", t->shotsLeft}});
  out["turrets"] = turrets;
  out["bombs"] = kit.powerup_proximities.size();
  J auras = J::object();
  if (const glow::Light* light = kit.host.light()) {
    if (const auto* a = totem_auras::findAuras(*light)) {
      for (int kind = 1; kind <= totem::KIND_COUNT; ++kind) {
        const auto* timer = a->timerOf(kind);
        // A kind whose timer is missing or empty gets no entry at all, rather than an entry of 0.
        if (!timer || !*timer) continue;
        // Rounded to whole milliseconds and kept from going below zero: 5000 less 1234.4 gives
        // 3766, and a timer past its maxtime gives 0.
        auras[*totem::getTotemIdFromIdx(kind)] =
            std::max(0.0, std::round((*timer)->maxtime - (*timer)->curtime));
      }
    }
  }
  out["auras"] = auras;
  out["loops"] = loopsRecord(&kit);
  return out;
}

}  // namespace totem_kit
