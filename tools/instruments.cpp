/*
 * Renders single notes one sample at a time and adds them into a Track. The struck sounds (pluck,
 * bell, thump, noise hit) die down by decay and are closed by endTaper, while the held ones (pad,
 * bass, lead, chant) ramp up, hold for the note's length and ramp down over a release added after
 * it. Oscillator phases count in cycles. Phases, filters and decays are local to each call, so
 * notes share just the Track and the Rng, and the order of calls that draw from that Rng changes
 * the sound.
 */
#include "tools/instruments.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace snd {

namespace {

// Multiplier that takes the last `taper` samples of a note of `span` samples
// down to exactly zero.
double endTaper(long j, long span, long taper) {
  // With a span of 100 and a taper of 10, j = 89 has 10 samples left and keeps full level, j = 90
  // gets smoothRamp(0.9) and the last, j = 99, gets smoothRamp(0).
  const long left = span - 1 - j;
  if (taper <= 0 || left >= taper) return 1;
  return smoothRamp(static_cast<double>(left) / taper);
}

// How long an exponential decay takes to fall to -60 dB; the end taper
// takes care of what is left.
double ringSeconds(double decay) {
  // -60 dB is a factor of 1000, and e^6.9 is about 992; a decay of 0.6 s therefore rings for 4.14
  // s.
  return decay * 6.9;
}

// exp(-t / tau) one sample at a time: a running product instead of an exp
// per sample.
class Decay {
 public:
  Decay(double tau, int rate) : factor_(std::exp(-1.0 / (std::max(tau, 1e-6) * rate))) {}
  // Returns the level before lowering it, so the first call gives exactly 1. A skipped or extra
  // call shifts the decay in time.
  double next() {
    const double v = level_;
    level_ *= factor_;
    return v;
  }

 private:
  double factor_, level_ = 1;
};

// Keeps an FM tone's sidebands below Nyquist (Carson's rule).
double safeIndex(double index, double hz, double modHz, int rate) {
  if (modHz <= 0) return index;
  // Solves hz + (index + 1) * modHz = 0.45 * rate for the index. At 44100 Hz, a 6000 Hz note with
  // an 8400 Hz modulator has room for about 0.65, so an index of 2 is cut to that. The index
  // passed in must not be negative.
  const double room = (0.45 * rate - hz) / modHz - 1;
  return std::clamp(room, 0.0, index);
}

}  // namespace

void addPluck(Track& t, const Note& n, double brightness, Rng& rng) {
  const long span = std::max(2L, n.length);
  const double period = t.rate() / std::max(20.0, n.hz);
  // The two-point average in the loop adds half a sample of delay.
  const double delay = std::max(2.0, period - 0.5);
  // Loop gain that brings the string to -60 dB by the end of the note.
  const double gain = std::pow(10.0, -3.0 * period / static_cast<double>(span));
  Samples y(static_cast<std::size_t>(span), 0.0);
  OnePole soften;
  soften.set(n.hz * (1.5 + 12 * std::clamp(brightness, 0.0, 1.0)), t.rate());
  const long excitation = std::max(1L, std::lround(period));
  // Reads the string between samples, so the pitch isn't tied to whole-sample delays. Because the
  // delay is at least 2, both neighbours blended for sample j were written in earlier steps.
  auto at = [&](double pos) {
    if (pos < 0) return 0.0;
    const auto i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    const double a = y[i];
    const double b = i + 1 < y.size() ? y[i + 1] : a;
    return a + (b - a) * f;
  };
  for (long j = 0; j < span; ++j) {
    const double x = j < excitation ? soften.low(rng.bipolar()) : 0.0;
    // Averaging two neighbouring delayed samples dulls the highs a little on each trip round the
    // loop, so they die before the lows.
    const double back = 0.5 * (at(j - delay) + at(j - delay - 1));
    y[static_cast<std::size_t>(j)] = x + gain * back;
  }
  const long taper = std::max(2L, span / 8);
  const long attack = std::max(1L, t.samplesOf(0.001));
  // The fades go on in a second pass: applied inside the loop above, they would be fed back and
  // alter the string's own decay.
  for (long j = 0; j < span; ++j) {
    const double in = j < attack ? smoothRamp(static_cast<double>(j) / attack) : 1.0;
    t.add(n.start + j, n.velocity * in * endTaper(j, span, taper) * y[static_cast<std::size_t>(j)]);
  }
}

void addBell(Track& t, const Note& n, const BellTone& tone) {
  const long span = std::max(n.length, t.samplesOf(ringSeconds(tone.decay)));
  const double modHz = n.hz * tone.ratio;
  const double index = safeIndex(tone.index, n.hz, modHz, t.rate());
  const long attack = std::max(1L, t.samplesOf(0.002));
  const long taper = std::max(2L, span / 10);
  double carrier = 0, mod = 0;
  Decay ring(tone.decay, t.rate()), bite(tone.indexDecay, t.rate());
  for (long j = 0; j < span; ++j) {
    const double env =
        ring.next() * (j < attack ? smoothRamp(static_cast<double>(j) / attack) : 1.0);
    const double depth = index * (bite.next() + 0.15);
    // The modulator's swing is in radians, and dividing by 2 pi turns it into the cycles the
    // carrier counts in. The 0.15 above leaves some modulation after the bite has faded.
    const double v = sineAt(carrier + depth * sineAt(mod) / (2 * kPi));
    t.add(n.start + j, n.velocity * env * endTaper(j, span, taper) * v);
    carrier = advance(carrier, n.hz / t.rate());
    mod = advance(mod, modHz / t.rate());
  }
}

void addThump(Track& t, long start, const Thump& th) {
  const long span = std::max(2L, t.samplesOf(ringSeconds(th.decay)));
  const long attack = std::max(1L, t.samplesOf(0.001));
  const long taper = std::max(2L, span / 10);
  double phase = 0;
  Decay fall(th.drop, t.rate()), level(th.decay, t.rate());
  for (long j = 0; j < span; ++j) {
    // With the default settings the pitch starts at 150 Hz and after 0.04 s has come down to 45 +
    // 105 * 0.37, about 84 Hz.
    const double hz = th.toHz + (th.fromHz - th.toHz) * fall.next();
    const double env =
        level.next() * (j < attack ? smoothRamp(static_cast<double>(j) / attack) : 1.0);
    t.add(start + j, th.velocity * env * endTaper(j, span, taper) * sineAt(phase));
    phase = advance(phase, hz / t.rate());
  }
}

void addNoiseHit(Track& t, long start, const NoiseHit& hit, Rng& rng) {
  const long attack = std::max(1L, t.samplesOf(hit.attack));
  const long span = attack + std::max(2L, t.samplesOf(ringSeconds(hit.decay)));
  const long taper = std::max(2L, span / 10);
  Svf high, low;
  high.set(hit.lowHz, 0.7, t.rate());
  low.set(hit.highHz, 0.7, t.rate());
  Decay fade(hit.decay, t.rate());
  for (long j = 0; j < span; ++j) {
    // The decay is first stepped once the attack is over, so it takes up at 1 where the ramp ends
    // and a long attack doesn't eat into it.
    const double env = j < attack ? smoothRamp(static_cast<double>(j) / attack) : fade.next();
    const double v = low.process(high.process(rng.bipolar()).high).low;
    t.add(start + j, hit.velocity * env * endTaper(j, span, taper) * v);
  }
}

void addPad(Track& t, const Note& n, const PadTone& tone, Rng& rng) {
  const long hold = std::max(1L, n.length);
  const long attack = std::max(1L, std::min(hold, t.samplesOf(tone.attack)));
  const long release = std::max(1L, t.samplesOf(tone.release));
  const long span = hold + release;
  constexpr std::array<double, 3> kSpread = {-1.0, 0.0, 1.0};
  std::array<double, 3> phase{}, step{};
  for (std::size_t v = 0; v < kSpread.size(); ++v) {
    phase[v] = rng.uniform();  // free-running voices, as a real ensemble
    // Cents over 100 are semitones: the default 8 moves the outer voices of a 440 Hz note about 2
    // Hz down and up, heard as a slow beating.
    step[v] = semitones(n.hz, kSpread[v] * tone.detuneCents / 100) / t.rate();
  }
  double sub = 0;
  Svf lp;
  lp.set(n.hz * (1.5 + 6 * std::clamp(tone.brightness, 0.0, 1.0)), 0.6, t.rate());
  for (long j = 0; j < span; ++j) {
    double env = j < attack ? smoothRamp(static_cast<double>(j) / attack) : 1.0;
    if (j >= hold) env *= smoothRamp(1 - static_cast<double>(j - hold) / release);
    double v = 0;
    for (std::size_t k = 0; k < phase.size(); ++k) {
      v += sawAt(phase[k], step[k]);
      phase[k] = advance(phase[k], step[k]);
    }
    v = lp.process(v / 3).low + 0.3 * sineAt(sub);
    sub = advance(sub, n.hz / t.rate());
    t.add(n.start + j, n.velocity * env * v);
  }
}

void addBass(Track& t, const Note& n, double brightness) {
  const long hold = std::max(1L, n.length);
  const long release = std::max(2L, t.samplesOf(0.05));
  const long attack = std::max(1L, t.samplesOf(0.004));
  const long span = hold + release;
  const double step = n.hz / t.rate();
  double phase = 0;
  Svf lp;
  for (long j = 0; j < span; ++j) {
    const double s = t.secondsOf(j);
    double env = (j < attack ? smoothRamp(static_cast<double>(j) / attack) : 1.0) *
                 (0.75 + 0.25 * std::exp(-s / 0.2));
    if (j >= hold) env *= smoothRamp(1 - static_cast<double>(j - hold) / release);
    // Retuned on each sample to make the snap: at a brightness of 0.5 the cutoff starts at 6.5
    // times the pitch and settles towards 1.5 times.
    lp.set(n.hz * (1.5 + 10 * brightness * std::exp(-s / 0.09)), 1.1, t.rate());
    const double raw = 0.6 * sawAt(phase, step) + 0.4 * squareAt(phase, step);
    const double v = lp.process(raw).low + 0.5 * sineAt(phase);
    phase = advance(phase, step);
    t.add(n.start + j, n.velocity * env * v);
  }
}

void addLead(Track& t, const Note& n, const LeadTone& tone) {
  const long hold = std::max(1L, n.length);
  const long attack = std::max(1L, std::min(hold, t.samplesOf(tone.attack)));
  const long release = std::max(2L, t.samplesOf(tone.release));
  const long span = hold + release;
  double phase = 0, wobble = 0;
  Svf lp;
  lp.set(n.hz * (2 + 5 * tone.brightness), 0.8, t.rate());
  for (long j = 0; j < span; ++j) {
    const double s = t.secondsOf(j);
    double env = j < attack ? smoothRamp(static_cast<double>(j) / attack) : 1.0;
    if (j >= hold) env *= smoothRamp(1 - static_cast<double>(j - hold) / release);
    // Vibrato comes in after the note has spoken, as a player's would.
    const double depth = tone.vibratoSemis * smoothRamp((s - 0.15) / 0.4);
    // The ramp above gets negative values before 0.15 s and values over 1 after 0.55 s, so it
    // counts on smoothRamp holding still beyond its ends.
    const double hz = semitones(n.hz, depth * sineAt(wobble));
    const double step = hz / t.rate();
    const double v = lp.process(sawAt(phase, step)).low;
    phase = advance(phase, step);
    wobble = advance(wobble, tone.vibratoHz / t.rate());
    t.add(n.start + j, n.velocity * env * v);
  }
}

void addChant(Track& t, const Note& n, Vowel vowel) {
  struct Formant {
    double hz, gain;
  };
  // Rows follow the order of the Vowel enum, whose value is the index; a new vowel needs its row
  // in the same place.
  static constexpr std::array<std::array<Formant, 3>, 3> kVowels = {{
      {{{730, 1.0}, {1090, 0.5}, {2440, 0.25}}},  // ah
      {{{570, 1.0}, {840, 0.45}, {2410, 0.2}}},   // oh
      {{{300, 1.0}, {870, 0.3}, {2240, 0.12}}},   // oo
  }};
  const auto& formants = kVowels[static_cast<std::size_t>(vowel)];
  const long hold = std::max(1L, n.length);
  const long attack = std::max(1L, std::min(hold, t.samplesOf(0.12)));
  const long release = std::max(2L, t.samplesOf(0.3));
  const long span = hold + release;
  std::array<Svf, 3> bands;
  // The bands stay at fixed frequencies whatever the note, which keeps the vowel the same as the
  // melody moves.
  for (std::size_t k = 0; k < bands.size(); ++k) bands[k].set(formants[k].hz, 7, t.rate());
  Svf body;
  body.set(n.hz * 3, 0.7, t.rate());
  double phase = 0, wobble = 0;
  for (long j = 0; j < span; ++j) {
    const double s = t.secondsOf(j);
    double env = j < attack ? smoothRamp(static_cast<double>(j) / attack) : 1.0;
    if (j >= hold) env *= smoothRamp(1 - static_cast<double>(j - hold) / release);
    const double depth = 0.18 * smoothRamp((s - 0.2) / 0.5);
    const double step = semitones(n.hz, depth * sineAt(wobble)) / t.rate();
    const double src = sawAt(phase, step);
    double v = 0.35 * body.process(src).low;
    for (std::size_t k = 0; k < bands.size(); ++k)
      v += formants[k].gain * bands[k].process(src).band;
    phase = advance(phase, step);
    wobble = advance(wobble, 5.5 / t.rate());
    t.add(n.start + j, n.velocity * env * v);
  }
}

}  // namespace snd
