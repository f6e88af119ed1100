#include "tools/sound_music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "tools/instruments.h"

namespace snd {

namespace {

struct Scale {
  const char* name;
  std::vector<int> steps;  // semitones above the root, one octave
};

const std::vector<Scale>& scaleTable() {
  static const std::vector<Scale> table = {
      {"major", {0, 2, 4, 5, 7, 9, 11}},
      {"minor", {0, 2, 3, 5, 7, 8, 10}},
      {"dorian", {0, 2, 3, 5, 7, 9, 10}},
      {"phrygian", {0, 1, 3, 5, 7, 8, 10}},
      {"lydian", {0, 2, 4, 6, 7, 9, 11}},
      {"harmonic_minor", {0, 2, 3, 5, 7, 8, 11}},
      // Whole-half octatonic: thirds stacked on it give diminished chords,
      // and every degree has a tritone above it.
      {"diminished", {0, 2, 3, 5, 6, 8, 9, 11}},
  };
  return table;
}

const Scale* findScale(const std::string& name) {
  for (const Scale& s : scaleTable())
    if (name == s.name) return &s;
  return nullptr;
}

constexpr int kBeatsPerBar = 4;

// One loop of music being written: where the beats fall, which chord each
// bar holds, and the random stream its choices come from.
class Song {
 public:
  Song(const SoundEntry& sound, int rate, const Scale& scale)
      : rate_(rate),
        n_(sampleCount(sound, rate)),
        bars_(sound.bars),
        beat_(static_cast<double>(n_) / (sound.bars * kBeatsPerBar)),
        root_(sound.rootHz),
        bpm_(sound.bpm),
        steps_(scale.steps),
        rng_(seedFor(sound.key)) {}

  int rate() const { return rate_; }
  long length() const { return n_; }
  int bars() const { return bars_; }
  int beats() const { return bars_ * kBeatsPerBar; }
  double root() const { return root_; }
  double bpm() const { return bpm_; }
  double beatSeconds() const { return beat_ / rate_; }
  Rng& rng() { return rng_; }
  const std::vector<int>& steps() const { return steps_; }
  int degreesPerOctave() const { return static_cast<int>(steps_.size()); }

  Track track() const { return Track(n_, rate_, true); }
  long at(double beat) const { return std::lround(beat * beat_); }
  long span(double beatCount) const { return std::max(1L, std::lround(beatCount * beat_)); }

  // Chords by bar, cycling `cycle` with `barsPerChord` bars each. The last
  // bar always takes the cycle's last chord, its cadence, so the loop leads
  // home into its first bar whatever the bar count.
  void setProgression(const std::vector<int>& cycle, int barsPerChord = 1) {
    chords_.assign(static_cast<std::size_t>(bars_), 0);
    for (int b = 0; b < bars_; ++b)
      chords_[static_cast<std::size_t>(b)] =
          cycle[static_cast<std::size_t>(b / barsPerChord) % cycle.size()];
    chords_.back() = cycle.back();
  }
  int chord(int bar) const {
    const int b = ((bar % bars_) + bars_) % bars_;
    return chords_[static_cast<std::size_t>(b)];
  }

  // The pitch of a scale degree (any integer, octaves folded) over `base`.
  double degreeHz(int degree, double base) const {
    const int size = degreesPerOctave();
    const int octave = static_cast<int>(std::floor(static_cast<double>(degree) / size));
    const int inOctave = degree - octave * size;
    return semitones(base, steps_[static_cast<std::size_t>(inOctave)] + 12 * octave);
  }
  // Chord tone k (0 root, 1 third, 2 fifth, 3 seventh) of a bar's chord,
  // moved by octaves into [low, 2 low) so chords change without leaps.
  double chordToneHz(int bar, int k, double low) const {
    return intoOctave(degreeHz(chord(bar) + 2 * k, root_), low);
  }
  // Chord tones counted on up through the octaves: 0, 1, 2 the triad, 3 the
  // root an octave up, and so on.
  double arpToneHz(int bar, int k, double low) const {
    return chordToneHz(bar, k % 3, low) * std::pow(2.0, k / 3);
  }
  static double intoOctave(double hz, double low) {
    while (hz >= 2 * low) hz /= 2;
    while (hz < low) hz *= 2;
    return hz;
  }
  // The chord tone (in degrees) of `bar` nearest to `degree`.
  int nearestChordTone(int degree, int bar) const {
    const int size = degreesPerOctave();
    int best = degree, bestDistance = 1 << 20;
    for (int octave = -2; octave <= 2; ++octave) {
      for (int k = 0; k < 3; ++k) {
        const int candidate = chord(bar) + 2 * k + octave * size;
        const int distance = std::abs(candidate - degree);
        if (distance < bestDistance) {
          best = candidate;
          bestDistance = distance;
        }
      }
    }
    return best;
  }

  // A slow swell 0..1 of whole cycles per loop, at sample i.
  double lfo(long i, int cycles, double offset = 0) const {
    return 0.5 + 0.5 * sineAt(static_cast<double>(cycles) * i / n_ + offset);
  }

 private:
  int rate_;
  long n_;
  int bars_;
  double beat_;  // samples per beat
  double root_, bpm_;
  std::vector<int> steps_;
  std::vector<int> chords_;
  Rng rng_;
};

// Scales a layer to the loudness it has in the arrangement, then adds it.
void blend(Track& mix, Track& layer, double rms) {
  const double level = rmsOf(layer.data());
  if (level > 0) mix.mix(layer, rms / level);
}

// --- melody

struct MotifNote {
  double beat, length;
  int degree;  // above the tonic
  double velocity;
};

struct MotifShape {
  double beats;                 // how long the motif runs before it repeats
  std::vector<double> lengths;  // note lengths to pick from, in beats
  double restChance;
  int low, high;  // degree range
};

// A short phrase that steps more than it leaps, as a hummed tune does.
std::vector<MotifNote> makeMotif(Rng& rng, const MotifShape& shape) {
  static constexpr std::array<int, 8> kMoves = {-2, -1, -1, 0, 1, 1, 2, 3};
  std::vector<MotifNote> notes;
  int degree = 2 * rng.below(3);
  for (double b = 0; b < shape.beats - 1e-9;) {
    const double len = std::min(
        shape.lengths[static_cast<std::size_t>(rng.below(static_cast<int>(shape.lengths.size())))],
        shape.beats - b);
    const bool strong = std::fmod(b, 2.0) == 0;
    if (notes.empty() || !rng.chance(shape.restChance))
      notes.push_back({b, len, degree, strong ? 1.0 : 0.75});
    degree =
        std::clamp(degree + kMoves[static_cast<std::size_t>(rng.below(8))], shape.low, shape.high);
    b += len;
  }
  return notes;
}

using Play = std::function<void(Track&, const Note&)>;

// Plays the motif over and over from bar `from` to bar `to`; notes on the
// beat move to the nearest tone of their bar's chord, so the tune follows the
// harmony underneath it.
void playMotif(Song& s, Track& t, const std::vector<MotifNote>& motif, double motifBeats, int from,
               int to, double base, const Play& play) {
  const double end = to * kBeatsPerBar;
  for (double start = from * kBeatsPerBar; start < end; start += motifBeats) {
    for (const MotifNote& m : motif) {
      const double beat = start + m.beat;
      if (beat >= end) break;
      const int bar = static_cast<int>(std::floor(beat / kBeatsPerBar));
      const bool onBeat = std::fmod(m.beat, 1.0) == 0;
      const int degree = onBeat ? s.nearestChordTone(m.degree, bar) : m.degree;
      play(t, {s.at(beat), s.span(std::min(m.length, end - beat)), s.degreeHz(degree, base),
               m.velocity});
    }
  }
}

// --- shared layers

// The chord of every bar (or of every `barsPerChord`) held on a pad.
void padChords(Song& s, Track& t, double low, int tones, int barsPerChord, const PadTone& tone,
               double velocity) {
  for (int b = 0; b < s.bars(); b += barsPerChord) {
    for (int k = 0; k < tones; ++k)
      addPad(t,
             {s.at(b * kBeatsPerBar), s.span(barsPerChord * kBeatsPerBar), s.chordToneHz(b, k, low),
              velocity},
             tone, s.rng());
  }
}

// A continuous tone of many harmonics whose pitch and brightness follow the
// given curves; its phase is closed over the loop so it never jumps.
void drone(Song& s, Track& t, const std::function<double(long)>& hzAt,
           const std::function<double(long)>& cutoffAt, double level) {
  const long n = s.length();
  Samples hz(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) hz[static_cast<std::size_t>(i)] = hzAt(i);
  const Samples phase = phaseOf(hz, s.rate(), true);
  const double ceiling = 0.45 * s.rate();
  for (long i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const double c = sineAt(phase[u] + 0.25);
    const double cutoff = cutoffAt(i);
    double prev = 0, cur = sineAt(phase[u]), v = 0;
    for (int k = 1; k <= 12 && k * hz[u] < ceiling; ++k) {
      const double ratio = k * hz[u] / cutoff;
      v += cur / (k * (1 + ratio * ratio));
      const double next = 2 * c * cur - prev;  // sin((k+1)x) from the last two
      prev = cur;
      cur = next;
    }
    t.add(i, level * v);
  }
}

// A pitch curve that holds one pitch.
std::function<double(long)> steady(double hz) {
  return [hz](long) { return hz; };
}

// Noise through a bandpass that wanders: wind in the graves, breath.
void wind(Song& s, Track& t, double lowHz, double highHz, double level) {
  for (double& v : t.data()) v += s.rng().bipolar();
  long i = 0;
  Svf band;
  t.filter([&](double x) {
    band.set(lowHz + (highHz - lowHz) * s.lfo(i, 3, 0.1) * s.lfo(i, 5), 2.5, s.rate());
    const double v = level * (0.3 + 0.7 * s.lfo(i, 2, 0.6)) * band.process(x).band;
    i = (i + 1) % s.length();
    return v;
  });
}

void kick(Song& s, Track& t, double beat, double velocity) {
  addThump(t, s.at(beat), {130, 45, 0.025, 0.15, velocity});
  addNoiseHit(t, s.at(beat), {1500, 6000, 0.0003, 0.003, 0.3 * velocity}, s.rng());
}

void snare(Song& s, Track& t, double beat, double velocity) {
  addNoiseHit(t, s.at(beat), {900, 7000, 0.0005, 0.09, velocity}, s.rng());
  addThump(t, s.at(beat), {210, 170, 0.02, 0.05, 0.6 * velocity});
}

void hat(Song& s, Track& t, double beat, double velocity, double decay = 0.02) {
  addNoiseHit(t, s.at(beat), {6500, 10000, 0.0003, decay, velocity}, s.rng());
}

void tom(Song& s, Track& t, double beat, double hz, double velocity) {
  addThump(t, s.at(beat), {hz * 1.6, hz, 0.04, 0.3, velocity});
  addNoiseHit(t, s.at(beat), {200, 2500, 0.001, 0.03, 0.3 * velocity}, s.rng());
}

void finish(Track& mix, double room, double wet) {
  reverb(mix, room, 0.5, wet);
  OnePole dc;
  dc.set(25, mix.rate());
  mix.filter([&](double x) { return dc.high(x); });
  levelTo(mix.data(), 0.13, 1.0);
  for (double& v : mix.data()) v = softLimit(v, 0.45, 0.7);
}

// --- arrangements

// A low heartbeat under a minor arpeggio; a tune joins in the second half.
Track pulseSong(Song& s) {
  s.setProgression({0, 5, 2, 6});
  const double r = s.root();
  Track kit = s.track(), bass = s.track(), arps = s.track(), pads = s.track(), lead = s.track();
  for (int b = 0; b < s.bars(); ++b) {
    const double bar = b * kBeatsPerBar;
    for (double beat : {0.0, 2.0}) {
      addThump(kit, s.at(bar + beat), {95, 42, 0.03, 0.22, 1.0});
      addThump(kit, s.at(bar + beat + 0.3), {80, 40, 0.03, 0.18, 0.6});
    }
    for (int q = 0; q < 16; ++q) hat(s, kit, bar + q / 4.0, q % 4 == 2 ? 0.3 : 0.12, 0.015);
    for (int e = 0; e < 8; ++e) {
      const int k = (b % 2 == 1 && e >= 6) ? 2 : 0;  // up to the fifth at every other bar's end
      addBass(bass,
              {s.at(bar + e / 2.0), s.span(0.42), s.chordToneHz(b, k, r / 2), e % 2 ? 0.7 : 1.0},
              0.35);
    }
    static constexpr std::array<int, 8> kUpDown = {0, 1, 2, 3, 4, 3, 2, 1};
    for (int q = 0; q < 16; ++q) {
      const double hz = s.arpToneHz(b, kUpDown[static_cast<std::size_t>(q % 8)], r * 2);
      addPluck(arps, {s.at(bar + q / 4.0), s.span(1.0), hz, q % 4 == 0 ? 1.0 : 0.6}, 0.55, s.rng());
    }
  }
  padChords(s, pads, r * 1.5, 3, 1, {1.0, 1.5, 0.2, 8}, 0.5);
  const auto motif = makeMotif(s.rng(), {8, {0.5, 1, 1.5, 2}, 0.2, 0, 9});
  playMotif(s, lead, motif, 8, s.bars() / 2, s.bars(), r * 4, [](Track& t, const Note& n) {
    addBell(t, n, {1.0, 1.2, 0.25, 0.7});
  });
  echo(arps, 0.75 * s.beatSeconds(), 0.35, 0.4);
  Track mix = s.track();
  blend(mix, kit, 0.10);
  blend(mix, bass, 0.08);
  blend(mix, arps, 0.05);
  blend(mix, pads, 0.04);
  blend(mix, lead, 0.04);
  finish(mix, 0.6, 0.2);
  return mix;
}

// Slow warm seventh chords, a soft tune and a harp, embers ticking in the quiet.
Track padSong(Song& s) {
  s.setProgression({0, 2, 5, 3, 4});
  const double r = s.root();
  Track pads = s.track(), bass = s.track(), keys = s.track(), harp = s.track(), embers = s.track();
  padChords(s, pads, r, 4, 1, {1.2, 1.8, 0.3, 7}, 0.5);
  for (int b = 0; b < s.bars(); ++b) {
    const double bar = b * kBeatsPerBar;
    addBass(bass, {s.at(bar), s.span(3.5), s.chordToneHz(b, 0, r / 2), 1.0}, 0.1);
    if (b % 2 == 1) {
      for (int e = 0; e < 8; ++e) {
        const double hz = s.chordToneHz(b, e % 4, r * 2) * (e >= 4 ? 2 : 1);
        addPluck(harp, {s.at(bar + e / 2.0), s.span(2.0), hz, 0.5 + 0.05 * e}, 0.3, s.rng());
      }
    }
  }
  const auto motif = makeMotif(s.rng(), {8, {1, 1, 2, 1.5, 0.5}, 0.25, 0, 7});
  playMotif(s, keys, motif, 8, 0, s.bars(), r * 2, [](Track& t, const Note& n) {
    addBell(t, n, {1.0, 1.2, 0.3, 1.0});
  });
  const long tick = s.at(0.25);
  for (long i = 0; i < s.length(); i += tick)
    if (s.rng().chance(0.18))
      addNoiseHit(embers, i + s.rng().below(static_cast<int>(tick)),
                  {1500, 7000, 0.0003, 0.003, s.rng().range(0.3, 1)}, s.rng());
  Track mix = s.track();
  blend(mix, pads, 0.08);
  blend(mix, bass, 0.05);
  blend(mix, keys, 0.05);
  blend(mix, harp, 0.03);
  blend(mix, embers, 0.006);
  finish(mix, 0.85, 0.35);
  return mix;
}

// Four on the floor, racing sixteenths, a running bass, fills into every
// fourth bar; a lead figure takes the second half.
Track arpSong(Song& s) {
  static const std::array<std::vector<int>, 2> kCycles = {{{0, 6, 5, 6}, {0, 5, 3, 4}}};
  s.setProgression(kCycles[static_cast<std::size_t>(s.rng().below(2))]);
  const double r = s.root();
  Track kit = s.track(), bass = s.track(), arps = s.track(), pads = s.track(), lead = s.track();
  static constexpr std::array<int, 8> kBassLine = {0, 0, 3, 0, 0, 3, 0, 2};  // 3 = octave
  static constexpr std::array<int, 8> kRun = {0, 1, 2, 3, 4, 5, 4, 3};
  for (int b = 0; b < s.bars(); ++b) {
    const double bar = b * kBeatsPerBar;
    const bool fill = b % 4 == 3 || b == s.bars() - 1;
    for (int beat = 0; beat < kBeatsPerBar; ++beat) kick(s, kit, bar + beat, 1.0);
    snare(s, kit, bar + 1, 0.8);
    if (fill) {
      for (int q = 0; q < 4; ++q) snare(s, kit, bar + 3 + q / 4.0, 0.35 + 0.15 * q);
    } else {
      snare(s, kit, bar + 3, 0.8);
    }
    for (int q = 0; q < 16; ++q) hat(s, kit, bar + q / 4.0, q % 2 ? 0.45 : 0.22);
    hat(s, kit, bar + 3.5, 0.4, 0.12);
    for (int e = 0; e < 8; ++e) {
      const int k = kBassLine[static_cast<std::size_t>(e)];
      const double hz = k == 3 ? s.chordToneHz(b, 0, r / 2) * 2 : s.chordToneHz(b, k, r / 2);
      addBass(bass, {s.at(bar + e / 2.0), s.span(0.4), hz, e % 2 ? 0.75 : 1.0}, 0.6);
    }
    for (int q = 0; q < 16; ++q) {
      const double hz = s.arpToneHz(b, kRun[static_cast<std::size_t>(q % 8)], r * 2);
      addPluck(arps, {s.at(bar + q / 4.0), s.span(0.6), hz, q % 4 == 0 ? 1.0 : 0.65}, 0.8, s.rng());
    }
  }
  padChords(s, pads, r * 1.5, 3, 1, {0.3, 0.5, 0.35, 10}, 0.5);
  const auto motif = makeMotif(s.rng(), {8, {0.5, 0.5, 1, 0.25, 0.75}, 0.15, 0, 9});
  playMotif(s, lead, motif, 8, s.bars() / 2, s.bars(), r * 2, [](Track& t, const Note& n) {
    addLead(t, n, {0.01, 0.08, 0.6, 6, 0.1});
  });
  echo(arps, 0.75 * s.beatSeconds(), 0.3, 0.35);
  Track mix = s.track();
  blend(mix, kit, 0.11);
  blend(mix, bass, 0.08);
  blend(mix, arps, 0.05);
  blend(mix, pads, 0.025);
  blend(mix, lead, 0.04);
  finish(mix, 0.5, 0.12);
  return mix;
}

// A low drone that bends up to the half step above it when the scale has one,
// a dark pad, a chant, and drums: a slow boom, or at a faster tempo a
// pounding war rhythm.
Track droneSong(Song& s) {
  const bool flatSecond = s.steps()[1] == 1;
  s.setProgression(flatSecond ? std::vector<int>{0, 6, 0, 1} : std::vector<int>{0, 5, 0, 4});
  const double r = s.root();
  const double bendTo = s.degreeHz(1, r) / r;  // ratio to the second degree
  const long barLen = s.span(kBeatsPerBar), beatLen = s.span(1);
  auto droneHz = [&](long i) {
    const int bar = static_cast<int>(i / barLen);
    double bend = 0;
    if (flatSecond && s.chord(bar) == 1) {
      const long in = i - bar * barLen;
      bend = smoothRamp(static_cast<double>(in) / beatLen) *
             smoothRamp(static_cast<double>(barLen - in) / beatLen);
    }
    const double wobble = 0.004 * sineAt(static_cast<double>(3 * i) / s.length());
    return r * std::pow(bendTo, bend) * (1 + wobble);
  };
  auto cutoff = [&](long i) { return r * (2 + 6 * s.lfo(i, s.bars() / 2, 0.75)); };
  Track low = s.track(), pads = s.track(), voice = s.track(), kit = s.track();
  drone(s, low, droneHz, cutoff, 1.0);
  drone(s, low, steady(r * 1.5), cutoff, 0.35);
  padChords(s, pads, r * 2, 3, 1, {1.5, 2.0, 0.1, 12}, 0.5);
  const auto motif = makeMotif(s.rng(), {8, {2, 1, 1, 3, 4}, 0.2, -1, 5});
  int vowel = 0;
  playMotif(s, voice, motif, 8, 2, s.bars(), r * 4,
            [&](Track& t, const Note& n) { addChant(t, n, static_cast<Vowel>(vowel++ % 3)); });
  const bool pounding = s.bpm() >= 96;
  for (int b = 0; b < s.bars(); ++b) {
    const double bar = b * kBeatsPerBar;
    addThump(kit, s.at(bar), {70, 36, 0.05, 0.5, 1.0});
    if (pounding) {
      static constexpr std::array<double, 6> kHits = {0.5, 1.5, 2, 2.5, 3, 3.5};
      for (double h : kHits) tom(s, kit, bar + h, h == 2 ? 95 : 70, h == 2 ? 1.0 : 0.6);
      if (b % 2 == 1) addNoiseHit(kit, s.at(bar + 3), {2500, 8000, 0.001, 0.25, 0.5}, s.rng());
    } else if (b % 2 == 1) {
      tom(s, kit, bar + 2.5, 80, 0.7);
      tom(s, kit, bar + 3, 65, 0.5);
    }
  }
  Track mix = s.track();
  blend(mix, low, 0.10);
  blend(mix, pads, 0.04);
  blend(mix, voice, 0.05);
  blend(mix, kit, pounding ? 0.10 : 0.07);
  finish(mix, 0.85, 0.3);
  return mix;
}

// An open fifth, chords that swell in over two bars each, a horn, timpani
// rolling into every fourth bar and a high shimmer of bells.
Track swellSong(Song& s) {
  s.setProgression({0, 3, 5, 4}, 2);
  const double r = s.root();
  Track low = s.track(), pads = s.track(), horn = s.track(), timp = s.track(), bells = s.track();
  auto breath = [&](long i) { return r * (3 + 3 * s.lfo(i, s.bars() / 2)); };
  drone(s, low, steady(r), breath, 1.0);
  drone(s, low, steady(r * 1.5), breath, 0.6);
  padChords(s, pads, r * 2, 3, 2, {6 * s.beatSeconds(), 4 * s.beatSeconds(), 0.4, 9}, 0.5);
  const auto motif = makeMotif(s.rng(), {16, {2, 2, 4, 1, 1, 3}, 0.1, 0, 7});
  playMotif(s, horn, motif, 16, 1, s.bars(), r * 2, [](Track& t, const Note& n) {
    addLead(t, n, {0.25, 0.6, 0.3, 4.5, 0.15});
  });
  for (int b = 0; b < s.bars(); ++b) {
    const double bar = b * kBeatsPerBar;
    if (b % 4 == 0) addThump(timp, s.at(bar), {110, 55, 0.04, 0.6, 1.0});
    if (b % 4 == 3)
      for (int q = 0; q < 8; ++q)
        addThump(timp, s.at(bar + 2 + q / 4.0), {100, 88, 0.02, 0.25, 0.2 + 0.1 * q});
    for (int beat = 0; beat < kBeatsPerBar; ++beat) {
      if (!s.rng().chance(0.35)) continue;
      const double hz = s.chordToneHz(b, s.rng().below(3), r * 8);
      addBell(bells, {s.at(bar + beat), 0, hz, s.rng().range(0.4, 1)}, {3.5, 1.0, 0.1, 1.2});
    }
  }
  Track mix = s.track();
  blend(mix, low, 0.04);
  blend(mix, pads, 0.08);
  blend(mix, horn, 0.06);
  blend(mix, timp, 0.05);
  blend(mix, bells, 0.02);
  finish(mix, 0.9, 0.4);
  return mix;
}

// A music box over soft wind, ghostly diminished chords, a low bell tolling.
Track chimeSong(Song& s) {
  s.setProgression({0, 1, 0, 3, 1});
  const double r = s.root();
  Track box = s.track(), air = s.track(), pads = s.track(), toll = s.track();
  const auto motif = makeMotif(s.rng(), {8, {0.5, 0.5, 1, 0.5, 1.5}, 0.15, 0, 8});
  const BellTone tine{5.0, 0.6, 0.05, 0.5};
  playMotif(s, box, motif, 8, 0, s.bars(), r * 8,
            [&](Track& t, const Note& n) { addBell(t, n, tine); });
  for (int b = 0; b < s.bars(); ++b) {
    const double bar = b * kBeatsPerBar;
    for (int beat : {0, 2})
      addBell(box, {s.at(bar + beat), 0, s.chordToneHz(b, beat / 2, r * 4), 0.45}, tine);
    if (b % 2 == 0)
      addBell(toll, {s.at(bar), 0, s.chordToneHz(b, 0, r), 0.8}, {1.4, 1.5, 0.4, 2.5});
  }
  wind(s, air, 250, 1100, 1.0);
  padChords(s, pads, r * 2, 3, 1, {1.5, 2.0, 0.05, 14}, 0.5);
  Track mix = s.track();
  blend(mix, box, 0.07);
  blend(mix, air, 0.02);
  blend(mix, pads, 0.03);
  blend(mix, toll, 0.04);
  finish(mix, 0.9, 0.45);
  return mix;
}

struct Style {
  const char* voice;
  Track (*arrange)(Song&);
};

constexpr std::array<Style, 6> kStyles = {{
    {"pulse", pulseSong},
    {"pad", padSong},
    {"arp", arpSong},
    {"drone", droneSong},
    {"swell", swellSong},
    {"chime", chimeSong},
}};

const Style* findStyle(const std::string& voice) {
  for (const Style& s : kStyles)
    if (voice == s.voice) return &s;
  return nullptr;
}

}  // namespace

bool isMusicVoice(const std::string& voice) {
  return findStyle(voice) != nullptr;
}

std::vector<std::string> musicVoices() {
  std::vector<std::string> names;
  for (const Style& s : kStyles) names.emplace_back(s.voice);
  return names;
}

bool isScale(const std::string& scale) {
  return findScale(scale) != nullptr;
}

std::vector<std::string> scales() {
  std::vector<std::string> names;
  for (const Scale& s : scaleTable()) names.emplace_back(s.name);
  return names;
}

Samples renderMusic(const SoundEntry& sound, int rate) {
  const Style* style = findStyle(sound.voice);
  if (!style) throw std::invalid_argument("no music voice \"" + sound.voice + "\"");
  const Scale* scale = findScale(sound.scale);
  if (!scale) throw std::invalid_argument("no scale \"" + sound.scale + "\"");
  if (sound.bars < 1) throw std::invalid_argument("music needs at least one bar");
  Song song(sound, rate, *scale);
  return std::move(style->arrange(song).data());
}

}  // namespace snd
