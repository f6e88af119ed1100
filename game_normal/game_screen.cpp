#include "game_normal/game_screen.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/timer.h"
#include "foundation/lib_gesture.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "game_normal/game_shared.h"
#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame_touch.h"
#include "game_normal/popup_gameover.h"
#include "gameplay/enemy_ender.h"
#include "gameplay/enemy_tap.h"

namespace game_screen {

GameScreen::~GameScreen() {
  if (!cleaned_ && eng::Engine::hasCurrent())
    eng::Engine::current().input().removeSystemListener(systemListener_);
}

// ---------------------------------------------------------------------------
// Building

void GameScreen::buildFlash() {
  flashRect = magicres::newFullScreenRect(this);
  flashRect->setFillColor(255, 255, 255);
  flashRect->alpha = 0;
}

void GameScreen::buildCentreDarkness() {
  darkness = eng::Group::make(this);
  darkness->x = magicres::CENTER_X;
  darkness->y = magicres::CENTER_Y;
  vignette = eng::Image::make(darkness.get(), VIGNETTE_IMAGE);
  frameVignette();
  darknessRect = eng::Rect::make(darkness.get(), 0, 0, magicres::width(), magicres::height());
  darknessRect->setFillColor(0, 0, 0);
  darknessRect->alpha = 0;
}

// The vignette is black beyond its disc but only so wide: once the light is
// small its picture no longer spans the screen, so the darkness goes on past
// its edges. Four black bands reach far enough for the smallest light's scale
// on the widest screen.
void GameScreen::frameVignette() {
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

void GameScreen::buildUpperLayers() {
  effects = eng::Group::make(this);
  interface = eng::Group::make(this);
  pauseLayer = eng::Group::make(this);
  pauseLayer->isVisible = false;
  gameOverLayer = eng::Group::make(this);
  hudLayer = eng::Group::make(this);
}

void GameScreen::buildPause(pause_flow::Options options) {
  pause = std::make_unique<pause_flow::PauseFlow>(*this, options);
  pause->install();
}

void GameScreen::buildHud(bool withWave) {
  hud = game_hud::build(*hudLayer, withWave);
  updateHud();
}

void GameScreen::takeNormalTouches() {
  const std::weak_ptr<GameScreen> weak = std::static_pointer_cast<GameScreen>(shared_from_this());
  field->flickTouch = [weak](const eng::TouchEvent& ev) {
    auto g = weak.lock();
    return g && maingame::flickTouch(*g, ev);
  };
  background->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (auto g = weak.lock()) maingame::backgroundTouch(*g, ev);
    return false;  // the stroke recogniser's own listener sees it too
  });
  lib_gesture::load();
}

void GameScreen::listen() {
  // The scene manager brings the frames and the back key.
  const std::weak_ptr<GameScreen> weak = std::static_pointer_cast<GameScreen>(shared_from_this());
  systemListener_ = eng::Engine::current().input().addSystemListener([weak](eng::SystemEvent ev) {
    if (auto g = weak.lock()) g->onSystemEvent(ev);
  });

  addShoutout("place", [this](const nlohmann::json& line) {
    if (auto err = place(line)) eng::logLine(std::string(sceneName()) + ": place refused: " + *err);
  });
  addShoutout("set", [this](const nlohmann::json& line) {
    if (auto err = game_trace::checkSetLine(line))
      eng::logLine(std::string(sceneName()) + ": set refused: " + *err);
    else if (line.at("set").contains("meter_level") && !hasAttackMeter())
      eng::logLine(std::string(sceneName()) + ": set refused: this screen has no attack meter");
    else
      applySetLine(line);
  });
  addShoutout("light_out", [this](const nlohmann::json& line) {
    if (auto err = game_trace::checkLightOutLine(line))
      eng::logLine(std::string(sceneName()) + ": light_out refused: " + *err);
    else
      lightOutAsked_ = !dead_;
  });
  addShoutout("set_radius", [this](const nlohmann::json& line) {
    if (auto err = game_trace::checkSetRadiusLine(line))
      eng::logLine(std::string(sceneName()) + ": set_radius refused: " + *err);
    else
      field->light->setRadius(std::min(maxRadius(), line.at("set_radius").get<double>()));
  });
}

void GameScreen::applySetLine(const nlohmann::json& line) {
  const nlohmann::json& set = line.at("set");
  if (set.contains("points")) points = set.at("points").get<double>();
  if (set.contains("currentTime")) currentTime = set.at("currentTime").get<double>();
  if (set.contains("photonsGained")) photonsGained = set.at("photonsGained").get<double>();
  if (set.contains("meter_level")) setMeterLevel(set.at("meter_level").get<int>());
  if (set.contains("ingame_counters"))
    for (const auto& [name, n] : set.at("ingame_counters").items())
      setCounter(name, n.get<double>());
}

void GameScreen::restoreFrom(const nlohmann::json& skr) {
  // The game it holds was credited when it ended.
  dead_ = true;
  gameEnd.credited = true;
  points = game_shared::savedNumber(skr, "score");
  currentTime = game_shared::savedNumber(skr, "time");
  restoreCounters(recordField(skr, "ctrs"));
  updateHud();
}

// ---------------------------------------------------------------------------
// The frame

bool GameScreen::running() const {
  return !dead_ && !showingInstructions && !pause->stopsPlay() &&
         !tutorial_.hasPauseTutorialPopup && !popup_gameover && !haltedByScreen();
}

bool GameScreen::takeLightOut() {
  const bool asked = lightOutAsked_ && !dead_;
  lightOutAsked_ = false;
  return asked;
}

void GameScreen::recordNoPowerup() {
  if (usedAPowerup) return;
  passCounters().set("longest_time_without_powerup", currentTime);
  if (currentTime >= ingame_counters::HEADSTRONG_MS) ingame_counters::flagOnce("headstrong");
}

void GameScreen::growLight(double dt, const std::function<void(double& target)>& drain) {
  const double r = field->light->r_radius;
  double next = r;
  growthTimer.tick(dt);
  if (growthTimer.isFinished()) {
    growthTimer.reset();
    next = r + 1;
  }
  if (drain) drain(next);
  if (pendingLifeGain > 0) {
    next += pendingLifeGain;
    pendingLifeGain = 0;
  }
  if (next != r) setPlayerRadius(next);
}

void GameScreen::tickLightAndBackground(double dt) {
  field->light->tick(dt);
  background->tick(dt);
}

void GameScreen::recordMaxRadius() {
  ingame_counters::recordRadius(passCounters(), field->light->r_radius);
}

void GameScreen::tickOpenPopups(double dt) {
  if (popup_gameover) popup_gameover->tick(dt);
  if (popup_missions) popup_missions->tick(dt);
}

void GameScreen::updateHud(game_hud::Refresh what) {
  game_hud::update(hud, currentTime, points, photonsGained, hudWave(), what);
}

void GameScreen::gameOverOnce() {
  if (!dead_ || inGameOverMode) return;
  deathTime = currentTime;
  game_trace::traceEvent("gameover", currentTime);
  game_end::gameOverSequence(*this);
  inGameOverMode = true;
}

void GameScreen::holdZones() {
  std::vector<pause_flow::Hold*> holds;
  holds.reserve(swipeInfo.size());
  for (auto& [id, s] : swipeInfo) holds.push_back(&s);
  pause->holdZones(holds);
}

int GameScreen::holdRings() const {
  int n = 0;
  for (const auto& [id, s] : swipeInfo) n += s.fillbar ? 1 : 0;
  return n;
}

int GameScreen::panelStep() const {
  auto panel = std::dynamic_pointer_cast<popup_gameover::PopupGameover>(popup_gameover);
  return panel ? panel->stepsDone() : 0;
}

// ---------------------------------------------------------------------------
// Application events and pause

void GameScreen::onSystemEvent(eng::SystemEvent ev) {
  if (dead_) return;
  // A game already credited (left through the pause menu, the hop still
  // under way) has nothing more to give.
  if (ev == eng::SystemEvent::Exit && !credited()) recordCounters();
  if (ev == eng::SystemEvent::Suspend) pause->onSuspend();
}

void GameScreen::showPause(popup_pause::ShowOptions opts) {
  pause->showPause(opts);
}

void GameScreen::hidePause() {
  pause->hidePause();
}

void GameScreen::pauseCreatureSprites() {
  enemy_tap::pauseAllSprites();
  enemy_ender::pauseAllSprites();
}

void GameScreen::resumeCreatureSprites() {
  enemy_tap::resumeAllSprites();
  enemy_ender::resumeAllSprites();
}

std::size_t GameScreen::liveEnemyCount() const {
  return field->tap.list.size() + field->flick.list.size() + field->slash.list.size() +
         field->ender.list.size();
}

void GameScreen::pauseEvent(const std::string& name) {
  game_trace::traceEvent(name, currentTime);
}

// ---------------------------------------------------------------------------
// Owner operations

void GameScreen::noteKill(const std::string& kind, std::optional<int> lvl) {
  registerKill(kind, lvl);
  if (passes.onKill) passes.onKill(*this, kind, lvl);
}

void GameScreen::registerKill(const std::string& kind, std::optional<int> lvl) {
  passCounters().countKill(kind, lvl);
  ingame_counters::checkKillFlags(passCounters(), lvl);
}

void GameScreen::flashScreen() {
  if (!flashTimer) flashTimer = rtimer::create(light_rules::FLASH_MS);
}

void GameScreen::flashTeleport() {
  flashTeleportTimer = rtimer::create(light_rules::FLASH_MS);
}

void GameScreen::createFog(const vector2& at) {
  field->createFog(at);
}

enemy_slash::SlashEnemy* GameScreen::createSlashEinner(const entity::SlashChildOptions& opts) {
  return field->createSlashEinner(opts);
}

void GameScreen::onDelete(const std::string& type) {
  if (type == "slash") field->slash.checkDelFlag = true;
}

void GameScreen::addMultPoint(double n) {
  addPoints(passes.killPoints ? passes.killPoints(*this, n)
                              : std::floor(field->light->r_radius * n));
}

void GameScreen::addPoints(double n) {
  points = light_rules::roundHalfUp(points + n);
}

void GameScreen::addPhotons(int n) {
  photonsGained += n;
}

void GameScreen::playerGainLife(double n) {
  pendingLifeGain += n;
}

void GameScreen::playerShowAbsorbEffect(const entity::AbsorbOptions& opts) {
  field->light->showAbsorbEffect(opts);
}

void GameScreen::setPlayerRadius(double r) {
  field->light->setGradualRadius(std::min(maxRadius(), r));
}

void GameScreen::vibrateScreen(double ms) {
  vibrateTimer = rtimer::create(ms);
  system_vibrate();
}

void GameScreen::enemyTapShoot(const std::shared_ptr<eng::Node>& bullet) {
  game_shared::takeOverBullet(*field, bullet);
}

void GameScreen::createGlowBullet(const vector2& pos) {
  field->addMote(pos);
}

// ---------------------------------------------------------------------------
// The end of a game, and a new one

void GameScreen::lightWentOut() {
  if (dead_) return;
  dead_ = true;
  game_trace::traceEvent("death", currentTime);
  game_shared::fadeTo(gameLife(), darknessRect, 1, DEATH_DARKEN_MS);
  raudio().stopBgm(DEATH_MUSIC_FADE_MS);
  raudio().playSfx("sfx_youdied", {.channel = Raudio::YOUDIED_CHANNEL});
  recordCounters();
}

void GameScreen::recordCounters() {
  game_trace::traceEvent("recordCounters", currentTime);
  if (game_end::recordCounters(*this)) game_trace::traceEvent("credited", currentTime);
}

void GameScreen::restartGame() {
  if (!dead_) return;
  game_trace::traceEvent("restart", currentTime);
  // The visit's tween: the new game's reset ends the old game's.
  game_shared::fadeTo(visitLife(), darkness, 1, RESTART_FADE_MS);
  reset();
}

void GameScreen::resetCore() {
  deathTime = -1;
  lightOutAsked_ = false;
  points = currentTime = pendingLifeGain = photonsGained = 0;
  // The old game's pending work (explosion delays, the death fade) ends here.
  gameLife_->end();
  gameLife_ = std::make_unique<entity::Lifetime>();
  ++generation_;
  gameEnd.newGame();
}

void GameScreen::resetNormalField() {
  passCounters().reset();
  gesture_history.clear();
  field->slash_e_counter = 0;
  deferredExplosionCalc.clear();
  // A record the old game's pending work still queues carries the old
  // generation.
  resetCore();
  bringFieldBack();
  field->removeFogs();
  field->removeAllCreatures();
  dead_ = false;
  field->light->setRadius(light_rules::START_RADIUS);
  field->light->reset();
  field->light->flashing = field->light->repelling = false;
}

void GameScreen::bringFieldBack() {
  game_shared::fadeTo(gameLife(), field->field, 1, RESTART_FADE_MS);
  game_shared::fadeTo(gameLife(), field->lightLayer, 1, RESTART_FADE_MS);
  game_shared::fadeTo(gameLife(), darknessRect, 0, RESTART_FADE_MS);
}

void GameScreen::fadeDarknessOut() {
  game_shared::fadeTo(visitLife(), darkness, 0, game_end::DARKNESS_FADE_MS);
}

void GameScreen::fadeEnemies() {
  auto fade = [this](const auto& list) {
    for (const auto& e : list)
      if (e) game_shared::fadeTo(gameLife(), e->dgroup, 0, game_end::DARKNESS_FADE_MS);
  };
  fade(field->tap.list);
  fade(field->flick.list);
  fade(field->slash.list);
  fade(field->ender.list);
}

std::optional<std::string> GameScreen::placeOnField(const nlohmann::json& line) {
  if (auto err = game_trace::checkPlaceLine(line)) return err;
  const std::string kind = line.at("place").get<std::string>();
  const vector2 at(line.at("x").get<double>(), line.at("y").get<double>());
  if (at.x < magicres::left() || at.x > magicres::right() || at.y < magicres::top() ||
      at.y > magicres::bottom())
    return kind + " at (" + ingame_counters::jsonNumber(at.x).dump() + ", " +
           ingame_counters::jsonNumber(at.y).dump() + ") lies outside the game screen";
  play_field::CreatureOptions opts;
  if (line.contains("level")) opts.forceLevel = line.at("level").get<int>();
  opts.isFog = line.value("fog", false);
  // A speed of 0 makes a creature that stands where it is put.
  const std::optional<double> speed = game_trace::placeSpeed(line);
  play_field::PlayField& f = *field;
  if (kind == "enemy_tap") {
    auto e = f.createTapE(opts);
    e->x = at.x;
    e->y = at.y;
    if (speed) e->move_speed = *speed;
    f.faceLight(*e);
    f.tap.list.push_back(e);
  } else if (kind == "enemy_flick") {
    auto e = f.createFlickE(opts);
    f.startSpecter(*e, at);
    if (speed) e->time_factor = *speed / enemy_flick::HOP_SPEED;
    e->dgroup->setScale(play_field::SPECTER_SCALE);
    f.flick.list.push_back(e);
  } else if (kind == "enemy_slash") {
    auto e = f.createSlashE(opts);
    f.startTendril(*e, at);
    if (speed) e->timer = rtimer::create(1000 * e->epos.subtract(at).magnitude() / *speed);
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
    if (speed) s.r_vel = s.r_vel.normalized().cmult(*speed);
  }
  if (kind != "nova" && kind != "supernova")
    game_trace::traceSpawn(kind, opts.forceLevel, opts.isFog, at, speed, "place", currentTime);
  return std::nullopt;
}

void GameScreen::clean() {
  if (cleaned_) return;
  cleaned_ = true;
  cleanOwnParts();
  enemy_tap::clean();
  enemy_ender::clean();
  field->removeAllCreatures();
  eng::Engine::current().input().removeSystemListener(systemListener_);
  gameLife_->end();
  visitLife_.end();
  field->endPendingWork();
  Scene::clean();
}

}  // namespace game_screen
