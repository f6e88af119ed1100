// The game's own generator: the same seed draws the same numbers on every
// machine, and whole-number draws cover their range, both ends included.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "engine/headless.h"
#include "engine/rng.h"

namespace {

using namespace eng;

TEST(Rng, KnownSeedsDrawKnownNumbers) {
  // Pinned values: a change of algorithm or of the range mapping would split
  // two linked devices, so it has to show here first.
  Rng one(1);
  // The raw draws are pinned apart from the mapped ones, so a failure here points at seeding or
  // the generator, while a failure in the lists below alone points at the range mapping.
  EXPECT_EQ(one.next(), 0xb3f2af6d0fc710c5ULL);
  EXPECT_EQ(one.next(), 0x853b559647364ceaULL);
  EXPECT_EQ(one.next(), 0x92f89756082a4514ULL);

  Rng dice(42);
  std::vector<std::int64_t> rolls;
  for (int i = 0; i < 10; ++i) rolls.push_back(dice.integer(1, 6));
  EXPECT_EQ(rolls, (std::vector<std::int64_t>{1, 1, 6, 6, 5, 1, 5, 4, 5, 6}));

  Rng versus(1768478400);  // a calendar-seconds seed, as a versus host sends
  std::vector<std::int64_t> spread;
  for (int i = 0; i < 5; ++i) spread.push_back(versus.integer(-3000, 3000));
  EXPECT_EQ(spread, (std::vector<std::int64_t>{-2146, 2249, 1917, -2169, -2464}));
}

TEST(Rng, SameSeedSameSequenceAndReseedingStartsOver) {
  Rng a(7), b(7), c(8);
  std::vector<std::uint64_t> first;
  bool differs = false;
  for (int i = 0; i < 100; ++i) {
    const std::uint64_t x = a.next();
    first.push_back(x);
    EXPECT_EQ(x, b.next());
    // Once a mismatch is found the short circuit stops drawing from c, which is enough because one
    // differing number proves the point.
    differs = differs || x != c.next();
  }
  EXPECT_TRUE(differs) << "another seed, another sequence";
  // Reseeding after 100 draws has to bring back the very first number, so no state from before may
  // survive it.
  a.seed(7);
  for (std::uint64_t x : first) EXPECT_EQ(a.next(), x);
}

TEST(Rng, WholeNumbersCoverTheRangeWithBothEnds) {
  struct Case {
    std::int64_t lo, hi;
  };
  // Case{5, 5} leaves a single possible value, and Case{6, 1} gives the ends in reverse, which
  // must draw from 1..6 all the same.
  for (const Case& c : {Case{1, 6}, Case{0, 1}, Case{-3, 3}, Case{5, 5}, Case{6, 1}}) {
    // A fresh generator per case keeps the draws of one case independent of the cases before it.
    Rng r(99);
    const std::int64_t lo = std::min(c.lo, c.hi), hi = std::max(c.lo, c.hi);
    std::map<std::int64_t, int> seen;
    for (int i = 0; i < 4000; ++i) {
      const std::int64_t v = r.integer(c.lo, c.hi);
      ASSERT_GE(v, lo) << c.lo << ".." << c.hi;
      ASSERT_LE(v, hi) << c.lo << ".." << c.hi;
      ++seen[v];
    }
    // Every draw was already checked to lie within lo..hi, so the count of distinct values proves
    // full cover: -3..3 needs 3 - (-3) + 1 = 7 of them.
    EXPECT_EQ(static_cast<std::int64_t>(seen.size()), hi - lo + 1) << c.lo << ".." << c.hi;
  }
  Rng r(3);
  std::map<std::int64_t, int> upTo;
  for (int i = 0; i < 1000; ++i) ++upTo[r.integer(4)];
  EXPECT_EQ(upTo.size(), 4u);
  EXPECT_EQ(upTo.begin()->first, 1) << "integer(hi) counts from 1";
  EXPECT_EQ(upTo.rbegin()->first, 4);
}

TEST(Rng, ExtremeRangesNeitherOverflowNorHang) {
  Rng r(5);
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  bool negative = false, positive = false;
  for (int i = 0; i < 64; ++i) {
    // This range holds 2^64 values, a count that does not fit in 64 bits, and hi - lo overflows
    // signed arithmetic. A mapping that computes either one plainly would break here.
    const std::int64_t v = r.integer(kMin, kMax);
    negative = negative || v < 0;
    positive = positive || v > 0;
  }
  EXPECT_TRUE(negative && positive);
  for (int i = 0; i < 64; ++i) {
    const std::int64_t v = r.integer(kMax - 1, kMax);
    EXPECT_TRUE(v == kMax - 1 || v == kMax);
  }
}

TEST(Rng, RealsStayInTheirInterval) {
  Rng r(11);
  // Each starts at the opposite end of the interval, so the first draw replaces both.
  double least = 1, most = 0;
  for (int i = 0; i < 10000; ++i) {
    const double x = r.real();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    least = std::min(least, x);
    most = std::max(most, x);
    const double y = r.real(-30, 30);
    ASSERT_GE(y, -30.0);
    ASSERT_LT(y, 30.0);
  }
  // Of 10000 even draws about 100 fall below 0.01 and as many above 0.99, so the bounds leave wide
  // room, and the fixed seed makes the result repeatable.
  EXPECT_LT(least, 0.01);
  EXPECT_GT(most, 0.99);
}

TEST(Rng, TheEngineSeedsItsGenerator) {
  HeadlessOptions o;
  o.seed = 42;
  HeadlessApp app(o);
  Rng expected(42);
  // This compares the first draw, so it also fails if starting the app takes a number from the
  // generator after seeding it.
  EXPECT_EQ(rng().next(), expected.next());
}

}  // namespace

TEST(Rng, ScriptedDrawsComeFirstClampedThenTheGeneratorGoesOn) {
  eng::Rng scripted(7), plain(7);
  // Whole numbers and reals are scripted separately, and each kind is handed out in its own order.
  scripted.scriptIntegers({3, 99, -5});
  scripted.scriptReals({0.25, 1.5});
  EXPECT_EQ(scripted.integer(1, 10), 3);
  EXPECT_EQ(scripted.integer(1, 10), 10);  // clamped into the range
  // The scripted -5 is raised to 1, the low end of integer(4).
  EXPECT_EQ(scripted.integer(4), 1);
  EXPECT_DOUBLE_EQ(scripted.real(), 0.25);
  // The scripted 1.5 has to come out below 1, as real() excludes its upper end.
  EXPECT_LT(scripted.real(), 1.0);
  EXPECT_EQ(scripted.scriptedLeft(), 0u);
  // Scripted draws took nothing from the generator.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(scripted.integer(1, 1000), plain.integer(1, 1000));
}
