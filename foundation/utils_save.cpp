#include "foundation/utils_save.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/files.h"
#include "engine/log.h"
#include "foundation/scenetrace.h"

namespace utils_save {

using nlohmann::json;

namespace {

// Numbers beyond 2^53 are not all whole doubles any more; leave them alone.
constexpr double kLargestExactWhole = 9007199254740992.0;

// Set when a damaged file could not be kept aside: saving over it would
// destroy the only copy of the player's progress, so saves stop for the run.
bool g_savesBlocked = false;

json fileCopy(const json& v) {
  switch (v.type()) {
    case json::value_t::boolean:
      return v.get<bool>() ? json("ok") : json(false);
    case json::value_t::number_float:
      return numberValue(v.get<double>());
    case json::value_t::object: {
      json out = json::object();
      for (const auto& [key, member] : v.items()) out[key] = fileCopy(member);
      return out;
    }
    case json::value_t::array: {
      json out = json::array();
      for (const auto& item : v) out.push_back(fileCopy(item));
      return out;
    }
    default:
      return v;
  }
}

bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::string fileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The first of path.bad, path.bad.2, path.bad.3, ... that is free, so an
// earlier damaged file is never overwritten.
std::string freeDamagedName(const std::string& path) {
  const std::string base = path + DAMAGED_SUFFIX;
  if (!exists(base)) return base;
  for (int n = 2;; ++n) {
    std::string candidate = base + "." + std::to_string(n);
    if (!exists(candidate)) return candidate;
  }
}

}  // namespace

std::string keepDamagedAside(const std::string& path, const std::optional<std::string>& content) {
  const std::string aside = freeDamagedName(path);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (!ec) return aside;
  if (content && eng::writeFileAtomic(aside, *content)) return aside;
  return {};
}

json decodeBounded(const std::string& text, bool* tooDeep) {
  bool deep = false;
  const json::parser_callback_t depthGuard = [&](int depth, json::parse_event_t event, json&) {
    const bool opens =
        event == json::parse_event_t::object_start || event == json::parse_event_t::array_start;
    // Copying and encoding a table recurse: one nested without bound would
    // overflow the stack.
    if (opens && depth >= DEEPEST_NESTING) deep = true;
    // Dropping what lies too deep keeps the decoded table small until the
    // whole text is refused.
    return !deep;
  };
  json value = json::parse(text, depthGuard, false);
  if (tooDeep) *tooDeep = deep;
  return deep ? json(json::value_t::discarded) : value;
}

std::optional<json> decodeObject(const std::string& text, bool* tooDeep) {
  json value = decodeBounded(text, tooDeep);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

json numberValue(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) <= kLargestExactWhole)
    return json(static_cast<std::int64_t>(v));
  return json(v);
}

std::string userDataPath() {
  return eng::files().documentsPath(FILE_NAME);
}

std::string layOut(const std::string& line) {
  std::string out;
  out.reserve(line.size() * 2);
  int indent = 0;
  int brackets = 0;
  bool lineStart = false;
  auto put = [&](char c) {
    if (lineStart) {
      out.append(static_cast<std::size_t>(std::max(indent, 0)), '\t');
      lineStart = false;
    }
    out.push_back(c);
  };
  auto breakLine = [&] {
    out.push_back('\n');
    lineStart = true;
  };
  // Texts are copied as they are: a name holding ",", "{" or "}" laid out
  // like the structure around it would no longer read back.
  bool inText = false;
  bool escaped = false;
  for (char c : line) {
    if (inText) {
      put(c);
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inText = false;
      continue;
    }
    switch (c) {
      case '"':
        inText = true;
        put(c);
        break;
      case '}':
        breakLine();
        --indent;
        put(c);
        break;
      case '{':
        put(c);
        breakLine();
        ++indent;
        break;
      case ':':
        put(c);
        put(' ');
        break;
      case ',':
        put(c);
        if (brackets == 0)
          breakLine();
        else
          put(' ');
        break;
      case '[':
        ++brackets;
        put(c);
        break;
      case ']':
        --brackets;
        put(c);
        break;
      default:
        put(c);
    }
  }
  return out;
}

std::string formatUserData(const json& record) {
  // Replace rather than throw on a text that is not valid UTF-8: a save must
  // never take the game down.
  return layOut(fileCopy(record).dump(-1, ' ', false, json::error_handler_t::replace));
}

bool saveUserData(const json& record) {
  const std::string path = userDataPath();
  if (g_savesBlocked) {
    eng::logLine(std::string(FILE_NAME) +
                 ": not saved, the damaged file could not be kept aside and would be lost");
    return false;
  }
  if (!eng::writeFileAtomic(path, formatUserData(record))) {
    eng::logLine(std::string(FILE_NAME) + ": save failed, the previous file is unchanged (" + path +
                 ")");
    return false;
  }
  traceRecordSave();
  return true;
}

json loadUserData(const json& defaults) {
  g_savesBlocked = false;
  const json firstRun = defaults.is_null() ? json::object() : defaults;
  const std::string path = userDataPath();
  if (const int removed = eng::removeStaleTemps(path); removed > 0)
    eng::logLine(std::string(FILE_NAME) + ": removed " + std::to_string(removed) +
                 " temporary file(s) left by an interrupted save");
  if (!exists(path)) {
    saveUserData(firstRun);
    return firstRun;
  }
  // Something other than a file in the record's place (a folder, a pipe) is
  // a damaged record too; the read refuses it without opening a pipe.
  const std::optional<std::string> content = eng::readFile(path);
  if (content)
    if (std::optional<json> record = decodeObject(*content)) return *std::move(record);
  const std::string aside = keepDamagedAside(path, content);
  if (aside.empty()) {
    g_savesBlocked = true;
    eng::logLine(std::string(FILE_NAME) +
                 ": damaged and could not be kept aside; starting from the first-run record "
                 "without saving");
    return firstRun;
  }
  eng::logLine(std::string(FILE_NAME) + ": damaged, kept as " + fileName(aside) +
               "; starting from the first-run record");
  saveUserData(firstRun);
  return firstRun;
}

}  // namespace utils_save
