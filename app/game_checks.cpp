/*
 * Carries script test events to the scene that is showing, and passes trace and test switches on
 * to the game modules. A line is named by testEventName and checked by checkTestEvent when the
 * script is parsed; deliverTestEvent hands it over at its time, or queues it while a scene change
 * runs. The queue, its frame listener and the dump's file name are file-level state shared by the
 * calls. writeGameDump reads the scene still showing, so it must run before that scene is taken
 * down.
 */
#include "app/game_checks.h"

#include <iostream>
#include <vector>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/timer.h"
#include "foundation/raudio.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "game_nightfarer/evsun_totems.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame.h"
#include "game_normal/spawner.h"

namespace app {

namespace {

std::string g_dumpFile;

// Test events that arrived while a scene change ran: the entering scene gets
// them in the first frame it shows, before its own frame runs.
struct Pending {
  std::string name;
  nlohmann::json line;
};
std::vector<Pending> g_pending;
// Zero while no listener is installed; otherwise the id flushPending needs to remove itself.
eng::ListenerId g_flusher = 0;

void handOver(const std::string& name, const nlohmann::json& line) {
  if (!stagehand().doShoutout(name, line))
    eng::logLine("veyra: the scene showing takes no \"" + name + "\": " + line.dump());
}

void flushPending() {
  if (!Stagehand::hasCurrent()) {
    g_pending.clear();
  } else {
    // Returning here keeps both the listener and the queue, so the next frame tries again.
    if (stagehand().changing()) return;
    std::vector<Pending> due;
    due.swap(g_pending);
    for (const Pending& p : due) handOver(p.name, p.line);
  }
  eng::removeFrameListener(g_flusher);
  g_flusher = 0;
}

}  // namespace

std::optional<std::string> testEventName(const nlohmann::json& line) {
  if (!line.is_object()) return std::nullopt;
  // The first name found wins; a line with several is turned away later by checkTestEvent.
  for (const char* name : {"place", "set_radius", "set", "set_light", "aura", "light_out"})
    if (line.contains(name)) return std::string(name);
  return std::nullopt;
}

std::optional<std::string> checkTestEvent(const std::string& name, const nlohmann::json& line) {
  // One line is one event, so a second event's key is an error even when the rest of the line is
  // valid.
  for (const char* other : {"touch", "key", "tilt", "app", "place", "set_radius", "set",
                            "set_light", "aura", "light_out"})
    if (name != other && line.contains(other))
      return "give only one of \"" + name + "\" and \"" + other + "\"";
  // Must come before the general "place" test, which would send a totem to the other game's
  // checker.
  if (name == "place" && recordField(line, "place") == "totem")
    return screen_maingame_evsun::checkTotemPlaceLine(line);
  if (name == "place") return game_trace::checkPlaceLine(line);
  if (name == "aura") return screen_maingame_evsun::checkAuraLine(line);
  if (name == "set_radius") return game_trace::checkSetRadiusLine(line);
  if (name == "set") return game_trace::checkSetLine(line);
  if (name == "light_out") return game_trace::checkLightOutLine(line);
  if (name == "set_light") return screen_maingame_evsun::checkSetLightLine(line);
  return "unknown test event \"" + name + "\"";
}

void deliverTestEvent(const std::string& name, const nlohmann::json& line) {
  if (!Stagehand::hasCurrent()) {
    eng::logLine("veyra: no scene is showing for \"" + name + "\": " + line.dump());
    return;
  }
  // A non-empty queue also holds back new events, or they would overtake earlier ones still
  // waiting.
  if (!stagehand().changing() && g_pending.empty()) {
    handOver(name, line);
    return;
  }
  g_pending.push_back({name, line});
  // One listener serves the whole queue, however many events wait in it.
  if (!g_flusher) g_flusher = eng::addFrameListener(flushPending);
}

bool isGameTrace(const std::string& kind) {
  return kind == "game" || kind == "spawns";
}

void enableGameTrace(const std::string& kind) {
  if (kind == "game") game_trace::setGameTrace(true);
  if (kind == "spawns") game_trace::setSpawnTrace(true);
}

void setTestSeams(bool noSpawns, bool noDamage) {
  game_trace::setNoSpawns(noSpawns);
  light_rules::setNoDamage(noDamage);
}

void setGameDumpFile(const std::string& file) {
  g_dumpFile = file;
}

int writeGameDump() {
  if (g_dumpFile.empty()) return 0;
  auto shown = Stagehand::hasCurrent() ? stagehand().currentGroup() : nullptr;
  // Casting a null pointer gives null, so having no scene and having one that is not a game end in
  // the same error.
  auto game = std::dynamic_pointer_cast<maingame::MainGame>(shown);
  auto evsun = std::dynamic_pointer_cast<screen_maingame_evsun::EvsunGame>(shown);
  if (!game && !evsun) {
    std::cerr << "veyra: --dump-game: no game screen is showing" << std::endl;
    return 1;
  }
  // The ordered type keeps fields in the order they were added, with "creatures" after the game's
  // own.
  nlohmann::ordered_json dump;
  if (game) {
    dump = game->gameRecord();
    dump["creatures"] = game->creaturesRecord();
  } else {
    dump = evsun->dumpRecord();
  }
  if (!eng::writeFileAtomic(g_dumpFile, dump.dump(2) + "\n")) {
    std::cerr << "veyra: cannot write " << g_dumpFile << std::endl;
    return 1;
  }
  std::cout << "veyra: game written to " << g_dumpFile << std::endl;
  return 0;
}

}  // namespace app
