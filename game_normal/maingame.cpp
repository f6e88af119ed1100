#include "game_normal/maingame.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/lib_gesture.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "foundation/utils.h"
#include "game_normal/game_hud.h"
#include "game_normal/game_record.h"
#include "game_normal/game_shared.h"
#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "game_normal/popup_gameover.h"
#include "gameplay/tutpopups.h"

namespace maingame {

namespace {

// The five power-ups, never used at the start of a game.
constexpr const char* kPowerups[] = {"nova", "wipeout_tap", "wipeout_flick", "wipeout_slash",
                                     "supernova"};
constexpr double kNeverUsed = -50000;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

std::shared_ptr<MainGame> MainGame::create(const nlohmann::json& params) {
  std::shared_ptr<MainGame> g(new MainGame());
  g->build(params.is_object() ? params : nlohmann::json::object());
  return g;
}

MainGame::~MainGame() = default;

const char* MainGame::sceneName() const {
  return "screen_maingame";
}

void MainGame::build(const nlohmann::json& params) {
  // 1. The music and the mode.
  const nlohmann::json& m = recordField(params, "mode");
  mode = m.is_string() && !m.get<std::string>().empty() ? m.get<std::string>() : MODE_NORMAL;
  virevErez = mode == MODE_FRENZY;
  endRules_ = game_end::normalRules(virevErez);
  passes = play_options::normal(virevErez, ingame_counters);
  startMusic();

  // 2-5. The upgrades, the light's shields, the background, the fields.
  darkresistance = upgrade_getUpgradeLevel("darkresistance");
  luminescence = upgrade_getUpgradeLevel("luminescence");
  const int shields = upgrade_getUpgradeLevel("brightshieldrune");
  background = shiftingbg::create({virevErez ? "frenzy" : "normal"});
  insert(background);
  for (const char* id : kPowerups) powerup_last_use[id] = kNeverUsed;
  ingame_counters.mode = mode;
  ingame_counters.reset();

  // 6-9. The layers, the light, the particle layer; the pause layer hidden.
  buildFlash();
  backEffects = eng::Group::make(this);
  field = std::make_unique<play_field::PlayField>(*this, *this, shields);
  buildCentreDarkness();
  buildUpperLayers();
  buildPause({});
  spawner::install(*this);

  // 10. The tutorial timers: the Warpod card only in Virev Erez while unseen.
  if (virevErez && misc_get(tutpopups::FLAG_ENDER) != 1) {
    enderTutorialTimer = rtimer::create(ENDER_TUTORIAL_MS);
    tickEnderTutorial = true;
  }

  // 11-14. The light at full size, the lists, the touch surface.
  field->light->setRadius(light_rules::START_RADIUS);
  darkness->setScale(field->light->r_dradius / 4);
  inGameOverMode = false;
  takeNormalTouches();

  // 15-16. The HUD, the growth timer, the frame clock.
  points = 0;
  currentTime = 0;
  buildHud(true);
  powerups_play::install(*this);
  growthTimer = rtimer::create(light_rules::growthPeriodMs(luminescence));
  hidePauseBtnTimer.setEnabled(false);

  // 17. The frame clock and the listeners.
  listen();

  // 18. Virev Erez burns red from the start.
  if (virevErez) {
    background->showFrenzy();
    frenzyMode = true;
  }

  // 20. A game that ended on its game-over screen opens in that state.
  const nlohmann::json& skr = recordField(params, "skr");
  if (!skr.is_null()) restoreFrom(skr);
}

void MainGame::restoreCounters(const nlohmann::json& ctrs) {
  ingame_counters.assignFrom(ctrs);
  ingame_counters.set("total_consecutive_time", 0);
  photonsGained = ingame_counters.get("photons_gained_base");
}

void MainGame::startMusic() {
  raudio().playBgm("bgm_main");
  if (virevErez) raudio().playBgm("bgm_bloodmoon");
}

// ---------------------------------------------------------------------------
// The frame

void MainGame::onFrame(double dt) {
  if (cleaned_) return;
  const auto keep = shared_from_this();
  calcTouchEvents(*this);
  tickOpenPopups(dt);
  if (running()) runFrame(dt);
  updateHud();
  gameOverOnce();
  runPauseButtonTimer(dt);
  pause->tickPaused(dt);
  if (auto card = tutorial_.tutorial_popup.lock()) card->tick(dt);
  field->psystem->tick(dt);
  if (game_trace::gameTraceOn()) eng::logLine("GAME " + gameRecord().dump());
}

void MainGame::runFrame(double dt) {
  advanceClock(dt);
  recordNoPowerup();
  growLight(dt);
  darkness->setScale(field->light->r_dradius / 4);
  tickLightAndBackground(dt);
  tickPowerupOrbs(dt);
  spawnEnemies(dt, currentTime);
  resolveExplosions(*this);
  moveEnemies(*this, dt);
  collideWithLight(*this);
  if (takeLightOut()) lightWentOut();
  field->sweepDeleted();
  runDropTimers(dt);
  runWaveLogic(dt);
  runScreenEffects(*this, dt);
  inGameOverMode = false;
  runTutorialTimers(dt);
  recordMaxRadius();
  runFormationsAndFogs(dt);
  holdZones();
}

void MainGame::advanceClock(double dt) {
  currentTime += dt;
}

void MainGame::tickPowerupOrbs(double dt) {
  powerups_play::tickPowerupOrbs(*this, dt);
}

void MainGame::spawnEnemies(double dt, double t) {
  spawner::spawnEnemies(*this, dt, t);
}

void MainGame::runDropTimers(double dt) {
  powerups_play::runDropTimers(*this, dt);
}

void MainGame::runWaveLogic(double dt) {
  spawner::runWaveLogic(*this, dt);
}

void MainGame::runTutorialTimers(double dt) {
  if (tickEnemyTutorial) {
    enemyTutorialTimer.tick(dt);
    if (enemyTutorialTimer.isFinished()) {
      tickEnemyTutorial = false;
      tutpopups::showTutorialSequence(this, {tutpopups::NORMAL_SEQUENCE});
    }
  }
  if (tickEnderTutorial && enderTutorialTimer) {
    enderTutorialTimer->tick(dt);
    if (enderTutorialTimer->isFinished()) {
      tickEnderTutorial = false;
      tutpopups::showEnderTutorialPopup(this);
    }
  }
}

void MainGame::runFormationsAndFogs(double dt) {
  spawner::runFormations(*this, dt);
  field->tickFogs(dt);
}

// ---------------------------------------------------------------------------
// Steps of every frame

void MainGame::setCounter(const std::string& name, double value) {
  ingame_counters.set(name, value);
}

void MainGame::raiseHud() {
  for (const auto& n : std::initializer_list<std::shared_ptr<eng::Node>>{
           hud.photonsText, hud.photonIcon, hud.pointsText, hud.timeText})
    n->toFront();
}

// Runs in every state, so the panel slides out 3000 ms of frames after it
// came in, also while paused.
void MainGame::runPauseButtonTimer(double dt) {
  if (!hidePauseBtnTimer.enabled) return;
  hidePauseBtnTimer.tick(dt);
  if (hidePauseBtnTimer.isFinished()) hidePauseBtn();
}

// ---------------------------------------------------------------------------
// The resume countdown and the power-up panel's slide

void MainGame::showCountdownTimer() {
  pause->showCountdownTimer();
}

void MainGame::hideCountdownTimer() {
  pause->hideCountdownTimer();
}

void MainGame::showPauseBtn() {
  powerups_play::slidePanelIn(*this);
}

void MainGame::hidePauseBtn() {
  powerups_play::slidePanelOut(*this);
}

bool MainGame::panelShown() const {
  return powerups_play::panelAtGoal(*this);
}

// The glow of the moment: a Virev Erez game burns red throughout, an ender
// wave overrides it.
popup_pause::ShowOptions MainGame::pauseLook() const {
  popup_pause::ShowOptions look;
  look.frenzyMode = frenzyMode || virevErez;
  look.enderMode = look.frenzyMode && enderMode;
  return look;
}

// ---------------------------------------------------------------------------
// Scoring and the light

// ---------------------------------------------------------------------------
// Touches, explosions and effects (the passes live in their own modules)

void MainGame::backgroundTouch(const eng::TouchEvent& ev) {
  maingame::backgroundTouch(*this, ev);
}

bool MainGame::flickTouch(const eng::TouchEvent& ev) {
  return maingame::flickTouch(*this, ev);
}

void MainGame::calcEnderEncircle(double x, double y, double r) {
  maingame::calcEnderEncircle(*this, x, y, r);
}

void MainGame::callExplosion(const ExplosionCall& opts) {
  maingame::callExplosion(*this, opts);
}

// The proximity bomb's blast.
void MainGame::callExplosion(const entity::ExplosionRequest& req) {
  maingame::callExplosion(*this, {req.x, req.y, req.radius, req.etype, false});
}

void MainGame::pushDeferredExplosionCalc(const vector2& center, double radius, bool fullscreen,
                                         const std::string& fullscreenType, bool playerExplode,
                                         int generation) {
  deferredExplosionCalc.push_back(
      {{center, radius, fullscreen, fullscreenType, playerExplode}, generation});
}

// The light's vortex blast: a plain local explosion.
void MainGame::pushDeferredExplosionCalc(const entity::DeferredExplosion& req) {
  pushDeferredExplosionCalc(req.center, req.radius, false, "", false, generation());
}

// ---------------------------------------------------------------------------
// What creatures ask of their owner

// The Flares the level-0 carriers call.
void MainGame::callWipeoutTapE() {
  powerups_play::callWipeout(*this, "tap");
}

void MainGame::callWipeoutFlickE() {
  powerups_play::callWipeout(*this, "flick");
}

void MainGame::callWipeoutSlashE() {
  powerups_play::callWipeout(*this, "slash");
}

void MainGame::spawnBabyEnders(const vector2& pos) {
  field->spawnBabyEnders(pos);
}

// ---------------------------------------------------------------------------
// A new game

void MainGame::reset() {
  // 1-6. The counters, the per-game state, an empty field in view and a
  // fresh light.
  resetNormalField();
  usedAPowerup = false;
  for (auto& [id, at] : powerup_last_use) at = kNeverUsed;

  // 7. The mode's music and look.
  startMusic();
  if (virevErez)
    background->showFrenzy();
  else
    background->showNormal();
  frenzyMode = virevErez;
  enderMode = false;

  // 8. No shot left flying, no orb, and the wave and drop clocks anew.
  field->removeShots();
  waves = {};
  powerups_play::reset(*this);
  field->tap.creation_counter = field->flick.creation_counter = field->slash.creation_counter = 0;
}

// ---------------------------------------------------------------------------
// Creatures placed by the checks

std::optional<std::string> MainGame::place(const nlohmann::json& line) {
  return placeOnField(line);
}

// ---------------------------------------------------------------------------
// The records of the checks

namespace {

nlohmann::ordered_json num(double v) {
  return ingame_counters::jsonNumber(v);
}

}  // namespace

nlohmann::ordered_json MainGame::gameRecord() const {
  nlohmann::ordered_json j =
      game_record::head({currentTime, running(), dead_, points, field->light->r_radius,
                         field->light->currentShieldCount, photonsGained});
  j["wave_number"] = ingame_counters::jsonNumber(ingame_counters.get("wave_number"));
  j["frenzyMode"] = frenzyMode;
  j["enderMode"] = enderMode;
  j["theme"] = enderMode ? "ender" : frenzyMode ? "frenzy" : "normal";
  nlohmann::ordered_json counts = game_record::fieldCounts(*field);
  counts["novas"] = powerups.novas.size();
  counts["supernovas"] = powerups.supernovas.size();
  counts["fogs"] = field->fogs.size();
  j["counts"] = std::move(counts);
  pause_flow::addRecordFields(*pause, holdRings(), j);
  j["panel_shown"] = panelShown();
  j["ingame_counters"] = ingame_counters.toJson();
  j["panel_step"] = panelStep();
  return j;
}

nlohmann::ordered_json MainGame::creaturesRecord() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  auto add = [&](const char* kind, std::optional<int> lvl, const vector2& at, bool isDead,
                 bool stopped, std::optional<int> lives) {
    nlohmann::ordered_json c;
    c["kind"] = kind;
    c["lvl"] = lvl ? nlohmann::ordered_json(*lvl) : nlohmann::ordered_json();
    c["x"] = num(at.x);
    c["y"] = num(at.y);
    c["isDead"] = isDead;
    c["stopped"] = stopped;
    c["lives"] = lives ? nlohmann::ordered_json(*lives) : nlohmann::ordered_json();
    out.push_back(std::move(c));
  };
  for (const auto& e : field->tap.list)
    add("enemy_tap", e->lvl, {e->x, e->y}, e->isDead || e->deathStarted(), e->stopped, {});
  for (const auto& e : field->flick.list)
    add("enemy_flick", e->lvl, e->position(), e->isDead, e->stopped, e->lives);
  for (const auto& e : field->slash.list) {
    const enemy_slash::Segment* tip = e->getFront();
    const vector2 at = tip && tip->image ? vector2(tip->image->x, tip->image->y) : e->spos;
    add("enemy_slash", e->lvl, at, e->isDead, e->stopped, e->lives);
  }
  for (const auto& e : field->ender.list)
    add("enemy_ender", {}, e->position(), e->isDead, e->stopped, e->lives);
  for (const auto& s : field->bullets) add("bullet", {}, s.position(), s.isDead, s.stopped, {});
  for (const auto& s : field->glowbullets)
    add("glowbullet", {}, s.position(), s.isDead, s.stopped, {});
  return out;
}

}  // namespace maingame
