// The game screen's touches. Touches on the background are queued and
// applied at the start of the next frame: a finger that goes down taps the
// Darkmites and bullets near it, a finger that has travelled 30 units cuts
// the Tendrils it crosses, and every finger draws a fading trail. A
// finished stroke is recognised at once (a circle catches Warpods), and a
// Specter's own touches grab and fling it at once. What a touch kills is the
// field's own pass (gameplay/field_touch); the screen's sink scores it.
#pragma once

#include <string>
#include <vector>

#include "engine/input.h"
#include "game_normal/game_screen.h"

namespace maingame {

using game_screen::GameScreen;

// The background's listener: marks the field as touched, queues the event
// and, on "ended" while the light burns, reads the finished stroke.
void backgroundTouch(GameScreen& g, const eng::TouchEvent& ev);
// Applies the queued touches in arrival order and starts a new queue.
void calcTouchEvents(GameScreen& g);
void calcTouchEvent(GameScreen& g, const eng::TouchEvent& ev);
// Everything near a finger that goes down: Darkmites not frozen, bullets,
// and motes, which rush to the light.
void tapAt(GameScreen& g, const vector2& at);
// A Specter's hit box: grab, drag, fling. True when it took the event.
bool flickTouch(GameScreen& g, const eng::TouchEvent& ev);
// A drawn circle of radius r around (x, y): each Warpod it encloses loses a
// life, and one that dies of it scores.
void calcEnderEncircle(GameScreen& g, double x, double y, double r);

}  // namespace maingame
