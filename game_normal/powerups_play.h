// The power-ups inside a Normal or Virev Erez game: the three drop timers
// (Light Bomb orb, Electroblast orb, flare carrier) that the `lightsummoner`
// upgrade shortens, the orbs' flight and absorption, the Light Bomb's blast,
// the Electroblast, the three Flares, the record of a use, and the stock
// panel at the right edge.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/node.h"
#include "engine/tween.h"
#include "foundation/rtimer.h"
#include "foundation/ui.h"
#include "foundation/vector2.h"
#include "gameplay/nova.h"
#include "gameplay/powerup_looks.h"

namespace game_screen {
class GameScreen;
}

namespace powerups_play {

inline constexpr double NOVA_BASE_MS = 22000;
inline constexpr double SUPERNOVA_BASE_MS = 60000;
inline constexpr double WIPEOUT_BASE_MS = 70000;
inline constexpr double DROP_SPREAD_MS = 3000;
inline constexpr double ORB_FLIGHT_MS = 7000;
inline constexpr double ORB_FADE_MS = 500;
inline constexpr double FLARE_MS = powerup_looks::FLARE_MS;
inline constexpr double VIBRATE_MS = 500;
inline constexpr double ALL_POWERUPS_WINDOW_MS = 10000;
inline constexpr double CARRIER_SPECTER_SCALE = 0.7;
inline constexpr double PANEL_OFFSCREEN = 80;  // right of the visible edge while hidden
inline constexpr double PANEL_SHOWN = 52;      // left of the visible edge while shown
inline constexpr double PANEL_Y = 480;
inline constexpr double PANEL_SLIDE_MS = 350;
inline constexpr double COUNT_OFFSET = 34;
inline constexpr double PANEL_HIDE_MS = 3000;  // the panel slides out this long after it came

// The stock buttons, top to bottom.
inline const std::vector<std::string> PANEL_IDS = {"supernova", "nova", "wipeout_tap",
                                                   "wipeout_flick", "wipeout_slash"};

// How much `lightsummoner` takes off every drop period, by level 0 to 5.
double summonerCut(int level);
// The range a drop period is drawn from, both ends included.
std::pair<int, int> dropPeriodRange(double base, int summonerLevel);

// An orb on its way from an edge to the canvas centre.
struct Flight {
  std::shared_ptr<nova::Orb> orb;
  vector2 spos, epos, dirpos;
  rtimer timer = rtimer::create(ORB_FLIGHT_MS);
};

struct State {
  rtimer novatimer, supernovatimer, wipeouttimer;
  std::vector<std::shared_ptr<Flight>> novas, supernovas;
  int summonerLevel = 0;
  std::shared_ptr<eng::Group> panel, powerup_group;
  double goal_x = 0;
  // The running slides in and out; 0 when none runs.
  eng::TweenId showTrans = 0, hideTrans = 0;
};

// Arms the drop timers and builds the panel (once, at construction; the
// panel only where the options have it).
void install(game_screen::GameScreen& g);
// A new game: every orb gone, the timers re-armed.
void reset(game_screen::GameScreen& g);
void reset_novatimer(game_screen::GameScreen& g);
void reset_supernovatimer(game_screen::GameScreen& g);
void reset_wipeouttimer(game_screen::GameScreen& g);

// The running steps.
void tickPowerupOrbs(game_screen::GameScreen& g, double dt);
void runDropTimers(game_screen::GameScreen& g, double dt);

void createNova(game_screen::GameScreen& g, const std::string& by = "drop");
void createSupernova(game_screen::GameScreen& g, const std::string& by = "drop");
// An orb starting at `at` (a script's placement).
void createOrbAt(game_screen::GameScreen& g, bool super, const vector2& at, const std::string& by);
// "tap", "flick", "slash", or empty for a random kind.
void createWipeout(game_screen::GameScreen& g, const std::string& kind,
                   const std::string& by = "drop");
void summonPowerup(game_screen::GameScreen& g, const std::string& id);
void showSupernovaEffect(game_screen::GameScreen& g, const vector2& at);
void setUsedAPowerup(game_screen::GameScreen& g, const std::string& id);
// The Flare of kind "tap", "flick" or "slash".
void callWipeout(game_screen::GameScreen& g, const std::string& kind);

// The stock panel. Sliding in (the bottom-right hold) cancels a slide-out
// and restarts the hide timer; sliding out stops the timer.
void setupPowerups(game_screen::GameScreen& g);
// A button on the power-up holder (75 x 76, 79 x 80 pressed) with the id;
// the caller adds its handler and the picture on top.
ui::ButtonOptions holderButtonOptions(const std::string& id);
void slidePanelIn(game_screen::GameScreen& g);
void slidePanelOut(game_screen::GameScreen& g);
bool panelAtGoal(const game_screen::GameScreen& g);
void stockButtonTouch(game_screen::GameScreen& g, const std::string& phase, const std::string& id);

}  // namespace powerups_play
