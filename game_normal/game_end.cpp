#include "game_normal/game_end.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "foundation/magicres.h"
#include "foundation/stagehand.h"
#include "foundation/userdata.h"
#include "foundation/utils_save.h"
#include "game_normal/popup_gameover.h"
#include "gameplay/realm_entity.h"
#include "progression/achievements.h"
#include "progression/fbmanager.h"
#include "progression/gamecenter.h"
#include "progression/missions.h"
#include "progression/popup_missions.h"

namespace game_end {

namespace {

using nlohmann::json;

double number(const json& record, const std::string& key) {
  const json& v = recordField(record, key);
  return v.is_number() && std::isfinite(v.get<double>()) ? v.get<double>() : 0;
}

// Unsaved: the crediting ends with one save that checks the achievements.
void flag(const std::string& key) {
  if (misc_get(key) != 1) misc_set(key, 1, false);
}

// One table of bests (hs.score, hs.time, hs.kills), made when it is missing
// or is not a record.
json& bestTable(const char* which) {
  if (!USERDATA.is_object()) USERDATA = json::object();
  json& hs = USERDATA["hs"];
  if (!hs.is_object()) hs = json::object();
  json& table = hs[which];
  if (!table.is_object()) table = json::object();
  return table;
}

// A leaderboard post that goes with a beaten best; no board: none.
struct BoardPost {
  std::string board;
  double value = 0;
};

// Stores `value` as the best of the mode when it beats it, saving; true when
// it did. The post, when there is one, goes just before.
bool beatBest(const char* which, const std::string& modeKey, double value,
              const BoardPost& post = {}) {
  json& table = bestTable(which);
  if (!(number(table, modeKey) < value)) return false;
  if (!post.board.empty()) gamecenter::postScore(post.board, post.value);
  table[modeKey] = value;
  utils_save::saveUserData(USERDATA);
  return true;
}

void traceFbResult(const json& result) {
  eng::logLine(isSet(recordField(result, "success")) ? "FB: >>>>> SUCCESS!"
                                                     : "FB: >>>>> FAILURE T_T");
}

void creditPhotons(Host& host) {
  // More than any game collects, and still a whole number a long long holds.
  constexpr double kMostPhotons = 1e15;
  const double collected = std::clamp(std::floor(host.photonsCollected()), 0.0, kMostPhotons);
  const long long amount =
      photonAmount(static_cast<long long>(collected), upgrade_getUpgradeLevel("photoabsorption"));
  photons_addAmt(static_cast<double>(amount), false);
  host.setCounter("photons_gained_base", collected);
  host.setCounter("photons_gained_bonus", static_cast<double>(amount) - collected);
}

void creditCorpses(double kills) {
  misc_add("enemies_killed", kills, false);
  const double total = misc_get("realm_overflow") + kills;
  const double fresh = std::floor(total / realm_entity::KILLS_PER_ENTITY);
  misc_set("realm_overflow", total - realm_entity::KILLS_PER_ENTITY * fresh, false);
  misc_add("realm_entities", fresh, false);
  if (misc_get("realm_entities") > realm_entity::MAX_REALM_ENTITIES)
    misc_set("realm_entities", realm_entity::MAX_REALM_ENTITIES, false);
}

// A panel callback: runs only while the screen still stands.
std::function<void()> whileAlive(Host& host, std::function<void(Host&)> fn) {
  std::weak_ptr<eng::Node> alive = host.hostNode();
  Host* h = &host;
  return [alive, h, fn = std::move(fn)] {
    if (auto keep = alive.lock()) fn(*h);
  };
}

void openPanel(Host& host, bool newBestTime) {
  const Rules& rules = host.endRules();
  popup_gameover::Params p;
  p.ctrs = host.countersJson();
  p.score = host.gamePoints();
  p.time = host.gameTime();
  p.newBestTime = newBestTime;
  p.modestr = rules.modestr;
  auto panel = popup_gameover::create(std::move(p));
  host.gameOverPanel() = panel;
  host.panelLayer().insert(panel);
  panel->restartFunc = whileAlive(host, [](Host& h) { h.restartGame(); });
  const int startidx = rules.menuStartIdx;
  panel->menuFunc = [startidx] { hopTo("screen_mainmenu", {{"startidx", startidx}}); };
  panel->statsFunc = [] { hopTo("screen_highscores"); };
  panel->storeFunc = [] { hopTo("screen_upgrades"); };
  panel->x = magicres::CENTER_X;
  panel->y = magicres::CENTER_Y;
  panel->show();
  std::weak_ptr<Popup> weakPanel = panel;
  panel->destroyFunc = whileAlive(host, [weakPanel](Host& h) {
    if (h.gameOverPanel() == weakPanel.lock()) h.gameOverPanel().reset();
  });
}

}  // namespace

void standAside(const std::shared_ptr<Popup>& panel, bool aside) {
  if (panel) panel->isVisible = !aside;
}

void openMissionsPopup(Host& host) {
  popup_missions::Params p;
  p.old_data = host.endRecord().m_oldData;
  auto popup = popup_missions::create(std::move(p));
  host.missionsPopup() = popup;
  host.aboveAll().insert(popup);
  popup->x = magicres::CENTER_X;
  popup->y = magicres::CENTER_Y;
  // The panels are translucent: the game-over panel would read through the
  // missions laid over it, so it steps aside until they close.
  standAside(host.gameOverPanel(), true);
  std::weak_ptr<Popup> weakPopup = popup;
  popup->destroyFunc = whileAlive(host, [weakPopup](Host& h) {
    if (h.missionsPopup() == weakPopup.lock()) h.missionsPopup().reset();
    standAside(h.gameOverPanel(), false);
  });
  popup->show();
}

long long photonAmount(long long collected, int photoabsorption) {
  if (collected <= 0 || photoabsorption < 1 || photoabsorption > 5) return collected;
  // n = 100q + r: the product never leaves the integers, nor overflows.
  const long long pct = PHOTON_BONUS_PERCENT[photoabsorption];
  return collected / 100 * pct + collected % 100 * pct / 100;
}

Rules normalRules(bool virevErez) {
  Rules r;
  r.modeKey = virevErez ? "frenzy" : "normal";
  r.modestr = virevErez ? "Virev Erez" : "Normal";
  r.raises = {{"longest_time_without_powerup", "longest_time_without_powerup"},
              {"max_radius", "max_radius"}};
  r.additions = {{"times_died", ""},
                 {"sent_tap", "sent_tap"},
                 {"sent_flick", "sent_flick"},
                 {"sent_slash", "sent_slash"},
                 {"lvl4_tap_killed", "lvl4_tap_kills"},
                 {"lvl4_flick_killed", "lvl4_flick_kills"},
                 {"lvl4_slash_killed", "lvl4_slash_kills"},
                 {"lvl0_tap_killed", "lvl0_tap_kills"},
                 {"lvl0_flick_killed", "lvl0_flick_kills"},
                 {"lvl0_slash_killed", "lvl0_slash_kills"},
                 {"tap_killed", "tap_kills"},
                 {"flick_killed", "flick_kills"},
                 {"slash_killed", "slash_kills"},
                 {"fogmite_killed", "fogmite_kills"},
                 {"ender_killed", "ender_kills"}};
  return r;
}

bool recordCounters(Host& host) {
  Record& rec = host.endRecord();
  if (rec.credited) return false;
  rec.credited = true;
  const Rules& rules = host.endRules();

  // 1-2. The photons, and the figures the panel counts them up from.
  creditPhotons(host);

  // 3. The visit's time over every game.
  if (rules.countsVisitTime) {
    const double time = host.gameTime();
    const double visit = number(host.countersJson(), "total_consecutive_time") + time;
    host.setCounter("total_consecutive_time", visit);
    host.setCounter("ctime", time);
    if (visit >= FIVEMOREMINUTES_MS) flag("fivemoreminutes");
  }

  // 4-5. Kills and the graveyard's corpses.
  const json counters = host.countersJson();
  const double kills = number(counters, "kills");
  creditCorpses(kills);
  if (kills >= KILLINGSPREE_KILLS) flag("killingspree");

  // 6-8. Lifetime bests and the flags of the game as a whole.
  for (const Raise& r : rules.raises)
    if (number(counters, r.counter) > misc_get(r.key))
      misc_set(r.key, number(counters, r.counter), false);
  if (rules.pacifistAndDeathbringer) {
    if (number(counters, "done_something") == 0 && host.lightOut()) flag("pacifist");
    if (number(counters, "lvl4_tap_kills") >= DEATHBRINGER_KILLS &&
        number(counters, "lvl4_flick_kills") >= DEATHBRINGER_KILLS &&
        number(counters, "lvl4_slash_kills") >= DEATHBRINGER_KILLS)
      flag("deathbringer");
  }

  // 9. Missions, before the save that keeps their progress.
  if (rules.updatesMissions) {
    rec.m_oldData = missions::getMissionData(USERDATA);
    rec.r_showMissionsPopup = missions::updateMissions(USERDATA, counters);
  }

  // 10. The lifetime totals. Then the one save of the whole crediting: a
  // crash can leave the game credited or not, never its photons without its
  // kills (or the reverse).
  for (const Addition& a : rules.additions)
    misc_add(a.key, a.counter.empty() ? 1 : number(counters, a.counter), false);
  misc_save();
  return true;
}

json restoreRecord(const Host& host) {
  return {{"ctrs", host.countersJson()},
          {"score", host.gamePoints()},
          {"time", host.gameTime()},
          {"from", host.endRules().modeKey}};
}

void gameOverSequence(Host& host) {
  const Rules& rules = host.endRules();
  const std::string& mode = rules.modeKey;
  const double points = host.gamePoints();
  const double time = host.gameTime();
  const json counters = host.countersJson();
  const std::string pointsBoard = mode + "_points", timeBoard = mode + "_time";
  const bool eachBest = !rules.postBoardsEveryGame;

  // Bests, each saved when beaten.
  const double boardTime = std::round(time / 10);
  beatBest("score", mode, points, eachBest ? BoardPost{pointsBoard, points} : BoardPost{});
  const bool newBestTime =
      beatBest("time", mode, time, eachBest ? BoardPost{timeBoard, boardTime} : BoardPost{});
  if (newBestTime && rules.postsNewBestTime && isSet(recordField(USERDATA, "post_to_fb")) &&
      fbmanager::isLoggedIn())
    fbmanager::postNewTime(traceFbResult,
                           {{"mode", mode}, {"time", time}, {"modestr", rules.modestr}});
  beatBest("kills", mode, number(counters, "kills"));

  if (rules.postBoardsEveryGame) {
    gamecenter::postScore(pointsBoard, points);
    gamecenter::postScore(timeBoard, boardTime);
  }
  achievements::checkForAchievements();
  host.fadeDarknessOut();

  // Until the panel closes through a button, the next start comes back here.
  if (rules.writesRestoreRecord) {
    USERDATA["sudden_kill_restore"] = restoreRecord(host);
    utils_save::saveUserData(USERDATA);
  }

  openPanel(host, newBestTime);
  host.fadeEnemies();
  if (host.endRecord().r_showMissionsPopup) openMissionsPopup(host);
  host.raiseHud();
}

void hopTo(const std::string& scene, const json& params) {
  json hop = {{"scene", scene}, {"effect", "crossfade"}};
  if (!params.is_null()) hop["params"] = params;
  stagehand().changeScene(hop, "screen_loading", "crossfade");
}

}  // namespace game_end
