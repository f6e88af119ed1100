// Who comes onto the Normal and Virev Erez field, when and how strong: the
// level and rate tables, the per-frame spawner, the two wave machines
// (Normal frenzy waves with the swarm; Virev Erez ender waves with their
// lull), and the Virev Erez formations and spiral fog spawners.
//
// The tables are pure; the rest runs on a game screen's state, one running
// frame at a time, in the slots the frame gives it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/rtimer.h"
#include "foundation/vector2.h"

namespace game_screen {
class GameScreen;
}

namespace spawner {

inline constexpr double WAVE_MS = 60000;
inline constexpr double WAVE_START_MS = 12000;
inline constexpr double FRENZY_LEAD_MS = 1000;  // a frenzy starts this long before the wave end
inline constexpr double FRENZY_MS = 13000;
inline constexpr double ENDER_MS = 60000;
inline constexpr double ENDER_START_MS = 12000;
inline constexpr double ENDER_LEAD_MS = 2000;  // an ender wave starts this long before the end
inline constexpr double LULL_MS = 7000;        // Virev Erez spawns nothing this close to the end
inline constexpr double FORMATION_MS = 46000;
inline constexpr double FORMATION_START_MS = 12000;
inline constexpr double SPIRAL_MS = 8000;
inline constexpr double SPIRAL_SPAWN_MS = 400;
inline constexpr double FOGMITE_SPEED = 20;
inline constexpr double CARRIER_SPEED = 20;
inline constexpr double NORMAL_FRENZY_FACTOR = 1.22;
inline constexpr double VIREV_FRENZY_FACTOR = 1.11;
inline constexpr double MUSIC_FADE_MS = 3000;
inline constexpr double SWARM_FOLLOWER_SCALE = 0.7;
inline constexpr int ENDER_SPEED = 25;

// Spawns per second of each kind.
struct Rates {
  double specters = 0, darkmites = 0, tendrils = 0;
};

// The list a level is drawn from at game time t.
std::vector<int> levelTable(double t);
// The table row for game time t; `bloodMoon` picks the Virev Erez table,
// `frenzy` applies that mode's frenzy factor.
Rates creationRates(double t, bool bloodMoon, bool frenzy = false);
// A spawned Darkmite's speed at game time t, units per second.
double darkmiteSpeed(double t);
// How many light motes may fly at once at game time t.
int allowedMotes(double t);
// The length of a frenzy wave that starts at game time t, given a draw in
// [lo, hi] (the caller's generator).
std::optional<std::pair<int, int>> frenzyLengthRange(double t);

struct SpiralSpawner {
  vector2 at;
  rtimer timer = rtimer::create(SPIRAL_MS);
  rtimer spawnTimer = rtimer::create(SPIRAL_SPAWN_MS);
};

// The wave clocks of one game.
struct State {
  rtimer waveTimer = started(WAVE_MS, WAVE_START_MS);
  rtimer frenzyTimer = rtimer::create(FRENZY_MS);
  rtimer enderTimer = started(ENDER_MS, ENDER_START_MS);
  rtimer formationtimer = started(FORMATION_MS, FORMATION_START_MS);
  std::optional<SpiralSpawner> spiral;
  double motesAllowed = 2;

  static rtimer started(double length, double at) {
    rtimer t = rtimer::create(length);
    t.curtime = at;
    return t;
  }
};

// Hands the field the level draw of the screen's game time.
void install(game_screen::GameScreen& g);

// The running steps.
void spawnEnemies(game_screen::GameScreen& g, double dt, double t);
void runWaveLogic(game_screen::GameScreen& g, double dt);
// Formations (Virev Erez, outside ender waves) and the spiral spawner.
void runFormations(game_screen::GameScreen& g, double dt);

// An opponent's Begin Frenzy: a frenzy starts (its length by the game time,
// drawn from the game's generator), or the running one starts over with its
// length unchanged.
void receiveFrenzy(game_screen::GameScreen& g);

// The pieces the waves call.
void createSwarm(game_screen::GameScreen& g, const vector2& at);
void spawnEnderman(game_screen::GameScreen& g);
void spawnFormation(game_screen::GameScreen& g);
void createSpiralFogSpawner(game_screen::GameScreen& g, const vector2& at);
void spawnSpiralFog(game_screen::GameScreen& g, const SpiralSpawner& s);

// The creatures the spawner and the carriers share: a Darkmite at `at`
// facing the light, a Specter started from `at`, a Tendril rooted at `at`.
// Each joins its list and is traced with `by`.
void addDarkmite(game_screen::GameScreen& g, const vector2& at, std::optional<int> level, bool fog,
                 double speed, const std::string& by);
void addSpecter(game_screen::GameScreen& g, const vector2& at, std::optional<int> level,
                double scale, const std::string& by);
void addTendril(game_screen::GameScreen& g, const vector2& at, std::optional<int> level,
                const std::string& by);

}  // namespace spawner
