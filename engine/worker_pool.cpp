#include "engine/worker_pool.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace eng {

namespace {

// While a frame is drawn its ops come a few dozen at a time, microseconds
// apart: a thread that finds nothing looks again for a while (some tens of
// microseconds, giving way to other threads now and then) before it
// sleeps, as waking it costs the drawing thread a call into the system.
constexpr int kSpinRounds = 32, kPausesPerRound = 64;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

}  // namespace

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < std::max(threads, 1); ++i) threads_.emplace_back([this, i] { work(i); });
}

WorkerPool::~WorkerPool() {
  if (isOpen()) close();
  {
    std::lock_guard<std::mutex> lock(m_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::drain() {
  for (int part; (part = next_.fetch_add(1)) < parts_;) (*job_)(part);
}

void WorkerPool::run(int parts, const std::function<void(int)>& job) {
  if (parts <= 0) return;
  if (threads_.empty() || parts == 1) {
    for (int part = 0; part < parts; ++part) job(part);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    job_ = &job;
    parts_ = parts;
    next_.store(0);
    busy_ = static_cast<int>(threads_.size());
    ++round_;
  }
  wake_.notify_all();
  drain();
  std::unique_lock<std::mutex> lock(m_);
  done_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void WorkerPool::open(const std::function<bool(int)>& step) {
  {
    std::lock_guard<std::mutex> lock(m_);
    step_ = &step;
    finished_.store(false);
    published_.fetch_add(1);
  }
  if (!threads_.empty()) wake_.notify_all();
}

void WorkerPool::publish() {
  published_.fetch_add(1);
  // Either a thread about to wait sees the new count, or this sees it
  // waiting and wakes it under the lock it waits with.
  if (waiting_.load() > 0) {
    { std::lock_guard<std::mutex> lock(m_); }
    wake_.notify_all();
  }
}

void WorkerPool::close() {
  const std::function<bool(int)>* step = step_;
  if (!step) return;
  while ((*step)(0)) {
  }
  // A thread in step now finishes what it holds; none starts after this.
  finished_.store(true);
  for (int n = 0; stepping_.load() != 0; ++n) {
    pause();
    if (n % kPausesPerRound == kPausesPerRound - 1) std::this_thread::yield();
  }
  std::lock_guard<std::mutex> lock(m_);
  step_ = nullptr;
}

// Steps while it finds work, then looks for more published for a while.
// Called and left with the lock held.
void WorkerPool::stream(int thread, unsigned long& seen, std::unique_lock<std::mutex>& lock) {
  seen = published_.load();
  stepping_.fetch_add(1);
  // Either close() sees this thread stepping and waits for it, or this
  // sees the job finished.
  if (finished_.load()) {
    stepping_.fetch_sub(1);
    return;
  }
  const std::function<bool(int)>& step = *step_;
  lock.unlock();
  while (step(thread)) {
  }
  stepping_.fetch_sub(1);
  for (int round = 0; round < kSpinRounds && published_.load() == seen; ++round) {
    for (int i = 0; i < kPausesPerRound && published_.load(std::memory_order_relaxed) == seen; ++i)
      pause();
    std::this_thread::yield();
  }
  lock.lock();
}

void WorkerPool::work(int thread) {
  unsigned long seenRound = 0, seenPublished = 0;
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    if (quit_) return;
    if (round_ != seenRound) {
      seenRound = round_;
      lock.unlock();
      drain();
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
      continue;
    }
    if (step_ && published_.load() != seenPublished) {
      stream(thread, seenPublished, lock);
      continue;
    }
    waiting_.fetch_add(1);
    wake_.wait(lock, [&] {
      return quit_ || round_ != seenRound || (step_ && published_.load() != seenPublished);
    });
    waiting_.fetch_sub(1);
  }
}

}  // namespace eng
