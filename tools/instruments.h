// The instruments the effects and the music share: each adds one note into a
// track and fades it to exact silence, so no note ends in a click.
#pragma once

#include "tools/synth.h"

namespace snd {

struct Note {
  long start = 0;   // sample
  long length = 0;  // samples held; the release rings on after it
  double hz = 440;
  double velocity = 1;
};

// A plucked string (Karplus-Strong): rings for `length` and dies away in it.
// `brightness` 0..1 shapes the pluck from a soft thumb to a bright pick.
void addPluck(Track& t, const Note& n, double brightness, Rng& rng);

// A frequency-modulated bell or tine; `ratio` sets how inharmonic it is.
struct BellTone {
  double ratio = 1.4;
  double index = 2;          // modulation depth at the strike
  double indexDecay = 0.15;  // seconds for the strike's bite to fade
  double decay = 0.6;        // seconds for the ring to fall by e
};
void addBell(Track& t, const Note& n, const BellTone& tone);

// A sine that drops in pitch as it dies: kicks, toms, the boom of a blast,
// and (with no drop) a tick.
struct Thump {
  double fromHz = 150, toHz = 45;
  double drop = 0.04;   // seconds for the pitch to fall most of the way
  double decay = 0.25;  // seconds for the level to fall by e
  double velocity = 1;
};
void addThump(Track& t, long start, const Thump& thump);

// A burst of band-limited noise: hats, snares, crackles, pops.
struct NoiseHit {
  double lowHz = 20, highHz = 8000;  // the band kept
  double attack = 0.0005;
  double decay = 0.05;
  double velocity = 1;
};
void addNoiseHit(Track& t, long start, const NoiseHit& hit, Rng& rng);

// Detuned saws under a lowpass: the warm sustained chords.
struct PadTone {
  double attack = 0.4, release = 0.8;  // seconds
  double brightness = 0.3;             // 0 dark .. 1 open
  double detuneCents = 8;
};
void addPad(Track& t, const Note& n, const PadTone& tone, Rng& rng);

// Saw and square with a snapping filter: the bass lines.
void addBass(Track& t, const Note& n, double brightness);

// A singing saw with delayed vibrato: horns and leads.
struct LeadTone {
  double attack = 0.05, release = 0.2;
  double brightness = 0.4;
  double vibratoHz = 5, vibratoSemis = 0.2;
};
void addLead(Track& t, const Note& n, const LeadTone& tone);

// A sung vowel: a buzzing source through three formant bands.
enum class Vowel { Ah, Oh, Oo };
void addChant(Track& t, const Note& n, Vowel vowel);

}  // namespace snd
