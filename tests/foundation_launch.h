// A launch of the game over a headless engine, for the start-up, record and
// link tests: the documents folder can be prepared before start-up runs, and
// the launch is taken down before its engine.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/composition.h"
#include "engine/files.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "foundation/startup.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"

class Launch {
 public:
  explicit Launch(eng::HeadlessOptions options = {}) : app_(std::move(options)) {
    eng::setLogEcho(false);
    eng::clearLoggedLines();
  }
  ~Launch() {
    if (started_) endGame();
  }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  eng::HeadlessApp& app() { return app_; }

  std::string path(const std::string& name) const { return app_.documentsDir() + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const {
    eng::writeFileAtomic(path(name), bytes);
  }
  std::optional<std::string> read(const std::string& name) const {
    return eng::readFile(path(name));
  }
  std::string record() const { return read(utils_save::FILE_NAME).value_or("<no file>"); }

  Launch& start() {
    app::startVeyra(app_.engine());
    started_ = true;
    return *this;
  }

  // Log lines that contain the text.
  static int logged(const std::string& text) {
    int n = 0;
    for (const auto& line : eng::loggedLines())
      if (line.find(text) != std::string::npos) ++n;
    return n;
  }

 private:
  eng::HeadlessApp app_;
  bool started_ = false;
};

// A documents folder that outlives one launch, so a second launch reads what
// the first one wrote.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veyra-save-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A file's text written with two spaces per level of indent, as tabs.
inline std::string tabbed(const std::string& text) {
  std::string out;
  std::size_t pos = text.front() == '\n' ? 1 : 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::size_t spaces = 0;
    while (pos + spaces < end && text[pos + spaces] == ' ') ++spaces;
    out.append(spaces / 2, '\t');
    out.append(text, pos + spaces, end - pos - spaces);
    if (end + 1 < text.size()) out.push_back('\n');
    pos = end + 1;
  }
  return out;
}

namespace launch_detail {

inline const char* kFirstRunHead = R"(
{
  "audio_bgm_level": 0.5,
  "audio_sfx_level": 0.5,
  "dailyprize": {
    "consecutive_days": 0
  },
  "hs": {
)";

inline const char* kKills = R"(
    "kills": {
      "evsun": 0,
      "frenzy": 0,
      "normal": 0
    },
)";

inline const char* kFirstRunMiddle = R"(
    "score": {
      "evsun": 0,
      "frenzy": 0,
      "normal": 0,
      "versus": 0
    },
    "time": {
      "evsun": 0,
      "frenzy": 0,
      "normal": 0,
      "versus": 0
    },
    "versus": {
      "losses": 0,
      "ptdiff": 0,
      "tdiff": 0,
      "wins": 0
    },
    "versus_nf": {
      "losses": 0,
      "ptdiff": 0,
      "tdiff": 0,
      "wins": 0
    }
  },
  "misc": {
    "ender_killed": 0,
    "enemies_killed": 0,
    "flick_killed": 0,
    "realm_entities": 12,
    "realm_overflow": 0,
    "slash_killed": 0,
    "tap_killed": 0,
    "tut_pause": 0
  },
)";

// The level-1 missions, which start-up makes and saves on a first run; the
// survival goal of the third is drawn at random, so it is spliced in.
inline const char* kMissionsHead = R"(
  "missions": {
    "level": 1,
    "list": [{
      "id": "kill", "lvl": 1, "max_progress": 100, "progress": 0
    }, {
      "id": "wave_normal", "lvl": 1, "max_progress": 4, "progress": 0
    }, {
      "id": "time_normal", "lvl": 1, "max_progress": )";

inline const char* kMissionsTail = R"(, "progress": 0
    }]
  },
)";

inline const char* kFirstRunEnd = R"(
  "photons": 350,
  "post_to_fb": "ok",
  "powerups": {
    "nova": 0,
    "supernova": 0,
    "wipeout_flick": 0,
    "wipeout_slash": 0,
    "wipeout_tap": 0
  },
  "upgrades": {
    "brightshieldrune": 0,
    "darkresistance": 0,
    "lightsummoner": 0,
    "luminescence": 0,
    "photoabsorption": 0
  },
  "vibrate": "ok"
})";

}  // namespace launch_detail

// The survival goal the missions of this launch drew; -1 when it has none.
inline long long drawnTimeGoal() {
  const nlohmann::json& list = recordField(recordField(USERDATA, "missions"), "list");
  if (!list.is_array() || list.size() < 3) return -1;
  const nlohmann::json& goal = recordField(list[2], "max_progress");
  return goal.is_number_integer() ? goal.get<long long>() : -1;
}

// The file a first run leaves: the defaults, the most-kills table the fill-in
// adds, and the level-1 missions with the given survival goal. Start-up
// writes the defaults, then the missions save the record again.
inline std::string firstRunFile(long long timeGoal) {
  using namespace launch_detail;
  return tabbed(std::string(kFirstRunHead) + std::string(kKills).substr(1) +
                std::string(kFirstRunMiddle).substr(1) + std::string(kMissionsHead).substr(1) +
                std::to_string(timeGoal) + kMissionsTail + std::string(kFirstRunEnd).substr(1));
}

// The same, with the survival goal this launch drew.
inline std::string firstRunFile() {
  return firstRunFile(drawnTimeGoal());
}
