/*
 * Runs one device's side of a versus match on top of the shared game screen. Each frame takes
 * touches, advances play if nothing halts it, then refreshes the HUD, the attack column and the
 * bar, and sends the state message. A game ends when dead_ is set, either by this light going out
 * or by the opponent's loss; the game-over step then notices it once and opens the panel. Start,
 * resume, restart and quit are handed to vs_match, which works on this screen's public state. The
 * begin dialog and the tutorial overlay hold play for as long as their pointers are set.
 */
#include "versus/screen_maingame_vs.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/shapes.h"
#include "engine/tween.h"
#include "foundation/gfonts.h"
#include "foundation/lan.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "game_normal/game_hud.h"
#include "game_normal/game_record.h"
#include "game_normal/game_shared.h"
#include "game_normal/game_trace.h"
#include "game_normal/light_rules.h"
#include "game_normal/maingame_combat.h"
#include "game_normal/maingame_touch.h"
#include "game_normal/powerups_play.h"
#include "game_normal/spawner.h"
#include "gameplay/tutpopups.h"
#include "progression/achievements.h"
#include "versus/popup_gameover_vs.h"
#include "versus/vs_record.h"

namespace screen_maingame_vs {

namespace {

nlohmann::ordered_json num(double v) {
  return ingame_counters::jsonNumber(v);
}

}  // namespace

std::unique_ptr<SceneModule> makeModule() {
  return moduleOf([](const nlohmann::json& params) { return VsGame::create(params); });
}

play_options::Options versusPasses(ingame_counters::IngameCounters& counters) {
  play_options::Options o;
  o.drops = false;
  o.stockPanel = false;
  o.frenzyWaves = false;
  o.enderWaves = false;
  o.formations = false;
  o.bloodMoon = false;
  // The strokes here break siphons; they are not written to the console.
  o.gestureLines = false;
  // The options keep the address of the caller's counters, not a copy, so that record has to live
  // as long as the passes that use it.
  o.counters = &counters;
  return o;
}

pause_flow::Options versusPauseOptions() {
  pause_flow::Options o;
  // No stock panel to slide in: the top-right zone is the only one.
  o.powerupZone = false;
  o.menuStartIdx = MENU_FROM_GAME;
  return o;
}

game_end::Rules versusEndRules() {
  game_end::Rules r = game_end::normalRules(false);
  r.modeKey = MODE_KEY;
  r.modestr = "Versus";
  r.postsNewBestTime = false;
  r.writesRestoreRecord = false;
  r.menuStartIdx = MENU_FROM_GAME;
  return r;
}

// ---------------------------------------------------------------------------
// Construction

std::shared_ptr<VsGame> VsGame::create(const nlohmann::json& params) {
  // The constructor is private, which rules out make_shared. Building is a second step because
  // shared_from_this works only once a shared_ptr owns the screen. Parameters that are not an
  // object, null included, count as an empty one.
  std::shared_ptr<VsGame> g(new VsGame());
  g->build(params.is_object() ? params : nlohmann::json::object());
  return g;
}

// The attacks are a member of this class and the field belongs to the base, so C++ destroys the
// attacks first, while the field and the passes they unhook from still stand.
VsGame::~VsGame() = default;

void VsGame::build(const nlohmann::json& params) {
  // The screen's own copy of the link flag; the lobby always passes it.
  multiplayer = isSet(recordField(params, "multiplayer"));
  endRules_ = versusEndRules();
  // This replaces the passes whole, so it has to come before buildAttacks: assigned later, it
  // would wipe the kill, mote and stroke hooks set there.
  passes = versusPasses(ingame_counters);
  startMusic();

  darkresistance = upgrade_getUpgradeLevel("darkresistance");
  luminescence = upgrade_getUpgradeLevel("luminescence");
  const int shields = upgrade_getUpgradeLevel("brightshieldrune");
  background = shiftingbg::create({"normal"});
  insert(background);
  backfireOverlay = attack_looks::makeBackfireOverlay(*this);
  ingame_counters.reset();

  buildFlash();
  backEffects = eng::Group::make(this);
  buildField(shields);
  buildCentreDarkness();
  buildUpperLayers();
  layer_intut = eng::Group::make(this);
  buildPause(versusPauseOptions());
  wirePauseMenu();
  spawner::install(*this);

  field->light->setRadius(light_rules::START_RADIUS);
  darkness->setScale(field->light->r_dradius / 4);
  takeNormalTouches();

  // The bar takes the field's particle system and sits in the interface group, so both must be
  // built by now. It also precedes buildAttacks, whose feedback hook draws on it.
  bar = tugofbar::create({field->psystem});
  interface->insert(bar);
  bar->x = magicres::CENTER_X;
  bar->y = magicres::bottom() - BAR_ABOVE_BOTTOM;
  buildAttacks();

  points = currentTime = 0;
  buildHud(false);
  // The versus HUD shows no score: the points go to the opponent only.
  hud.pointsText->isVisible = false;
  growthTimer = rtimer::create(light_rules::growthPeriodMs(luminescence));
  hidePauseBtnTimer.setEnabled(false);
  listen();

  // Without a link no begin dialog is made, so nothing of this screen's own holds back the first
  // frame of play.
  if (multiplayer) {
    vs_match::install(*this);
    multiplayer_state.began_game = false;
    showBeginGamePopup();
  }
}

void VsGame::buildField(int shields) {
  field = std::make_unique<play_field::PlayField>(*this, *this, shields);
}

// After the passes' options and the field: the attacks hook both.
void VsGame::buildAttacks() {
  attacks = std::make_unique<screen_attacks::ScreenAttacks>(*this, eng::rng());
  passes.onStroke = [](game_screen::GameScreen& g, const std::string& gesture, double x, double y) {
    // The hook is handed the base type; the cast holds because this lambda is installed only in
    // the passes of a VsGame.
    static_cast<VsGame&>(g).attacks->exchange().stroke({x, y}, gesture);
  };
  attacks->onHitFeedback = [this](const std::string& effect, bool mine) {
    // What struck this device shows beside "You"; what it sent, beside
    // "Opponent".
    bar->showEffect(!mine, effect);
  };
  attacks->onSiphonsPlaced = [this](bool drainer) { showSiphonCard(drainer); };

  powerupPanel = eng::Group::make(interface.get());
  powerupPanel->x = magicres::right() - PANEL_IN_FROM_RIGHT;
  powerupPanel->y = magicres::CENTER_Y;
  // The death flag is read at each purchase, not captured when the column is built, so a buy after
  // the light went out is judged as such.
  column = attack_column::setupPowerups(
      *powerupPanel, [this](const std::string& id) { return attacks->exchange().buy(id, dead()); });
}

// The card of the side the siphons put this device on, the first time only.
void VsGame::showSiphonCard(bool drainer) {
  const char* flag = drainer ? tutpopups::FLAG_LIGHT_SIPHON_2 : tutpopups::FLAG_LIGHT_SIPHON;
  if (misc_get(flag) == 1) return;
  if (drainer)
    tutpopups::showLightSiphon2TutorialPopup(this, vs_match::haltHooks());
  else
    tutpopups::showLightSiphonTutorialPopup(this, vs_match::haltHooks());
}

// The overlay follows Backfire's clock, its two pictures cross-fading by
// the game's time while it shows.
void VsGame::showBackfire() {
  // Called from running frames only, so the overlay keeps its last alpha while play is halted. At
  // alpha 0 the cross-fade is skipped, as nothing of it would show.
  const double alpha = attacks->exchange().backfire.overlayAlpha();
  backfireOverlay.group->alpha = alpha;
  if (alpha > 0) attack_looks::applyPulse(backfireOverlay, currentTime);
}

void VsGame::wirePauseMenu() {
  entity::Lifetime& life = visitLife();
  pause->popup->ev_play =
      [g = life.guard([this] { vs_match::pressResume(*this); })](const popup_pause::ItemEvent& ev) {
        if (ev.phase == "release") g();
      };
  // The peer is told and the link stopped before the scene changes. Setting leaving then makes
  // later back presses and leave requests return at once.
  pause->popup->ev_menu = [g = life.guard([this] {
    vs_match::quitAndStop(*this);
    leaving = true;
    pause->leaveForMenu();
  })](const popup_pause::ItemEvent& ev) {
    if (ev.phase == "release") g();
  };
}

void VsGame::startMusic() {
  raudio().playBgm("bgm_main");
}

void VsGame::restoreCounters(const nlohmann::json& ctrs) {
  ingame_counters.assignFrom(ctrs);
}

void VsGame::setCounter(const std::string& name, double value) {
  ingame_counters.set(name, value);
}

popup_pause::ShowOptions VsGame::pauseLook() const {
  popup_pause::ShowOptions look;
  look.frenzyMode = frenzyMode;
  return look;
}

// ---------------------------------------------------------------------------
// The frame

bool VsGame::haltedByScreen() const {
  // The two pointers are the halt state themselves, so whatever closes a popup must also reset its
  // pointer, or play would never go on.
  return intut_popup || begin_game_popup;
}

// Only runFrame depends on play running; the HUD, state messages, bar and popups advance while
// halted too. The game-over step follows runFrame, so a light that goes out opens its panel in the
// same frame.
void VsGame::onFrame(double dt) {
  if (cleaned_) return;
  // A touch or popup callback may drop the last outside reference to the screen; this one keeps it
  // alive until the frame is done.
  const auto keep = shared_from_this();
  maingame::calcTouchEvents(*this);
  tickOpenPopups(dt);
  if (running()) runFrame(dt);
  updateHud();
  column.show(meterLevel());
  sendStateEvery(dt);
  bar->setRatio(barRatio());
  bar->tick(dt);
  gameOverStep();
  pause->tickPaused(dt);
  if (auto card = tutorial_.tutorial_popup.lock()) card->tick(dt);
  if (begin_game_popup) begin_game_popup->tick(dt);
  field->psystem->tick(dt);
  if (game_trace::gameTraceOn()) eng::logLine("GAME " + gameRecord().dump());
}

// Game time moves only here, so halted frames add nothing to it. The order matters: enemies move
// before they are tested against the light, the light's end is decided after those hits, and
// deleted objects are swept only when these steps are through with them.
void VsGame::runFrame(double dt) {
  currentTime += dt;
  recordNoPowerup();
  // The drain gets the growth target by reference and may change it inside the growth step, so the
  // darkness scaled on the next line already reflects the outcome.
  growLight(dt, [this, dt](double& target) { attacks->drain(dt, target); });
  darkness->setScale(field->light->r_dradius / 4);
  darkness->isVisible = true;
  tickLightAndBackground(dt);
  powerups_play::tickPowerupOrbs(*this, dt);
  spawner::spawnEnemies(*this, dt, currentTime);
  maingame::resolveExplosions(*this);
  maingame::moveEnemies(*this, dt);
  maingame::collideWithLight(*this);
  if (takeLightOut()) lightWentOut();
  field->sweepDeleted();
  // With no waves in a versus game, the wave logic only ends a frenzy an
  // attack started.
  spawner::runWaveLogic(*this, dt);
  maingame::runScreenEffects(*this, dt);
  // Clears the latch gameOverStep sets, so that the next game can end as well. In the frame where
  // the light goes out this still runs before that step, which sets the latch again.
  inGameOverMode = false;
  runTutorialTimer(dt);
  recordMaxRadius();
  field->tickFogs(dt);
  attacks->runningFrame(dt);
  showBackfire();
  holdZones();
}

void VsGame::runTutorialTimer(double dt) {
  if (!tickEnemyTutorial) return;
  enemyTutorialTimer.tick(dt);
  if (!enemyTutorialTimer.isFinished()) return;
  // Dropped before the sequence opens, so the following frames return at the first line instead of
  // opening it again. The timer counts running frames only, which keeps the card from appearing
  // over the begin dialog.
  tickEnemyTutorial = false;
  tutpopups::showTutorialSequence(this, {tutpopups::VERSUS_SEQUENCE}, vs_match::haltHooks());
}

// In every state of the screen while the link is up, paused or not.
void VsGame::sendStateEvery(double dt) {
  if (!multiplayer) return;
  stateTimer.tick(dt);
  // One check a frame means one message at most: a frame of 900 ms sends a single state, not
  // three.
  if (!stateTimer.isFinished()) return;
  stateTimer.reset();
  vs_match::sendState(*this);
}

void VsGame::gameOverStep() {
  // Both endings come through here, told apart only by the win flag. The latch is set at once, so
  // later frames of the same ended game neither record the result nor open the panel a second
  // time.
  if (!dead_ || inGameOverMode) return;
  inGameOverMode = true;
  deathTime = currentTime;
  multiplayer_state.deathTime = currentTime;
  game_trace::traceEvent("gameover", currentTime, {{"win", multiplayer_state.win}});
  achievements::checkForAchievements();
  fadeDarknessOut();
  vs_record::recordResult(multiplayer_state, points);
  showGameoverPopup(multiplayer_state.win);
  vs_match::sendGameover(*this, currentTime);
  fadeEnemies();
  if (gameEnd.r_showMissionsPopup) game_end::openMissionsPopup(*this);
  // Raised one after another, so the later ones end up in front of the earlier. The points text is
  // left out because this HUD keeps it hidden.
  for (const auto& n : std::initializer_list<std::shared_ptr<eng::Node>>{
           hud.timeText, hud.timeIcon, hud.photonsText, hud.photonIcon})
    n->toFront();
}

double VsGame::barRatio() const {
  // Once over, both sides report a radius of 0, and the loser's own light
  // keeps the radius it had when it went out: by the shares alone the loser
  // would read the whole bar as its own. A lost game is all the opponent's.
  if (dead_ && !multiplayer_state.win) return -1;
  const double r = field->light->r_radius;
  // Only a missing report becomes 32; a reported 0 is kept. With an own radius of 48 and no report
  // the bar reads 96 / 80 - 1 = 0.2, and against a reported 0 it reads 1.
  const double o = multiplayer_state.other_life.value_or(UNREPORTED_RADIUS);
  // For radii of 0 or more the result stays within -1 and 1, and equal lights give 0. Two radii of
  // 0 also give 0, which avoids dividing by zero.
  return r + o > 0 ? 2 * r / (r + o) - 1 : 0;
}

// ---------------------------------------------------------------------------
// The meter

void VsGame::addMeter(int n) {
  attacks->exchange().meter.add(n);
}

int VsGame::meterLevel() const {
  return attacks->exchange().meter.level();
}

void VsGame::setMeterLevel(int level) {
  // The check line was refused outside 0 to 1000 already.
  attacks->exchange().meter.set(level);
}

// ---------------------------------------------------------------------------
// The begin dialog and the opponent's card

void VsGame::showBeginGamePopup() {
  popup_confirm::Options o;
  o.text = BEGIN_TEXT;
  o.yes_text = "Start";
  o.no_text = "Exit";
  o.w = 650;
  o.h = 291;
  o.text_yOff = 16;
  o.btn_yOff = -16;
  o.darkalpha = 0.3;
  o.doesnt_close = true;
  auto dialog = popup_confirm::create(o);
  insert(dialog);
  dialog->x = magicres::CENTER_X;
  dialog->y = magicres::CENTER_Y;
  entity::Lifetime& life = visitLife();
  dialog->yesFunc = life.guard([this] { vs_match::pressStart(*this); });
  dialog->noFunc = life.guard([this] { leaveForMenu(MENU_FROM_BEGIN_DIALOG, "fade"); });
  // The dialog stores this callback, so a strong pointer in it would make the dialog own itself
  // and never be freed.
  std::weak_ptr<popup_confirm::Dialog> weak = dialog;
  dialog->destroyFunc = life.guard([this, weak] {
    // Only the dialog that is still current clears the pointer, so an old one destroyed late
    // cannot take down the halt of a newer one.
    if (begin_game_popup == weak.lock()) {
      begin_game_popup.reset();
      hidingBGP = false;
    }
  });
  begin_game_popup = dialog;
  dialog->show();
}

void VsGame::hideBeginGamePopup() {
  // Does nothing without a dialog or when one is already on its way out, so repeated calls are
  // harmless. Play is released not by this call but when destroyFunc resets the pointer.
  if (!begin_game_popup || hidingBGP || begin_game_popup->closing) return;
  hidingBGP = true;
  begin_game_popup->close();
}

void VsGame::showInTutPopup() {
  // Any overlay still up goes first, so a repeated request leaves one overlay rather than a stack
  // of which only the last could be removed.
  closeInTutPopup();
  auto group = eng::Group::make(layer_intut.get());
  auto shade = magicres::newFullScreenRect(group.get());
  shade->setFillColor(0, 0, 0);
  shade->alpha = INTUT_ALPHA;
  shade->isHitTestable = true;
  shade->addTouchListener([](const eng::TouchEvent&) { return true; });
  auto text = eng::Text::make(group.get(), INTUT_TEXT, magicres::CENTER_X, magicres::CENTER_Y,
                              gfonts::fonts().vezus, INTUT_TEXT_SIZE);
  text->align = eng::TextAlign::Center;
  group->alpha = 0;
  game_shared::fadeTo(visitLife(), group, 1, INTUT_FADE_MS);
  intut_popup = group;
}

void VsGame::closeInTutPopup() {
  // There is no fade on the way out: the overlay and the halt it causes end together. Calling this
  // with no overlay is allowed.
  if (intut_popup) intut_popup->removeSelf();
  intut_popup.reset();
}

// ---------------------------------------------------------------------------
// The end of a game, and a new one

void VsGame::endAsWin() {
  // A game already lost here stays lost even if the opponent's end arrives afterwards. Otherwise
  // setting dead_ is enough to bring up the panel, since the next frame's gameOverStep reacts to
  // it.
  if (dead_) return;
  dead_ = true;
  multiplayer_state.win = true;
  recordCounters();
}

void VsGame::restartGame() {
  // Only an ended game can ask for a restart. Nothing is cleared here; the screen darkens while
  // the handshake runs, and the clearing itself is in reset().
  if (!dead_) return;
  game_shared::fadeTo(visitLife(), darkness, 1, game_screen::RESTART_FADE_MS);
  vs_match::pressRestart(*this);
}

void VsGame::reset() {
  // Traced first, so the line carries the ended game's time before the steps below can change it.
  // A seed not yet set is written as 0.
  game_trace::traceEvent("restart", currentTime,
                         {{"seed", multiplayer_state.game_seed.value_or(0)}});
  resetNormalField();
  // The meter empties and the siphons and providers go; an armed Backfire
  // stays armed into the new game.
  attacks->reset();
  startMusic();
  background->showNormal();
  // The frenzy flag and the wave state, which holds the frenzy's timer, are cleared together; a
  // flag left on would have the attack record read a fresh timer.
  frenzyMode = enderMode = false;
  field->removeShots();
  waves = {};
  field->tap.creation_counter = field->flick.creation_counter = field->slash.creation_counter = 0;
  // Comes last, so the new game starts on a field, meter and wave state that are already cleared.
  vs_match::newGame(*this);
}

void VsGame::showGameoverPopup(bool win) {
  popup_gameover_vs::Params p;
  p.ctrs = countersJson();
  p.win = win;
  p.score = points;
  p.time = currentTime;
  auto panel = popup_gameover_vs::create(std::move(p));
  popup_gameover = panel;
  gameOverLayer->insert(panel);
  panel->x = magicres::CENTER_X;
  panel->y = magicres::CENTER_Y;
  entity::Lifetime& life = visitLife();
  // Restart and menu use this screen and are therefore guarded by its lifetime; the stats and
  // store callbacks capture nothing and need no guard.
  panel->restartFunc = life.guard([this] { restartGame(); });
  panel->menuFunc = life.guard([this] { leaveForMenu(MENU_FROM_GAME, "crossfade"); });
  panel->statsFunc = [] { game_end::hopTo("screen_highscores"); };
  panel->storeFunc = [] { game_end::hopTo("screen_upgrades"); };
  std::weak_ptr<Popup> weak = panel;
  // As with the begin dialog, the callback holds the panel weakly and clears the pointer only if
  // it still names this panel, not one opened since.
  panel->destroyFunc = life.guard([this, weak] {
    if (popup_gameover == weak.lock()) popup_gameover.reset();
  });
  panel->show();
}

// ---------------------------------------------------------------------------
// Pausing and leaving

void VsGame::pauseByHold() {
  vs_match::pauseByHold(*this);
}

void VsGame::pauseLocally() {
  // The flag is set only when this call starts the pause. A pause already standing, perhaps one
  // shared with the opponent, keeps its kind and so its way of resuming.
  if (!paused()) localPause = true;
  pause->onSuspend();
}

bool VsGame::onBack() {
  // The cases are tried in order: already leaving, begin dialog, ended game, running game. False
  // means the press was not used here.
  if (pause->handledBack || leaving) return false;
  if (begin_game_popup && !dead_) {
    // A dialog that is already closing still uses up the press, so it neither leaves the match nor
    // falls through to a pause.
    if (!begin_game_popup->closing) leaveForMenu(MENU_FROM_BEGIN_DIALOG, "fade");
    return true;
  }
  if (dead_) {
    // After the end, back means leaving, so the peer is told before the pause flow takes over.
    vs_match::quitAndStop(*this);
    leaving = true;
    return pause->onBack();
  }
  // During the resume countdown the flag is left as it was, so a press there does not turn a
  // shared pause into a local one.
  if (!paused() && !pause->countingDown()) localPause = true;
  return pause->onBack();
}

void VsGame::onSystemEvent(eng::SystemEvent ev) {
  // Decided before the base class handles the event, while paused() still tells the state from
  // before the suspend.
  if (ev == eng::SystemEvent::Suspend && !dead_ && !paused()) localPause = true;
  GameScreen::onSystemEvent(ev);
}

void VsGame::leaveForMenu(int startidx, const char* effect) {
  // Two quick presses, or a button and the back key together, leave just once. Marking the back
  // key as handled further down makes onBack refuse from then on.
  if (leaving) return;
  vs_match::quitAndStop(*this);
  leaving = true;
  pause->handledBack = true;
  // Compared as a string because == on two char pointers would compare addresses. Any effect other
  // than "fade" takes the hopTo branch, which is not given the name.
  if (std::string(effect) == "fade") {
    stagehand().changeScene({{"startidx", startidx}}, "screen_mainmenu", "fade");
  } else {
    game_end::hopTo("screen_mainmenu", {{"startidx", startidx}});
  }
}

void VsGame::showPauseWithoutResume() {
  if (cleaned_ || leaving) return;
  // A pause menu that is already open is altered in place rather than opened again; otherwise a
  // new one opens with its play item hidden.
  if (paused())
    pause->popup->hideResume();
  else
    showPause({.hide_play = true});
}

void VsGame::cleanOwnParts() {
  // The link's listeners of this screen go with it; the link itself stays
  // for whichever screen stops it.
  vs_match::dropListeners(*this);
  // These handlers were put on the shared popup by wirePauseMenu and act on this screen, so they
  // are taken off with its other parts.
  pause->popup->ev_play = nullptr;
  pause->popup->ev_menu = nullptr;
}

// ---------------------------------------------------------------------------
// Checks

std::optional<std::string> VsGame::place(const nlohmann::json& line) {
  return placeOnField(line);
}

nlohmann::ordered_json VsGame::gameRecord() const {
  nlohmann::ordered_json j =
      game_record::head({currentTime, running(), dead_, points, field->light->r_radius,
                         field->light->currentShieldCount, photonsGained});
  j["multiplayer"] = multiplayer;
  const vs_match::MatchState& m = multiplayer_state;
  nlohmann::ordered_json state;
  state["began_game"] = m.began_game;
  state["done_server"] = m.done_server;
  state["done_client"] = m.done_client;
  state["pause_done_server"] = m.pause_done_server;
  state["pause_done_client"] = m.pause_done_client;
  state["restart_done_server"] = m.restart_done_server;
  state["restart_done_client"] = m.restart_done_client;
  state["win"] = m.win;
  state["deathTime"] = num(m.deathTime);
  j["multiplayer_state"] = std::move(state);
  // An unset seed is written as null, so a check can tell it from a seed of 0. The opponent's
  // radius below works alike: null until reported, where the bar assumes 32.
  j["game_seed"] = m.game_seed ? nlohmann::ordered_json(*m.game_seed) : nlohmann::ordered_json();
  j["meter_level"] = meterLevel();
  j["opponent"] = {{"radius", m.other_life ? num(*m.other_life) : nlohmann::ordered_json()},
                   {"deathTime", num(m.other_deathTime)}};
  j["frenzyMode"] = frenzyMode;
  j["attacks"] = attacks->record();
  j["counts"] = game_record::fieldCounts(*field);
  pause_flow::addRecordFields(*pause, holdRings(), j);
  j["local_pause"] = localPause;
  j["begin_dialog"] = begin_game_popup != nullptr;
  j["intut"] = intut_popup != nullptr;
  j["panel"] = popup_gameover != nullptr;
  j["ingame_counters"] = ingame_counters.toJson();
  return j;
}

}  // namespace screen_maingame_vs
