// A job fed while it runs: whatever was published before close() is done
// by the time close() returns, exactly once, however the threads interleave.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

#include "engine/worker_pool.h"

namespace {

TEST(WorkerPoolStream, EverythingPublishedBeforeCloseIsDoneOnce) {
  for (int threads : {1, 2, 4}) {
    eng::WorkerPool pool(threads);
    constexpr int kItems = 2000;
    std::vector<std::atomic<int>> doneTimes(kItems);
    std::atomic<int> published{0}, taken{0};
    std::vector<int> seenBy(static_cast<std::size_t>(threads), 0);
    const std::function<bool(int)> step = [&](int thread) {
      int item = taken.load();
      do {
        if (item >= published.load()) return false;
      } while (!taken.compare_exchange_weak(item, item + 1));
      doneTimes[static_cast<std::size_t>(item)].fetch_add(1);
      ++seenBy[static_cast<std::size_t>(thread)];
      return true;
    };
    // Many short rounds, items published one by one, a few at a time and
    // the last just before closing, so that closing races the threads.
    for (int round = 0; round < 100; ++round) {
      pool.open(step);
      EXPECT_TRUE(pool.isOpen());
      const int last = (round + 1) * kItems / 100;
      while (published.load() < last) {
        published.fetch_add(1);
        if (published.load() % 3 == 0) pool.publish();
      }
      pool.close();
      EXPECT_FALSE(pool.isOpen());
      EXPECT_EQ(taken.load(), last) << threads << " threads, round " << round;
    }
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(doneTimes[std::size_t(i)].load(), 1) << i;
    int steps = 0;
    for (int n : seenBy) steps += n;
    EXPECT_EQ(steps, kItems);
    // Parts of a plain job still run once each after streamed rounds.
    std::vector<std::atomic<int>> parts(64);
    pool.run(64, [&](int part) { parts[std::size_t(part)].fetch_add(1); });
    for (const auto& p : parts) EXPECT_EQ(p.load(), 1);
  }
}

}  // namespace
