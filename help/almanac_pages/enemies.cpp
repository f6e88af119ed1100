/*
 * Runs a small arena of three creature kinds, where picking a creature narrows the spawner to its
 * kind and level. Each tick() spawns, moves and then sweeps: movement only flags what has ended,
 * and the sweep follows once the walks are over. The optional mode is the state that ties the
 * parts together, since the spawner, the touch listeners and the trace read it and setMode()
 * changes it. A touch outside the creature's own mode goes through select(), while a touch within
 * it becomes a tap, a fling or a cut.
 */
#include "help/almanac_pages/enemies.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "gameplay/field_touch.h"
#include "gameplay/kill_sink.h"

namespace almanac_pages::enemies {

namespace {

const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);

// Rotation in degrees for a Darkmite heading along v: the angle of v plus a quarter turn, so an
// angle of 0 gives 90.
double facing(const vector2& v) {
  return enemy_slash::angleDeg(v) + 90;
}

}  // namespace

// The tap and slash texts are fixed per level, with everything at or below 1 sharing the first.
// The flick text is built from the number, so level 1 reads "1 flick" and level 3 reads "3
// flicks".
std::string levelDescription(Kind kind, int lvl) {
  switch (kind) {
    case TAP:
      if (lvl <= 1) return "A level 1 Darkmite can be\neliminated with 1 tap";
      if (lvl == 2) return "A level 2 Darkmite leaves\na level 1 Darkmite";
      if (lvl == 3) return "A level 3 Darkmite splits\ninto 3 level 2 Darkmites";
      return "A level 4 Darkmite fires bullets and\nsplits into 4 level 3 Darkmites\nwhen tapped";
    case FLICK: {
      const std::string n = std::to_string(lvl);
      return "A level " + n + " Spectre can be\neliminated with " + n + " flick" +
             (lvl > 1 ? "s" : "");
    }
    case SLASH:
      if (lvl <= 1) return "You can eliminate a level 1 Tendril\nby slicing it once";
      if (lvl == 2) return "A level 2 Tendril re-grows itself\nafter being sliced";
      if (lvl == 3) return "A level 3 Tendril grows 2 more\nTendrils when sliced";
      return "A level 4 Tendril grows 3 more\nTendrils when sliced";
  }
  return "";
}

ShadowPage::ShadowPage() = default;

void ShadowPage::buildShadowLayers(bool underLayer) {
  buildLayers(underLayer);
  field->swayingChildren = true;
  // Children of a split are made by the page and not by the field, so that they get the page's
  // head listener and can be selected like spawned ones.
  field->tap.createSplitEffect = [this](enemy_tap::Darkmite& e) { createSplitEffect(e); };
  field->onSpawn = [this](const char* kind, std::optional<int> lvl, const vector2& at,
                          std::optional<double>,
                          const char* by) { traceSpawn(kind, lvl, false, at, by); };
}

// ---------------------------------------------------------------------------
// The overlay, the info box and the modes

void ShadowPage::showInstruction(const std::optional<std::string>& text) {
  if (!text) {
    closeInstruction();
    return;
  }
  // The second callback may run after the caller's string is gone, so it holds its own copy to
  // open the same instruction again.
  const std::string again = *text;
  openInstruction(
      *text, {}, [this] { showInstruction(std::nullopt); },
      [this, again] { showInstruction(again); });
}

// The info box and the question mark button replace each other: a kind hides the button and fills
// the box, no kind does the reverse. The button is tested because it may be absent.
void ShadowPage::showInfoBox(std::optional<Kind> kind, int lvl) {
  if (kind) {
    if (qmark_btn) qmark_btn->isVisible = false;
    setInfoBox(std::string(DISPLAY_NAMES[*kind]) + " : Level " + std::to_string(lvl),
               levelDescription(*kind, lvl));
    return;
  }
  setInfoBox(std::nullopt, "");
  if (qmark_btn) qmark_btn->isVisible = true;
}

// Clears the old Okay button and info box first, so that going from one mode straight to another
// leaves nothing behind. Without a kind it returns to the overview; with a kind but no creature
// the level is 1.
void ShadowPage::setMode(std::optional<Kind> kind, const entity::Entity* creature) {
  dropOkayButton(true);
  showInfoBox();
  if (kind) {
    const int lvl = creature ? creature->lvl : 1;
    mode = Mode{*kind, lvl};
    showInfoBox(*kind, lvl);
    okay_btn = makeOkayButton(W / 2, magicres::bottom() - 80, [this] {
      destroyAll();
      setMode();
    });
    return;
  }
  mode.reset();
  showInformation("");
}

void ShadowPage::select(Kind kind, const entity::Entity& creature, double x, double y) {
  // The touched creature is handed on as the one to keep, because setMode() still reads its level
  // and the demo goes on with it.
  destroyAll(&creature);
  setMode(kind, &creature);
  showBlackRingTeleport(x, y);
}

// ---------------------------------------------------------------------------
// Creators

void ShadowPage::listenOnHead(enemy_tap::Darkmite& e) {
  // The listener is stored on the creature's own head, so a strong pointer here would let the
  // creature keep itself alive.
  std::weak_ptr<enemy_tap::Darkmite> weak = e.weakAs<enemy_tap::Darkmite>();
  e.head->addTouchListener([this, weak](const eng::TouchEvent& ev) {
    auto me = weak.lock();
    // In tap mode the head declines the touch, which then reaches the arena, where handleTouch()
    // turns it into a tap.
    if (!me || destroyed() || ev.phase != eng::TouchPhase::Began || inMode(TAP) || !touchSelects())
      return false;
    select(TAP, *me, ev.x, ev.y);
    return true;
  });
}

void ShadowPage::listenOnSegments(enemy_slash::SlashEnemy& e) {
  std::weak_ptr<enemy_slash::SlashEnemy> weak = e.weakAs<enemy_slash::SlashEnemy>();
  // Only segments that exist at this moment get a listener, which is why createSlashEnemy() calls
  // this after init(). Empty slots and segments without an image are skipped.
  for (auto& seg : e.dobjs) {
    if (!seg || !seg->image) continue;
    seg->image->addTouchListener([this, weak](const eng::TouchEvent& ev) {
      auto me = weak.lock();
      if (!me || destroyed() || ev.phase != eng::TouchPhase::Began || inMode(SLASH) ||
          !touchSelects())
        return false;
      select(SLASH, *me, ev.x, ev.y);
      return true;
    });
  }
}

std::shared_ptr<enemy_tap::Darkmite> ShadowPage::createTapEnemy(const vector2& startPos,
                                                                const vector2& endPos, int lvl) {
  auto e = addDarkmite(startPos, lvl, false);
  giveWalk(*e, startPos, endPos, pathSteps());
  listenOnHead(*e);
  return e;
}

std::shared_ptr<enemy_flick::FlickEnemy> ShadowPage::createFlickEnemy(const vector2& at, int lvl) {
  auto e = field->createFlickE({.forceLevel = lvl});
  field->flick.list.push_back(e);
  // The draw is in hundredths of a degree, so 750 becomes a turn of 7.5 degrees and the range is
  // 20 degrees either way.
  const double turn =
      static_cast<double>(eng::rng().integer(-SPECTER_GOAL_TURN, SPECTER_GOAL_TURN)) / 100;
  // The goal lies beyond the centre as seen from the start. A Spectre starting 200 left of the
  // centre with no turn aims 260 to the right of it, and the turn swings that goal around the
  // centre.
  const vector2 goal = kCentre.add(kCentre.subtract(at).cmult(SPECTER_GOAL_REACH).rotate(turn));
  enemy_flick::InitOptions o;
  o.start = at;
  o.goal = goal;
  o.handleTouch = [this](const eng::TouchEvent& ev) { return onFlickTouch(ev); };
  o.time_factor = 1;
  e->init(o);
  e->dgroup->setScale(play_field::SPECTER_SCALE);
  return e;
}

std::shared_ptr<enemy_slash::SlashEnemy> ShadowPage::createSlashEnemy(const vector2& at, int lvl) {
  enemy_slash::NewOptions o;
  // The options carry the origin as the start; the requested spot goes into spos below, before
  // init() runs.
  o.start = {0, 0};
  o.goal = kCentre;
  o.time = TENDRIL_GROWTH_MS;
  o.lgref = this;
  o.lvl = lvl;
  o.psystem = field->psystem;
  o.sway = true;
  o.parent = field->enemyLayer.get();
  auto e = enemy_slash::create(o);
  field->slash.list.push_back(e);
  e->timer = rtimer::create(TENDRIL_GROWTH_MS);
  e->spos = at;
  e->init();
  listenOnSegments(*e);
  return e;
}

void ShadowPage::createSplitEffect(enemy_tap::Darkmite& parent) {
  // Level 4 gives four children, level 3 three and level 2 one, each a level lower; other levels
  // give none. Followed to the end, one level 4 Darkmite leads to 4 of level 3, 12 of level 2 and
  // 12 of level 1.
  const int n = parent.lvl == 4 ? 4 : parent.lvl == 3 ? 3 : parent.lvl == 2 ? 1 : 0;
  if (n == 0) return;
  const vector2 from = parent.getPosition();
  for (int i = 0; i < n; ++i) {
    vector2 at = from;
    // A single child stays on the parent's spot. Several are set SPLIT_REACH away from it, each in
    // a random direction.
    if (n > 1) {
      const double turn = static_cast<double>(eng::rng().integer(0, 360));
      at = from.add(kCentre.subtract(from).normalized().rotate(turn).cmult(SPLIT_REACH));
    }
    auto child = createTapEnemy(at, magicres::createRandomEdgePosition(), parent.lvl - 1);
    // The child's path begins at its new spot, but its group is put back on the parent so that the
    // glide can carry it outward.
    child->dgroup->x = parent.x;
    child->dgroup->y = parent.y;
    child->dgroup->rotation = facing(at.subtract(vector2(parent.x, parent.y)));
    eng::TweenProps glide;
    glide.x = at.x;
    glide.y = at.y;
    eng::TweenOpts g;
    g.time = SPLIT_GLIDE_MS;
    g.ease = eng::Ease::OutQuad;
    child->life().tweenTo(child->dgroup, glide, g);
    child->beginSummoningSicknessAnimation({.visible = true});
    traceSpawn("enemy_tap", child->lvl, false, at, "split");
  }
}

enemy_slash::SlashEnemy* ShadowPage::createSlashEinner(const entity::SlashChildOptions& opts) {
  // Tendrils grown by a cut are cut by strokes, but touching them selects nothing.
  return field->createSlashEinner(opts);
}

void ShadowPage::onDelete(const std::string& type) {
  // Only marks the list as needing a sweep. Removal waits for cleanPieces(), so a call during a
  // walk does not change the list under it.
  if (type == "slash") field->slash.checkDelFlag = true;
}

// ---------------------------------------------------------------------------
// Touches

bool ShadowPage::onFlickTouch(const eng::TouchEvent& ev) {
  if (destroyed()) return false;
  auto e = enemy_flick::enemyOf(ev.target);
  if (!e) return false;
  // In flick mode, or on a page where touches select nothing, each phase of the touch goes to
  // flingTouch(), which needs the later phases as well as the first. Otherwise only the beginning
  // of a touch counts, as a selection.
  if (inMode(FLICK) || !touchSelects())
    return field_touch::flingTouch(*field, *e, ev, kill_sink::nullSink());
  if (ev.phase != eng::TouchPhase::Began) return false;
  select(FLICK, *e, ev.x, ev.y);
  return true;
}

void ShadowPage::handleTouch(const eng::TouchEvent& ev) {
  trackSwipe(ev, [this, &ev](page_kit::SwipeRecord& rec, const vector2& from, const vector2& to) {
    field_touch::CutRule rule;
    rule.firstOnly = true;
    rule.flashScreen = false;
    // Runs before the cut, so a stroke that meets a Tendril outside slash mode enters the mode at
    // that Tendril's level first. select() keeps this Tendril, and the same stroke then cuts it.
    rule.beforeCut = [this, &ev](enemy_slash::SlashEnemy& t) {
      if (!inMode(SLASH)) select(SLASH, t, ev.x, ev.y);
    };
    field_touch::cutTendrils(*field, from, to, rec.kills, kill_sink::nullSink(), rule);
  });
  if (ev.phase == eng::TouchPhase::Began && inMode(TAP))
    field_touch::tapAt(*field, {ev.x, ev.y}, kill_sink::nullSink());
}

bool ShadowPage::onArenaTouch(const eng::TouchEvent& ev) {
  handleTouch(ev);
  return true;
}

// ---------------------------------------------------------------------------
// One frame

void ShadowPage::spawn(Kind kind, int lvl) {
  const vector2 at = magicres::createRandomEdgePosition();
  switch (kind) {
    case TAP:
      createTapEnemy(at, magicres::createRandomEdgePosition(), lvl);
      traceSpawn("enemy_tap", lvl, false, at, "table");
      break;
    case FLICK:
      createFlickEnemy(at, lvl);
      traceSpawn("enemy_flick", lvl, false, at, "table");
      break;
    case SLASH:
      createSlashEnemy(at, lvl);
      traceSpawn("enemy_slash", lvl, false, at, "table");
      break;
  }
}

void ShadowPage::createPieces(double) {
  if (game_trace::noSpawns()) return;
  // The order must match the values of Kind, which index this array, the rule tables and
  // last_create.
  const std::size_t lengths[3] = {field->tap.list.size(), field->flick.list.size(),
                                  field->slash.list.size()};
  for (Kind k : {TAP, FLICK, SLASH}) {
    if (mode && mode->kind != k) continue;
    const SpawnRule rule = spawnRule(k);
    // A full list leaves last_create alone, so the time spent full counts towards the interval. In
    // the overview, if the last Darkmite came 5000 ms ago and the count drops from 10 to 9, the
    // next one comes at once, since 5000 exceeds 1200.
    if (lengths[k] >= static_cast<std::size_t>(rule.cap)) continue;
    // The first time a kind is found below its cap only starts its clock, so its first creature
    // comes after a full interval.
    if (!last_create[k]) {
      last_create[k] = clock();
      continue;
    }
    if (clock() - *last_create[k] > rule.intervalMs) {
      spawn(k, mode ? mode->lvl : static_cast<int>(eng::rng().integer(1, 4)));
      last_create[k] = clock();
    }
  }
}

void ShadowPage::movePieces(double dt) {
  entity::walkStartingLength(field->tap.list, [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
    if (!e) return;
    // The hold is asked first: while it lasts the walk's timer stands still, and the Darkmite
    // later resumes from the same point of its path.
    if (!holdDarkmite(*e, dt) && e->timer) {
      e->timer->tick(dt);
      if (e->timer->isFinished()) {
        e->deleteFlag = true;
        field->tap.checkDelFlag = true;
      } else {
        const double r = e->timer->getRatio();
        // At ratio 0 the start position is used and the curve is not asked; without a start
        // position the Darkmite stays where it is.
        const vector2 target = r <= 0 ? e->startPos.value_or(vector2(e->x, e->y)) : e->getCurve(r);
        const vector2 at(e->dgroup->x, e->dgroup->y);
        // When the target equals the present position there is no direction to face, so the old
        // rotation stays.
        if (!(target == at)) e->rotation = facing(target.subtract(at));
        e->x = target.x;
        e->y = target.y;
        e->commitXYRotToDgroup();
      }
    }
    tickDarkmite(*e, dt);
  });
  entity::walkStartingLength(field->flick.list, [&](std::shared_ptr<enemy_flick::FlickEnemy>& e) {
    if (!e) return;
    if (e->stopped) {
      // A stopped Spectre without a delete timer is left as it is. With one, it changes scale as
      // the timer runs, on top of its own s_ratio, and is flagged when retireStep() reports the
      // end.
      if (!e->deleteTimer) return;
      if (retireStep(e->deleteTimer, dt)) {
        e->deleteFlag = true;
        field->flick.checkDelFlag = true;
      } else {
        e->dgroup->setScale(play_field::sentScale(*e->deleteTimer) * e->s_ratio.value_or(1));
      }
      return;
    }
    e->update(dt, e->epos);
    // The margin of 100 lets a Spectre leave the screen before it is flagged for removal.
    if (magicres::isOutOfBounds(e->position(), SPECTER_OFF_SCREEN)) {
      e->deleteFlag = true;
      field->flick.checkDelFlag = true;
    }
  });
  entity::walkStartingLength(field->slash.list, [&](std::shared_ptr<enemy_slash::SlashEnemy>& e) {
    if (!e) return;
    if (e->stopped) {
      if (!e->deleteTimer) return;
      if (retireStep(e->deleteTimer, dt)) {
        e->deleteFlag = true;
        field->slash.checkDelFlag = true;
      } else {
        // A retired Tendril changes its alpha where a Spectre changes its scale.
        e->dgroup->alpha = play_field::sentAlpha(*e->deleteTimer);
      }
      return;
    }
    e->update(dt);
    // update() may flag the Tendril itself; the list must then be marked too.
    if (e->deleteFlag) field->slash.checkDelFlag = true;
  });
}

void ShadowPage::cleanPieces() {
  field->tap.sweep();
  field->flick.sweep();
  field->slash.sweep();
}

void ShadowPage::destroyAll(const entity::Entity* keep) {
  retireAll(keep);
}

// Spawning comes before movement, so a new creature takes its first step in the frame it appears.
void ShadowPage::tick(double dt) {
  if (destroyed()) return;
  field->psystem->tick(dt);
  createPieces(dt);
  movePieces(dt);
  cleanPieces();
  pulseQmark();
}

// ---------------------------------------------------------------------------
// What the checks see

nlohmann::ordered_json ShadowPage::traceRecord() const {
  nlohmann::ordered_json j;
  if (mode)
    j["mode"] = {{"name", KIND_NAMES[mode->kind]}, {"lvl", mode->lvl}};
  else
    j["mode"] = nullptr;
  j["instruction"] = blackbg != nullptr;
  j["creatures"] = creaturesRecord();
  return j;
}

bool ShadowPage::place(const nlohmann::json& line) {
  const page_kit::PlaceLine p = readPlaceLine(line);
  if (p.kind == "enemy_tap" && !p.fog) {
    listenOnHead(*placeDarkmite(p, false));
    return true;
  }
  if (p.kind == "enemy_flick") {
    auto e = createFlickEnemy(p.at, p.level);
    // Makes the spot itself the point that movePieces() passes to update(), in place of the random
    // goal, so that a placed Spectre does not depend on the random draw.
    e->epos = p.at;
    e->dgroup->tag = p.tag;
    return true;
  }
  if (p.kind == "enemy_slash") {
    auto e = createSlashEnemy(p.at, p.level);
    e->dgroup->tag = p.tag;
    return true;
  }
  return refusePlace("Shadow Creatures", p, line);
}

// ---------------------------------------------------------------------------
// The module

namespace {

class Module : public almanac_page::PageModule {
 public:
  std::shared_ptr<almanac_page::Page> create() override {
    auto page = std::make_shared<ShadowPage>();
    page->tag = "almanac_pages.enemies";
    page->buildShadowLayers(false);
    // Opens with the instruction up. Nothing in tick() waits for it to close, so the arena fills
    // behind it.
    page->showInstruction(std::string(INSTRUCTION));
    return page;
  }
};

}  // namespace

std::unique_ptr<almanac_page::PageModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace almanac_pages::enemies
