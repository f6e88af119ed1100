// The sound generator's building blocks: a seeded noise source, band-limited
// oscillators, envelopes, filters, and a sample track that can wrap around so
// that whatever is drawn into a loop flows from its end into its start.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace snd {

constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// A stable 64-bit seed from a sound's key, so each sound has its own random
// stream and the same key always sounds the same.
std::uint64_t seedFor(std::string_view key);

// SplitMix64: small, fast, and identical everywhere.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  double uniform();                    // [0, 1)
  double bipolar();                    // [-1, 1)
  double range(double lo, double hi);  // [lo, hi)
  int below(int n);                    // 0 .. n-1; 0 when n <= 0
  bool chance(double p) { return uniform() < p; }

 private:
  std::uint64_t state_;
};

// Equal-tempered step from a base frequency.
double semitones(double hz, double steps);

namespace detail {
constexpr int kSineSize = 4096;
extern const std::array<double, kSineSize + 1> kSineTable;
}  // namespace detail

// Oscillators take a phase in cycles and the phase step per sample; the saw
// and square round off their jumps (polyBLEP) so high notes do not alias into
// a hiss. The sine reads a table: a song calls it some hundred million times.
inline double sineAt(double phase) {
  double wrapped = std::fabs(phase) < 1e15
                       ? phase - static_cast<double>(static_cast<long long>(phase))
                       : phase - std::floor(phase);
  if (wrapped < 0) wrapped += 1;
  if (!(wrapped >= 0 && wrapped < 1)) wrapped = 0;  // NaN or a rounding to 1
  const double x = wrapped * detail::kSineSize;
  // A phase a hair below a whole cycle can still land on the table's end.
  const auto i = std::min(static_cast<std::size_t>(x), std::size_t{detail::kSineSize - 1});
  const double f = x - static_cast<double>(i);
  const double a = detail::kSineTable[i];
  return a + (detail::kSineTable[i + 1] - a) * f;
}
double sawAt(double phase, double dt);
double squareAt(double phase, double dt, double width = 0.5);

// Advances a phase by one step and keeps it in [0, 1).
inline double advance(double phase, double step) {
  phase += step;
  if (phase >= 1 && phase < 2) return phase - 1;
  if (phase >= 0 && phase < 1) return phase;
  return phase - std::floor(phase);
}

// Smooth 0..1 ramp (raised cosine) for fades that do not click.
inline double smoothRamp(double u) {
  u = std::clamp(u, 0.0, 1.0);
  return 0.5 - 0.5 * sineAt(0.5 * u + 0.25);
}

// Topology-preserving state-variable filter: stable under fast sweeps, which
// the swishes and filter envelopes need.
class Svf {
 public:
  struct Out {
    double low, band, high;
  };
  void set(double cutoffHz, double q, int rate);
  Out process(double x);

 private:
  double g_ = 0, k_ = 1, a1_ = 0, a2_ = 0, a3_ = 0;
  double ic1_ = 0, ic2_ = 0;
};

// One-pole smoother (lowpass); its complement gives a gentle highpass.
class OnePole {
 public:
  void set(double cutoffHz, int rate);
  double low(double x);
  double high(double x) { return x - low(x); }

 private:
  double a_ = 1, z_ = 0;
};

// A mono track. A looping track wraps: a note that runs past the end
// continues at the start, so the seam carries every tail.
class Track {
 public:
  Track(long length, int rate, bool loops);

  long length() const { return static_cast<long>(data_.size()); }
  int rate() const { return rate_; }
  bool loops() const { return loops_; }
  Samples& data() { return data_; }
  const Samples& data() const { return data_; }

  // Adds v at index i (wrapped on a loop, dropped outside a one-shot).
  void add(long i, double v) {
    const long n = length();
    if (i < 0 || i >= n) {
      if (!loops_ || n == 0) return;
      i %= n;
      if (i < 0) i += n;
    }
    data_[static_cast<std::size_t>(i)] += v;
  }
  long samplesOf(double seconds) const;
  double secondsOf(long samples) const { return static_cast<double>(samples) / rate_; }

  // Runs a stateful per-sample process over the track. On a loop the process
  // first runs once around to settle, so the state at the start is the state
  // the end leaves behind and the seam stays smooth.
  template <class Process>
  void filter(Process&& process) {
    if (loops_)
      for (double v : data_) (void)process(v);
    for (double& v : data_) v = process(v);
  }

  // Adds `other`, scaled; both the same length.
  void mix(const Track& other, double gain);

 private:
  Samples data_;
  int rate_;
  bool loops_;
};

// A frequency that completes a whole number of cycles in `seconds`, the
// nearest one to `hz` (at least one cycle).
double periodicHz(double hz, double seconds);

// A pitch curve (Hz per sample) integrated into a phase curve (cycles); on a
// loop the curve is first scaled by a hair so the phase ends on a whole cycle
// and the oscillator meets its own start.
Samples phaseOf(Samples hzPerSample, int rate, bool loops);

// Freeverb-style room: parallel damped combs, then allpasses. On a looping
// track the tail of the end rings into the start.
void reverb(Track& track, double room, double damping, double wet);

// Feedback echo, `delay` in seconds.
void echo(Track& track, double delay, double feedback, double wet);

// Raised-cosine fades at both ends, in seconds (one-shots only).
void fadeEnds(Track& track, double in, double out);

double peakOf(const Samples& s);
double rmsOf(const Samples& s);

// Scales to reach `rmsTarget`, but never past `peakTarget`.
void levelTo(Samples& s, double rmsTarget, double peakTarget);

// Leaves samples below `knee` alone and bends louder ones smoothly towards
// `ceiling`, so drum hits do not hold a whole mix down.
double softLimit(double x, double knee, double ceiling);

// Turns a loop around so that it starts at its quietest crossing within the
// last `window` seconds before its old start: the loop stays the same circle,
// but the first play of it no longer starts with a jump from silence.
void startAtQuietPoint(Samples& loop, int rate, double window);

}  // namespace snd
