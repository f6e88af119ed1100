// The peak resident memory of the game run as its own process, read from
// outside while it runs.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// The kernel's high-water mark of the memory of the game started with these
// arguments, in MB, or a negative number when it cannot start. Read while
// it runs: its exit status would carry this process's memory too (a spawned
// child starts out sharing it).
inline double peakResidentMb(std::vector<std::string> args) {
  args.insert(args.begin(), VEYRA_BINARY);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, VEYRA_BINARY, &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (failed != 0) return -1;
  double hwmKb = 0;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(proc, line);)
      if (line.rfind("VmHWM:", 0) == 0) hwmKb = std::max(hwmKb, std::atof(line.c_str() + 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return hwmKb * 1024 / 1e6;
}
