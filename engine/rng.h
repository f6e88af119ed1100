// The engine's own seedable generator (xoshiro256**) with its own mapping to
// ranges, so two devices seeded alike draw the same numbers.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace eng {

class Rng {
 public:
  explicit Rng(std::uint64_t seed = 1) { seed_(seed); }
  void seed(std::uint64_t s) { seed_(s); }
  std::uint64_t next();
  double real();                                           // [0, 1)
  std::int64_t integer(std::int64_t hi);                   // 1..hi, both included
  std::int64_t integer(std::int64_t lo, std::int64_t hi);  // lo..hi, both included
  double real(double lo, double hi);                       // [lo, hi)

  // Tests script the next draws: each integer() draw takes the next scripted
  // whole number (clamped into its range), each real() draw the next scripted
  // real (clamped into [0, 1)); when a script runs out the generator goes on.
  void scriptIntegers(const std::vector<std::int64_t>& values);
  void scriptReals(const std::vector<double>& values);
  std::size_t scriptedLeft() const { return ints_.size() + reals_.size(); }

 private:
  void seed_(std::uint64_t s);
  std::uint64_t s_[4];
  std::deque<std::int64_t> ints_;
  std::deque<double> reals_;
};

Rng& rng();

}  // namespace eng
