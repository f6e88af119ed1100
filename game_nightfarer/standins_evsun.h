// Stand-ins for the shared game-screen steps that are being built for both
// game screens at the same time: the pause flow (game_normal/pause_flow:
// showPause/hidePause, the countdown, the hold zones, the back key, the
// suspend) and the end of a run (game_normal/game_end and
// game_normal/popup_gameover: crediting, the game-over step, Restart, the
// restore). Each is called from the one place in the Vovaz Ozude screen where
// the real step goes; when the shared modules land these calls are swapped
// for them and this module is removed. Nothing here is the finished feature.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/input.h"

namespace screen_maingame_evsun {

class EvsunGame;

namespace standins {

// Stand-in for pause_flow's showPause: logs and leaves play running.
void showPause(EvsunGame& g);
// Stand-in for pause_flow's hidePause.
void hidePause(EvsunGame& g);
// Stand-in for pause_flow's hold zones (top-right hold opens the pause).
void holdToPause(EvsunGame& g, double dt);
// Stand-in for pause_flow's back key: with the light out it leaves for the
// main menu {startidx = 2}, keeping the restore record; otherwise nothing.
void backKey(EvsunGame& g);
// Stand-in for the pause popup's tick.
void tickPausePopup(EvsunGame& g, double dt);

// Stand-in for game_end's crediting: marks the run credited once and logs.
void recordCounters(EvsunGame& g);
// Stand-in for game_end's game-over step: the death time, the darkness group
// fading out, the restore record {ctrs, score, time, from = "evsun"} saved,
// and an EVENT line. It opens no panel.
void gameOverSequence(EvsunGame& g);
// Stand-in for game_end's restore: nothing beyond what the screen reads.
void restoreFrom(EvsunGame& g, const nlohmann::json& skr);

}  // namespace standins
}  // namespace screen_maingame_evsun
