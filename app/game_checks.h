// The harness's window into the game screens, for checks and for people at
// a terminal: the test events of a script (`place`, `set_radius`), handed to
// the scene that is showing; the traces `--trace game` (GAME and EVENT lines)
// and `--trace sound` (SOUND lines); and `--dump-game FILE`, the game
// screen's state and creatures at the end of a run.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace app {

// The test event a script line holds ("place", "set_radius", "set"), if any.
std::optional<std::string> testEventName(const nlohmann::json& line);
// What is wrong with a test event line, or nothing.
std::optional<std::string> checkTestEvent(const std::string& name, const nlohmann::json& line);
// Hands the line to the current scene's method of that name; a scene that has
// none says so in a log line.
void deliverTestEvent(const std::string& name, const nlohmann::json& line);

// "game" and "sound".
bool isGameTrace(const std::string& kind);
void enableGameTrace(const std::string& kind);

// The headless test seams --no-spawns and --no-damage.
void setTestSeams(bool noSpawns, bool noDamage);

// Where --dump-game writes, once the run is over (empty: no dump).
void setGameDumpFile(const std::string& file);
// Writes the dump when one was asked for; 1 when it could not be written or
// no game screen was showing, else 0.
int writeGameDump();

}  // namespace app
