#include "engine/worker_pool.h"

#include <algorithm>

namespace eng {

WorkerPool::WorkerPool(int threads) {
  for (int i = 1; i < std::max(threads, 1); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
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

void WorkerPool::work() {
  unsigned long seen = 0;
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    start_.wait(lock, [&] { return quit_ || round_ != seen; });
    if (quit_) return;
    seen = round_;
    lock.unlock();
    drain();
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace eng
