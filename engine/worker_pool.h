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
  // frame is still being drawn). From open() the pool's own threads call
  // step(thread), thread 1 .. threads() - 1, over and over while it finds
  // work (it returns whether it did any), and wait for publish() when it
  // finds none. close() has the caller step too (as thread 0) until it
  // finds nothing, and returns once no other thread is in step: whatever
  // was published before close() is then done. A thread still asleep when
  // the caller has found nothing left is not waited for. With no threads of
  // its own the pool only steps in close(). No run() while open.
  void open(const std::function<bool(int)>& step);
  void publish();
  void close();
  bool isOpen() const { return step_ != nullptr; }

 private:
  void work(int thread);
  void drain();
  void stream(int thread, unsigned long& seen, std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  // run(): its parts and the threads still at them.
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0;
  std::atomic<int> next_{0};
  unsigned long round_ = 0;
  int busy_ = 0;
  bool quit_ = false;
  // open() .. close(): bumped by open() and publish(); a thread that found
  // nothing waits for it to move. `waiting_` spares publish() a wake-up
  // nobody needs; `stepping_` counts the threads in step, and `finished_`
  // lets none start once close() has found nothing left.
  const std::function<bool(int)>* step_ = nullptr;
  std::atomic<unsigned long> published_{0};
  std::atomic<int> waiting_{0};
  std::atomic<int> stepping_{0};
  std::atomic<bool> finished_{false};
};

}  // namespace eng
