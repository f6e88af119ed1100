// The engine's own seedable generator (xoshiro256**) with its own mapping to
// ranges, so two devices seeded alike draw the same numbers.
#pragma once

#include <cstdint>

namespace eng {

class Rng {
 public:
  explicit Rng(std::uint64_t seed = 1) { seed_(seed); }
  void seed(std::uint64_t s) { seed_(s); }
  std::uint64_t next();
  double real();                                       // [0, 1)
  std::int64_t integer(std::int64_t hi);               // 1..hi, both included
  std::int64_t integer(std::int64_t lo, std::int64_t hi);  // lo..hi, both included
  double real(double lo, double hi);                   // [lo, hi)

 private:
  void seed_(std::uint64_t s);
  std::uint64_t s_[4];
};

Rng& rng();

}  // namespace eng
