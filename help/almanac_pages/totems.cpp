/*
 * Drives an almanac screen as two alternating states, an overview of seven totems and a demo of
 * one kind, with setMode switching between them. Tilt and touch write accelDir, and tick then
 * moves the light, spawns pieces, moves them, resolves contacts and sweeps out the dead, in that
 * order. The totem kit does the shared game work and calls back into the page as its host, while
 * hasPlayer_ gates what needs the light. Code that kills or absorbs a piece marks it and leaves
 * its removal to cleanPieces, so loops over the lists aren't cut short by erasures. The same tick
 * that takes a totem also opens its demo.
 */
#include "help/almanac_pages/totems.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/gfonts.h"
#include "foundation/magicres.h"
#include "foundation/userdata.h"
#include "game_normal/game_trace.h"
#include "gameplay/tilt_steering.h"
#include "gameplay/totem_aura_rules.h"
#include "gameplay/totem_auras.h"
#include "gameplay/totem_effects.h"
#include "gameplay/totem_explosions.h"
#include "gameplay/totem_fields.h"
#include "gameplay/totem_kit_glue.h"
#include "gameplay/totem_loops.h"
#include "help/help_trace.h"

namespace almanac_pages::totems {

namespace kit_ns = totem_kit;
using totem::TOTEM_CONSTANTS;
using J = nlohmann::ordered_json;

namespace {

const vector2 kCentre(magicres::CENTER_X, magicres::CENTER_Y);
// Squared reach of a tap, compared with squared distances so no root is needed. A mote or Darkmite
// exactly 64 away still counts.
constexpr double TAP_REACH_SQ = 64 * 64;
// A multiplier, not a speed: a tapped mote moves at MOTE_RUSH_SPEED times this, 80 * 15 = 1200
// units a second, or about 19 in a 16 ms frame.
constexpr double MOTE_TAP_RUSH = 15;
constexpr double MOTE_RUSH_SPEED = 80, MOTE_RASPCORE_SPEED = 180, MOTE_FIELD_SPEED = 60;
constexpr double MOTE_NEAR_SPEED = 80, MOTE_NEAR_EXTRA = 120;
// The velocity given to a mote at creation. driftMotes writes its own velocity before it moves a
// mote.
constexpr double MOTE_SPEED = 30;

struct KindText {
  const char* name;
  const char* tap;
  const char* absorb;
};

// Indexed by kind minus one, so the order of the entries must follow the kind numbers. Swapping
// two rows would show one totem's text for another.
constexpr KindText kTexts[totem::KIND_COUNT] = {
    {"Electric Field",
     "Triggers a massive explosion that\nkills nearby enemies, while creating\nmini-explosions "
     "from the dead Darkmites",
     "Creates a shield that makes you\ninvulnerable as it kills all Darkmites\nthat come into "
     "contact"},
    {"Circle of Protection", "Creates a light-attracting orb\nthat also functions as a shield.",
     "Creates a closed orb, which\ndoes not kill enemies, but gives you\na temporary safety "
     "shield."},
    {"Ember Soul",
     "Creates a wide explosion of fireballs,\nwhich can kill Darkmites when they come in contact",
     "It gives you the power to shoot\nfireballs towards Darkmites."},
    {"Vortex",
     "Creates a vortex that sucks all\nthe enemies towards the center, allowing you\nto "
     "eliminate them all at the same time",
     "Creates a small shield that\nslows down attacking enemies"},
    {"Daybreak",
     "Darkmites will leave light particles\nafter being eliminated by the totem's small "
     "explosion",
     "Until the effect lasts,\nDarkmites will leave light particles\nafter being eliminated"},
    {"Raspcore", "Tapping the totem will create\nan explosion of light particles",
     "Makes your light slowly gain\nradius, while also making you\nabsorb light particles "
     "faster"},
    {"Chakra", "The totem will shoot multiple bombs\neliminating the Darkmites",
     "Makes your light leave behind\nLight Bombs as you move"},
};

double facing(const vector2& v) {
  return kit_ns::bearingDeg(v) + 90;
}

int randomInt(int lo, int hi) {
  return static_cast<int>(eng::rng().integer(lo, hi));
}

// Invulnerability counts beside the six aura flags, so a light that is merely shielded also holds
// back the next demo totem in clearToCreateATotem.
bool anyAura(const glow::Light& l) {
  return l.hasCircleOfProtection || l.hasEmberSoul || l.hasVortex || l.hasDaybreak ||
         l.hasRaspcore || l.hasChakra || l.invulnerable;
}

}  // namespace

std::string totemName(int kind) {
  return totem::isKind(kind) ? kTexts[kind - 1].name : "";
}

// Any way other than "tap" gives the absorb text, a misspelt one included. A number that is no
// kind gives an empty string, and that check must stay ahead of the table access.
std::string totemInfo(int kind, const std::string& way) {
  if (!totem::isKind(kind)) return "";
  return way == TAP ? kTexts[kind - 1].tap : kTexts[kind - 1].absorb;
}

vector2 overviewPoint(int kind) {
  return kCentre.add(vector2(0, -OVERVIEW_RADIUS).rotate((kind - 1) * 360.0 / 7));
}

// The floor is applied after the step, so 65 without Raspcore goes to 63 and is lifted to 64, and
// a radius of 40 returns to 64 in a single step. There is no cap here: 128 under Raspcore gives
// 130, which setPlayerRadius cuts back.
double driftRadius(double r, bool raspcore) {
  return std::max(LIGHT_START_RADIUS, r + (raspcore ? DRIFT_STEP : -DRIFT_STEP));
}

// Returns whole degrees around the reversed bearing. A bearing of 0 gives 135 to 225, and one of
// 170 gives 305 to 395; going past 360 needs no wrapping, since a rotation repeats after a full
// turn.
std::pair<int, int> spawnArc(const vector2& steering) {
  if (steering.x == 0 && steering.y == 0) return {1, 360};
  const int c = static_cast<int>(std::lround(180 + kit_ns::bearingDeg(steering)));
  return {c - 45, c + 45};
}

// ---------------------------------------------------------------------------
// Building

TotemsPage::TotemsPage() = default;

// Covers a page that goes away without destroyParts having run, which clears listening_ after
// removing the listener. The engine is checked first because it may already be gone when the last
// pointer to the page drops.
TotemsPage::~TotemsPage() {
  if (listening_ && eng::Engine::hasCurrent())
    eng::Engine::current().input().removeAccelerometerListener(accelListener_);
}

// Sets up the page in its overview state with the instruction open. The light stays out of play
// until the first Okay calls createPlayer. The kit must exist before createInitialTotems, which
// places its totems through it.
void TotemsPage::build() {
  tag = "almanac_pages.totems";
  kit = std::make_unique<kit_ns::TotemKit>(*this, kit_ns::Config::almanac());
  kit_ns::startTotemLoops(*kit);
  buildLayers(true);
  under->tag = "almanac.totems.ground";
  // Below the creatures, as the light stands in a game.
  field->lightLayer->toBack();
  field->splitCap = DARKMITE_CAP;
  showInstruction(std::string(INSTRUCTION));
  accelDir = {0, 0};
  // The listener holds the page weakly, so it doesn't keep it alive. The weak pointer has to be
  // tested before destroyed(), because that call already goes through the raw this.
  std::weak_ptr<eng::Node> weak = self();
  accelListener_ = eng::Engine::current().input().addAccelerometerListener(
      [weak, this](const eng::AccelEvent& ev) {
        if (!weak.expired() && !destroyed()) onAccelerometer(ev);
      });
  listening_ = true;
  whiteFlashRect = magicres::newFullScreenRect(this);
  whiteFlashRect->setFillColor(255, 255, 255);
  whiteFlashRect->alpha = 0;
  whiteFlashRect->tag = "almanac.flash.white";
  daybreakFlashRect = magicres::newFullScreenRect(this);
  daybreakFlashRect->setFillColor(187, 177, 16);
  daybreakFlashRect->alpha = 0;
  daybreakFlashRect->tag = "almanac.flash.daybreak";
  // Both values are settled once here and read by calcTouchEvent when a finger steers.
  screenDiagonal = std::hypot(magicres::width(), magicres::height());
  steersByTouch = eng::Engine::current().device().platformName == "Win";
  createInitialTotems();
}

// Opens the overlay, or closes it when given no text. Okay also puts the light in play, but only
// the first time; after that the question mark can reopen the same text without disturbing the
// light.
void TotemsPage::showInstruction(const std::optional<std::string>& text) {
  if (!text) {
    closeInstruction();
    return;
  }
  // The light stands still while the overlay is open.
  if (hasPlayer_) accelDir = {0, 0};
  // An owned copy, because the question mark's callback may run long after the reference passed in
  // has ended.
  const std::string again = *text;
  openInstruction(
      *text, {.textY = H / 2 - 30, .okayY = H / 2 + 50, .qmarkY = H / 2 - 100},
      [this] {
        showInstruction(std::nullopt);
        if (!hasPlayer_) createPlayer();
      },
      [this, again] { showInstruction(again); });
}

// The title joins name and way, as in "Vortex (tap)". No kind, or a number outside the known
// kinds, clears the box.
void TotemsPage::showInfoBox(std::optional<int> kind, const std::string& way) {
  if (!kind || !totem::isKind(*kind)) {
    setInfoBox(std::nullopt, "");
    return;
  }
  setInfoBox(totemName(*kind) + " (" + way + ")", totemInfo(*kind, way));
}

// With a kind this starts its demo, without one it returns to the overview. Ending a demo leaves
// mode filled but with an empty type, which is why callers test both mode and mode->type before
// treating the page as being in the overview.
void TotemsPage::setMode(std::optional<int> kind, const std::string& way) {
  dropOkayButton(true);
  mode = Mode{kind, kind ? way : std::string()};
  if (kind) {
    if (qmark_btn) qmark_btn->isVisible = false;
    destroyAllTotems();
    showInfoBox(kind, way);
    // The button's place depends on the box's lower edge, so the box must be filled first. Without
    // a box the middle of the screen serves as that edge.
    const double below = info_box ? info_box->contentBounds().yMax : H / 2;
    // Clearing comes before setMode, since setMode places the seven overview totems and destroyAll
    // would take them away again.
    okay_btn = makeOkayButton(W / 2, below + 30, [this] {
      destroyAll();
      setMode();
    });
    okay_btn->tag = "almanac.demo.okay";
    return;
  }
  showInfoBox();
  if (qmark_btn) qmark_btn->isVisible = true;
  createInitialTotems();
}

void TotemsPage::createInitialTotems() {
  for (int i = 1; i <= totem::KIND_COUNT; ++i) spawnTotem(i, overviewPoint(i));
}

// An absent type draws a random kind, and an absent position draws a point at least
// TOTEM_AREA_INSET inside each edge of the arena. The result can be null when the kit places
// nothing, so callers must not rely on it.
totem::Totem* TotemsPage::spawnTotem(std::optional<int> type, std::optional<vector2> pos) {
  const int kind = type ? *type : totem::getRandomTotemType();
  vector2 at;
  if (pos) {
    at = *pos;
  } else {
    const eng::Box a = arena();
    at = {static_cast<double>(randomInt(static_cast<int>(a.xMin + TOTEM_AREA_INSET),
                                        static_cast<int>(a.xMax - TOTEM_AREA_INSET))),
          static_cast<double>(randomInt(static_cast<int>(a.yMin + TOTEM_AREA_INSET),
                                        static_cast<int>(a.yMax - TOTEM_AREA_INSET)))};
  }
  totem::Totem* t = kit_ns::placeTotem(*kit, kind, at.x, at.y);
  if (t) t->lgref = this;
  return t;
}

// True only when no totem and none of the five kinds of field object listed are left and the light
// carries no aura. A bursting totem still blocks the next one until it is taken out of the kit's
// list.
bool TotemsPage::clearToCreateATotem() const {
  if (!kit->powerup_totems.empty() || !kit->powerup_circleofprotections.empty() ||
      !kit->powerup_emberflames.empty() || !kit->powerup_vortices.empty() ||
      !kit->powerup_turrets.empty() || !kit->powerup_proximities.empty())
    return false;
  return !(hasPlayer_ && anyAura(*field->light));
}

// Bursts the remaining totems away without erasing them here. Each one marks itself when its
// animation ends and raises the kit's check flag, and the sweep in cleanPieces does the rest.
void TotemsPage::destroyAllTotems() {
  kit_ns::TotemKit* k = kit.get();
  for (auto& t : kit->powerup_totems) {
    if (!t || t->isAbsorbed || t->isExploded) continue;
    // One already bursting keeps its own burst, and so its effect.
    std::weak_ptr<totem::Totem> weak = t->weakAs<totem::Totem>();
    // The totem is held weakly because it may be gone before its animation ends. The flag is
    // raised even then.
    t->doExplodeAnim({}, kit->guardRun([k, weak] {
      if (auto p = weak.lock()) p->isExploded = true;
      k->powerup_totems_checkDelFlag = true;
    }));
  }
}

// Empties the arena at the end of a demo. The light stays in play but goes back to the centre with
// its starting radius and no auras; hasPlayer_ is left alone.
void TotemsPage::destroyAll() {
  if (hasPlayer_) {
    glow::Light& l = *field->light;
    l.setRadius(LIGHT_START_RADIUS);
    l.reset();
    totem_auras::auras(l).auraReset();
    l.x = kCentre.x;
    l.y = kCentre.y;
  }
  field->removeAllCreatures();
  field->removeShots();
  // The list holds bare addresses of mote images. Once the shots are removed, a leftover address
  // could match a later mote and keep driftMotes from moving it.
  animating_.clear();
  // The field objects and totems go; the effect queue, the flashes and what
  // is already under way stay, and end in the overview.
  kit->removeFieldObjects();
}

// ---------------------------------------------------------------------------
// The light

void TotemsPage::createPlayer() {
  // The light object already belongs to the field; this puts it in play. hasPlayer_ is set once
  // and nothing here unsets it, so a second call can't recentre the light or repeat its fade.
  if (hasPlayer_) return;
  hasPlayer_ = true;
  glow::Light& l = *field->light;
  field->lightLayer->isVisible = true;
  l.setRadius(LIGHT_START_RADIUS);
  l.x = kCentre.x;
  l.y = kCentre.y;
  l.alpha = 0;
  fadeTo(field->light, 1, LIGHT_FADE_MS);
  totem_auras::attachAuraImages(l);
}

// Holds the radius between 32 and 128, so a request for 200 becomes 128. Without a light in play
// nothing happens.
void TotemsPage::setPlayerRadius(double r) {
  if (!hasPlayer_) return;
  field->light->setGradualRadius(std::clamp(r, LIGHT_MIN_RADIUS, LIGHT_MAX_RADIUS));
}

void TotemsPage::moveLight(double dt) {
  glow::Light& l = *field->light;
  const vector2 at = clampToArena(tilt_steering::step({l.x, l.y}, accelDir, dt));
  l.x = at.x;
  l.y = at.y;
}

// At most one step is taken in a frame, however long dt was. A light of radius 70 without Raspcore
// is asked down to 68, then 66, at one-second steps.
void TotemsPage::drift(double dt) {
  driftTimer.tick(dt);
  if (!driftTimer.isFinished()) return;
  driftTimer.reset();
  glow::Light& l = *field->light;
  const double r = driftRadius(l.r_radius, l.hasRaspcore);
  // At rest on 64 the step gives 64 again, and no new gradual change is started.
  if (r != l.r_radius) setPlayerRadius(r);
}

void TotemsPage::onAccelerometer(const eng::AccelEvent& ev) {
  // Tilt is dropped while the instruction is open; otherwise the next reading would undo the zero
  // that showInstruction put into accelDir.
  if (instruction) return;
  accelDir = tilt_steering::fromTilt(ev);
}

// ---------------------------------------------------------------------------
// Touches

bool TotemsPage::onArenaTouch(const eng::TouchEvent& ev) {
  calcTouchEvent(ev);
  return true;
}

// Steering follows a finger as it lands and moves and stops when it lifts, but only where
// steersByTouch is set. Taps are judged on the landing alone, so dragging across totems doesn't
// burst them. A single tap can rush motes, kill Darkmites and burst a totem together.
void TotemsPage::calcTouchEvent(const eng::TouchEvent& ev) {
  const vector2 p(ev.x, ev.y);
  if (steersByTouch && hasPlayer_) {
    if (ev.phase == eng::TouchPhase::Began || ev.phase == eng::TouchPhase::Moved)
      accelDir = tilt_steering::fromTouch(p, field->lightPosition(), screenDiagonal);
    else if (ev.phase == eng::TouchPhase::Ended)
      accelDir = {0, 0};
  }
  if (ev.phase != eng::TouchPhase::Began) return;
  for (play_field::Shot& m : field->glowbullets)
    if (!m.isDead && m.position().subtract(p).sqrMagnitude() <= TAP_REACH_SQ)
      m.move_multiplier = MOTE_TAP_RUSH;
  tapDarkmites(p);
  tapTotem(p);
}

// Kills the Darkmites within reach of the tap, also when no light is in play, though then without
// Daybreak. The chance is drawn on each call even when Daybreak is off, so moving that draw would
// shift the random sequence.
void TotemsPage::tapDarkmites(const vector2& p) {
  const glow::Light* l = hasPlayer_ ? field->light.get() : nullptr;
  const bool daybreak = l && l->hasDaybreak;
  const int chance = calcDaybreakChance();
  int count = 0;
  // A snapshot: children a death puts where their parent stood wait for the
  // next tap.
  const auto snapshot = field->tap.list;
  for (const auto& e : snapshot) {
    if (count > TAP_KILL_CAP) break;
    if (!e || !play_field::canBeHit(*e)) continue;
    if (vector2(e->x, e->y).subtract(p).sqrMagnitude() > TAP_REACH_SQ) continue;
    e->isDead = true;
    // A death leaves no split children when the Darkmite is stuck to the light or caught in a
    // vortex, or when Daybreak is on.
    e->beginDeathSequence(field->tap, {.ignoreSplit = e->stuckDir || daybreak || e->inVortex,
                                       .daybreak = daybreak,
                                       .daybreakChance = static_cast<double>(chance)});
    ++count;
  }
  // Sound and flash come once a tap, however many Darkmites died, and not at all for a miss.
  if (count == 0) return;
  kit_ns::playSound("sfx_e_tap2");
  if (daybreak) kit_ns::daybreakFlashScreen(*kit);
}

void TotemsPage::tapTotem(const vector2& p) {
  totem::Totem* t = kit_ns::totemAt(*kit, p);
  if (!t) return;
  // The kind is read before the burst, so the pointer isn't needed afterwards. The burst has to
  // precede setMode, which clears away the other overview totems.
  const int kind = t->type;
  kit_ns::burstTotem(*kit, *t);
  if (!mode || !mode->type)
    setMode(kind, TAP);
  else
    showInfoBox(kind, TAP);
}

// ---------------------------------------------------------------------------
// One frame

void TotemsPage::followStuckEnemies() {
  // stuckDir is the offset from the creature to the light. With the light at (300, 400) and an
  // offset of (20, 0) the creature stands at (280, 400). It runs after moveLight, so stuck
  // Darkmites don't trail a frame behind.
  if (!hasPlayer_) return;
  const vector2 L = field->lightPosition();
  for (auto& e : field->tap.list) {
    if (!e || !e->stuckDir) continue;
    e->x = L.x - e->stuckDir->x;
    e->y = L.y - e->stuckDir->y;
    e->commitXYRotToDgroup();
  }
}

int TotemsPage::calcDaybreakChance() const {
  return randomInt(70, 100);
}

std::shared_ptr<enemy_tap::Darkmite> TotemsPage::createTapEnemy() {
  enemy_tap::CreateOptions o;
  o.radius = play_field::DARKMITE_RADIUS;
  o.lvl = randomInt(1, 4);
  o.lgref = this;
  o.psystem = field->psystem;
  o.parent = field->enemyLayer.get();
  return enemy_tap::create(o);
}

// Picks a point around the light, or around the centre without one. Only the first try keeps to
// the given arc; up to 49 more use the whole circle, which helps when the light is near an edge
// and the arc lies off the arena. If all 50 miss, the last point is returned although it is
// outside.
vector2 TotemsPage::randomPlayerProximity(double dmin, double dmax, int amin, int amax) const {
  const vector2 c = hasPlayer_ ? field->lightPosition() : kCentre;
  const eng::Box a = arena();
  auto outside = [&](const vector2& p) {
    return p.x < a.xMin || p.x > a.xMax || p.y < a.yMin || p.y > a.yMax;
  };
  auto dist = [&] {
    return static_cast<double>(randomInt(static_cast<int>(dmin), static_cast<int>(dmax)));
  };
  vector2 p = c.add(vector2(dist(), 0).rotate(randomInt(amin, amax)));
  for (int i = 0; i < 49 && outside(p); ++i)
    p = c.add(vector2(0, dist()).rotate(randomInt(1, 360)));
  return p;
}

// Carries fractions of a Darkmite from frame to frame. At 16 ms a frame adds 0.0528, so the first
// one comes on the 19th frame, while a 1000 ms frame from zero gives three and keeps 0.3.
void TotemsPage::spawnDarkmites(double dt) {
  field->tap.creation_rate = SPAWN_RATE;
  field->tap.creation_counter += SPAWN_RATE * dt / 1000;
  const int n = static_cast<int>(std::floor(field->tap.creation_counter));
  if (n < 1) return;
  // Taken off even if the cap then stops the loop, so a full arena doesn't build up a backlog that
  // would burst out later.
  field->tap.creation_counter -= n;
  const auto [amin, amax] = spawnArc(accelDir);
  const double r = hasPlayer_ ? field->light->r_radius : LIGHT_START_RADIUS;
  const vector2 L = hasPlayer_ ? field->lightPosition() : kCentre;
  for (int i = 0; i < n && field->tap.list.size() <= DARKMITE_CAP; ++i) {
    auto e = createTapEnemy();
    field->tap.list.push_back(e);
    e->move_speed = DARKMITE_SPEED;
    // The distance grows with the light. At radius 64 the range is 200 to 300; at 128 both ends
    // are 384, so on the first try they start exactly that far away.
    const vector2 at =
        randomPlayerProximity(std::max(200.0, 3 * r), std::max(300.0, 3 * r), amin, amax);
    e->x = at.x;
    e->y = at.y;
    // The position must be set before this call, which receives the creature itself. Its facing is
    // taken from the direction returned, not straight from the line to the light.
    const vector2 f = kit_ns::checkCircleOfProtection(*kit, *e, L.subtract(at));
    e->rotation = facing(f);
    e->commitXYRotToDgroup();
    e->beginSummoningSicknessAnimation({.t = DARKMITE_SPAWN_MS});
    traceSpawn("enemy_tap", e->lvl, false, at, "spawner");
  }
}

void TotemsPage::refillMotes() {
  if (!hasPlayer_ || !field->light->hasRaspcore) return;
  // Dead motes not yet swept count too. The loop ends only when the list is long enough, so
  // createGlowBullet must add a mote each time.
  while (field->glowbullets.size() < RASPCORE_MOTES)
    createGlowBullet(magicres::createRandomEdgePosition());
}

void TotemsPage::createPieces(double dt) {
  // The overview gets no new pieces, and the trace switch turns spawning off in a demo as well.
  if (!mode || !mode->type || game_trace::noSpawns()) return;
  if (clearToCreateATotem()) spawnTotem(*mode->type, std::nullopt);
  spawnDarkmites(dt);
  refillMotes();
}

// Totems tick and scale even before the light is in play; Darkmites and motes wait for it.
void TotemsPage::movePieces(double dt) {
  const std::optional<vector2> L =
      hasPlayer_ ? std::optional<vector2>(field->lightPosition()) : std::nullopt;
  for (auto& t : kit->powerup_totems) {
    if (!t || t->destroyed()) continue;
    // Without a light the distance is set far beyond the ring, so totems keep their full size.
    const double d2 = L ? vector2(t->x, t->y).subtract(*L).sqrMagnitude() : 1e10;
    constexpr double ring2 = SHRINK_RING * SHRINK_RING;
    if (d2 <= ring2 && !t->exploding) {
      const double f = std::clamp((ring2 - d2) / ring2, 0.0, 1.0);
      // Shrinking starts where the squared distance is half the ring's, about 134 away. At 100
      // away f is 0.723 and the scale 0.554. Between 134 and 190 the last scale stays, and beyond
      // 190 it returns to 1. The floor of 0.001 keeps the scale above zero when the light stands
      // on the totem. Exploding totems are left out, so this doesn't disturb their own animation.
      if (f >= 0.5 && t->dgroup) t->dgroup->setScale(std::max(0.001, 1 - (f - 0.5) / 0.5));
    } else if (d2 > ring2 && !t->exploding && t->dgroup) {
      t->dgroup->setScale(1);
    }
    t->tick(dt);
  }
  if (!hasPlayer_) return;
  moveDarkmites(dt);
  driftMotes(dt);
}

void TotemsPage::moveDarkmites(double dt) {
  entity::walkStartingLength(field->tap.list, [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
    if (e && !e->destroyed()) kit_ns::moveDarkmite(*kit, *e, dt, DARKMITE_LIFETIME_MS);
  });
}

bool TotemsPage::lightInField() const {
  const vector2 L = field->lightPosition();
  for (const auto& f : kit->powerup_circleofprotections)
    if (f && f->center().subtract(L).magnitude() < kit_ns::CIRCLE_OF_PROTECTION_FIELD_R)
      return true;
  return false;
}

// Pulls motes toward the light's present place, so their paths bend as it moves. A tapped mote
// comes first, then Raspcore, then a protecting field, then plain nearness; a mote that meets none
// of these stands still.
void TotemsPage::driftMotes(double dt) {
  const glow::Light& l = *field->light;
  const vector2 L = field->lightPosition();
  const bool inField = lightInField();
  const double R2 = (l.r_radius + MOTE_NEAR_EXTRA) * (l.r_radius + MOTE_NEAR_EXTRA);
  for (play_field::Shot& m : field->glowbullets) {
    // Motes marked through setMoteAnimating are moved by their animation, and pulling them here as
    // well would fight it.
    if (m.isDead || !m.image || moteAnimating(m.image.get())) continue;
    const vector2 p = m.position();
    const double d2 = p.subtract(L).sqrMagnitude();
    if (!(m.move_multiplier > 1 || d2 <= R2 || inField || l.hasRaspcore)) continue;
    // Nearness speed falls off with the square of the distance. With a radius of 64 the range is
    // 184, and a mote 92 away gets three quarters of 80, which is 60.
    double speed = MOTE_NEAR_SPEED * std::clamp((R2 - d2) / R2, 0.0, 1.0);
    if (m.move_multiplier > 1)
      speed = MOTE_RUSH_SPEED;
    else if (l.hasRaspcore)
      speed = MOTE_RASPCORE_SPEED;
    else if (inField)
      speed = MOTE_FIELD_SPEED;
    m.r_vel = L.subtract(p).normalized().cmult(speed);
    m.image->x += m.r_vel.x * dt * m.move_multiplier / 1000;
    m.image->y += m.r_vel.y * dt * m.move_multiplier / 1000;
  }
}

// Settles one frame's gains and losses on a working radius r and applies the net result once at
// the end. R0 keeps the starting value, which decides whether the light shrinks with an explosion
// or grows.
void TotemsPage::contact() {
  glow::Light& l = *field->light;
  const vector2 L = field->lightPosition();
  const double R0 = l.r_radius;
  double r = R0;
  kit_ns::burnFlamesDarkmites(*kit);
  if (l.isInvulnerable()) {
    kit_ns::protectedContact(*kit, r);
  } else {
    // Asked with a creature radius of zero to get the extra reach alone, then added to each
    // Darkmite's own radius. One value serves the whole loop because r changes only at a hit,
    // which ends it.
    const double reachExtra = kit_ns::darkmiteContactReach(*kit, r, 0) - r;
    for (auto& e : field->tap.list) {
      if (!e || e->isDead || e->stopped || e->summoningSickness || e->destroyed()) continue;
      const double reach = r + e->r_radius + reachExtra;
      if (vector2(e->x, e->y).subtract(L).sqrMagnitude() > reach * reach) continue;
      field->psystem->createImpactDust(vector2(e->x, e->y),
                                       vector2(e->x, e->y).subtract(L).normalized());
      // A hit costs half the radius rounded down, 65 becoming 33, and the break below allows one
      // hit a frame.
      r -= std::floor(r / 2);
      e->isDead = true;
      e->beginDeathSequence(field->tap, {.ignoreSplit = true, .collided = true});
      break;
    }
  }
  // Runs after the hit, so a halved light reaches fewer motes. Each mote taken adds 1 and widens
  // the reach for those later in the list.
  for (play_field::Shot& m : field->glowbullets) {
    if (m.isDead || m.position().subtract(L).sqrMagnitude() > r * r) continue;
    r += 1;
    m.isDead = true;
    field->glowbulletsCheckDelFlag = true;
    l.showAbsorbEffect();
  }
  if (r < R0) {
    kit_ns::callExplosion(*kit, {.x = L.x, .y = L.y, .radius = 2 * R0, .etype = "ring"});
    kit_ns::playSound("sfx_explosion");
    // The loss stops at the starting radius: 100 is halved to 50 and raised to 64. A light already
    // at 64 still explodes but keeps its size.
    r = std::max(r, LIGHT_START_RADIUS);
    l.showExplodingAnimation(r, R0, false);
  } else if (r > R0) {
    setPlayerRadius(std::max(r, LIGHT_START_RADIUS));
  }
}

void TotemsPage::checkCollision() {
  if (!hasPlayer_) return;
  // Absorbed totems can remain in the list for later frames. Remembering which were still free
  // tells the newly taken ones apart, so an old one doesn't set the info box again.
  std::vector<const totem::Totem*> free;
  for (const auto& t : kit->powerup_totems)
    if (t && !t->isAbsorbed) free.push_back(t.get());
  if (kit_ns::absorbTotems(*kit, field->light->r_radius) > 0) {
    // The first totem taken, in list order, names the demo or the box.
    for (const auto& t : kit->powerup_totems) {
      if (!t || !t->isAbsorbed || std::find(free.begin(), free.end(), t.get()) == free.end())
        continue;
      if (!mode || !mode->type)
        setMode(t->type, ABSORB);
      else
        showInfoBox(t->type, ABSORB);
      break;
    }
  }
  contact();
}

// Runs after the movement and contact loops of the frame, when nothing is walking these lists any
// more.
void TotemsPage::cleanPieces() {
  kit_ns::sweepTotems(*kit);
  field->tap.sweep();
  if (field->glowbulletsCheckDelFlag) {
    field->glowbulletsCheckDelFlag = false;
    std::erase_if(field->glowbullets, [this](play_field::Shot& m) {
      if (!m.isDead) return false;
      if (m.image) {
        // The bare address must leave animating_ before the image goes, as moteAnimating compares
        // addresses only.
        std::erase(animating_, m.image.get());
        m.image->removeSelf();
      }
      return true;
    });
  }
}

// Takes dt in milliseconds. The light moves first, so spawning, pulling and contact use its new
// place. Contact comes before the sweep, so what died in this frame is removed in the same frame,
// and the queued totem effects are worked off last.
void TotemsPage::tick(double dt) {
  if (destroyed()) return;
  kit_ns::updateTotemLoops(*kit);
  pulseQmark();
  if (hasPlayer_) {
    field->light->tick(dt);
    // Ticking the light can end the page, and the steps below would then use parts already torn
    // down.
    if (destroyed()) return;
    moveLight(dt);
    drift(dt);
  }
  followStuckEnemies();
  createPieces(dt);
  movePieces(dt);
  checkCollision();
  cleanPieces();
  kit_ns::updateFlashes(*kit, dt);
  kit_ns::updateFields(*kit, dt);
  field->psystem->tick(dt);
  kit_ns::calcTotemEffects(*kit);
}

// ---------------------------------------------------------------------------
// The kit's host and the owner operations

vector2 TotemsPage::clampToArena(const vector2& p) const {
  const eng::Box a = arena();
  return {std::clamp(p.x, a.xMin, a.xMax), std::clamp(p.y, a.yMin, a.yMax)};
}

eng::Box TotemsPage::arena() const {
  return {magicres::left(), magicres::top(), magicres::right(), magicres::bottom()};
}

enemy_tap::TapRecord& TotemsPage::darkmites() {
  return field->tap;
}

// Null until the first Okay has put the light in play, although the field already owns the object.
// Kit code asking for the light has to expect that.
glow::Light* TotemsPage::light() {
  return hasPlayer_ && field ? field->light.get() : nullptr;
}

eng::Group& TotemsPage::effectsLayer() {
  return *field->particleLayer;
}

eng::Group& TotemsPage::groundLayer() {
  return *under;
}

std::shared_ptr<eng::Node> TotemsPage::createMote(const vector2& at) {
  play_field::Shot& m = field->addMote(at);
  const vector2 to = (hasPlayer_ ? field->lightPosition() : kCentre).subtract(at);
  m.r_vel = to.normalized().cmult(MOTE_SPEED);
  return m.image;
}

void TotemsPage::setMoteAnimating(const eng::Node& mote, bool on) {
  // Removing first keeps a mote from being listed twice, so a single call with on set to false
  // frees it.
  std::erase(animating_, &mote);
  if (on) animating_.push_back(&mote);
}

bool TotemsPage::moteAnimating(const eng::Node* mote) const {
  return std::find(animating_.begin(), animating_.end(), mote) != animating_.end();
}

rveyra_particles::ParticleLayer* TotemsPage::particles() {
  return field ? field->psystem.get() : nullptr;
}

void TotemsPage::callExplosion(const entity::ExplosionRequest& req) {
  kit_ns::relayCallExplosion(*kit, req);
}

void TotemsPage::pushDeferredExplosionCalc(const entity::DeferredExplosion& req) {
  kit_ns::relayPushDeferredExplosionCalc(*kit, req);
}

void TotemsPage::shootFlames(const entity::FlameRequest& req) {
  kit_ns::relayShootFlames(*kit, req);
}

void TotemsPage::createProximityBomb(const entity::BombRequest& req) {
  kit_ns::relayCreateProximityBomb(*kit, req);
}

void TotemsPage::explodeProximityBomb(const vector2& at) {
  kit_ns::relayExplodeProximityBomb(*kit, at);
}

void TotemsPage::createGlowBullet(const vector2& point) {
  createMote(point);
}

void TotemsPage::flashScreen() {
  kit_ns::flashScreen(*kit);
}

// The listener goes first, so no tilt arrives while parts are torn down. The kit is cleaned before
// the base class removes its own parts, since the kit was built on this page as its host. It is
// tested for null because the page may end before build made it.
void TotemsPage::destroyParts() {
  if (listening_) {
    eng::Engine::current().input().removeAccelerometerListener(accelListener_);
    listening_ = false;
  }
  if (kit) kit->clean();
  animating_.clear();
  page_kit::KitPage::destroyParts();
  enemy_tap::clean();
}

// ---------------------------------------------------------------------------
// What the checks see

nlohmann::ordered_json TotemsPage::traceRecord() const {
  // The ordered type writes keys in the order they are first set, so moving these assignments
  // changes the trace text. Mode has three forms: null before any demo, an object with null
  // members after Okay, and the kind and way during a demo.
  J j;
  if (mode && mode->type)
    j["mode"] = {{"type", *mode->type}, {"mode", mode->way}};
  else if (mode)
    j["mode"] = {{"type", nullptr}, {"mode", nullptr}};
  else
    j["mode"] = nullptr;
  j["instruction"] = instruction != nullptr;
  if (hasPlayer_ && field) {
    j["light"] = point(field->lightPosition());
    j["r_radius"] = help_trace::number(field->light->r_radius);
  } else {
    j["light"] = nullptr;
    j["r_radius"] = nullptr;
  }
  j["accelDir"] = point(accelDir);
  J totems = J::array();
  if (kit)
    for (const auto& t : kit->powerup_totems) {
      if (!t) continue;
      totems.push_back({{"type", t->type},
                        {"x", help_trace::number(t->x)},
                        {"y", help_trace::number(t->y)},
                        {"scale", help_trace::number(t->dgroup ? t->dgroup->xScale : 0)},
                        {"isAbsorbed", t->isAbsorbed},
                        {"isExploded", t->isExploded}});
    }
  j["totems"] = totems;
  if (kit) {
    const J k = help_trace::numbers(kit_ns::describeTotems(*kit));
    j["fields"] = k.value("fields", J::array());
    j["turrets"] = k.value("turrets", J::array());
    j["bombs"] = k.value("bombs", J(0));
    j["auras"] = k.value("auras", J::object());
  }
  j["glowbullets"] = field ? field->glowbullets.size() : 0;
  j["creatures"] = creaturesRecord();
  return j;
}

// Places one piece from a script line and returns false, with a log line, for a kind this page
// doesn't take. A Darkmite gets the page's own speed, matching those from the spawner.
bool TotemsPage::place(const nlohmann::json& line) {
  const page_kit::PlaceLine p = readPlaceLine(line);
  if (p.kind == "enemy_tap") {
    auto e = placeDarkmite(p, false);
    e->move_speed = DARKMITE_SPEED;
    return true;
  }
  if (p.kind == "glowbullet") {
    createGlowBullet(p.at);
    return true;
  }
  if (p.kind == "totem") {
    const nlohmann::json& k = recordField(line, "type");
    // The integer test must come before get, so that a text or missing type ends in the log line
    // instead of a conversion error.
    if (k.is_number_integer() && totem::isKind(k.get<int>())) {
      spawnTotem(k.get<int>(), p.at);
      return true;
    }
    eng::logLine("veyra: a totem's \"type\" must be a kind from 1 to 7: " + line.dump());
    return false;
  }
  eng::logLine("veyra: the Totems page has no " + p.kind + ": " + line.dump());
  return false;
}

// A known name with a value of the wrong shape falls through to the base page, like an unknown
// name. Values are held to the page's limits: set_radius 200 asks for 128, and set_light can't
// leave the arena.
bool TotemsPage::scriptLine(const std::string& name, const nlohmann::json& line) {
  const nlohmann::json& v = recordField(line, name);
  if (name == "set_radius" && v.is_number()) {
    if (!hasPlayer_) {
      eng::logLine("veyra: the Totems page has no light yet for: " + line.dump());
      return false;
    }
    setPlayerRadius(v.get<double>());
    return true;
  }
  if (name == "set_light" && v.is_array() && v.size() == 2 && v[0].is_number() &&
      v[1].is_number()) {
    if (!hasPlayer_) {
      eng::logLine("veyra: the Totems page has no light yet for: " + line.dump());
      return false;
    }
    const vector2 at = clampToArena({v[0].get<double>(), v[1].get<double>()});
    field->light->x = at.x;
    field->light->y = at.y;
    return true;
  }
  return almanac_page::Page::scriptLine(name, line);
}

// ---------------------------------------------------------------------------
// The module

namespace {

class Module : public almanac_page::PageModule {
 public:
  std::shared_ptr<almanac_page::Page> create() override {
    // The page must be held by a shared pointer before build, which takes a weak pointer to it for
    // the tilt listener. That is why this work can't move into the constructor.
    auto page = std::make_shared<TotemsPage>();
    page->build();
    return page;
  }
};

}  // namespace

std::unique_ptr<almanac_page::PageModule> makeModule() {
  return std::make_unique<Module>();
}

}  // namespace almanac_pages::totems
