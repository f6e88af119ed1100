// What a touch does to the play field, whichever screen or page hosts it: a
// finger that goes down kills the Darkmites and bullets near it, a finger's
// cut kills the Tendrils it crosses, a Specter's own touches grab and fling
// it, and a drawn circle costs each Warpod inside it a life. Every kill goes
// to the sink the host passes. The host keeps the queue of touches, the
// fingers' travel and trails, and whether play runs at all.
#pragma once

#include <functional>

#include "engine/input.h"
#include "foundation/vector2.h"
#include "gameplay/enemy_flick.h"
#include "gameplay/kill_sink.h"
#include "gameplay/play_field.h"

namespace field_touch {

// A finger down at `at`: every Darkmite within reach that is not frozen and
// every enemy bullet within reach die, n of them scoring n² together; the
// motes within reach rush to the light. On the desktop a tap also circles.
// `afterKill` runs for each Darkmite as its death begins, within the pass: a
// page that changes its mode there sees the rest of the pass skip the
// Darkmites it froze.
void tapAt(play_field::PlayField& f, const vector2& at, kill_sink::KillSink& sink,
           const std::function<void(enemy_tap::Darkmite&)>& afterKill = {});

// How a finger's move cuts: a game cuts every Tendril it crosses and flashes
// the screen; a page that only shows creatures cuts the first one and lets
// its owner see that Tendril before the cut.
struct CutRule {
  bool firstOnly = false;
  bool flashScreen = true;
  std::function<void(enemy_slash::SlashEnemy&)> beforeCut;
};
// One move of a finger that has travelled far enough to cut, from `from` to
// `to`: each Tendril it crosses dies at the cut and scores by the cut's
// place. `cuts` counts the finger's cuts. Any cut flashes the owner's screen
// and leaves swiper dust. True when something was cut.
bool cutTendrils(play_field::PlayField& f, const vector2& from, const vector2& to, int& cuts,
                 kill_sink::KillSink& sink, const CutRule& rule = {});
// A touch event on Specter `e`'s hit box: grab, drag, fling; a fling scores
// by how far from the light it was let go. True when it took the event.
bool flingTouch(play_field::PlayField& f, enemy_flick::FlickEnemy& e, const eng::TouchEvent& ev,
                kill_sink::KillSink& sink);
// A circle of radius r around (x, y): each Warpod it encloses loses a life,
// and one that dies of it scores.
void encircle(play_field::PlayField& f, double x, double y, double r, kill_sink::KillSink& sink);

}  // namespace field_touch
