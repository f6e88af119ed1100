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

  // A job whose work comes in while it runs (a frame's ops, filled while the
  // scene is still being walked). From open() the pool's own threads call
  // step(thread), thread 1 .. threads() - 1, for as long as it finds work
  // (it returns whether it did any), and wait for publish() when it finds
  // none. close() has the caller (thread 0) step too until nothing is left
  // and returns once every thread is out of step: whatever was there to
  // find before close() is then done. With no threads of its own the pool
  // only steps at close(). No run() while open.
  void open(const std::function<bool(int)>& step);
  void publish();
  void close();
  bool isOpen() const { return step_ != nullptr; }

 private:
  void work(int thread);
  void drain();
  void stream(int thread);

  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable start_, done_, more_;
  const std::function<void(int)>* job_ = nullptr;
  const std::function<bool(int)>* step_ = nullptr;
  int parts_ = 0;
  std::atomic<int> next_{0};
  unsigned long round_ = 0;
  int busy_ = 0;
  bool quit_ = false;
  // Bumped by publish() and close(); a thread that found nothing waits for
  // it to move. `waiting_` spares publish() a wake-up call nobody needs.
  std::atomic<unsigned long> published_{0};
  std::atomic<int> waiting_{0};
  std::atomic<bool> closing_{false};
};

}  // namespace eng
