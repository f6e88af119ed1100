#include "engine/log.h"

#include <cstdio>

namespace eng {

namespace {

// A long run that logs every frame must not grow without bound; tests only
// look at recent lines.
constexpr std::size_t kKeptLines = 20000;

struct Log {
  std::vector<std::string> lines;
  bool echo = true;
};

Log& theLog() {
  static Log log;
  return log;
}

}  // namespace

void logLine(const std::string& line) {
  Log& log = theLog();
  if (log.lines.size() >= kKeptLines)
    log.lines.erase(log.lines.begin(), log.lines.begin() + kKeptLines / 2);
  log.lines.push_back(line);
  if (!log.echo) return;
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Unbuffered: a line is out before a crash or a kill can lose it.
  std::fflush(stdout);
}

const std::vector<std::string>& loggedLines() {
  return theLog().lines;
}

void clearLoggedLines() {
  theLog().lines.clear();
}

void setLogEcho(bool toStdout) {
  theLog().echo = toStdout;
}

}  // namespace eng
