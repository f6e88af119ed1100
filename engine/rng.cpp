#include "engine/rng.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/engine.h"

namespace eng {

namespace {

std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

std::uint64_t splitmix64(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

}  // namespace

void Rng::seed_(std::uint64_t s) {
  // Spreading the seed keeps small seeds (calendar seconds, 1, 2, ...) from
  // starting in nearly equal states.
  for (std::uint64_t& word : s_) word = splitmix64(s);
}

std::uint64_t Rng::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Rng::real() {
  if (!reals_.empty()) {
    const double v = reals_.front();
    reals_.pop_front();
    return std::clamp(v, 0.0, std::nextafter(1.0, 0.0));
  }
  // The top 53 bits fill a double's mantissa exactly.
  return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

std::int64_t Rng::integer(std::int64_t hi) {
  return integer(1, hi);
}

std::int64_t Rng::integer(std::int64_t lo, std::int64_t hi) {
  if (lo > hi) std::swap(lo, hi);
  if (!ints_.empty()) {
    const std::int64_t v = ints_.front();
    ints_.pop_front();
    return std::clamp(v, lo, hi);
  }
  // Width of the range less one, in unsigned arithmetic so even the full
  // 64-bit range fits.
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  std::uint64_t offset;
  if (span == std::numeric_limits<std::uint64_t>::max()) {
    offset = next();
  } else {
    // Draws below 2^64 mod n would make the low results likelier; they are
    // drawn again, so every value of the range has the same chance on every
    // machine.
    const std::uint64_t n = span + 1;
    const std::uint64_t reject = (0 - n) % n;
    std::uint64_t x;
    do {
      x = next();
    } while (x < reject);
    offset = x % n;
  }
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
}

double Rng::real(double lo, double hi) {
  return lo + (hi - lo) * real();
}

void Rng::scriptIntegers(const std::vector<std::int64_t>& values) {
  ints_.insert(ints_.end(), values.begin(), values.end());
}

void Rng::scriptReals(const std::vector<double>& values) {
  reals_.insert(reals_.end(), values.begin(), values.end());
}

Rng& rng() {
  return Engine::current().rng();
}

}  // namespace eng
