// The play field's explosions, whichever screen or page hosts it: a blast
// freezes what stands near it at once and, resolved at a later frame, kills
// what it holds, reporting every kill to the sink the host passes. The host
// keeps the queue of blasts, their delay and their look.
#pragma once

#include <string>

#include "foundation/vector2.h"
#include "gameplay/enemy_flick.h"
#include "gameplay/kill_sink.h"
#include "gameplay/play_field.h"

namespace field_blasts {

// One blast to resolve.
struct Blast {
  vector2 c;
  double r = 0;
  bool f = false;               // full screen: centre and radius do not matter
  std::string ft;               // "tap", "flick", "slash", "ender" or "all"
  bool player_explode = false;  // the ring of a hit light: Warpods keep walking
};

// Freezes, now, every creature above level 0 within `radius` of `c` (not
// Warpods), and the enemy bullets there, which fly on.
void freezeAround(play_field::PlayField& f, const vector2& c, double radius);
// Kills what the blast holds. A full-screen blast takes every creature of
// its kind above level 0 (Warpods are stunned); a local one what stands
// within its radius, with every frozen Tendril wherever it is. Darkmites and
// bullets of one blast score n² together.
void resolve(play_field::PlayField& f, const Blast& blast, kill_sink::KillSink& sink);

// A Specter killed where it is (a blast, the light's touch): it fades out
// over 400 ms leaving black dust, then flags itself for the sweep.
void fadeOutSpecter(play_field::PlayField& f, enemy_flick::FlickEnemy& e);

}  // namespace field_blasts
