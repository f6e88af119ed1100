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
#include "game_normal/light_rules.h"
#include "game_normal/maingame_combat.h"
#include "game_normal/maingame_touch.h"
#include "game_normal/popup_gameover.h"
#include "gameplay/tutpopups.h"

namespace maingame {

namespace {

bool g_gameTrace = false;

// The five power-ups, never used at the start of a game.
constexpr const char* kPowerups[] = {"nova", "wipeout_tap", "wipeout_flick", "wipeout_slash",
                                     "supernova"};
constexpr double kNeverUsed = -50000;

}  // namespace

void setGameTrace(bool on) {
  g_gameTrace = on;
}

bool gameTraceOn() {
  return g_gameTrace;
}

void traceEvent(const std::string& name, double currentTime) {
  if (!g_gameTrace) return;
  nlohmann::ordered_json j;
  j["name"] = name;
  j["currentTime"] = ingame_counters::jsonNumber(currentTime);
  eng::logLine("EVENT " + j.dump());
}

// ---------------------------------------------------------------------------
// Construction

std::shared_ptr<MainGame> MainGame::create(const nlohmann::json& params) {
  std::shared_ptr<MainGame> g(new MainGame());
  g->build(params.is_object() ? params : nlohmann::json::object());
  return g;
}

MainGame::~MainGame() {
  if (!cleaned_ && eng::Engine::hasCurrent()) {
    eng::removeFrameListener(frameListener_);
    eng::Engine::current().input().removeSystemListener(systemListener_);
  }
}

void MainGame::build(const nlohmann::json& params) {
  // 1. The music and the mode.
  const nlohmann::json& m = recordField(params, "mode");
  mode = m.is_string() && !m.get<std::string>().empty() ? m.get<std::string>() : MODE_NORMAL;
  virevErez = mode == MODE_FRENZY;
  endRules_ = game_end::normalRules(virevErez);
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
  flashRect = magicres::newFullScreenRect(this);
  flashRect->setFillColor(255, 255, 255);
  flashRect->alpha = 0;
  backEffects = eng::Group::make(this);
  field = std::make_unique<play_field::PlayField>(*this, *this, shields);
  buildLayers();
  pause = std::make_unique<pause_flow::PauseFlow>(*this);
  pause->install();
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
  const std::weak_ptr<MainGame> weak = std::static_pointer_cast<MainGame>(shared_from_this());
  field->flickTouch = [weak](const eng::TouchEvent& ev) {
    auto g = weak.lock();
    return g && g->flickTouch(ev);
  };
  background->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (auto g = weak.lock()) g->backgroundTouch(ev);
    return false;  // the stroke recogniser's own listener sees it too
  });
  lib_gesture::load();

  // 15-16. The HUD, the growth timer, the frame clock.
  points = 0;
  currentTime = 0;
  buildHud();
  powerups_play::install(*this);
  growthTimer = rtimer::create(light_rules::growthPeriodMs(luminescence));
  lastFrameMs_ = eng::nowMs();
  hidePauseBtnTimer.setEnabled(false);

  // 17. The listeners.
  frameListener_ = eng::addFrameListener([weak] {
    if (auto g = weak.lock()) g->frameLoop();
  });
  systemListener_ = eng::Engine::current().input().addSystemListener([weak](eng::SystemEvent ev) {
    if (auto g = weak.lock()) g->onSystemEvent(ev);
  });
  pause->listenBackKey();

  // 18. Virev Erez burns red from the start.
  if (virevErez) {
    background->showFrenzy();
    frenzyMode = true;
  }

  // 20. A game that ended on its game-over screen opens in that state.
  const nlohmann::json& skr = recordField(params, "skr");
  if (!skr.is_null()) restoreFrom(skr);

  addShoutout("place", [this](const nlohmann::json& line) {
    if (auto err = place(line)) eng::logLine("screen_maingame: place refused: " + *err);
  });
  addShoutout("set_radius", [this](const nlohmann::json& line) {
    if (auto err = checkSetRadiusLine(line))
      eng::logLine("screen_maingame: set_radius refused: " + *err);
    else
      field->light->setRadius(line.at("set_radius").get<double>());
  });
  addShoutout("set", [this](const nlohmann::json& line) {
    if (auto err = checkSetLine(line))
      eng::logLine("screen_maingame: set refused: " + *err);
    else
      applySetLine(line);
  });
}

void MainGame::buildLayers() {
  darkness = eng::Group::make(this);
  darkness->x = magicres::CENTER_X;
  darkness->y = magicres::CENTER_Y;
  vignette = eng::Image::make(darkness.get(), VIGNETTE_IMAGE);
  frameVignette();
  darknessRect = eng::Rect::make(darkness.get(), 0, 0, magicres::width(), magicres::height());
  darknessRect->setFillColor(0, 0, 0);
  darknessRect->alpha = 0;
  effects = eng::Group::make(this);
  interface = eng::Group::make(this);
  pauseLayer = eng::Group::make(this);
  pauseLayer->isVisible = false;
  gameOverLayer = eng::Group::make(this);
  hud = eng::Group::make(this);
}

// The vignette is black beyond its disc but only so wide: once the light is
// small its picture no longer spans the screen, so the darkness goes on past
// its edges. Four black bands reach far enough for the smallest light's scale
// on the widest screen.
void MainGame::frameVignette() {
  constexpr double kReach = 1024;
  // The bands reach a texel into the picture, over its filtered edge, so no
  // seam shows where they meet it.
  constexpr double kOverlap = 1;
  const double h = vignette->width / 2 - kOverlap;
  auto band = [&](double left, double top, double w, double hgt) {
    auto r = eng::Rect::makeFromEdges(darkness.get(), left, top, w, hgt);
    r->setFillColor(0, 0, 0);
  };
  band(-kReach, -kReach, 2 * kReach, kReach - h);  // above
  band(-kReach, h, 2 * kReach, kReach - h);        // below
  band(-kReach, -h, kReach - h, 2 * h);            // left
  band(h, -h, kReach - h, 2 * h);                  // right
}

void MainGame::buildHud() {
  const game_hud::Hud h = game_hud::build(*hud, true);
  timeIcon = h.timeIcon;
  photonIcon = h.photonIcon;
  timeText = h.timeText;
  pointsText = h.pointsText;
  photonsText = h.photonsText;
  waveText = h.waveText;
  updateHud();
}

void MainGame::restoreFrom(const nlohmann::json& skr) {
  // The record comes from the saved file: anything in it may be damaged.
  // The game it holds was credited when it ended.
  dead_ = true;
  gameEnd.credited = true;
  points = game_shared::savedNumber(skr, "score");
  currentTime = game_shared::savedNumber(skr, "time");
  ingame_counters.assignFrom(recordField(skr, "ctrs"));
  ingame_counters.set("total_consecutive_time", 0);
  photonsGained = ingame_counters.get("photons_gained_base");
  updateHud();
}

void MainGame::startMusic() {
  raudio().playBgm("bgm_main");
  if (virevErez) raudio().playBgm("bgm_bloodmoon");
}

// ---------------------------------------------------------------------------
// The frame

bool MainGame::running() const {
  return !dead_ && !showingInstructions && !pause->stopsPlay() &&
         !tutorial_.hasPauseTutorialPopup && !popup_gameover;
}

void MainGame::frameLoop() {
  if (cleaned_) return;
  const auto keep = shared_from_this();
  calcTouchEvents(*this);
  const double now = eng::nowMs();
  const double dt = now - lastFrameMs_;
  lastFrameMs_ = now;
  tickOpenPopups(dt);
  if (running()) runFrame(dt);
  updateHud();
  if (dead_ && !inGameOverMode) {
    gameOverSequence();
    inGameOverMode = true;
  }
  runPauseButtonTimer(dt);
  tickPausePopup(dt);
  if (auto card = tutorial_.tutorial_popup.lock()) card->tick(dt);
  field->psystem->tick(dt);
  if (g_gameTrace) eng::logLine("GAME " + gameRecord().dump());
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
  field->sweepDeleted();
  runDropTimers(dt);
  runWaveLogic(dt);
  runScreenEffects(*this, dt);
  inGameOverMode = false;
  runTutorialTimers(dt);
  recordMaxRadius();
  runFormationsAndFogs(dt);
  holdZones(dt);
}

void MainGame::advanceClock(double dt) {
  currentTime += dt;
}

void MainGame::recordNoPowerup() {
  if (usedAPowerup) return;
  ingame_counters.set("longest_time_without_powerup", currentTime);
  if (currentTime >= ingame_counters::HEADSTRONG_MS) ingame_counters::flagOnce("headstrong");
}

void MainGame::growLight(double dt) {
  const double r = field->light->r_radius;
  double next = r;
  growthTimer.tick(dt);
  if (growthTimer.isFinished()) {
    growthTimer.reset();
    next = r + 1;
  }
  if (pendingLifeGain > 0) {
    next += pendingLifeGain;
    pendingLifeGain = 0;
  }
  if (next != r) setPlayerRadius(next);
}

void MainGame::tickLightAndBackground(double dt) {
  field->light->tick(dt);
  background->tick(dt);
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

void MainGame::recordMaxRadius() {
  const double r = field->light->r_radius;
  if (r <= ingame_counters.get("max_radius")) return;
  ingame_counters.set("max_radius", r);
  if (r >= ingame_counters::SOLARHARVESTER_RADIUS) ingame_counters::flagOnce("solarharvester");
}

void MainGame::runFormationsAndFogs(double dt) {
  spawner::runFormations(*this, dt);
  field->tickFogs(dt);
}

void MainGame::holdZones(double) {
  std::vector<pause_flow::Hold*> holds;
  holds.reserve(swipeInfo.size());
  for (auto& [id, s] : swipeInfo) holds.push_back(&s);
  pause->holdZones(holds);
}

// ---------------------------------------------------------------------------
// Steps of every frame

// The game-over and missions panels come with the end of a game.
void MainGame::tickOpenPopups(double dt) {
  if (popup_gameover) popup_gameover->tick(dt);
  if (popup_missions) popup_missions->tick(dt);
}

void MainGame::updateHud() {
  game_hud::update({timeIcon, photonIcon, timeText, pointsText, photonsText, waveText}, currentTime,
                   points, photonsGained,
                   static_cast<long long>(ingame_counters.get("wave_number")));
}

void MainGame::gameOverSequence() {
  deathTime = currentTime;
  traceEvent("gameover", currentTime);
  game_end::gameOverSequence(*this);
}

void MainGame::setCounter(const std::string& name, double value) {
  ingame_counters.set(name, value);
}

// They stay where they are, and in their lists, until a restart.
void MainGame::fadeEnemies() {
  auto fade = [this](const auto& list) {
    for (const auto& e : list)
      if (e) game_shared::fadeTo(gameLife(), e->dgroup, 0, game_end::DARKNESS_FADE_MS);
  };
  fade(field->tap.list);
  fade(field->flick.list);
  fade(field->slash.list);
  fade(field->ender.list);
}

void MainGame::raiseHud() {
  for (const auto& n : std::initializer_list<std::shared_ptr<eng::Node>>{photonsText, photonIcon,
                                                                         pointsText, timeText})
    n->toFront();
}

int MainGame::panelStep() const {
  auto panel = std::dynamic_pointer_cast<popup_gameover::PopupGameover>(popup_gameover);
  return panel ? panel->stepsDone() : 0;
}

// Runs in every state, so the panel slides out 3000 ms of frames after it
// came in, also while paused.
void MainGame::runPauseButtonTimer(double dt) {
  if (!hidePauseBtnTimer.enabled) return;
  hidePauseBtnTimer.tick(dt);
  if (hidePauseBtnTimer.isFinished()) hidePauseBtn();
}

void MainGame::tickPausePopup(double dt) {
  pause->tickPaused(dt);
}

// ---------------------------------------------------------------------------
// Application events

void MainGame::onSystemEvent(eng::SystemEvent ev) {
  if (dead_) return;
  // A game already credited (left through the pause menu, the hop still
  // under way) has nothing more to give.
  if (ev == eng::SystemEvent::Exit && !credited()) recordCounters();
  if (ev == eng::SystemEvent::Suspend) showPause();
}

// ---------------------------------------------------------------------------
// Pause, the resume countdown and the power-up panel's slide

void MainGame::showPause(popup_pause::ShowOptions opts) {
  pause->showPause(opts);
}

void MainGame::hidePause() {
  pause->hidePause();
}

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

int MainGame::holdRings() const {
  int n = 0;
  for (const auto& [id, s] : swipeInfo) n += s.fillbar ? 1 : 0;
  return n;
}

// The glow of the moment: a Virev Erez game burns red throughout, an ender
// wave overrides it.
popup_pause::ShowOptions MainGame::pauseLook() const {
  popup_pause::ShowOptions look;
  look.frenzyMode = frenzyMode || virevErez;
  look.enderMode = look.frenzyMode && enderMode;
  return look;
}

void MainGame::pauseCreatureSprites() {
  enemy_tap::pauseAllSprites();
  enemy_ender::pauseAllSprites();
}

void MainGame::resumeCreatureSprites() {
  enemy_tap::resumeAllSprites();
  enemy_ender::resumeAllSprites();
}

std::size_t MainGame::liveEnemyCount() const {
  return field->tap.list.size() + field->flick.list.size() + field->slash.list.size() +
         field->ender.list.size();
}

void MainGame::pauseEvent(const std::string& name) {
  traceEvent(name, currentTime);
}

// ---------------------------------------------------------------------------
// Scoring and the light

void MainGame::registerKill(const std::string& kind, std::optional<int> lvl) {
  ingame_counters.countKill(kind, lvl);
  ingame_counters::checkKillFlags(ingame_counters, lvl);
}

void MainGame::addMultPoint(double n) {
  addPoints(std::floor(field->light->r_radius * n));
}

void MainGame::addPoints(double n) {
  points = light_rules::roundHalfUp(points + n);
}

void MainGame::addPhotons(int n) {
  photonsGained += n;
}

void MainGame::setPlayerRadius(double r) {
  field->light->setGradualRadius(r);
}

void MainGame::playerGainLife(double n) {
  pendingLifeGain += n;
}

void MainGame::playerShowAbsorbEffect(const entity::AbsorbOptions& opts) {
  field->light->showAbsorbEffect(opts);
}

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
      {center, radius, fullscreen, fullscreenType, playerExplode, generation});
}

// The light's vortex blast: a plain local explosion.
void MainGame::pushDeferredExplosionCalc(const entity::DeferredExplosion& req) {
  pushDeferredExplosionCalc(req.center, req.radius, false, "", false, generation_);
}

void MainGame::vibrateScreen(double ms) {
  vibrateTimer = rtimer::create(ms);
  system_vibrate();
}

void MainGame::flashScreen() {
  if (!flashTimer) flashTimer = rtimer::create(light_rules::FLASH_MS);
}

void MainGame::flashTeleport() {
  flashTeleportTimer = rtimer::create(light_rules::FLASH_MS);
}

void MainGame::enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) {
  game_shared::takeOverBullet(*field, bullet);
}

// ---------------------------------------------------------------------------
// What creatures ask of their owner

void MainGame::createFog(const vector2& at) {
  field->createFog(at);
}

enemy_slash::SlashEnemy* MainGame::createSlashEinner(const entity::SlashChildOptions& opts) {
  return field->createSlashEinner(opts);
}

void MainGame::spawnBabyEnders(const vector2& pos) {
  field->spawnBabyEnders(pos);
}

void MainGame::onDelete(const std::string& type) {
  if (type == "slash") field->slash.checkDelFlag = true;
}

void MainGame::createGlowBullet(const vector2& pos) {
  field->addMote(pos);
}

// ---------------------------------------------------------------------------
// The end of a game, and a new one

void MainGame::lightWentOut() {
  if (dead_) return;
  dead_ = true;
  traceEvent("death", currentTime);
  game_shared::fadeTo(gameLife(), darknessRect, 1, DEATH_DARKEN_MS);
  raudio().stopBgm(DEATH_MUSIC_FADE_MS);
  raudio().playSfx("sfx_youdied", {.channel = Raudio::YOUDIED_CHANNEL});
  recordCounters();
}

// Whichever of the death, the pause menu or the application's exit ends a
// game, only the first call credits it.
void MainGame::recordCounters() {
  traceEvent("recordCounters", currentTime);
  if (game_end::recordCounters(*this)) traceEvent("credited", currentTime);
}

void MainGame::restartGame() {
  if (!dead_) return;
  traceEvent("restart", currentTime);
  // The visit's tween: the new game's reset ends the old game's.
  game_shared::fadeTo(visitLife(), darkness, 1, RESTART_FADE_MS);
  reset();
}

void MainGame::reset() {
  // 1-2. The counters and the per-game state.
  ingame_counters.reset();
  usedAPowerup = false;
  for (auto& [id, at] : powerup_last_use) at = kNeverUsed;
  gesture_history.clear();
  deathTime = -1;
  points = currentTime = pendingLifeGain = photonsGained = 0;
  field->slash_e_counter = 0;
  deferredExplosionCalc.clear();
  // The old game's pending work (explosion delays, the death fade) ends
  // here; a record it still queues would carry the old generation.
  gameLife_->end();
  gameLife_ = std::make_unique<entity::Lifetime>();
  ++generation_;
  gameEnd.newGame();

  // 4. The field comes back into view.
  game_shared::fadeTo(gameLife(), field->field, 1, RESTART_FADE_MS);
  game_shared::fadeTo(gameLife(), field->lightLayer, 1, RESTART_FADE_MS);
  game_shared::fadeTo(gameLife(), darknessRect, 0, RESTART_FADE_MS);

  // 5-6. An empty field and a fresh light.
  field->removeFogs();
  field->removeAllCreatures();
  dead_ = false;
  field->light->setRadius(light_rules::START_RADIUS);
  field->light->reset();
  field->light->flashing = field->light->repelling = false;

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

void MainGame::clean() {
  if (cleaned_) return;
  cleaned_ = true;
  enemy_tap::clean();
  enemy_ender::clean();
  field->removeAllCreatures();
  eng::removeFrameListener(frameListener_);
  eng::Engine::current().input().removeSystemListener(systemListener_);
  pause->clean();
  gameLife_->end();
  visitLife_.end();
  field->endPendingWork();
  Scene::clean();
}

// ---------------------------------------------------------------------------
// Creatures placed by the checks

namespace {

std::optional<std::string> finiteField(const nlohmann::json& line, const char* key, bool required) {
  auto it = line.find(key);
  if (it == line.end())
    return required ? std::optional<std::string>(std::string("\"") + key + "\" is missing")
                    : std::nullopt;
  if (!it->is_number() || !std::isfinite(it->get<double>()))
    return std::string("\"") + key + "\" must be a number";
  return std::nullopt;
}

bool hasLevel(const std::string& kind) {
  return kind == "enemy_tap" || kind == "enemy_flick" || kind == "enemy_slash";
}

}  // namespace

std::optional<std::string> checkPlaceLine(const nlohmann::json& line) {
  if (!line.is_object()) return "a place line must be a JSON object";
  const nlohmann::json& k = recordField(line, "place");
  if (!k.is_string()) return "\"place\" must name a kind";
  const std::string kind = k.get<std::string>();
  if (std::find(PLACE_KINDS.begin(), PLACE_KINDS.end(), kind) == PLACE_KINDS.end()) {
    std::string kinds;
    for (const auto& p : PLACE_KINDS) kinds += (kinds.empty() ? "" : ", ") + p;
    return "unknown kind \"" + kind + "\" (one of " + kinds + ")";
  }
  for (const auto& [key, value] : line.items()) {
    (void)value;
    static const std::vector<std::string> known = {"t", "place", "level", "x",
                                                   "y", "fog",   "baby",  "speed"};
    if (std::find(known.begin(), known.end(), key) == known.end())
      return "unknown field \"" + key + "\"";
  }
  if (auto e = finiteField(line, "x", true)) return e;
  if (auto e = finiteField(line, "y", true)) return e;
  if (line.contains("level")) {
    if (!hasLevel(kind)) return kind + " has no level";
    const nlohmann::json& l = line.at("level");
    if (!l.is_number_integer() || l.get<std::int64_t>() < entity::MIN_LEVEL ||
        l.get<std::int64_t>() > entity::MAX_LEVEL)
      return "\"level\" must be a whole number from 0 to 4";
  }
  if (line.contains("fog")) {
    if (kind != "enemy_tap") return "only enemy_tap takes \"fog\"";
    if (!line.at("fog").is_boolean()) return "\"fog\" must be true or false";
  }
  if (line.contains("baby")) {
    if (kind != "enemy_ender") return "only enemy_ender takes \"baby\"";
    if (!line.at("baby").is_boolean()) return "\"baby\" must be true or false";
  }
  if (line.contains("speed")) {
    if (kind == "enemy_ender")
      return "a Warpod crawls at its own speed; enemy_ender takes no \"speed\"";
    if (kind == "nova" || kind == "supernova")
      return "an orb flies to the light on its timer; " + kind + " takes no \"speed\"";
    if (auto e = finiteField(line, "speed", true)) return e;
    if (line.at("speed").get<double>() <= 0) return "\"speed\" must be above 0";
  }
  return std::nullopt;
}

std::optional<std::string> checkSetRadiusLine(const nlohmann::json& line) {
  if (!line.is_object()) return "a set_radius line must be a JSON object";
  for (const auto& [key, value] : line.items()) {
    (void)value;
    if (key != "t" && key != "set_radius") return "unknown field \"" + key + "\"";
  }
  if (auto e = finiteField(line, "set_radius", true)) return e;
  if (line.at("set_radius").get<double>() < 0) return "\"set_radius\" must be 0 or more";
  return std::nullopt;
}

std::optional<std::string> checkSetLine(const nlohmann::json& line) {
  if (!line.is_object()) return "a set line must be a JSON object";
  for (const auto& [key, value] : line.items()) {
    (void)value;
    if (key != "t" && key != "set") return "unknown field \"" + key + "\"";
  }
  const nlohmann::json& set = recordField(line, "set");
  if (!set.is_object()) return "\"set\" must be a record of fields";
  auto amount = [](const std::string& key, const nlohmann::json& v) -> std::optional<std::string> {
    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0)
      return "\"" + key + "\" must be a number of 0 or more";
    return std::nullopt;
  };
  for (const auto& [key, value] : set.items()) {
    if (key == "points" || key == "currentTime" || key == "photonsGained") {
      if (auto e = amount(key, value)) return e;
    } else if (key == "ingame_counters") {
      if (!value.is_object()) return "\"ingame_counters\" must be a record";
      const ingame_counters::IngameCounters probe;
      for (const auto& [name, n] : value.items()) {
        if (auto e = amount(name, n)) return e;
        if (!probe.knows(name)) return "the counters have no \"" + name + "\"";
      }
    } else {
      return "\"set\" cannot set \"" + key +
             "\" (points, currentTime, photonsGained, "
             "ingame_counters)";
    }
  }
  return std::nullopt;
}

void MainGame::applySetLine(const nlohmann::json& line) {
  const nlohmann::json& set = line.at("set");
  if (set.contains("points")) points = set.at("points").get<double>();
  if (set.contains("currentTime")) currentTime = set.at("currentTime").get<double>();
  if (set.contains("photonsGained")) photonsGained = set.at("photonsGained").get<double>();
  if (set.contains("ingame_counters"))
    for (const auto& [name, n] : set.at("ingame_counters").items())
      ingame_counters.set(name, n.get<double>());
}

std::optional<std::string> MainGame::place(const nlohmann::json& line) {
  if (auto err = checkPlaceLine(line)) return err;
  const std::string kind = line.at("place").get<std::string>();
  const vector2 at(line.at("x").get<double>(), line.at("y").get<double>());
  if (at.x < magicres::left() || at.x > magicres::right() || at.y < magicres::top() ||
      at.y > magicres::bottom())
    return kind + " at (" + ingame_counters::jsonNumber(at.x).dump() + ", " +
           ingame_counters::jsonNumber(at.y).dump() + ") lies outside the game screen";
  play_field::CreatureOptions opts;
  if (line.contains("level")) opts.forceLevel = line.at("level").get<int>();
  opts.isFog = line.value("fog", false);
  // Zero when the line gives none: every speed it gives is above 0.
  const double speed = line.value("speed", 0.0);
  play_field::PlayField& f = *field;
  if (kind == "enemy_tap") {
    auto e = f.createTapE(opts);
    e->x = at.x;
    e->y = at.y;
    if (speed > 0) e->move_speed = speed;
    f.faceLight(*e);
    f.tap.list.push_back(e);
  } else if (kind == "enemy_flick") {
    auto e = f.createFlickE(opts);
    f.startSpecter(*e, at);
    if (speed > 0) e->time_factor = speed / enemy_flick::HOP_SPEED;
    e->dgroup->setScale(play_field::SPECTER_SCALE);
    f.flick.list.push_back(e);
  } else if (kind == "enemy_slash") {
    auto e = f.createSlashE(opts);
    f.startTendril(*e, at);
    if (speed > 0) e->timer = rtimer::create(1000 * e->epos.subtract(at).magnitude() / speed);
    f.slash.list.push_back(e);
  } else if (kind == "enemy_ender") {
    const bool baby = line.value("baby", false);
    auto e = f.createEnderE(at, baby ? entity::BABY_ENDER_LIVES : entity::ENDER_LIVES);
    if (baby) e->dgroup->setScale(enemy_ender::BABY_SCALE);
    f.ender.list.push_back(e);
  } else if (kind == "nova" || kind == "supernova") {
    powerups_play::createOrbAt(*this, kind == "supernova", at, "place");
  } else {
    play_field::Shot& s = kind == "bullet" ? f.addBullet(at) : f.addMote(at);
    if (speed > 0) s.r_vel = s.r_vel.normalized().cmult(speed);
  }
  if (kind != "nova" && kind != "supernova")
    spawner::traceSpawn(kind, opts.forceLevel, opts.isFog, at,
                        speed > 0 ? std::optional<double>(speed) : std::nullopt, "place",
                        currentTime);
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The records of the checks

namespace {

nlohmann::ordered_json num(double v) {
  return ingame_counters::jsonNumber(v);
}

template <class L>
std::size_t liveCount(const L& list) {
  std::size_t n = 0;
  for (const auto& e : list)
    if (e && !e->isDead) ++n;
  return n;
}

std::size_t liveDarkmites(const enemy_tap::TapRecord& tap) {
  std::size_t n = 0;
  for (const auto& e : tap.list)
    if (e && play_field::canBeHit(*e)) ++n;
  return n;
}

std::size_t liveShots(const std::vector<play_field::Shot>& list) {
  std::size_t n = 0;
  for (const auto& s : list) n += s.isDead ? 0 : 1;
  return n;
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
  j["counts"] = {{"enemy_tap", liveDarkmites(field->tap)},
                 {"enemy_flick", liveCount(field->flick.list)},
                 {"enemy_slash", liveCount(field->slash.list)},
                 {"enemy_ender", liveCount(field->ender.list)},
                 {"bullets", liveShots(field->bullets)},
                 {"glowbullets", liveShots(field->glowbullets)},
                 {"novas", powerups.novas.size()},
                 {"supernovas", powerups.supernovas.size()},
                 {"fogs", field->fogs.size()}};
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
