// The game screen's fight with the darkness, one pass per running step:
// the creatures' movement, their contact with the light, the explosions that
// freeze creatures at once and kill them at a later running frame, the
// screen shake and flashes. Kills only start deaths; the field's sweep
// removes the dead afterwards. What a blast freezes and kills is the field's
// own pass (gameplay/field_blasts); the screen keeps the queue, the delay,
// the look and the scoring.
#pragma once

#include "foundation/vector2.h"
#include "game_normal/game_screen.h"

namespace maingame {

using game_screen::ExplosionCall;
using game_screen::ExplosionRecord;
using game_screen::GameScreen;

void moveEnemies(GameScreen& g, double dt);

// The contact of every kind with the light, in the fixed order Darkmites,
// Specters, Tendrils, Warpods, bullets, motes; of each kind only the first
// creature in contact counts, every mote counts. A hit that would leave the
// light below radius 8 puts it out.
void collideWithLight(GameScreen& g);

// Freezes, now, every creature above level 0 within `radius` of `center`,
// and queues the kill after the blast's delay on the engine's clock.
void callExplosion(GameScreen& g, const ExplosionCall& opts);
// The queued records of the current game, in call order; the queue is taken
// whole first, so a record queued meanwhile waits for the next frame.
void resolveExplosions(GameScreen& g);

// The shake of the field group and the two flashes.
void runScreenEffects(GameScreen& g, double dt);

// A Specter the screen kills itself (contact, explosion): it fades out over
// 400 ms leaving black dust, then flags itself for the sweep.
void fadeOutSpecter(GameScreen& g, enemy_flick::FlickEnemy& e);

}  // namespace maingame
