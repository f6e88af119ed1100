// The game screens' side of a pause: the pause popup in its layer, pausing
// and resuming, the three-second resume countdown, the corner hold zones
// with their filling rings, the back key and the application's suspend.
//
// Every game screen stops the same way, so one PauseFlow serves them all. A
// screen implements Host (what the flow needs of it: its layers, its light,
// its counters, its creatures' sprites) and owns one PauseFlow; the few ways
// the screens differ are the fields of Options. The screen's frame loop asks
// stopsPlay() in its running test, runs holdZones() as its last running
// step and tickPaused() on every frame; its touch records derive from Hold.
//
// Three clocks meet here: held times read the engine's clock, the popup's
// animations and the countdown's marks are wall-time tweens and delayed
// calls, and pause_time and max_pause_time move by frame dt.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/listeners.h"
#include "engine/shapes.h"
#include "engine/text.h"
#include "foundation/vector2.h"
#include "game_normal/ingame_counters.h"
#include "game_normal/popup_pause.h"
#include "gameplay/entity.h"

namespace pause_flow {

// The filling ring of a hold, and how long a hold in each corner takes.
inline constexpr const char* FILLBAR_SHEET = "imgs/ingame/fillbar.png";
inline constexpr int FILLBAR_FRAME = 55;
inline constexpr int FILLBAR_FRAMES = 10;
inline constexpr double FILLBAR_MS = 1000;
inline constexpr double TIME_TIL_PAUSE_TRIGGER = 300;
inline constexpr double TIME_TIL_POWERUPS_TRIGGER = 200;
inline constexpr double HOLD_GRACE_MS = 100;  // a hold shows its ring only after this
inline constexpr double ZONE_WIDTH = 150;     // the corner zones reach this far in from the right
inline constexpr double RING_SCALE = 4;
inline constexpr int RING_FRAMES = 10;
inline constexpr double COUNTDOWN_MS = 3000, COUNTDOWN_STEP_MS = 1000;
inline constexpr double COUNTDOWN_BACKDROP_ALPHA = 0.4;
inline constexpr double COUNTDOWN_TURN_DEG = 60;
inline constexpr double COUNTDOWN_TEXT_SIZE = 38;
inline constexpr const char* COUNTDOWN_IMAGE = "imgs/ingame/countdown_timer.png";
inline constexpr double PLAIN_COUNTDOWN_TEXT_SIZE = 40;
inline constexpr int EXCITED_TOUCHES = 15;
inline constexpr int RUDE_PAUSES = 10;
inline constexpr double CIGARETTEBREAK_MS = 180000;
inline constexpr const char* MAX_ENEMIES_KEY = "max_enemies_while_paused";

// The hold-zone part of one finger's record.
struct Hold {
  std::optional<vector2> startTouch;
  double startTime = 0;  // the engine's clock when the touch's start was applied
  bool holdGood = false;
  std::shared_ptr<eng::Node> fillbar;

  // The hold is over: no more ring, no trigger.
  void endHold();
};

// Where a hold started: the top-right corner pauses, the bottom-right one
// slides in the power-up panel.
enum class Zone { None, Pause, Powerups };
Zone zoneOf(const vector2& start);
// The ring's frame for a hold `held` ms long with trigger time T, or 0 while
// the grace lasts.
int ringFrame(double held, double triggerMs);

// How the resume countdown looks: white bold digits over the turning dial,
// or plain black digits in the system face with no dial.
enum class CountdownLook { Dial, Plain };

struct Options {
  // The bottom-right hold and the power-up panel it slides in.
  bool powerupZone = true;
  // A pause from one finger ends every finger's hold, and their rings go.
  bool pauseClearsAllHolds = true;
  // The live-creature count at each pause raises misc max_enemies_while_paused.
  bool recordEnemiesWhilePaused = true;
  // Leaving a live game through the pause menu credits it.
  bool creditOnMenu = true;
  // The music and loops come back when the countdown ends; false: as soon as
  // the popup has closed.
  bool soundsResumeAtCountdownEnd = true;
  // The main menu's first carousel page on the way back.
  int menuStartIdx = 1;
  // Each pause counts in times_paused (and ten raise rudeinterruptions).
  bool countsPauses = true;
  // The menu's "missions" item opens the missions list; without it the item
  // only clicks.
  bool missionsItem = true;
  CountdownLook countdownLook = CountdownLook::Dial;
};

// What the flow needs of its screen.
class Host {
 public:
  virtual bool lightOut() const = 0;
  virtual eng::Group& interfaceGroup() = 0;  // the rings and the countdown
  virtual eng::Group& pauseGroup() = 0;      // the popup; hidden while play is not paused
  virtual ingame_counters::IngameCounters& pauseCounters() = 0;
  // The popup's glow for the moment: frenzyMode or enderMode.
  virtual popup_pause::ShowOptions pauseLook() const = 0;
  virtual void pauseCreatureSprites() = 0;
  virtual void resumeCreatureSprites() = 0;
  // Sounds besides the music that stop with play (none by default).
  virtual void pauseLoops() {}
  virtual void resumeLoops() {}
  virtual std::size_t liveEnemyCount() const { return 0; }
  // Credits the game (recordCounters), when Options::creditOnMenu.
  virtual void creditGame() {}
  // The bottom-right hold's action, when Options::powerupZone.
  virtual void showPowerupPanel() {}
  // The top-right hold is about to pause (a linked game tells its peer).
  virtual void pauseByHold() {}
  // The tweens and delayed calls of the visit; ended when the screen goes.
  virtual entity::Lifetime& pauseLife() = 0;
  // A moment of the flow ("showPause", "hidePause", "countdown_end") for
  // the screen's trace.
  virtual void pauseEvent(const std::string& name) { (void)name; }

 protected:
  ~Host() = default;
};

class PauseFlow {
 public:
  explicit PauseFlow(Host& host, Options options = {});
  ~PauseFlow();
  PauseFlow(const PauseFlow&) = delete;
  PauseFlow& operator=(const PauseFlow&) = delete;

  // Builds the popup into the pause layer at the canvas centre, wires its
  // items and hides the layer.
  void install();

  bool paused() const;
  bool countingDown() const { return countdown_group != nullptr; }
  // The running test's share: the pause layer shows or a countdown runs.
  bool stopsPlay() const { return paused() || countingDown(); }

  void showPause(popup_pause::ShowOptions opts = {});
  void hidePause();
  void showCountdownTimer();
  void hideCountdownTimer();
  // The pause menu's items.
  void openOptions();
  void openMissions();
  void leaveForMenu();

  // The last running step: each finger's hold in the corner zones.
  void holdZones(const std::vector<Hold*>& holds);
  // Every frame: while paused, the popup's tick and the longest pause.
  void tickPaused(double dt);
  // The back key, as the screen's onBack gets it; true when it was taken.
  bool onBack();
  void onSuspend();

  // What lies open over the pause menu: "options", "confirm", "missions",
  // or empty.
  std::string openChild() const;

  std::shared_ptr<popup_pause::PausePopup> popup;
  std::shared_ptr<eng::Group> countdown_group;
  std::shared_ptr<eng::Text> countdownText;
  bool hidingPause = false;
  bool handledBack = false;
  int countdownTouches = 0;

  const Options& options() const { return options_; }

 private:
  void leaveToMenuHop();
  void resumeSounds();

  Host& host_;
  Options options_;
  eng::Group* layer_ = nullptr;  // the host's pause layer, from install
  bool leaving_ = false;
};

// The pause flow's fields of the GAME record, with the screen's count of
// rings shown.
void addRecordFields(const PauseFlow& flow, int rings, nlohmann::ordered_json& record);

}  // namespace pause_flow
