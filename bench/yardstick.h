// The yardstick the drawing costs are read against: one full 640 x 960
// picture alpha-blended over the screen in a plain loop, each channel of
// each pixel by the picture's own alpha there, (src * a + dst * (255 - a))
// >> 8. A benchmark times its work and the yardstick in turn, iteration by
// iteration, so both see the same machine load, and reports the ratio of the
// two totals: a figure that holds from one machine to another far better
// than milliseconds do.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class BlendYardstick {
 public:
  static constexpr int kW = 640, kH = 960;

  BlendYardstick() : src_(kW * kH * 4), dst_(kW * kH * 4, 0) {
    for (std::size_t i = 0; i < src_.size(); ++i)
      src_[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
  }

  void run() {
    const int n = kW * kH;
    for (int i = 0; i < n; ++i) {
      const unsigned a = src_[i * 4 + 3];
      for (int c = 0; c < 4; ++c)
        dst_[i * 4 + c] =
            static_cast<std::uint8_t>((src_[i * 4 + c] * a + dst_[i * 4 + c] * (255 - a)) >> 8);
    }
    benchmark::DoNotOptimize(dst_.data());
    benchmark::ClobberMemory();
  }

 private:
  std::vector<std::uint8_t> src_, dst_;
};

// Runs `prepare` untimed, then `work` once an iteration and the yardstick after it, and reports
// `<name>_vs_blend` (work / yardstick), `<name>_us` and `blend_us`. The
// benchmark's own time is the work's.
template <typename Prepare, typename Work>
void timeAgainstBlend(benchmark::State& state, const std::string& name, Prepare&& prepare,
                      Work&& work) {
  using Clock = std::chrono::steady_clock;
  BlendYardstick yardstick;
  double workNs = 0, blendNs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    prepare();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    work();
    const auto t1 = Clock::now();
    state.PauseTiming();
    yardstick.run();
    state.ResumeTiming();
    const auto t2 = Clock::now();
    workNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    blendNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  if (n <= 0 || blendNs <= 0) return;
  state.counters[name + "_vs_blend"] = workNs / blendNs;
  state.counters[name + "_us"] = workNs / n / 1000;
  state.counters["blend_us"] = blendNs / n / 1000;
}

template <typename Work>
void timeAgainstBlend(benchmark::State& state, const std::string& name, Work&& work) {
  timeAgainstBlend(
      state, name, [] {}, std::forward<Work>(work));
}

// The yardstick timed now and then inside a long run (a whole game of tens
// of thousands of frames), between its frames, so its samples see the
// machine and the processor's caches as the run leaves them. Timed alone
// after the run, back to back with a warm cache, it read faster than it ever
// is between frames (and its speed swings with what other processes do to
// the shared cache), which set a frame against a yardstick too short. The
// benchmark's clock is paused while a sample runs, so the run's own time
// stays its own.
class SampledYardstick {
 public:
  void sample(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    state.PauseTiming();
    const auto t0 = Clock::now();
    yardstick_.run();
    us_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    state.ResumeTiming();
  }
  bool empty() const { return us_.empty(); }
  double totalUs() const {
    double sum = 0;
    for (double us : us_) sum += us;
    return sum;
  }
  // The median, so that one sample caught by a context switch moves nothing.
  double medianUs() const {
    if (us_.empty()) return 0;
    std::vector<double> sorted = us_;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    return sorted[sorted.size() / 2];
  }

 private:
  BlendYardstick yardstick_;
  std::vector<double> us_;
};
