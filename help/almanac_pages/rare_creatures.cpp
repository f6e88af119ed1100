/*
 * Runs a small demo field for two creatures, switching between an overview with two selectors and
 * a demo of one of them. setMode makes that switch: it clears the field, then sets up the
 * instruction and selectors or the info box, Okay button and backdrop. From then on tick carries
 * the page, spawning what the mode calls for, moving it, testing Warpods against their goals,
 * sweeping the lists and advancing spawner, fog and flash. Touches arrive through onArenaTouch,
 * which taps at once and passes a finished circle on to the Warpods. Fog, babies and the teleport
 * flash come in through the owner operations createFog, spawnBabyEnders and flashTeleport, and the
 * page shares the field's creature and fog lists with them.
 */
#include "help/almanac_pages/rare_creatures.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/raudio.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "gameplay/field_touch.h"
#include "gameplay/kill_sink.h"
#include "help/help_trace.h"

namespace almanac_pages::special {

namespace {

const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);

// Turns a direction into a creature's rotation in degrees; the quarter turn is added here so that
// callers can pass a plain heading vector.
double facing(const vector2& v) {
  return enemy_slash::angleDeg(v) + 90;
}

}  // namespace

// ---------------------------------------------------------------------------
// Building

void SpecialPage::buildBackdrops() {
  redBackdrop = eng::Image::make(under.get(), RED_BACKDROP);
  // Uniform scale to the screen's width, so the height follows the picture; the test avoids a
  // division by zero when the image has no width. The grey one is stretched to the full screen
  // instead.
  if (redBackdrop->width > 0) redBackdrop->setScale(magicres::width() / redBackdrop->width);
  greyBackdrop =
      eng::Image::make(under.get(), GREY_BACKDROP, magicres::width(), magicres::height());
  for (auto* b : {&redBackdrop, &greyBackdrop}) {
    (*b)->x = W / 2;
    (*b)->y = H / 2;
    (*b)->alpha = 0;
  }
  redBackdrop->tag = "almanac.backdrop.red";
  greyBackdrop->tag = "almanac.backdrop.grey";
  whiteFlash = magicres::newFullScreenRect(under.get());
  whiteFlash->setFillColor(255, 255, 255);
  blackFlash = magicres::newFullScreenRect(under.get());
  blackFlash->setFillColor(0, 0, 0);
  for (auto* f : {&whiteFlash, &blackFlash}) (*f)->alpha = 0;
  whiteFlash->tag = "almanac.flash.white";
  blackFlash->tag = "almanac.flash.black";
}

// Passing a text also creates a new pair of selectors, so the field has to be cleared first, as
// setMode does; passing none just removes the old text and the button.
void SpecialPage::showInstruction(const std::optional<std::string>& text) {
  if (instruction) {
    instruction->removeSelf();
    instruction.reset();
  }
  dropOkayButton(false);
  if (!text) return;
  instruction = eng::Text::make(interfaceLayer.get(), *text, W / 2, H / 2 - 120,
                                gfonts::fonts().vezus, page_kit::TEXT_SIZE);
  instruction->tag = "almanac.instruction";
  createInitialSelectors();
}

void SpecialPage::showInfoBox(const std::optional<std::string>& name) {
  if (!name) {
    setInfoBox(std::nullopt, "");
    return;
  }
  // Any name other than FOGMITE gets the Warpod's text.
  const bool fog = *name == FOGMITE;
  setInfoBox(std::string(fog ? "Fogmite" : "Warpod"), fog ? FOGMITE_DESC : ENDER_DESC);
}

void SpecialPage::fadeBackdrop(const std::shared_ptr<eng::Image>& backdrop, double alpha) {
  fadeTo(backdrop, alpha, BACKDROP_FADE_MS);
}

// The clearing has to come first: showInstruction creates the selectors, and a later destroyAll
// would take them away again. Without a name the page goes back to the overview.
void SpecialPage::setMode(const std::optional<std::string>& name) {
  dropOkayButton(true);
  showInfoBox();
  destroyAll();
  if (name) {
    // Far enough in the past that the wait is already over: at clock 0 the difference is 100000,
    // above the 5000 of FORMATION_WAIT_MS. The first formation then waits only for the old
    // Fogmites and fog to go.
    last_formation_time = -100000;
    mode = *name;
    showInstruction(std::nullopt);
    showInfoBox(*name);
    // The button hangs 30 below the info box, so the box must be set before this is read; without
    // a box the screen's middle serves.
    const double below = info_box ? info_box->contentBounds().yMax : H / 2;
    okay_btn = makeOkayButton(W / 2, below + 30, [this] {
      destroyAll();
      setMode();
    });
    fadeBackdrop(*name == FOGMITE ? redBackdrop : greyBackdrop, 1);
    return;
  }
  mode.reset();
  showInstruction(std::string(INSTRUCTION));
  fadeBackdrop(redBackdrop, 0);
  fadeBackdrop(greyBackdrop, 0);
}

// ---------------------------------------------------------------------------
// Creators

std::shared_ptr<enemy_tap::Darkmite> SpecialPage::createTapEnemy(const vector2& startPos,
                                                                 const vector2& endPos,
                                                                 bool nocurve) {
  // No listener on its head: a touch there goes on to the arena, where taps kill.
  auto e = addDarkmite(startPos, 1, true);
  // With nocurve the timer is a lifetime, at whose end movePieces starts the death sequence, and
  // endPos goes unused. Otherwise the Fogmite is given its walk between the two points.
  if (nocurve) {
    e->timer = rtimer::create(static_cast<double>(eng::rng().integer(
        static_cast<std::int64_t>(LIFETIME_MIN_MS), static_cast<std::int64_t>(LIFETIME_MAX_MS))));
  } else {
    giveWalk(*e, startPos, endPos);
  }
  return e;
}

// The caller must push the result onto field->ender.list itself: movePieces and checkCollision go
// through that list, so a Warpod left off it would stand still.
std::shared_ptr<enemy_ender::Ender> SpecialPage::createEnderEnemy(const vector2& at, int lives,
                                                                  std::optional<int> legs) {
  enemy_ender::CreateOptions o;
  o.lives = lives;
  o.arr = &field->ender;
  o.lgref = this;
  o.spos = at;
  o.legs = legs;
  o.parent = field->enemyLayer.get();
  auto e = enemy_ender::create(o);
  e->is_encyclopedia_mode = true;
  e->dgroup->x = at.x;
  e->dgroup->y = at.y;
  return e;
}

// The two selectors enter their demos by different ways: the Fogmite through the kill callback in
// handleTouch, the Warpod through a touch listener of its own.
void SpecialPage::createInitialSelectors() {
  auto fog = createTapEnemy({W / 2 - 250, H / 2 + 50}, magicres::createRandomEdgePosition(), false);
  fog->is_selector = true;
  fog->dgroup->tag = "selector";
  auto warpod =
      createEnderEnemy({W / 2 + 200, H / 2 - 20}, enemy_ender::ADULT_LIVES, enemy_ender::BABY_LEGS);
  warpod->goal = magicres::createRandomEdgePosition();
  warpod->is_selector = true;
  warpod->dgroup->tag = "selector";
  field->ender.list.push_back(warpod);
  // Tested before anything else in the listener, so that a touch arriving after the page is gone
  // does not reach through `this`; destroyed() then covers a page still held but already torn
  // down.
  std::weak_ptr<eng::Node> page = self();
  // The touch goes on to the arena: the selector only switches the mode.
  warpod->dgroup->addTouchListener([this, page](const eng::TouchEvent& ev) {
    if (!page.expired() && !destroyed() && ev.phase == eng::TouchPhase::Began) setMode(ENDER);
    return false;
  });
}

void SpecialPage::spawnEnderman() {
  const vector2 at = magicres::createRandomEdgePosition();
  auto e = createEnderEnemy(at, enemy_ender::ADULT_LIVES);
  field->ender.list.push_back(e);
  // The goal mirrors the start through the centre: from (0, 100) it is (W, H - 100), so the
  // straight line between them crosses the middle of the arena.
  e->goal = vector2(W - at.x, H - at.y);
  e->dgroup->rotation = facing(e->goal->subtract(at));
  traceSpawn("enemy_ender", std::nullopt, false, at, "warpod");
}

void SpecialPage::spawnBabyEnders(const vector2& position) {
  const vector2 edge = magicres::createRandomEdgePosition();
  // Perpendicular to the line towards a random edge point. The babies stand on opposite sides, at
  // base + 180 and base + 360, each 200 away and so 400 apart; with the edge point straight to the
  // right and a jitter of 0, one is above and one below.
  const vector2 d = edge.subtract(position).rotate(90);
  const double base =
      enemy_slash::angleDeg(d) + static_cast<double>(eng::rng().integer(-BABY_JITTER, BABY_JITTER));
  for (int i = 1; i <= 2; ++i) {
    const vector2 at = position.add(vector2(BABY_DISTANCE, 0).rotate(base + 180.0 * i));
    auto baby = createEnderEnemy(at, entity::BABY_ENDER_LIVES);
    field->ender.list.push_back(baby);
    baby->goal = magicres::createRandomEdgePosition();
    baby->dgroup->rotation = facing(baby->goal->subtract(at));
    baby->dgroup->setScale(enemy_ender::BABY_SCALE);
    traceSpawn("enemy_ender", std::nullopt, false, at, "baby");
  }
}

// A second teleport during a flash restarts the running timer, so flashes do not stack.
void SpecialPage::flashTeleport() {
  if (flashTeleportTimer)
    flashTeleportTimer->reset();
  else
    flashTeleportTimer = rtimer::create(page_kit::FLASH_MS);
}

void SpecialPage::createFog(const vector2& at) {
  field->createFog(at);
  // Relies on the field having appended the new fog at the back; its timer is replaced with this
  // page's own duration.
  field->fogs.back().timer = rtimer::create(FOG_MS);
}

void SpecialPage::spawnFormation() {
  const bool bottom = eng::rng().integer(1, 2) == 1;
  createSpiralFogSpawner({W / 2, bottom ? magicres::bottom() : magicres::top()});
}

// Replaces a spawner that is still running, and both timers start afresh.
void SpecialPage::createSpiralFogSpawner(const vector2& at) {
  SpiralSpawner s;
  s.x = at.x;
  s.y = at.y;
  spiral_fog_spawner = s;
}

void SpecialPage::spawnSpiralFog(const SpiralSpawner& spawner) {
  // Made at the origin, where its dust rises, then put at the spawner.
  auto e = createTapEnemy({0, 0}, {0, 0}, true);
  e->x = spawner.x;
  e->y = spawner.y;
  e->rotation = facing(kCentre.subtract(vector2(spawner.x, spawner.y)));
  e->move_behavior = enemy_tap::MoveBehavior{true, CIRCLING_SPEED, CIRCLING_ANGLE, MINIMUM_DIST};
  // movePieces steps on from the dgroup's position, so the new place must be copied there now, or
  // the Fogmite would start circling from the origin.
  e->commitXYRotToDgroup();
  traceSpawn("enemy_tap", 1, true, {spawner.x, spawner.y}, "spiral");
}

// ---------------------------------------------------------------------------
// Touches

void SpecialPage::calcEnderEncircle(double x, double y, double r) {
  field_touch::encircle(*field, x, y, r, kill_sink::nullSink());
}

void SpecialPage::handleTouch(const eng::TouchEvent& ev) {
  trackSwipe(ev, {});
  if (ev.phase != eng::TouchPhase::Began) return;
  // The tap kills in every state; killing the Fogmite selector enters its
  // demo within the same pass, which the other Fogmites then sit out. On the
  // desktop the pass also counts the tap as a circle.
  field_touch::tapAt(*field, {ev.x, ev.y}, kill_sink::nullSink(), [this](enemy_tap::Darkmite& e) {
    if (e.is_selector) setMode(std::string(FOGMITE));
  });
}

bool SpecialPage::onArenaTouch(const eng::TouchEvent& ev) {
  handleTouch(ev);
  // handleTouch has already fed this event to the swipe tracking when the stroke is asked for.
  // Strokes other than a circle do nothing here.
  if (auto r = finishedStroke(ev); r && r->gesture == "O") calcEnderEncircle(r->x, r->y, r->r);
  return true;
}

// ---------------------------------------------------------------------------
// One frame

void SpecialPage::createPieces(double) {
  if (!mode || game_trace::noSpawns()) return;
  if (*mode == FOGMITE) {
    // The clock test matters right after a start: the first Fogmite takes 400 ms to appear, and
    // until then both lists are empty, so without it each tick would replace the spawner. The time
    // counts from the formation's start.
    if (field->tap.list.empty() && field->fogs.empty() &&
        clock() - last_formation_time > FORMATION_WAIT_MS) {
      spawnFormation();
      last_formation_time = clock();
    }
  } else if (field->ender.list.empty()) {
    spawnEnderman();
  }
}

void SpecialPage::movePieces(double dt) {
  entity::walkStartingLength(field->tap.list, [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
    if (!e) return;
    // A held Fogmite neither ages nor moves, since everything up to tickDarkmite depends on this
    // test. Circling also needs the lifetime timer, which createTapEnemy sets for nocurve.
    if (!holdDarkmite(*e, dt) && e->timer) {
      e->timer->tick(dt);
      if (e->timer->isFinished()) {
        if (e->is_selector) {
          // A selector's walk timer starts over, so it does not die of age like the others.
          e->timer->reset();
        } else {
          e->isDead = true;
          e->beginDeathSequence(field->tap, {.ignoreSplit = true});
        }
      } else if (e->is_selector) {
        e->rotation = 0;
        e->commitXYRotToDgroup();
      } else if (!e->curve && e->move_behavior && e->move_behavior->circling) {
        const enemy_tap::MoveBehavior& mb = *e->move_behavior;
        const vector2 p(e->dgroup->x, e->dgroup->y);
        const vector2 toCentre = kCentre.subtract(p);
        // Beyond 200 from the centre the heading is 80 degrees off the inward direction, which
        // leaves about 110 * cos 80 = 19 units a second of approach; within 200 it is 90 degrees,
        // a pure circling. A 16 ms tick moves it 1.76 units.
        const double turn = toCentre.magnitude() <= mb.minimum_dist ? 90 : mb.circling_angle;
        const vector2 step =
            toCentre.normalized().rotate(turn).cmult(mb.circling_speed * dt / 1000);
        e->rotation = facing(step);
        e->x = p.x + step.x;
        e->y = p.y + step.y;
        e->commitXYRotToDgroup();
      }
    }
    tickDarkmite(*e, dt);
  });
  entity::walkStartingLength(field->ender.list, [&](std::shared_ptr<enemy_ender::Ender>& e) {
    if (!e || e->destroyed()) return;
    const vector2 p(e->dgroup->x, e->dgroup->y);
    e->update(dt);
    if (e->is_selector) {
      // It stands for its kind; its tracked position walks on unseen.
      e->dgroup->x = p.x;
      e->dgroup->y = p.y;
      e->dgroup->rotation = 0;
    }
    // Only marks the list; cleanPieces sweeps it once the walks are over.
    if (e->deleteFlag) field->ender.checkDelFlag = true;
  });
}

void SpecialPage::checkCollision() {
  entity::walkStartingLength(field->ender.list, [&](std::shared_ptr<enemy_ender::Ender>& e) {
    if (!e || e->isDead || e->destroyed() || !e->goal) return;
    // Measured from the dgroup, which movePieces has put back for a selector, so a selector's
    // unseen walk does not count as reaching its goal.
    const vector2 at(e->dgroup->x, e->dgroup->y);
    if (play_field::within(at, *e->goal, GOAL_REACH)) e->kill({.collided = true});
  });
}

void SpecialPage::cleanPieces() {
  field->tap.sweep();
  field->ender.sweep();
}

// `keep` spares a creature from retireAll only; the Warpods all go. Fogs are run to the end of
// their timers and left for tickFogs to finish, and the spawner is dropped so that it cannot
// refill the field.
void SpecialPage::destroyAll(const entity::Entity* keep) {
  retireAll(keep);
  spiral_fog_spawner.reset();
  for (play_field::Fog& f : field->fogs) f.timer.tomax();
  field->ender.destroyAll();
}

void SpecialPage::stepSpiralSpawner(double dt) {
  if (!spiral_fog_spawner) return;
  SpiralSpawner& s = *spiral_fog_spawner;
  s.timer.tick(dt);
  // The whole duration is checked before the interval, so the last tick spawns nothing. 5650 ms
  // hold 14 full intervals of 400 ms, so a formation has at most 14 Fogmites.
  if (s.timer.isFinished()) {
    spiral_fog_spawner.reset();
    return;
  }
  s.spawnTimer.tick(dt);
  if (!s.spawnTimer.isFinished()) return;
  s.spawnTimer.reset();
  spawnSpiralFog(s);
}

void SpecialPage::hideFlashTeleport() {
  flash = {};
  whiteFlash->alpha = 0;
  blackFlash->alpha = 0;
}

void SpecialPage::updateFlashTeleport(double r) {
  flash = page_kit::teleportFlash(r);
  whiteFlash->alpha = flash.white;
  blackFlash->alpha = flash.black;
}

// With no timer the alphas are set to zero on each tick; with one, its ratio drives them until it
// finishes and is dropped. The values are also kept in `flash` for traceRecord.
void SpecialPage::stepFlash(double dt) {
  if (!flashTeleportTimer) {
    hideFlashTeleport();
    return;
  }
  flashTeleportTimer->tick(dt);
  if (flashTeleportTimer->isFinished()) {
    flashTeleportTimer.reset();
    hideFlashTeleport();
    return;
  }
  updateFlashTeleport(flashTeleportTimer->getRatio());
}

// Goals are tested after the move, on current positions, and the sweep follows so that the next
// createPieces sees up-to-date lists. The spawner comes after movePieces, so a new Fogmite takes
// its first step a tick later.
void SpecialPage::tick(double dt) {
  if (destroyed()) return;
  field->psystem->tick(dt);
  createPieces(dt);
  movePieces(dt);
  checkCollision();
  cleanPieces();
  stepSpiralSpawner(dt);
  field->tickFogs(dt);
  stepFlash(dt);
}

// ---------------------------------------------------------------------------
// What the checks see

nlohmann::ordered_json SpecialPage::traceRecord() const {
  nlohmann::ordered_json j;
  j["mode"] = mode ? nlohmann::ordered_json(*mode) : nlohmann::ordered_json();
  j["instruction"] = instruction != nullptr;
  j["creatures"] = creaturesRecord();
  j["fogs"] = field ? field->fogs.size() : 0;
  if (spiral_fog_spawner)
    j["spawner"] = {{"timer", help_trace::number(spiral_fog_spawner->timer.curtime)},
                    {"spawnTimer", help_trace::number(spiral_fog_spawner->spawnTimer.curtime)}};
  else
    j["spawner"] = nullptr;
  j["flash"] = {{"white", help_trace::number(flash.white)},
                {"black", help_trace::number(flash.black)}};
  return j;
}

bool SpecialPage::place(const nlohmann::json& line) {
  const page_kit::PlaceLine p = readPlaceLine(line);
  if (p.kind == "enemy_tap") {
    // Every Darkmite of this page is a Fogmite.
    placeDarkmite(p, true);
    return true;
  }
  if (p.kind == "enemy_ender") {
    // No goal is set here, and checkCollision passes over a Warpod as long as it has none.
    auto e = p.baby ? createEnderEnemy(p.at, entity::BABY_ENDER_LIVES)
                    : createEnderEnemy(p.at, enemy_ender::ADULT_LIVES);
    if (p.baby) e->dgroup->setScale(enemy_ender::BABY_SCALE);
    e->dgroup->tag = p.tag;
    field->ender.list.push_back(e);
    return true;
  }
  eng::logLine("veyra: the Special Creatures page has no " + p.kind + ": " + line.dump());
  return false;
}

// ---------------------------------------------------------------------------
// The module

namespace {

class Module : public almanac_page::PageModule {
 public:
  std::shared_ptr<almanac_page::Page> create() override {
    auto page = std::make_shared<SpecialPage>();
    page->tag = "almanac_pages.special";
    // The layers come first, since the backdrops go into `under` and the instruction into
    // interfaceLayer. showInstruction is called directly because a new page has nothing for
    // setMode to clear.
    page->buildLayers(true);
    page->buildBackdrops();
    page->showInstruction(std::string(INSTRUCTION));
    return page;
  }
};

}  // namespace

std::unique_ptr<almanac_page::PageModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace almanac_pages::special
