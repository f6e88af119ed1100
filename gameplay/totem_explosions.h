// The explosions that do the totems' killing. callExplosion freezes what
// stands within its radius at once and, after its delay (850 ms for the
// light's hit ring, 1016 ms for a blast with an image), pushes a deferred
// explosion that kills what then stands there. Each delay is its own one-shot
// call of the current run, so several blasts wait side by side and none
// survives a restart. Deferred explosions are resolved at the next running
// frame on the game screen, or at once where the config says so.
#pragma once

#include <cstddef>

#include "gameplay/totem_kit.h"

namespace totem_kit {

inline constexpr double RING_DELAY_MS = 850;
inline constexpr double BLAST_DELAY_MS = 1016;
inline constexpr double BLAST_START_MS = 16;
inline constexpr double BLAST_SCALE = 9;
inline constexpr double BLAST_FADE_MS = 500;
inline constexpr double CHAKRA_GROW_MS = 400;
inline constexpr double NOVA_GROW_MS = 600;
inline constexpr double RING_SHAKE_MS = 250;
inline constexpr const char* CHAKRA_BLAST_IMAGE = "imgs/totems/chakra_ring.png";
inline constexpr const char* NOVA_BLAST_IMAGE = "imgs/nova_glow.png";
inline constexpr double CHAKRA_BLAST_IMAGE_SIZE = 49;
inline constexpr double NOVA_BLAST_IMAGE_SIZE = 68;
// A daybreak explosion's first victims each drop a mote.
inline constexpr int DAYBREAK_DROPS = 31;
inline constexpr int CHAIN_MAX_BRANCHES = 3;
inline constexpr double CHAIN_REACH_FACTOR = 0.75;

// floor((n * n) ^ 0.8): the points of one explosion that killed n.
double explosionPoints(std::size_t n);
// The chance divisor of a chain that killed n: 2, 3, 6 or 9.
int chainDivisor(std::size_t n);

void callExplosion(TotemKit& kit, const ExplosionOptions& opts);
// Queues the record, or resolves it at once (config.resolveAtOnce).
void pushDeferredExplosionCalc(TotemKit& kit, const ExplosionRecord& rec);
// Resolves every queued record in order, then empties the queue; nothing
// while play does not run. Records pushed while resolving wait for the next
// call.
void resolveDeferredExplosions(TotemKit& kit);
// One record; returns how many Darkmites and bullets it killed.
std::size_t resolveExplosion(TotemKit& kit, const ExplosionRecord& rec);

// The white and the yellow flash: (re)start a 350 ms flash.
void flashScreen(TotemKit& kit);
void daybreakFlashScreen(TotemKit& kit);
// Running frames: the flashes fade, alpha 0.5 x (1 - progress).
void updateFlashes(TotemKit& kit, double dt);

}  // namespace totem_kit
