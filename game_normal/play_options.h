// How a game screen runs the Normal passes (touches, combat, spawning and
// waves, power-ups): which of them run, and the hooks where a screen's rules
// part from the Normal ones. The Normal and Virev Erez screen passes the
// options of its mode; another screen built on the game-screen core passes
// its own, as it chooses its pause flow's options and its end-of-game rules.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace game_screen {
class GameScreen;
}

namespace ingame_counters {
class IngameCounters;
}

namespace play_options {

struct Options {
  // --- which passes run
  // The three power-up drop timers and the orbs they send.
  bool drops = true;
  // The power-up stock panel at the right edge and its bottom-right hold.
  bool stockPanel = true;
  // Normal frenzy waves, with the swarm at each wave's end.
  bool frenzyWaves = true;
  // Frenzies that only an attack starts (spawner::receiveFrenzy, versus):
  // the wave logic ends them on their timer and counts no wave.
  bool attackFrenzy = false;
  // Virev Erez ender waves, with the lull before each.
  bool enderWaves = false;
  // Virev Erez formations and spiral fog spawners.
  bool formations = false;
  // The Virev Erez tables, looks and frenzy that never ends.
  bool bloodMoon = false;
  // Each recognised stroke's "[GESTURE]" console line.
  bool gestureLines = true;

  // The per-game counter record the passes count into.
  ingame_counters::IngameCounters* counters = nullptr;

  // --- hooks, each empty by default
  // The points of a kill worth n: by default floor(light radius × n).
  std::function<double(const game_screen::GameScreen& g, double n)> killPoints;
  // After every kill the passes register.
  std::function<void(game_screen::GameScreen& g, const std::string& kind, std::optional<int> lvl)>
      onKill;
  // After every kill made by hand, with the gesture's number (the field's
  // touch passes, kill_sink::KillSink::handKill): the versus meter fills here.
  std::function<void(game_screen::GameScreen& g, const std::string& kind, int value)> onHandKill;
  // A light mote a siphon caught (the field's `siphons`), by slot 1 to 4.
  std::function<void(game_screen::GameScreen& g, int slot)> onMoteCaught;
  // A finished stroke the recogniser named, centred at (x, y): after the
  // circle test, before it enters the history (versus breaks siphons here).
  std::function<void(game_screen::GameScreen& g, const std::string& gesture, double x, double y)>
      onStroke;
  // After every creature's contact with the light ("enemy_tap", "enemy_flick",
  // "enemy_slash", "enemy_ender", "bullet"), before the light's radius settles.
  std::function<void(game_screen::GameScreen& g, const std::string& kind, std::optional<int> lvl)>
      onContact;
};

// The Normal (false) and Virev Erez (true) game's options.
Options normal(bool virevErez, ingame_counters::IngameCounters& counters);

}  // namespace play_options
