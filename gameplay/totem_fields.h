// The objects totem effects leave in the world and their per-frame updates:
// circle-of-protection fields, vortex holes, ember flames, Chakra turrets and
// proximity bombs. The updates run on running frames only, in the order
// fields, flames, vortices, bombs, turrets (updateFields).
#pragma once

#include <optional>

#include "foundation/vector2.h"
#include "gameplay/totem_kit.h"

namespace totem_kit {

inline constexpr double VORTEX_IMAGE_SIZE = 128;
inline constexpr double VORTEX_SCALE = 2;
inline constexpr double VORTEX_TURN_DEG_PER_S = 25;
// A field's ring and throb are drawn at scale 3; this display size puts the
// ring on the field's reach.
inline constexpr double CIRCLE_IMAGE_SIZE = 2 * CIRCLE_OF_PROTECTION_FIELD_R / 3;
inline constexpr double CIRCLE_NUCLEUS_SIZE = 80;
inline constexpr int EMBER_FRAMES = 9;
inline constexpr int EMBER_FRAME_W = 45;
inline constexpr int EMBER_FRAME_H = 123;
inline constexpr double EMBER_LOOP_MS = 900;
inline constexpr double SHOT_FLAME_MS = 1200;
inline constexpr double SHOT_FLAME_REACH = 800;
inline constexpr double SHOT_FLAME_Y_SCALE = 1.5;
inline constexpr double BURST_BOMB_FUSE_MS = 800;
inline constexpr double BURST_BOMB_SIZE = 3;
inline constexpr int BURST_BOMBS = 7;
inline constexpr double BURST_BOMB_REACH = 300;
inline constexpr double BURST_BOMB_MS = 500;

void spawnCircleOfProtection(TotemKit& kit, double x, double y);
void updateCircleOfProtections(TotemKit& kit, double dt);
// Puts a Darkmite standing inside a field back on its rim; returns the
// heading it must face (into the last field that moved it), or `heading`.
vector2 checkCircleOfProtection(TotemKit& kit, enemy_tap::Darkmite& e, const vector2& heading);
// A bullet strictly inside a field goes onto its rim.
void pushBulletOutOfFields(TotemKit& kit, Bullet& b);

void generateVortex(TotemKit& kit, double x, double y);
void updateVortices(TotemKit& kit, double dt);
// The first hole whose radius holds the point, or null.
const VortexHole* vortexHoleAt(const TotemKit& kit, const vector2& p);

struct FlameOptions {
  double x = 0, y = 0;
  double lifetime = 0;
  double fxScale = 1, fyScale = 1;
  std::optional<vector2> endPos{};
  double rotation = 0;
  std::optional<double> goalYScale{};
};
void generateFlame(TotemKit& kit, const FlameOptions& opts);
// The three rings of an Ember Soul burst.
void generateFlames(TotemKit& kit, double x, double y, double radius, double timetolive);
// Flames shot from a point along the steering direction (the Ember Soul aura).
void shootFlames(TotemKit& kit, double x, double y, double r, int amt = 1);
void updateEmberFlames(TotemKit& kit, double dt);
// The contact pass's flame kills: Darkmites first (burnFlamesDarkmites), then
// after the light's Darkmite contact the bullets (burnFlamesBullets). Each
// flame that holds a victim scores for it. Returns the points scored.
double burnFlamesDarkmites(TotemKit& kit);
double burnFlamesBullets(TotemKit& kit);

void spawnTurret(TotemKit& kit, double x, double y);
void updateTurrets(TotemKit& kit, double dt);

struct BombOptions {
  double x = 0, y = 0;
  std::optional<double> t{};
  double size = 1;
  std::optional<vector2> dir{};
};
proximity::Bomb* createProximityBomb(TotemKit& kit, const BombOptions& opts);
// The Chakra aura's closing burst: seven bombs thrown 300 out.
void explodeProximityBomb(TotemKit& kit, double x, double y);
void updateProximities(TotemKit& kit, double dt);

// The five updates in their order.
void updateFields(TotemKit& kit, double dt);

}  // namespace totem_kit
