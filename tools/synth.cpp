/*
 * Makes and shapes sound one sample at a time: random numbers, oscillators, filters, room and
 * echo, then levels and the loop's starting point. The oscillators keep no state and depend on the
 * phase they are handed, which phaseOf can prepare for a whole track. Filters and delay lines do
 * carry state from call to call, so each signal needs its own object and its samples in order.
 * reverb and echo run through Track::filter, whose extra lap on a loop charges their delay lines
 * with the tail.
 */
#include "tools/synth.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace snd {

std::uint64_t seedFor(std::string_view key) {
  // FNV-1a, then one mixing round so keys that differ in one letter start far apart.
  std::uint64_t h = 1469598103934665603ull;
  // Reading bytes as unsigned keeps the seed the same on platforms where plain char is signed.
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  Rng mixer(h);
  return mixer.next();
}

std::uint64_t Rng::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53, so the largest
// result stays just below 1.
double Rng::uniform() {
  return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::bipolar() {
  return 2 * uniform() - 1;
}

double Rng::range(double lo, double hi) {
  return lo + (hi - lo) * uniform();
}

int Rng::below(int n) {
  if (n <= 0) return 0;
  return static_cast<int>(next() % static_cast<std::uint64_t>(n));
}

double semitones(double hz, double steps) {
  return hz * std::pow(2.0, steps / 12.0);
}

namespace detail {

// The extra last entry repeats the start of the cycle, so sineAt can interpolate towards i + 1
// without wrapping.
const std::array<double, kSineSize + 1> kSineTable = [] {
  std::array<double, kSineSize + 1> t{};
  for (int i = 0; i <= kSineSize; ++i)
    t[static_cast<std::size_t>(i)] = std::sin(2 * kPi * i / kSineSize);
  return t;
}();

}  // namespace detail

namespace {

// The polyBLEP residual that rounds a unit jump at phase 0.
double blep(double t, double dt) {
  if (dt <= 0) return 0;
  // Just after the jump the residual climbs from -1 to 0, just before it from 0 to 1. With dt 0.1
  // and phase 0.05, t becomes 0.5 and the result is -0.25, which lifts the saw from -0.9 to -0.65.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1;
  }
  if (t > 1 - dt) {
    t = (t - 1) / dt;
    return t * t + t + t + 1;
  }
  return 0;
}

}  // namespace

double sawAt(double phase, double dt) {
  return 2 * phase - 1 - blep(phase, dt);
}

double squareAt(double phase, double dt, double width) {
  double v = phase < width ? 1 : -1;
  v += blep(phase, dt);
  // Shifts the phase so the falling edge at `width` sits at 0; the added 1 keeps fmod's argument
  // from going negative.
  v -= blep(std::fmod(phase + 1 - width, 1.0), dt);
  return v;
}

// Changes the coefficients but not the integrator states, so the cutoff can move in mid-signal
// without a restart.
void Svf::set(double cutoffHz, double q, int rate) {
  // Below Nyquist with room to spare: the tangent blows up at it.
  const double fc = std::clamp(cutoffHz, 10.0, 0.45 * rate);
  g_ = std::tan(kPi * fc / rate);
  k_ = 1 / std::max(q, 0.05);
  a1_ = 1 / (1 + g_ * (g_ + k_));
  a2_ = g_ * a1_;
  a3_ = g_ * a2_;
}

Svf::Out Svf::process(double x) {
  const double v3 = x - ic2_;
  const double v1 = a1_ * ic1_ + a2_ * v3;
  const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
  // Both states are updated last, because v1 and v2 are worked out from the previous sample's
  // values.
  ic1_ = 2 * v1 - ic1_;
  ic2_ = 2 * v2 - ic2_;
  return {v2, v1, x - k_ * v1 - v2};
}

void OnePole::set(double cutoffHz, int rate) {
  a_ = 1 - std::exp(-2 * kPi * std::max(cutoffHz, 0.1) / rate);
}

double OnePole::low(double x) {
  z_ += a_ * (x - z_);
  return z_;
}

Track::Track(long length, int rate, bool loops)
    : data_(static_cast<std::size_t>(std::max(0L, length)), 0.0), rate_(rate), loops_(loops) {}

long Track::samplesOf(double seconds) const {
  return std::lround(seconds * rate_);
}

void Track::mix(const Track& other, double gain) {
  const std::size_t n = std::min(data_.size(), other.data_.size());
  for (std::size_t i = 0; i < n; ++i) data_[i] += gain * other.data_[i];
}

double periodicHz(double hz, double seconds) {
  if (seconds <= 0) return hz;
  // For 440.3 Hz over 2 s, 880.6 cycles round to 881, giving 440.5 Hz.
  return std::max(1.0, std::round(hz * seconds)) / seconds;
}

Samples phaseOf(Samples hz, int rate, bool loops) {
  double cycles = 0;
  for (double f : hz) cycles += f / rate;
  if (loops && cycles > 0) {
    const double scale = std::max(1.0, std::round(cycles)) / cycles;
    for (double& f : hz) f *= scale;
  }
  double phase = 0;
  // Overwrites each frequency with the phase before its step, so the curve starts at 0.
  for (double& f : hz) {
    const double step = f / rate;
    f = phase;
    phase = advance(phase, step);
  }
  return hz;
}

namespace {

// A delay line whose length is fixed at construction.
class Delay {
 public:
  // Callers read before they write, which makes the value read exactly n samples old.
  explicit Delay(std::size_t n) : buf_(std::max<std::size_t>(1, n), 0.0) {}
  double read() const { return buf_[pos_]; }
  void write(double v) {
    buf_[pos_] = v;
    if (++pos_ == buf_.size()) pos_ = 0;
  }

 private:
  Samples buf_;
  std::size_t pos_ = 0;
};

class Comb {
 public:
  Comb(std::size_t n, double feedback, double damping)
      : line_(n), feedback_(feedback), damping_(damping) {}
  double process(double x) {
    const double y = line_.read();
    // Lowpass inside the feedback path: highs fade sooner than lows. Damping 0 leaves repeats
    // unfiltered, while 1 holds store_ at 0 and stops them.
    store_ = y * (1 - damping_) + store_ * damping_;
    line_.write(x + store_ * feedback_);
    return y;
  }

 private:
  Delay line_;
  double feedback_, damping_, store_ = 0;
};

class Allpass {
 public:
  explicit Allpass(std::size_t n) : line_(n) {}
  double process(double x) {
    const double b = line_.read();
    line_.write(x + b * 0.5);
    return b - x;
  }

 private:
  Delay line_;
};

}  // namespace

void reverb(Track& track, double room, double damping, double wet) {
  // Freeverb's tunings at 44.1 kHz, scaled to the track's rate.
  static constexpr std::array<int, 6> kCombs = {1116, 1188, 1277, 1356, 1422, 1491};
  static constexpr std::array<int, 3> kAllpasses = {556, 441, 341};
  const double scale = track.rate() / 44100.0;
  auto len = [&](int n) { return static_cast<std::size_t>(std::lround(n * scale)); };
  std::vector<Comb> combs;
  // Feedback runs from 0.7 to 0.98; staying below 1 is what lets the tail die away.
  for (int n : kCombs) combs.emplace_back(len(n), 0.7 + 0.28 * std::clamp(room, 0.0, 1.0), damping);
  std::vector<Allpass> allpasses;
  for (int n : kAllpasses) allpasses.emplace_back(len(n));
  const double dry = 1 - 0.5 * wet;
  track.filter([&](double x) {
    double y = 0;
    for (Comb& c : combs) y += c.process(x * 0.1);
    for (Allpass& a : allpasses) y = a.process(y);
    return dry * x + wet * y;
  });
}

void echo(Track& track, double delay, double feedback, double wet) {
  Delay line(static_cast<std::size_t>(std::max(1L, track.samplesOf(delay))));
  OnePole tone;
  tone.set(3000, track.rate());  // each repeat a little darker, like tape
  track.filter([&](double x) {
    const double back = line.read();
    // The filter sits in the feedback only, so the first repeat comes back undarkened and the
    // second has passed it once.
    line.write(x + tone.low(back) * feedback);
    return x + wet * back;
  });
}

void fadeEnds(Track& track, double in, double out) {
  Samples& s = track.data();
  const long n = track.length();
  const long fi = std::min(n, track.samplesOf(in));
  const long fo = std::min(n, track.samplesOf(out));
  for (long i = 0; i < fi; ++i) s[i] *= smoothRamp(static_cast<double>(i) / fi);
  for (long i = 0; i < fo; ++i) s[n - 1 - i] *= smoothRamp(static_cast<double>(i) / fo);
}

double peakOf(const Samples& s) {
  double p = 0;
  for (double v : s) p = std::max(p, std::fabs(v));
  return p;
}

double rmsOf(const Samples& s) {
  if (s.empty()) return 0;
  double sum = 0;
  for (double v : s) sum += v * v;
  return std::sqrt(sum / s.size());
}

void levelTo(Samples& s, double rmsTarget, double peakTarget) {
  const double rms = rmsOf(s), peak = peakOf(s);
  if (rms <= 0 || peak <= 0) return;
  // The smaller gain wins: rms 0.1 and peak 0.8 with targets 0.2 and 0.9 give min(2, 1.125), so
  // the peak decides.
  const double gain = std::min(rmsTarget / rms, peakTarget / peak);
  for (double& v : s) v *= gain;
}

double softLimit(double x, double knee, double ceiling) {
  const double a = std::fabs(x);
  if (a <= knee || ceiling <= knee) return x;
  const double room = ceiling - knee;
  // The slope is 1 at the knee, so the bend has no corner. With knee 0.6 and ceiling 1, an input
  // of 1 comes out near 0.905.
  return std::copysign(knee + room * std::tanh((a - knee) / room), x);
}

void startAtQuietPoint(Samples& loop, int rate, double window) {
  const long n = static_cast<long>(loop.size());
  if (n < 2) return;
  const long from = std::max(1L, n - std::lround(window * rate));
  auto cost = [&](long i) {
    const double prev = loop[static_cast<std::size_t>(i == 0 ? n - 1 : i - 1)];
    const double v = loop[static_cast<std::size_t>(i)];
    return std::fabs(v) + 0.5 * std::fabs(v - prev);
  };
  // The old start competes too and wins ties, leaving the loop unturned. At rate 1000 with 1000
  // samples and a 0.03 window, candidates begin at 970; picking 980 puts the old first beat at
  // index 20.
  long best = 0;
  for (long i = from; i < n; ++i)
    if (cost(i) < cost(best)) best = i;
  std::rotate(loop.begin(), loop.begin() + best, loop.end());
}

}  // namespace snd
