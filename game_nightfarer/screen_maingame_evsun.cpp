/*
 * Runs a game in which a tilted device steers a light through a world larger than the screen, from
 * building the scene to restarting a lost run in place. Input handlers mostly just store what
 * arrives, touches in a queue and tilt in accelDir, and the next running frame works from that.
 * onFrame() drives popups, HUD, pause and particles in whatever state the game is, and calls
 * runFrame() for the play itself while running() holds. Growth collects in pendingLifeGain until
 * growLight() applies it. Darkness, parallax and camera are all derived from the light's position,
 * so code that moves the light must place them again.
 */
#include "game_nightfarer/screen_maingame_evsun.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "engine/timer.h"
#include "engine/tween.h"
#include "foundation/gamesettings.h"
#include "foundation/lib_gesture.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "game_nightfarer/evsun_contact.h"
#include "game_nightfarer/evsun_debug_row.h"
#include "game_nightfarer/evsun_rules.h"
#include "game_nightfarer/evsun_spawning.h"
#include "game_nightfarer/evsun_totems.h"
#include "game_normal/game_record.h"
#include "game_normal/game_shared.h"
#include "game_normal/game_trace.h"
#include "game_normal/ingame_counters.h"
#include "game_normal/light_rules.h"
#include "game_normal/popup_gameover.h"
#include "game_normal/stroke_history.h"
#include "gameplay/tilt_steering.h"
#include "gameplay/totem_auras.h"
#include "gameplay/totem_explosions.h"
#include "gameplay/totem_kit_glue.h"
#include "gameplay/totem_loops.h"
#include "gameplay/tutpopups.h"

namespace screen_maingame_evsun {

namespace rules = evsun_rules;

namespace {

// Largest offset, in whole units on each axis, while the light flashes or repels.
constexpr int kLightShake = 3;

nlohmann::ordered_json num(double v) {
  return ingame_counters::jsonNumber(v);
}

nlohmann::ordered_json pair(const vector2& v) {
  return nlohmann::ordered_json::array({num(v.x), num(v.y)});
}

}  // namespace

// Passes no rules on, so this module's scene gets the default, Rules::evsun().
std::unique_ptr<SceneModule> makeModule() {
  return moduleOf([](const nlohmann::json& params) { return EvsunGame::create(params); });
}

vector2 Bounds::clamp(const vector2& p) const {
  return {std::clamp(p.x, left, right), std::clamp(p.y, top, bottom)};
}

// With a visible screen of 480 by 320, x runs from -480 to 480 and y from -320 at the top to 320
// at the bottom.
Bounds world() {
  const double w = magicres::width(), h = magicres::height();
  return {-w, w, -h, h};
}

// The inset must stay below the visible width and height: past that, left would exceed right, and
// clamp() on such bounds is undefined.
Bounds totemArea() {
  Bounds b = world();
  const double in = rules::TOTEM_AREA_INSET;
  return {b.left + in, b.right - in, b.top + in, b.bottom - in};
}

pause_flow::Options evsunPauseOptions() {
  pause_flow::Options o;
  // One zone, the top-right one; a spent hold leaves the other fingers be.
  o.powerupZone = false;
  o.pauseClearsAllHolds = false;
  o.recordEnemiesWhilePaused = false;
  // Leaving a live run through the menu loses it, as the confirm text warns.
  o.creditOnMenu = false;
  // The music and the totem loops come back as soon as the popup has closed.
  o.soundsResumeAtCountdownEnd = false;
  o.menuStartIdx = 2;
  return o;
}

game_end::Rules evsunEndRules() {
  game_end::Rules r;
  r.modeKey = MODE_KEY;
  r.modestr = DISPLAY_NAME;
  // Each board hears of a run only when it beat the best.
  r.postBoardsEveryGame = false;
  // The counter named on the right of the first pair is the one noteTimeWithoutMote() writes, so
  // the two strings must stay the same.
  r.raises = {{"evsun_max_time_no_light", "max_time_without_absorbing_light"},
              {"max_radius", "max_radius"}};
  r.pacifistAndDeathbringer = false;
  r.additions = {{"tap_killed", "tap_kills"},
                 {"flick_killed", "flick_kills"},
                 {"slash_killed", "slash_kills"},
                 {"times_died", ""}};
  r.menuStartIdx = 2;
  return r;
}

// Fields not set here keep the defaults from the struct. contactDamage and moteGrowth have no
// default there, so a variant that starts from a bare Rules has to supply both; calling an empty
// std::function throws.
Rules Rules::evsun() {
  Rules r;
  r.contactDamage = rules::contactDamage;
  r.moteGrowth = rules::moteGrowth;
  r.tutorialSequence = tutpopups::EVSUN_SEQUENCE;
  r.debugTotemRow = gamesettings::KESTO_MODE;
  return r;
}

// ---------------------------------------------------------------------------
// Construction

std::shared_ptr<EvsunGame> EvsunGame::create(const nlohmann::json& params, Rules rules) {
  // The constructor is private, which rules out make_shared. Building is a second step because
  // build() calls shared_from_this(), and that needs a shared_ptr that already owns the object.
  std::shared_ptr<EvsunGame> g(new EvsunGame());
  g->rules = std::move(rules);
  // The member starts with the standard schema; the variant's own has to replace it before build()
  // resets and uses the counters.
  g->ingame_counters = ingame_counters::IngameCounters(g->rules.counterSchema);
  // Either way params ends up as a non-null object: empty when the rules ignore it, and {"mode":
  // "normal"} when the caller's value is empty or not an object.
  if (!g->rules.readsParams)
    g->build(nlohmann::json::object());
  else
    g->build(params.is_object() && !params.empty() ? params : nlohmann::json{{"mode", "normal"}});
  return g;
}

// Covers a scene dropped without cleanOwnParts() having run. The engine may already be gone by
// then, hence the hasCurrent() test.
EvsunGame::~EvsunGame() {
  if (!cleaned_ && eng::Engine::hasCurrent())
    eng::Engine::current().input().removeAccelerometerListener(accelListener_);
}

void EvsunGame::build(const nlohmann::json& p) {
  params = p;
  endRules_ = rules.end;
  // Scores here take no factor from the radius.
  passes.killPoints = [](const GameScreen&, double n) { return n; };
  // 1-2. Music; the upgrades.
  raudio().playBgm("bgm_main");
  darkresistance = upgrade_getUpgradeLevel("darkresistance");
  luminescence = upgrade_getUpgradeLevel("luminescence");
  lightsummoner = upgrade_getUpgradeLevel("lightsummoner");
  // Derived once from the upgrade level read above; a change of level during the scene does not
  // reach it.
  maxTotemCount = rules::maxTotems(lightsummoner);
  const int shields = upgrade_getUpgradeLevel("brightshieldrune");
  // Owner calls such as callExplosion() dereference totems, so it is made before the field and the
  // light that may call them.
  totems = std::make_unique<EvsunTotems>(*this);

  // 3-6. Background, parallax, corners; the counters; the flashes; the layers.
  buildBackground();
  ingame_counters.reset();
  buildFlash();
  daybreakRect = magicres::newFullScreenRect(this);
  daybreakRect->setFillColor(187, 177, 16);
  daybreakRect->alpha = 0;
  backEffects = eng::Group::make(this);
  buildWorld(shields);
  totem_auras::attachAuraImages(*field->light);
  buildUpperLayers();
  buildPause(rules.pause);

  // 11. The timers; the light at full size.
  reset_totemtimer(*this);
  // Sets the timer's progress directly, so the wait for the first wave depends on MAP_WAVE_START.
  // reset() does the same for a new run.
  spawnMapTimer.curtime = rules::MAP_WAVE_START;
  // The two ways of showing cards exclude each other: with a plan, tickTutorial stays false and
  // runTutorial() does not open the sequence.
  if (rules.tutorialPlan)
    tutorialPlan = rules.tutorialPlan();
  else
    tickTutorial = true;
  // The radius comes first because placeDarkness() takes its scale from it.
  field->light->setRadius(rules::START_RADIUS);
  placeDarkness();

  // 12. The debug row.
  if (rules.debugTotemRow) buildDebugRow(*this);

  // 14. Touches on the background; the HUD.
  const std::weak_ptr<EvsunGame> weak = std::static_pointer_cast<EvsunGame>(shared_from_this());
  backdrop->addTouchListener([weak](const eng::TouchEvent& ev) {
    if (auto g = weak.lock()) g->backgroundTouch(ev);
    return false;  // the stroke recogniser's own listener sees it too
  });
  lib_gesture::load();
  buildHud(false);

  // 15-16. The clock and the listeners; the tilt steers.
  listen();
  accelDir = {0, 0};
  // The id is kept because both cleanOwnParts() and the destructor need it to unregister.
  accelListener_ =
      eng::Engine::current().input().addAccelerometerListener([weak](const eng::AccelEvent& ev) {
        if (auto g = weak.lock()) g->onAccelerometer(ev);
      });

  // 17. A run that ended on its game-over screen opens in that state.
  const nlohmann::json& skr = recordField(p, "skr");
  // Comes after the counters, the field and the HUD, so the restore acts on a complete scene.
  if (rules.readsParams && !skr.is_null()) restoreFrom(skr);

  addShoutout("aura", [this](const nlohmann::json& line) {
    if (auto err = auraLine(*this, line))
      eng::logLine("screen_maingame_evsun: aura refused: " + *err);
  });
  addShoutout("set_light", [this](const nlohmann::json& line) {
    // Once this check has passed, the line holds exactly two finite numbers, so the reads below
    // cannot throw.
    if (auto err = checkSetLightLine(line)) {
      eng::logLine("screen_maingame_evsun: set_light refused: " + *err);
      return;
    }
    const auto& v = line.at("set_light");
    // A point outside the world is moved to the nearest edge, unlike in place(), which refuses it.
    const vector2 at = world().clamp({v[0].get<double>(), v[1].get<double>()});
    field->light->x = at.x;
    field->light->y = at.y;
    // Everything that follows the light is placed at once, since a paused or finished game has no
    // running frame to do it.
    placeCamera();
    placeParallax();
    placeDarkness();
  });
}

void EvsunGame::buildBackground() {
  backdrop = magicres::newFullScreenRect(this);
  backdrop->setFillColor(22, 7, 102);
  parallax = eng::Image::make(this, rules.parallaxImage);
  // The field does not exist yet, so this call centres the picture.
  placeParallax();
  const double l = magicres::left(), r = magicres::right(), t = magicres::top(),
               b = magicres::bottom();
  for (int i = 0; i < 4; ++i) {
    auto c = eng::Image::make(this, rules.cornerImage);
    // The index runs clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3
    // bottom left.
    c->rotation = 90.0 * i;
    // Turned a quarter, the picture's sides swap.
    const double hw = (i % 2 ? c->height : c->width) / 2, hh = (i % 2 ? c->width : c->height) / 2;
    // The position is the picture's centre, so half its turned size keeps it flush with the edges.
    // A 100 by 60 picture at i = 1 has hw 30 and hh 50 and sits at (r - 30, t + 50).
    c->x = (i == 0 || i == 3) ? l + hw : r - hw;
    c->y = (i < 2) ? t + hh : b - hh;
    corners.push_back(c);
  }
}

void EvsunGame::buildWorld(int shields) {
  // The world group is the field's group; its layers are ordered ground,
  // light, creatures, particles (totems, shots, motes), darkness.
  field = std::make_unique<play_field::PlayField>(*this, *this, shields);
  // The light goes to the back first and the ground is then inserted at 0 beneath it. In the other
  // order the light would end up under the ground.
  field->lightLayer->toBack();
  // Made without a parent so that the insert below decides its place in the world group.
  groundLayer = eng::Group::make(nullptr);
  worldGroup().insert(0, groundLayer);
  field->light->x = 0;
  field->light->y = 0;
  installSplit(*this);
  // Added after the other layers, so the darkness covers them.
  buildDarkness();
  placeCamera();
}

void EvsunGame::buildDarkness() {
  darkness = eng::Group::make(&worldGroup());
  vignette = eng::Image::make(darkness.get(), game_screen::VIGNETTE_IMAGE);
  darknessRect = eng::Rect::make(darkness.get(), 0, 0, magicres::width(), magicres::height());
  darknessRect->setFillColor(0, 0, 0);
  darknessRect->alpha = 0;
  // Black reaches 300 units past the picture on every side. The bands meet
  // the picture half a texel over its filtered edge and never overlap one
  // another: the whole group fades out when the run ends, and wherever two
  // of its parts lay over each other the fade would show their outlines.
  constexpr double kReach = 300, kOverlap = 0.5;
  // For a 64 by 64 picture both are 31.5. The left band then runs from -331.5 to -31.5, half a
  // unit over the picture's edge at -32, and the top band spans -31.5 to 31.5, ending where the
  // side bands begin.
  const double hw = vignette->width / 2 - kOverlap, hh = vignette->height / 2 - kOverlap;
  // Bands are given in the group's own units, so their reach grows and shrinks with the scale
  // placeDarkness() sets.
  auto band = [&](double left, double top, double w, double h) {
    eng::Rect::makeFromEdges(darkness.get(), left, top, w, h)->setFillColor(0, 0, 0);
  };
  band(-hw - kReach, -hh - kReach, kReach, 2 * (hh + kReach));  // left
  band(hw, -hh - kReach, kReach, 2 * (hh + kReach));            // right
  band(-hw, -hh - kReach, 2 * hw, kReach);                      // top
  band(-hw, hh, 2 * hw, kReach);                                // bottom
}

void EvsunGame::restoreCounters(const nlohmann::json& ctrs) {
  ingame_counters.assignFrom(ctrs);
  // Has to follow assignFrom(), which would otherwise bring the saved value back.
  ingame_counters.set("total_consecutive_time", 0);
  photonsGained = game_shared::savedNumber(ctrs, "photons_gained_base");
}

double EvsunGame::maxRadius() const {
  return rules::MAX_RADIUS;
}

// ---------------------------------------------------------------------------
// Listeners

void EvsunGame::onAccelerometer(const eng::AccelEvent& ev) {
  // Between events the last tilt stays in force: steer() uses it again on each running frame, and
  // tickTrail() reverses it to throw the dust backwards.
  accelDir = tilt_steering::fromTilt(ev);
}

void EvsunGame::backgroundTouch(const eng::TouchEvent& ev) {
  ingame_counters.set("done_something", 1);
  // At most ten touches wait for the next running frame; further ones are dropped here, though
  // they still count as done_something and can still finish a stroke.
  if (deferredTouchEvents.size() < 10) {
    eng::TouchEvent queued = ev;
    queued.target = nullptr;  // the node may be gone by the next frame
    deferredTouchEvents.push_back(queued);
  }
  // The queueing above also happens once the light is out; remembering strokes does not.
  if (dead_ || ev.phase != eng::TouchPhase::Ended) return;
  // A circle catches nothing here: no Warpod comes into this world.
  if (const auto stroke = stroke_history::finishedStroke(ev))
    stroke_history::remember(gesture_history, stroke->gesture);
}

// ---------------------------------------------------------------------------
// The frame

void EvsunGame::onFrame(double dt) {
  if (cleaned_) return;
  // A callback during the frame may drop the last outside reference to the scene. This one keeps
  // the object alive until the function returns.
  const auto keep = shared_from_this();
  // Runs before running() is asked, so a popup that closes now can let play go on in this same
  // frame.
  tickOpenPopups(dt);
  // The totem sound loops follow the auras on every frame.
  screen_maingame_evsun::updateTotemLoops(*this);
  // Asked once and kept, because runFrame() may end the run. The HUD then still gets its full
  // refresh for that last frame.
  const bool runs = running();
  if (runs) runFrame(dt);
  updateHud(runs || rules.hudEveryFrame ? game_hud::Refresh::All : game_hud::Refresh::Score);
  gameOverOnce();
  pause->tickPaused(dt);
  // The card is held weakly, so one that has closed is simply skipped.
  if (auto card = tutorial_.tutorial_popup.lock()) card->tick(dt);
  field->psystem->tick(dt);
  // Last: what the frame's taps and blasts queued starts, in every state.
  screen_maingame_evsun::calcTotemEffects(*this);
  if (game_trace::gameTraceOn()) eng::logLine("GAME " + gameRecord().dump());
}

void EvsunGame::runFrame(double dt) {
  // Taps are handled before anything moves, so they meet the creatures where the last frame showed
  // them.
  calcTouchEvents(*this);
  // Game time advances with running frames, so a pause adds nothing to it.
  currentTime += dt;
  noteTimeWithoutMote();
  steer(dt);
  dragStuckEnemies(*this);
  placeParallax();
  // Added just before growLight() so that it counts in this frame. Growth queued by the passes
  // further down waits for the next one.
  pendingLifeGain += raspcoreGrowth(*this, dt);
  growLight();
  placeDarkness();
  field->light->tick(dt);
  spawnTrickle(*this, dt, currentTime);
  resolveDeferredExplosions(*this);
  resolveTotemExplosions(*this);
  moveAll(*this, dt);
  // Contacts are tested after both the light and the creatures have moved, on this frame's
  // positions.
  collideWithLight(*this);
  if (takeLightOut()) lightWentOut();
  sweepDeleted(*this);
  runSpawnTimers(*this, dt);
  // Must come before runEffects(): this sets the resting place that the shake is measured from.
  placeCamera();
  runEffects(dt);
  screen_maingame_evsun::updateFields(*this, dt);
  inGameOverMode = false;
  runTutorial(dt);
  recordRadius();
  tickTrail(dt);
  holdZones();
}

// Writes the current time on each running frame until a mote has been absorbed, then leaves it
// alone. A first mote taken in the frame at 42000 ms leaves the counter at 42000.
void EvsunGame::noteTimeWithoutMote() {
  if (ingame_counters.get("light_absorbed") > 0) return;
  ingame_counters.set("max_time_without_absorbing_light", currentTime);
  if (currentTime >= rules::SUNSCREENED_MS) ingame_counters::flagOnce("sunscreened");
  if (currentTime >= rules::HELIOPHOBE_MS) ingame_counters::flagOnce("heliophobe");
}

// The light's centre is what gets clamped, not its rim, so the centre can reach the very edge of
// the world.
void EvsunGame::steer(double dt) {
  glow::Light& l = *field->light;
  const vector2 at = world().clamp(tilt_steering::step({l.x, l.y}, accelDir, dt));
  l.x = at.x;
  l.y = at.y;
}

void EvsunGame::placeParallax() {
  // Taken as (0, 0) while the field is not yet built. The picture shifts against the light: were
  // the ratio 0.1, a light at x = 200 would put it 20 units left of centre.
  const vector2 L = field ? lightPos() : vector2();
  parallax->x = magicres::CENTER_X - rules::PARALLAX_RATIO * L.x;
  parallax->y = magicres::CENTER_Y - rules::PARALLAX_RATIO * L.y;
}

void EvsunGame::growLight() {
  // No passive regrowth here: only what motes and totems owe the light.
  if (pendingLifeGain <= 0) return;
  // Growth beyond the cap is lost, not saved. Were the cap 130, a radius of 128 with 5 owed would
  // become 130, and the queue would still empty.
  const double next = std::min(rules::MAX_RADIUS, field->light->r_radius + pendingLifeGain);
  pendingLifeGain = 0;
  setPlayerRadius(next);
}

void EvsunGame::placeDarkness() {
  // A drawn radius of 4 shows the picture at its own size and 64 shows it 16 times as large, which
  // also stretches the 300-unit bands to 4800.
  darkness->setScale(field->light->r_dradius / 4);
  darkness->isVisible = true;
  darkness->x = field->light->x;
  darkness->y = field->light->y;
}

// Turns the visible part's corner in the world into a group position. With the screen's left edge
// at 0 and a corner at x = -160, the group moves to 160. Writing that position also undoes the
// last frame's shake.
void EvsunGame::placeCamera() {
  const vector2 L = lightPos();
  const auto [cx, cy] = rules::cameraCorner(L.x, L.y, magicres::width(), magicres::height());
  worldRest_ = {magicres::left() - cx, magicres::top() - cy};
  worldGroup().x = worldRest_.x;
  worldGroup().y = worldRest_.y;
}

void EvsunGame::runEffects(double dt) {
  glow::Light& l = *field->light;
  // Offsets start from worldRest_, not from the current position, so they do not add up. When both
  // shakes apply in one frame, the later one replaces the earlier.
  auto shake = [&](int by) {
    worldGroup().x = worldRest_.x + static_cast<double>(eng::rng().integer(-by, by));
    worldGroup().y = worldRest_.y + static_cast<double>(eng::rng().integer(-by, by));
  };
  if (l.flashing || l.repelling) shake(kLightShake);
  if (vibrateTimer) {
    vibrateTimer->tick(dt);
    // On the frame it runs out the timer goes without a shake, leaving the world where the camera
    // or the light's own shake put it.
    if (vibrateTimer->isFinished())
      vibrateTimer.reset();
    else
      shake(rules::VIBRATE_SHAKE);
  }
  screen_maingame_evsun::updateFlashes(*this, dt);
}

void EvsunGame::runTutorial(double dt) {
  if (tutorialPlan) tutorialPlan->tick(*this, dt);
  if (!tickTutorial) return;
  tutorialTimer.tick(dt);
  if (!tutorialTimer.isFinished()) return;
  // Makes the sequence a one-time event for this scene; reset() does not set the flag again.
  tickTutorial = false;
  tutpopups::showTutorialSequence(this, {rules.tutorialSequence});
}

void EvsunGame::recordRadius() {
  ingame_counters::recordRadius(ingame_counters, field->light->r_radius);
}

void EvsunGame::tickTrail(double dt) {
  // Gives at most one puff per frame, however long dt is.
  trailTimer.tick(dt);
  if (!trailTimer.isFinished()) return;
  trailTimer.reset();
  const glow::Light& l = *field->light;
  rveyra_particles::TrailSpot spot;
  spot.x = l.x;
  spot.y = l.y;
  spot.r = l.r_dradius;
  if (rules.tintedTrail) spot.color = l.getGlowColor();
  field->psystem->createWhiteTrailDust(spot, accelDir.cmult(-1));
}

// ---------------------------------------------------------------------------
// What the end of a run needs of the screen

void EvsunGame::setCounter(const std::string& name, double value) {
  ingame_counters.set(name, value);
}

// ---------------------------------------------------------------------------
// Owner operations

void EvsunGame::registerKill(const std::string& kind, std::optional<int> lvl) {
  // Scores nothing here: the tap and the blasts score what they kill.
  ingame_counters.countKill(kind, lvl);
  // Comes after countKill(), so the flags are judged with this kill included.
  ingame_counters::checkKillFlags(ingame_counters, lvl);
  // Tracks a streak of one kind: tap, tap, flick gives 1, 2, 1. Before the first kill last_kill is
  // empty, which equals no string, so that kill starts at 1.
  if (last_kill == kind) {
    ++last_kill_count;
  } else {
    last_kill = kind;
    last_kill_count = 1;
  }
}

// Traced before it is passed on, so the log names the blast ahead of whatever the kit does with
// it.
void EvsunGame::callExplosion(const entity::ExplosionRequest& req) {
  game_trace::traceExplosion(req.etype, req.radius, req.x, req.y, currentTime);
  totem_kit::relayCallExplosion(totems->kit(), req);
}

void EvsunGame::pushDeferredExplosionCalc(const entity::DeferredExplosion& req) {
  totem_kit::relayPushDeferredExplosionCalc(totems->kit(), req);
}

void EvsunGame::shootFlames(const entity::FlameRequest& req) {
  totem_kit::relayShootFlames(totems->kit(), req);
}

void EvsunGame::createProximityBomb(const entity::BombRequest& req) {
  totem_kit::relayCreateProximityBomb(totems->kit(), req);
}

void EvsunGame::explodeProximityBomb(const vector2& at) {
  totem_kit::relayExplodeProximityBomb(totems->kit(), at);
}

void EvsunGame::flashScreen() {
  totem_kit::flashScreen(totems->kit());
}

void EvsunGame::daybreakFlashScreen() {
  totem_kit::daybreakFlashScreen(totems->kit());
}

void EvsunGame::pauseLoops() {
  totem_kit::pauseTotemLoops(totems->kit());
}

void EvsunGame::resumeLoops() {
  totem_kit::resumeTotemLoops(totems->kit());
}

// A new call replaces a shake still going on instead of extending it: 50 ms asked for with 200 ms
// left ends after 50.
void EvsunGame::vibrateScreen(double ms) {
  vibrateTimer = rtimer::create(ms);
}

void EvsunGame::playerGainLife(double n) {
  if (rules.gainsLife) GameScreen::playerGainLife(n);
}

// ---------------------------------------------------------------------------
// A new run

void EvsunGame::reset() {
  // 1-2. The counters and the run's figures; the old run's pending work ends.
  ingame_counters.reset();
  // Cleared along with its kind, so the new run's first kill counts as 1 even if it matches the
  // old run's last.
  last_kill_count = 0;
  last_kill.reset();
  // Otherwise a blast queued in the lost run would still be waiting when the new one starts.
  ringBlasts.clear();
  resetCore();
  inGameOverMode = false;
  // The totems' pending work, queues, fields and totems end with the run.
  totems->reset();
  vibrateTimer.reset();

  // 3. The timers.
  reset_totemtimer(*this);
  spawnAroundTimer.reset();
  spawnMapTimer.curtime = rules::MAP_WAVE_START;

  // 4. Back into view.
  bringFieldBack();

  // 5-8. An empty world and a fresh light where the last one went out.
  field->removeAllCreatures();
  dead_ = false;
  // The light's position is left as it is here; just its radius and state start afresh.
  field->light->setRadius(rules::START_RADIUS);
  field->light->reset();
  raudio().playBgm("bgm_main");
  field->removeShots();
}

// The kit first: its loops fall silent and nothing it queued outlives us.
void EvsunGame::cleanOwnParts() {
  totems->clean();
  // The destructor leaves the listener alone after a clean-up, so it has to be removed here.
  eng::Engine::current().input().removeAccelerometerListener(accelListener_);
}

// ---------------------------------------------------------------------------
// The checks

namespace {

bool finiteNumber(const nlohmann::json& v) {
  // The type is tested first because get<double>() throws on a value that is not a number.
  return v.is_number() && std::isfinite(v.get<double>());
}

}  // namespace

std::optional<std::string> checkSetLightLine(const nlohmann::json& line) {
  if (auto e = game_trace::checkLineFields(line, "set_light")) return e;
  const nlohmann::json& v = recordField(line, "set_light");
  // The array and size tests must come first, since indexing past the end of a const JSON array is
  // undefined.
  if (!v.is_array() || v.size() != 2 || !finiteNumber(v[0]) || !finiteNumber(v[1]))
    return "\"set_light\" must be an array of two numbers [x, y]";
  return std::nullopt;
}

std::optional<std::string> checkPlaceLine(const nlohmann::json& line) {
  // Totem lines have a check of their own. A line that is not an object falls through to the
  // shared check.
  if (line.is_object() && recordField(line, "place") == "totem") return checkTotemPlaceLine(line);
  if (auto err = game_trace::checkPlaceLine(line)) return err;
  const std::string kind = line.at("place").get<std::string>();
  // Narrows the shared check's kinds to those this mode can place.
  if (kind != "enemy_tap" && kind != "bullet" && kind != "glowbullet")
    return "Vovaz Ozude has no " + kind + " (enemy_tap, bullet or glowbullet)";
  if (line.contains("fog")) return "Vovaz Ozude has no fog Darkmites";
  return std::nullopt;
}

std::optional<std::string> EvsunGame::place(const nlohmann::json& line) {
  if (line.is_object() && recordField(line, "place") == "totem") return placeTotemLine(*this, line);
  // Refusals come before anything is created, so a rejected line leaves the field unchanged.
  if (auto err = checkPlaceLine(line)) return err;
  const std::string kind = line.at("place").get<std::string>();
  const vector2 at(line.at("x").get<double>(), line.at("y").get<double>());
  // Points exactly on the edge count as inside.
  if (!world().contains(at))
    return kind + " at (" + num(at.x).dump() + ", " + num(at.y).dump() + ") lies outside the world";
  const std::optional<double> speed = game_trace::placeSpeed(line);
  std::optional<int> lvl;
  if (kind == "enemy_tap") {
    play_field::CreatureOptions o;
    o.forceLevel = line.contains("level") ? line.at("level").get<int>() : 1;
    lvl = o.forceLevel;
    auto e = field->createTapE(o);
    // This and the full scale skip the creature's arrival, so it is ready as soon as it is placed.
    e->cancelSummoningSickness();
    e->dgroup->setScale(1);
    e->x = at.x;
    e->y = at.y;
    e->move_speed = speed ? *speed : rules::calcMoveSpeed(currentTime);
    // Needs the position set above, because the direction to the light depends on it.
    field->faceLight(*e);
    field->tap.list.push_back(e);
  } else {
    play_field::Shot& s = kind == "bullet" ? field->addBullet(at) : field->addMote(at);
    // Keeps the direction and changes just the length: a velocity of (3, 4) at speed 10 becomes
    // (6, 8). Without a speed in the line the shot keeps the one it was made with.
    if (speed) s.r_vel = s.r_vel.normalized().cmult(*speed);
  }
  game_trace::traceSpawn(kind, lvl, false, at, speed, "place", currentTime);
  return std::nullopt;
}

nlohmann::ordered_json EvsunGame::gameRecord() const {
  // Dead shots can still sit in their lists until a sweep, so they are left out of the counts.
  auto live = [](const auto& list) {
    std::size_t n = 0;
    for (const auto& s : list) n += s.isDead ? 0 : 1;
    return n;
  };
  std::size_t darkmites = 0;
  for (const auto& e : field->tap.list)
    if (e && play_field::canBeHit(*e)) ++darkmites;
  // An ordered_json keeps keys in the order they are added, so moving these assignments changes
  // the order in the output.
  nlohmann::ordered_json j =
      game_record::head({currentTime, running(), dead_, points, field->light->r_radius,
                         field->light->currentShieldCount, photonsGained});
  j["counts"] = {{"enemy_tap", darkmites},
                 {"bullets", live(field->bullets)},
                 {"glowbullets", live(field->glowbullets)},
                 {"totems", totems->kit().powerup_totems.size()}};
  j["ingame_counters"] = ingame_counters.toJson();
  j["light"] = pair(lightPos());
  j["accelDir"] = pair(accelDir);
  // The group's actual position, including any shake of the moment.
  j["world"] = pair({field->field->x, field->field->y});
  j["parallax"] = pair({parallax->x, parallax->y});
  nlohmann::ordered_json card;
  if (auto c = tutorial_.tutorial_popup.lock()) {
    // Pages are counted from 1 while the vector starts at 0: 3 becomes index 2, and both 0 and 1
    // become index 0. Without a card the field stays null.
    const auto i = static_cast<std::size_t>(std::max(1, c->cshowing) - 1);
    card =
        i < c->pages.size() ? nlohmann::ordered_json(c->pages[i].r_id) : nlohmann::ordered_json("");
  }
  j["card"] = card;
  pause_flow::addRecordFields(*pause, holdRings(), j);
  j["gameover"] = popup_gameover != nullptr;
  j["panel_step"] = panelStep();
  const nlohmann::ordered_json kitPart = screen_maingame_evsun::describeTotems(*this);
  // Merged last, so a key the kit shares with the record takes the kit's value.
  for (const auto& [key, value] : kitPart.items()) j[key] = value;
  return j;
}

// Extends the record with a list of creatures and shots. Dead ones are listed too and marked by
// isDead, so these lists can be longer than the figures under counts.
nlohmann::ordered_json EvsunGame::dumpRecord() const {
  nlohmann::ordered_json dump = gameRecord();
  nlohmann::ordered_json creatures = nlohmann::ordered_json::array();
  for (const auto& e : field->tap.list)
    creatures.push_back({{"kind", "enemy_tap"},
                         {"lvl", e->lvl},
                         {"x", num(e->getPosition().x)},
                         {"y", num(e->getPosition().y)},
                         {"isDead", e->isDead || e->deathStarted()},
                         {"stopped", e->stopped}});
  dump["creatures"] = creatures;
  auto shots = [](const std::vector<play_field::Shot>& list) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& s : list)
      out.push_back({{"x", num(s.position().x)}, {"y", num(s.position().y)}, {"isDead", s.isDead}});
    return out;
  };
  dump["bullets"] = shots(field->bullets);
  dump["glowbullets"] = shots(field->glowbullets);
  return dump;
}

}  // namespace screen_maingame_evsun
