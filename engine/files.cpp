#include "engine/files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/engine.h"
#include "engine/log.h"

namespace eng {

namespace {

namespace fs = std::filesystem;

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || (!name.empty() && name.front() == '/')) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The rest of an open file; false when a read fails.
bool readAll(int fd, std::string& out) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// A temporary file of an atomic write is named TARGET.tmp-PID-N, after the
// process writing it.
constexpr const char* kTempMark = ".tmp-";

bool allDigits(std::string_view s) {
  return !s.empty() && s.size() <= 18 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The process that wrote `name` when it is a temporary file of an atomic
// write of `target` (a file name, no folder); nothing otherwise.
std::optional<long long> tempWriter(std::string_view target, std::string_view name) {
  const std::string prefix = std::string(target) + kTempMark;
  if (name.substr(0, prefix.size()) != prefix) return std::nullopt;
  const std::string_view rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !allDigits(rest.substr(0, dash)) ||
      !allDigits(rest.substr(dash + 1)))
    return std::nullopt;
  return std::stoll(std::string(rest.substr(0, dash)));
}

// Another process that is alive may be writing its temporary file right now.
bool anotherLiveProcess(long long pid) {
  if (pid <= 0 || pid > INT_MAX || pid == ::getpid()) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Opens a new file beside `path` that nobody else can be writing.
int openTempBeside(const std::string& path, std::string& tempPath) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + kTempMark + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    // The umask decides the mode, as for any new file of the user's.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Makes a rename in `dir` survive a power cut; a failure here cannot undo
// the replace, so it is not reported.
void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string homeDir() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string executableDir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  return directoryOf(buf);
}

}  // namespace

std::optional<std::string> readFile(const std::string& path, std::string* why) {
  const auto refuse = [&](const std::string& reason) -> std::optional<std::string> {
    if (why) *why = reason;
    return std::nullopt;
  };
  const auto cannotRead = [&] {
    return refuse("cannot read " + path + ": " + std::strerror(errno));
  };
  const std::string notAFile = path + " is not a regular file";
  if (path.empty()) return refuse("no file named");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return cannotRead();
  if (!S_ISREG(st.st_mode)) return refuse(notAFile);
  // Not blocking in the open, and checked again once open, in case something
  // else took the file's place in between.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return cannotRead();
  std::optional<std::string> out;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    refuse(notAFile);
  } else if (std::string text; readAll(fd, text)) {
    out = std::move(text);
  } else {
    // Half a file is no file.
    cannotRead();
  }
  ::close(fd);
  return out;
}

bool writeFileAtomic(const std::string& path, const std::string& data) {
  if (path.empty()) return false;
  std::string temp;
  const int fd = openTempBeside(path, temp);
  if (fd < 0) return false;
  bool ok = writeAll(fd, data);
  // Keep the old file's permissions, so replacing it changes only its content.
  struct stat old;
  if (ok && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  // The data must be on disk before the rename makes it the file.
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  syncDirectory(directoryOf(path));
  return true;
}

int removeStaleTemps(const std::string& path) {
  if (path.empty()) return 0;
  const fs::path target(path);
  const std::string targetName = target.filename().string();
  std::error_code ec;
  fs::directory_iterator it(target.has_parent_path() ? target.parent_path() : fs::path("."), ec);
  int removed = 0;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto writer = tempWriter(targetName, it->path().filename().string());
    if (!writer || anotherLiveProcess(*writer)) continue;
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || it->is_symlink(typeError)) continue;
    std::error_code removeError;
    if (fs::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

// ---------------------------------------------------------------- Files

Files::Files(std::string documentsDir, std::string assetsDir)
    : documents_(std::move(documentsDir)), assets_(std::move(assetsDir)) {}

std::string Files::documentsPath(const std::string& name) const {
  // Names can come from outside (a file sent over the link): only a plain
  // file name inside the documents folder is allowed, never a way out of it.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
    logLine("[FILES] refused the document name \"" + name + "\"");
    return {};
  }
  return joinPath(documents_, name);
}

std::string Files::assetPath(const std::string& relative) const {
  return joinPath(assets_, relative);
}

std::string Files::resolveSound(const std::string& assetName) const {
  if (assetName.empty()) return {};
  // The game names every sound ".mp3"; the files shipped may be any of the
  // formats the mixer reads.
  static const char* const kExtensions[] = {".mp3", ".ogg", ".wav"};
  const std::size_t dot = assetName.find_last_of('.');
  const std::size_t slash = assetName.find_last_of('/');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string stem = hasExtension ? assetName.substr(0, dot) : assetName;
  if (const std::string asked = assetPath(assetName); isRegularFile(asked)) return asked;
  for (const char* ext : kExtensions)
    if (const std::string p = assetPath(stem + ext); isRegularFile(p)) return p;
  return {};
}

Files& files() {
  return Engine::current().files();
}

std::string defaultDocumentsDir() {
  std::string base;
  // Only an absolute XDG_DATA_HOME counts; a relative one is to be ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const std::string home = homeDir(); !home.empty()) {
    base = joinPath(home, ".local/share");
  } else {
    std::error_code ec;
    base = fs::temp_directory_path(ec).string();
    if (ec || base.empty()) base = "/tmp";
  }
  const std::string dir = joinPath(base, "veyra");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) logLine("[FILES] cannot make the documents folder " + dir + ": " + ec.message());
  return dir;
}

std::string defaultAssetsDir() {
  if (const char* env = std::getenv("VEYRA_ASSETS"); env && *env) return env;
  if (const std::string exe = executableDir(); !exe.empty()) {
    for (const std::string& candidate : {joinPath(exe, "assets"), joinPath(exe, "../assets")})
      if (isDirectory(candidate)) return candidate;
  }
#ifdef VEYRA_BUILT_ASSETS_DIR
  // Programs anywhere in the build tree find the assets the build made.
  if (isDirectory(VEYRA_BUILT_ASSETS_DIR)) return VEYRA_BUILT_ASSETS_DIR;
#endif
  return "assets";
}

}  // namespace eng
