#include "engine/worker_pool.h"

#include <algorithm>

namespace eng {

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < std::max(threads, 1); ++i) threads_.emplace_back([this, i] { work(i); });
}

WorkerPool::~WorkerPool() {
  if (isOpen()) close();
  {
    std::lock_guard<std::mutex> lock(m_);
    quit_ = true;
  }
  start_.notify_all();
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
  start_.notify_all();
  drain();
  std::unique_lock<std::mutex> lock(m_);
  done_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void WorkerPool::open(const std::function<bool(int)>& step) {
  if (threads_.empty()) {
    step_ = &step;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_);
    step_ = &step;
    closing_.store(false);
    busy_ = static_cast<int>(threads_.size());
    ++round_;
  }
  start_.notify_all();
}

void WorkerPool::publish() {
  published_.fetch_add(1);
  // Either a thread about to wait sees the new count, or this sees it
  // waiting and wakes it under the lock it waits with.
  if (waiting_.load() > 0) {
    { std::lock_guard<std::mutex> lock(m_); }
    more_.notify_all();
  }
}

void WorkerPool::close() {
  const std::function<bool(int)>* step = step_;
  if (!step) return;
  if (!threads_.empty()) {
    closing_.store(true);
    publish();
  }
  while ((*step)(0)) {
  }
  if (!threads_.empty()) {
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return busy_ == 0; });
  }
  step_ = nullptr;
}

// Steps until it finds nothing once the pool closes: work published before
// close() is seen by the first step after closing_ is.
void WorkerPool::stream(int thread) {
  const std::function<bool(int)>& step = *step_;
  for (;;) {
    const unsigned long seen = published_.load();
    const bool last = closing_.load();
    bool found = false;
    while (step(thread)) found = true;
    if (last) return;
    if (found) continue;
    std::unique_lock<std::mutex> lock(m_);
    waiting_.fetch_add(1);
    more_.wait(lock, [&] { return published_.load() != seen; });
    waiting_.fetch_sub(1);
  }
}

void WorkerPool::work(int thread) {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    start_.wait(lock, [&] { return quit_ || round_ != seen; });
    if (quit_) return;
    seen = round_;
    const bool streaming = step_ != nullptr;
    lock.unlock();
    if (streaming)
      stream(thread);
    else
      drain();
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace eng
