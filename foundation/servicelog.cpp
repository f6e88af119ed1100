#include "foundation/servicelog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace servicelog {

namespace {

struct State {
  bool startLoggedIn = false;
  // Services whose state changed since the start of the run.
  std::map<std::string, bool> changed;
  std::FILE* log = nullptr;
  // Why a call did not reach the log, from the first that did not.
  std::string failure;
};

State& state() {
  static State s;
  return s;
}

void noteFailure() {
  if (state().failure.empty()) state().failure = errno ? std::strerror(errno) : "a write failed";
}

}  // namespace

void resetServices(bool loggedIn) {
  state().startLoggedIn = loggedIn;
  state().changed.clear();
}

bool loggedIn(const std::string& service) {
  const State& s = state();
  const auto it = s.changed.find(service);
  return it == s.changed.end() ? s.startLoggedIn : it->second;
}

void logIn(const std::string& service) {
  state().changed[service] = true;
}

void logOut(const std::string& service) {
  state().changed[service] = false;
}

bool openLog(const std::string& path, std::string* error) {
  closeLog();
  // Not blocking in the open: a named pipe nobody reads is refused rather than
  // waited on for ever.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  std::FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "a");
  if (!f) {
    if (error) *error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  state().log = f;
  state().failure.clear();
  return true;
}

void closeLog() {
  if (state().log && std::fclose(state().log) != 0) noteFailure();
  state().log = nullptr;
}

std::string logFailure() {
  return state().failure;
}

bool logOpen() {
  return state().log != nullptr;
}

}  // namespace servicelog

void serviceLog(const nlohmann::ordered_json& call) {
  std::FILE* log = servicelog::state().log;
  if (!log) return;
  // Names that come from players may hold bytes that are not UTF-8; the line
  // is still written, with those bytes replaced.
  const std::string line =
      call.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  errno = 0;
  const bool written = std::fwrite(line.data(), 1, line.size(), log) == line.size();
  if (std::fflush(log) != 0 || !written) servicelog::noteFailure();
}
