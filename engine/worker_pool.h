// A few threads that share out the parts of one job (engine-internal): the
// software draw fills a frame's bands of rows side by side. The calling
// thread works too and returns when every part is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace eng {

class WorkerPool {
 public:
  // The caller and `threads` - 1 more.
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int threads() const { return static_cast<int>(threads_.size()) + 1; }
  // Calls job(0) .. job(parts - 1), each once, on whichever thread is free,
  // and waits for all.
  void run(int parts, const std::function<void(int)>& job);

 private:
  void work();
  void drain();

  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable start_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0;
  std::atomic<int> next_{0};
  unsigned long round_ = 0;
  int busy_ = 0;
  bool quit_ = false;
};

}  // namespace eng
