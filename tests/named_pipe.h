// A named pipe where a file is expected, that nobody writes. A reader that
// opens it would wait in its open for ever; here a watcher lets any reader go
// (it opens the writing end and closes it at once, so the read ends) and
// remembers that one came, so a reader that blocks fails its test instead of
// hanging the suite.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class NamedPipe {
 public:
  explicit NamedPipe(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (made_) watcher_ = std::thread([this] { watch(); });
  }
  ~NamedPipe() {
    stop_ = true;
    if (watcher_.joinable()) watcher_.join();
    ::unlink(path_.c_str());
  }
  NamedPipe(const NamedPipe&) = delete;
  NamedPipe& operator=(const NamedPipe&) = delete;

  bool made() const { return made_; }
  // Someone opened the pipe to read it.
  bool readerCame() const { return readerCame_; }

 private:
  void watch() {
    while (!stop_) {
      // Opening the writing end without blocking succeeds only while a
      // reader has the pipe open (or waits in its open). A save may have
      // put a regular file in the pipe's place since: that is no reader.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) readerCame_ = true;
        ::close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::string path_;
  bool made_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<bool> readerCame_{false};
  std::thread watcher_;
};
