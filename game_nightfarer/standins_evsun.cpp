/*
 * Works entirely on the EvsunGame passed in and keeps no state of its own. The end of a run stores
 * a restore record in USERDATA and saves it at once; the back key then leaves for the menu without
 * touching that record. Two flags on the game, credited and handledBack, make crediting and
 * leaving one-time steps for as long as they stay set.
 */
#include "game_nightfarer/standins_evsun.h"

#include "engine/log.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/maingame.h"

namespace screen_maingame_evsun::standins {

void showPause(EvsunGame& g) {
  eng::logLine("screen_maingame_evsun: pause asked (the shared pause flow opens it)");
  maingame::traceEvent("pause", g.currentTime);
}

void hidePause(EvsunGame& g) {
  if (g.pauseLayer) g.pauseLayer->isVisible = false;
}

void holdToPause(EvsunGame&, double) {}

void backKey(EvsunGame& g) {
  if (g.handledBack || !g.dead()) return;
  // Set before the scene change, so a second press during the crossfade asks for no second one.
  g.handledBack = true;
  stagehand().changeScene(
      {{"params", {{"startidx", 2}}}, {"scene", "screen_mainmenu"}, {"effect", "crossfade"}},
      "screen_loading", "crossfade");
}

void tickPausePopup(EvsunGame&, double) {}

void recordCounters(EvsunGame& g) {
  // Traced on repeat calls too; only the flag below is guarded.
  maingame::traceEvent("recordCounters", g.currentTime);
  if (g.credited) return;
  g.credited = true;
}

void gameOverSequence(EvsunGame& g) {
  g.deathTime = g.currentTime;
  eng::TweenProps p;
  p.alpha = 0;
  eng::TweenOpts o;
  o.time = 350;
  g.runLife().tweenTo(g.darkness, p, o);
  nlohmann::json skr = {{"ctrs", g.ingame_counters.toJson()},
                        {"score", g.points},
                        {"time", g.currentTime},
                        {"from", MODE_KEY}};
  USERDATA["sudden_kill_restore"] = skr;
  // Has to follow the assignment, or the saved file would lack this run.
  utils_save::saveUserData(USERDATA);
  maingame::traceEvent("gameover", g.currentTime);
}

void restoreFrom(EvsunGame&, const nlohmann::json&) {}

}  // namespace screen_maingame_evsun::standins
