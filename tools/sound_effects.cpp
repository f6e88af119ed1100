#include "tools/sound_effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "tools/instruments.h"

namespace snd {

namespace {

// One effect being made: its track, its pitch and its own random stream.
struct Shot {
  Track& track;
  double pitch;
  Rng& rng;
  double seconds() const { return track.secondsOf(track.length()); }
  // Progress through the sound, 0 at the start and 1 at the end.
  double progress(long i) const { return static_cast<double>(i) / track.length(); }
};

// Exponential glide from `a` to `b` as `u` goes 0..1.
double glide(double a, double b, double u) {
  return a * std::pow(b / a, std::clamp(u, 0.0, 1.0));
}

// Noise through a bandpass whose centre and level follow the given curves.
template <class Centre, class Level>
void sweptNoise(Shot& s, double q, Centre centre, Level level) {
  Svf band;
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    band.set(centre(u), q, s.track.rate());
    s.track.add(i, level(u) * band.process(s.rng.bipolar()).band);
  }
}

// Sparse pops of noise: about `perSecond` a second where `density` is 1.
template <class Density>
void scatterPops(Shot& s, double perSecond, NoiseHit hit, Density density) {
  const long n = s.track.length();
  const long step = std::max(1L, s.track.samplesOf(0.001));
  for (long i = 0; i < n; i += step) {
    const double u = s.progress(i);
    if (!s.rng.chance(perSecond * density(u) * 0.001)) continue;
    NoiseHit pop = hit;
    pop.velocity *= s.rng.range(0.3, 1.0);
    pop.decay *= s.rng.range(0.5, 1.5);
    const double shift = s.rng.range(0.7, 1.4);
    pop.lowHz *= shift;
    pop.highHz *= shift;
    addNoiseHit(s.track, i, pop, s.rng);
  }
}

// --- one-shots

// A tap: a plucked string at the pitch with a wooden knock under it.
void pluck(Shot& s) {
  const Note n{0, s.track.length(), s.pitch, 1.0};
  addPluck(s.track, n, 0.35, s.rng);
  addThump(s.track, 0, {s.pitch * 0.5, s.pitch * 0.45, 0.01, s.seconds() / 6, 0.5});
  addNoiseHit(s.track, 0, {s.pitch, s.pitch * 4, 0.0005, 0.004, 0.25}, s.rng);
}

// A blade through the air: bright noise sweeping down, with a thin ring.
void swish(Shot& s) {
  auto level = [](double u) {
    return u < 0.2 ? smoothRamp(u / 0.2) : std::pow(1 - (u - 0.2) / 0.8, 2);
  };
  sweptNoise(
      s, 1.4, [&](double u) { return glide(s.pitch * 2, s.pitch * 0.35, u); }, level);
  double phase = 0;
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    s.track.add(i, 0.08 * level(u) * sineAt(phase));
    phase = advance(phase, glide(s.pitch * 1.5, s.pitch, u) / s.track.rate());
  }
}

// A burst of darkness: a crack, a falling boom, a rolling noise tail.
void rumble(Shot& s) {
  const double len = s.seconds();
  addNoiseHit(s.track, 0, {900, 9000, 0.0008, 0.012, 0.6}, s.rng);
  addThump(s.track, 0, {s.pitch * 2.5, s.pitch * 0.6, 0.06, len * 0.22, 1.0});
  Svf lp;
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    lp.set(glide(1800, 120, u), 0.8, s.track.rate());
    const double env = smoothRamp(u / 0.01) * std::exp(-u * 4.5);
    s.track.add(i, 0.9 * env * lp.process(s.rng.bipolar()).low);
  }
  scatterPops(s, 40, {1200, 6000, 0.0003, 0.003, 0.25}, [](double u) { return 1 - u; });
  // A little drive gives the boom weight without raising its peak much.
  s.track.filter([](double x) { return std::tanh(1.6 * x) / 1.6; });
}

// The light goes out: a minor chord that falls and darkens into a rumble.
void sting(Shot& s) {
  static constexpr std::array<double, 4> kChord = {-12, 0, 3, 7};
  const double len = s.seconds();
  std::array<double, 8> phase{};
  for (double& p : phase) p = s.rng.uniform();
  Svf lp, rumbleLp;
  rumbleLp.set(180, 0.7, s.track.rate());
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    const double fall = -5 * std::pow(u, 1.6);  // down a fourth, faster near the end
    lp.set(glide(3200, 260, u), 0.9, s.track.rate());
    double v = 0;
    for (std::size_t k = 0; k < kChord.size(); ++k) {
      for (std::size_t d = 0; d < 2; ++d) {
        const double hz = semitones(s.pitch, kChord[k] + fall + (d ? 0.09 : -0.09));
        const double step = hz / s.track.rate();
        double& p = phase[2 * k + d];
        v += sawAt(p, step);
        p = advance(p, step);
      }
    }
    const double toneEnv = smoothRamp(u * len / 0.008) * std::exp(-u * 2.8);
    const double swell = std::sin(kPi * std::min(1.0, u / 0.9));
    const double dark = rumbleLp.process(s.rng.bipolar()).low;
    s.track.add(i, 0.18 * toneEnv * lp.process(v).low + 1.4 * swell * swell * dark);
  }
}

// The supernova: a rising, opening swell that breaks into a crackle.
void swell(Shot& s) {
  constexpr double kBreak = 0.7;
  const double len = s.seconds();
  std::array<double, 4> phase{};
  static constexpr std::array<double, 4> kStack = {0, 0.12, 12, 19};
  Svf lp;
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    const double rise = std::min(1.0, u / kBreak);
    lp.set(glide(300, 7000, rise), 1.2, s.track.rate());
    double v = 0;
    for (std::size_t k = 0; k < phase.size(); ++k) {
      const double step = semitones(s.pitch, kStack[k] + 19 * rise * rise) / s.track.rate();
      v += sawAt(phase[k], step);
      phase[k] = advance(phase[k], step);
    }
    const double after = std::max(0.0, (u - kBreak) * len);
    const double env = u < kBreak ? smoothRamp(rise) : std::exp(-after / 0.06);
    s.track.add(i, 0.6 * env * lp.process(v / 4).low);
  }
  const long burst = s.track.samplesOf(kBreak * len);
  addNoiseHit(s.track, burst, {400, 9000, 0.002, 0.09, 0.5}, s.rng);
  scatterPops(s, 220, {1500, 9000, 0.0002, 0.004, 0.7}, [](double u) {
    return u < kBreak ? 0.0 : std::pow(1 - (u - kBreak) / (1 - kBreak), 1.5);
  });
}

// A Specter grabbed: a quick rising squeal.
void chirp(Shot& s) {
  double carrier = 0, mod = 0;
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    const double hz = glide(s.pitch, s.pitch * 2.4, std::pow(u, 0.7));
    const double env = smoothRamp(u / 0.05) * std::pow(1 - u, 1.5);
    const double index = 1.6 * (1 - u);
    s.track.add(i, env * sineAt(carrier + index * sineAt(mod) / (2 * kPi)));
    carrier = advance(carrier, hz / s.track.rate());
    mod = advance(mod, 2 * hz / s.track.rate());
  }
}

// A Warpod encircled: a resonant tone that wobbles as it falls.
void warp(Shot& s) {
  double phase = 0, wobble = 0;
  Svf lp;
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    const double lfo = sineAt(wobble);
    const double hz = semitones(glide(s.pitch, s.pitch * 0.45, u), 1.5 * lfo);
    const double step = hz / s.track.rate();
    lp.set(900 + 700 * lfo, 4, s.track.rate());
    const double env = smoothRamp(u / 0.04) * (u < 0.6 ? 1.0 : smoothRamp((1 - u) / 0.4));
    s.track.add(i, env * (lp.process(sawAt(phase, step)).low + 0.3 * sineAt(phase)));
    phase = advance(phase, step);
    wobble = advance(wobble, glide(8, 3, u) / s.track.rate());
  }
}

// A button: a short woody tick at the pitch.
void click(Shot& s) {
  addThump(s.track, 0, {s.pitch, s.pitch, 1, 0.005, 1.0});
  addThump(s.track, 0, {s.pitch * 2.7, s.pitch * 2.7, 1, 0.002, 0.35});
  addNoiseHit(s.track, 0, {2000, 9000, 0.0004, 0.0015, 0.3}, s.rng);
}

// A wipeout of taps: a burst of bells climbing a bright chord, shimmering on.
void chime(Shot& s) {
  static constexpr std::array<double, 5> kSteps = {0, 4, 7, 12, 16};
  const long stagger = s.track.samplesOf(0.035);
  for (std::size_t k = 0; k < kSteps.size(); ++k) {
    const double hz = semitones(s.pitch, kSteps[k] - 12);
    addBell(s.track, {static_cast<long>(k) * stagger, 0, hz, 0.6},
            {3.5, 1.8, 0.08, s.seconds() * 0.25});
  }
  sweptNoise(
      s, 0.8, [&](double) { return std::min(8000.0, s.pitch * 4); },
      [](double u) { return 0.12 * smoothRamp(u / 0.05) * std::exp(-4 * u); });
  reverb(s.track, 0.5, 0.4, 0.35);
}

// A wipeout of flicks: wide noise rising through the air, a tone beneath.
void whoosh(Shot& s) {
  auto level = [](double u) { return std::pow(std::sin(kPi * u), 1.5); };
  sweptNoise(
      s, 0.9, [&](double u) { return glide(s.pitch, s.pitch * 10, u); }, level);
  double phase = 0;
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    s.track.add(i, 0.15 * level(u) * sineAt(phase));
    phase = advance(phase, glide(s.pitch, s.pitch * 4, u) / s.track.rate());
  }
}

// The electric field burns: a mains buzz torn by crackles around the pitch.
void zap(Shot& s) {
  double phase = 0, hz = 90;
  Svf hp;
  hp.set(250, 0.7, s.track.rate());
  const long segment = std::max(1L, s.track.samplesOf(0.012));
  for (long i = 0; i < s.track.length(); ++i) {
    const double u = s.progress(i);
    if (i % segment == 0) hz = s.rng.range(70, 130);  // the arc jitters
    const double step = hz / s.track.rate();
    const double env = smoothRamp(u / 0.01) * std::pow(1 - u, 2);
    s.track.add(i, 0.35 * env * hp.process(squareAt(phase, step, 0.3)).high);
    phase = advance(phase, step);
  }
  scatterPops(s, 260, {s.pitch * 0.6, s.pitch * 2.5, 0.0002, 0.002, 0.9},
              [](double u) { return std::pow(1 - u, 1.5); });
  addThump(s.track, 0, {s.pitch, s.pitch * 0.3, 0.05, 0.04, 0.4});
}

// --- loops: every tone completes whole cycles in the loop, every filter runs
// around it, every pop wraps, so the end flows into the start.

double loopHz(const Shot& s, double hz) {
  return periodicHz(hz, s.seconds());
}

// Slow swell in 0..1, whole cycles per loop.
double loopLfo(const Shot& s, long i, double hz, double offset = 0) {
  return 0.5 + 0.5 * sineAt(loopHz(s, hz) * s.track.secondsOf(i) + offset);
}

// Adds harmonics of `hz` (amplitude 1/k^tilt), `beatHz` apart in a twin.
void addPartials(Shot& s, double hz, int count, double tilt, double beatHz, double level) {
  const double base = loopHz(s, hz);
  const double twin = beatHz > 0 ? base + loopHz(s, beatHz) : 0;
  for (int k = 1; k <= count; ++k) {
    const double amp = level / std::pow(k, tilt);
    for (long i = 0; i < s.track.length(); ++i) {
      const double t = s.track.secondsOf(i);
      double v = sineAt(base * k * t);
      if (twin > 0) v = 0.5 * (v + sineAt(twin * k * t + 0.25));
      s.track.add(i, amp * v);
    }
  }
}

// Noise shaped by a filter that runs around the loop.
template <class Shape>
void loopNoise(Shot& s, Shape shape) {
  Track bed(s.track.length(), s.track.rate(), true);
  for (double& v : bed.data()) v = s.rng.bipolar();
  long i = 0;
  Svf band;
  bed.filter([&](double x) {
    const double v = shape(band, i, x);
    i = (i + 1) % bed.length();
    return v;
  });
  s.track.mix(bed, 1.0);
}

// The circle of protection: a steady warm hum that breathes.
void hum(Shot& s) {
  addPartials(s, s.pitch, 6, 1.5, 0.5, 0.5);
  addPartials(s, s.pitch * 0.5, 2, 1, 0, 0.25);
  loopNoise(s, [&](Svf& f, long i, double x) {
    f.set(s.pitch * 4, 1.5, s.track.rate());
    return 0.05 * (0.6 + 0.4 * loopLfo(s, i, 0.5)) * f.process(x).band;
  });
  for (long i = 0; i < s.track.length(); ++i)
    s.track.data()[static_cast<std::size_t>(i)] *= 0.85 + 0.15 * loopLfo(s, i, 0.75);
  reverb(s.track, 0.6, 0.5, 0.25);
}

// The ember soul: a low roar of flame with pops and hisses.
void crackle(Shot& s) {
  loopNoise(s, [&](Svf& f, long i, double x) {
    f.set(s.pitch * (3 + 2 * loopLfo(s, i, 0.5)), 0.6, s.track.rate());
    return 0.5 * (0.5 + 0.5 * loopLfo(s, i, 1.25, 0.3)) * f.process(x).low;
  });
  scatterPops(s, 14, {1000, 5000, 0.0003, 0.004, 0.6}, [](double) { return 1.0; });
  scatterPops(s, 40, {2500, 9000, 0.0002, 0.0015, 0.2}, [](double) { return 1.0; });
}

// The vortex: a beating low drone and a swirl of noise; the deeper it is,
// the more of it is rumble.
void drone(Shot& s) {
  addPartials(s, s.pitch, 8, 1.1, 1.5, 0.45);
  const double rumbleShare = std::clamp(0.3 * 110 / s.pitch, 0.2, 0.8);
  loopNoise(s, [&](Svf& f, long i, double x) {
    const double swirl = loopLfo(s, i, 0.5);
    f.set(s.pitch * (2 + 6 * swirl), 2.5, s.track.rate());
    return 2 * rumbleShare * (0.4 + 0.6 * loopLfo(s, i, 0.25, 0.5)) * f.process(x).band;
  });
  for (long i = 0; i < s.track.length(); ++i)
    s.track.data()[static_cast<std::size_t>(i)] *= 0.7 + 0.3 * loopLfo(s, i, 1.0);
  reverb(s.track, 0.7, 0.5, 0.3);
}

struct Voice {
  const char* name;
  bool loops;
  void (*render)(Shot&);
  double peak;  // of full scale: ticks sit under blasts
};

constexpr std::array<Voice, 14> kVoices = {{
    {"pluck", false, pluck, 0.55},
    {"swish", false, swish, 0.6},
    {"rumble", false, rumble, 0.8},
    {"sting", false, sting, 0.7},
    {"swell", false, swell, 0.7},
    {"chirp", false, chirp, 0.5},
    {"warp", false, warp, 0.6},
    {"click", false, click, 0.4},
    {"chime", false, chime, 0.55},
    {"whoosh", false, whoosh, 0.6},
    {"zap", false, zap, 0.55},
    {"hum", true, hum, 0.5},
    {"crackle", true, crackle, 0.5},
    {"drone", true, drone, 0.5},
}};

const Voice* findVoice(const std::string& name, bool loops) {
  for (const Voice& v : kVoices)
    if (name == v.name && loops == v.loops) return &v;
  return nullptr;
}

}  // namespace

bool isEffectVoice(const std::string& voice, bool loops) {
  return findVoice(voice, loops) != nullptr;
}

std::vector<std::string> effectVoices(bool loops) {
  std::vector<std::string> names;
  for (const Voice& v : kVoices)
    if (v.loops == loops) names.emplace_back(v.name);
  return names;
}

Samples renderEffect(const SoundEntry& sound, int rate) {
  const Voice* voice = findVoice(sound.voice, sound.loops);
  if (!voice)
    throw std::invalid_argument("no " + std::string(sound.loops ? "looping" : "one-shot") +
                                " effect voice \"" + sound.voice + "\"");
  Track track(sampleCount(sound, rate), rate, sound.loops);
  Rng rng(seedFor(sound.key));
  Shot shot{track, sound.pitchHz, rng};
  voice->render(shot);
  Samples& s = track.data();
  levelTo(s, 1.0, voice->peak);
  // Whatever a one-shot's tail still holds is brought to rest; a loop has no ends.
  if (!sound.loops) fadeEnds(track, 0.001, std::min(0.02, track.secondsOf(track.length()) / 4));
  return std::move(s);
}

}  // namespace snd
