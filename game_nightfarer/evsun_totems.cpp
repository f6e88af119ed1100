/*
 * Joins the totem kit to the screen in both directions. The kit reaches the screen's field, light,
 * layers and score through the EvsunTotems overrides, while the free functions are steps the
 * screen calls, mostly thin forwards into the kit. Steps that may touch bullets go through
 * withBullets: pullBullets copies the shots into mirror_, the kit works on the copies, and
 * pushBullets writes death and velocity back. The check-script functions at the end validate a
 * JSON line before they apply it.
 */
#include "game_nightfarer/evsun_totems.h"

#include <algorithm>
#include <cmath>

#include "foundation/userdata.h"
#include "game_nightfarer/evsun_rules.h"
#include "game_nightfarer/screen_maingame_evsun.h"
#include "game_normal/ingame_counters.h"
#include "gameplay/totem_aura_rules.h"
#include "gameplay/totem_auras.h"
#include "gameplay/totem_effects.h"
#include "gameplay/totem_explosions.h"
#include "gameplay/totem_fields.h"
#include "gameplay/totem_kit_glue.h"
#include "gameplay/totem_loops.h"

namespace screen_maingame_evsun {

namespace kit = totem_kit;

namespace {

// Dereferences without a test, so the steps below may run only after the screen has made its
// EvsunTotems.
EvsunTotems& totems(EvsunGame& g) {
  return *g.totems;
}

}  // namespace

EvsunTotems::EvsunTotems(EvsunGame& game) : g_(game) {
  // The kit receives this object as its host while kit_ is still null, so no override it might
  // call during its construction may use kit().
  kit_ = std::make_unique<kit::TotemKit>(*this, game.rules.kit);
  kit_->useLuminescence(g_.luminescence);
  kit::startTotemLoops(*kit_);
}

EvsunTotems::~EvsunTotems() {
  // The kit's own clean still asks the host for its light and layers.
  kit_.reset();
}

void EvsunTotems::reset() {
  kit_->reset();
  // The entries are bare node addresses. Left behind, one could match a later mote allocated at
  // the same address, which would then count as still being thrown.
  animating_.clear();
}

void EvsunTotems::clean() {
  kit_->clean();
  animating_.clear();
}

eng::Box EvsunTotems::arena() const {
  const Bounds w = world();
  return {w.left, w.top, w.right, w.bottom};
}

// Needs a live field, as do the layers and createMote; light(), particles() and bulletsDied()
// allow for its absence.
enemy_tap::TapRecord& EvsunTotems::darkmites() {
  return g_.field->tap;
}

std::vector<kit::Bullet>* EvsunTotems::bullets() {
  // Outside a mirrored step the kit sees no bullets rather than stale ones.
  return mirrored_ ? &mirror_ : nullptr;
}

void EvsunTotems::bulletsDied() {
  if (g_.field) g_.field->bulletsCheckDelFlag = true;
}

glow::Light* EvsunTotems::light() {
  return g_.field ? g_.field->light.get() : nullptr;
}

vector2 EvsunTotems::steering() const {
  return g_.accelDir;
}

eng::Group& EvsunTotems::effectsLayer() {
  return *g_.field->particleLayer;
}

eng::Group& EvsunTotems::groundLayer() {
  return *g_.groundLayer;
}

entity::Owner& EvsunTotems::owner() {
  return g_;
}

bool EvsunTotems::playRunning() const {
  return g_.running();
}

std::shared_ptr<eng::Node> EvsunTotems::createMote(const vector2& at) {
  return g_.field->addMote(at).image;
}

void EvsunTotems::addPoints(double n) {
  g_.addMultPoint(n);
}

void EvsunTotems::registerTapKill(std::optional<int> lvl) {
  g_.registerKill(entity::KILL_TAP, lvl);
}

void EvsunTotems::countTotem(const std::string& counter) {
  g_.ingame_counters.add(counter);
}

void EvsunTotems::vibrateScreen(double ms) {
  g_.vibrateScreen(ms);
}

eng::Node* EvsunTotems::whiteFlash() {
  return g_.flashRect.get();
}

eng::Node* EvsunTotems::daybreakFlash() {
  return g_.daybreakRect.get();
}

rveyra_particles::ParticleLayer* EvsunTotems::particles() {
  return g_.field ? g_.field->psystem.get() : nullptr;
}

void EvsunTotems::setMoteAnimating(const eng::Node& mote, bool on) {
  // Erasing first keeps one entry per mote when it is switched on twice, and makes switching off
  // an unknown mote a no-op.
  std::erase(animating_, &mote);
  if (on) animating_.push_back(&mote);
}

bool EvsunTotems::moteAnimating(const eng::Node* mote) const {
  return std::find(animating_.begin(), animating_.end(), mote) != animating_.end();
}

void EvsunTotems::pullBullets() {
  // What the vortex aura holds is kept across frames by picture.
  std::vector<kit::Bullet> next;
  next.reserve(g_.field->bullets.size());
  for (const play_field::Shot& s : g_.field->bullets) {
    kit::Bullet b;
    b.image = s.image;
    b.r_vel = s.r_vel;
    b.isDead = s.isDead;
    // The records are rebuilt from the shots on each pull, so stuckDir is the one value taken from
    // the old mirror. A shot with no match keeps the default, and records of removed shots drop
    // out.
    for (const kit::Bullet& old : mirror_)
      if (old.image == s.image) b.stuckDir = old.stuckDir;
    next.push_back(std::move(b));
  }
  mirror_.swap(next);
  mirrored_ = true;
}

void EvsunTotems::pushBullets() {
  // Calls to withBullets must not nest: the inner push would clear this flag, and bullets() would
  // return null for the rest of the outer step.
  mirrored_ = false;
  auto& shots = g_.field->bullets;
  for (std::size_t i = 0; i < mirror_.size(); ++i) {
    const kit::Bullet& b = mirror_[i];
    // Bullets the step added (a Darkmite that shot) come after the mirrored
    // ones, so the same index still names the same picture.
    if (i >= shots.size() || shots[i].image != b.image) continue;
    // Has to compare before the copy below overwrites the shot's isDead. Only a new death raises
    // the flag; a shot already dead does not raise it again.
    if (b.isDead && !shots[i].isDead) g_.field->bulletsCheckDelFlag = true;
    shots[i].isDead = b.isDead;
    shots[i].r_vel = b.r_vel;
  }
}

// ---------------------------------------------------------------------------

void dragStuckEnemies(EvsunGame& g) {
  auto& t = totems(g);
  t.withBullets([&] { kit::dragStuckEnemies(t.kit()); });
}

double raspcoreGrowth(EvsunGame& g, double dt) {
  return kit::raspcoreGrowth(totems(g).kit(), dt);
}

void resolveTotemExplosions(EvsunGame& g) {
  auto& t = totems(g);
  t.withBullets([&] { kit::resolveDeferredExplosions(t.kit()); });
}

void moveDarkmitesAndBullets(EvsunGame& g, double dt) {
  auto& t = totems(g);
  entity::walkStartingLength(g.field->tap.list, [&](std::shared_ptr<enemy_tap::Darkmite>& e) {
    if (e) kit::moveDarkmite(t.kit(), *e, dt, evsun_rules::DARKMITE_LIFETIME_MS);
  });
  // The mirror is taken after the Darkmites have moved, so a shot added to the field during that
  // walk is already among the bullets moved here. Inside this call bullets() is not null.
  t.withBullets([&] {
    for (kit::Bullet& b : *t.bullets()) kit::moveBullet(t.kit(), b, dt);
  });
}

int absorbTotems(EvsunGame& g, double r) {
  return kit::absorbTotems(totems(g).kit(), r);
}

void burnFlamesDarkmites(EvsunGame& g) {
  kit::burnFlamesDarkmites(totems(g).kit());
}

void burnFlamesBullets(EvsunGame& g) {
  auto& t = totems(g);
  t.withBullets([&] { kit::burnFlamesBullets(t.kit()); });
}

bool protectedContact(EvsunGame& g, double r) {
  // The result tells whether the light was protected, not whether anything touched it; the state
  // is read before the kit acts.
  if (!g.field->light->isInvulnerable()) return false;
  auto& t = totems(g);
  t.withBullets([&] { kit::protectedContact(t.kit(), r); });
  return true;
}

double darkmiteContactReach(EvsunGame& g, double r, double enemyRadius) {
  return kit::darkmiteContactReach(totems(g).kit(), r, enemyRadius);
}

double bulletContactReach(EvsunGame& g, double r) {
  return kit::bulletContactReach(totems(g).kit(), r);
}

void sweepTotems(EvsunGame& g) {
  kit::sweepTotems(totems(g).kit());
}

void updateFlashes(EvsunGame& g, double dt) {
  kit::updateFlashes(totems(g).kit(), dt);
}

void updateFields(EvsunGame& g, double dt) {
  auto& t = totems(g);
  t.withBullets([&] { kit::updateFields(t.kit(), dt); });
}

void updateTotemLoops(EvsunGame& g) {
  kit::updateTotemLoops(totems(g).kit());
}

void calcTotemEffects(EvsunGame& g) {
  auto& t = totems(g);
  t.withBullets([&] { kit::calcTotemEffects(t.kit()); });
}

int tapTotems(EvsunGame& g, const vector2& at) {
  return kit::tapTotems(totems(g).kit(), at);
}

bool lightInField(EvsunGame& g) {
  const vector2 l = g.lightPos();
  // The comparison is strict, so a light exactly on the rim counts as outside. Empty slots in the
  // list are skipped.
  for (const auto& f : totems(g).kit().powerup_circleofprotections)
    if (f && f->center().subtract(l).magnitude() < kit::CIRCLE_OF_PROTECTION_FIELD_R) return true;
  return false;
}

bool moteAnimating(EvsunGame& g, const eng::Node* mote) {
  return totems(g).moteAnimating(mote);
}

void keepOutOfFields(EvsunGame& g, enemy_tap::Darkmite& e) {
  const vector2 heading = g.lightPos().subtract(e.getPosition());
  // The kit gets the Darkmite itself and the vector from it to the light, and returns the
  // direction to face. The commit comes last so that it carries the final position and rotation.
  const vector2 face = kit::checkCircleOfProtection(totems(g).kit(), e, heading);
  e.rotation = kit::bearingDeg(face) + 90;
  e.commitXYRotToDgroup();
}

// ---------------------------------------------------------------------------
// The checks

namespace {

std::optional<std::string> kindField(const nlohmann::json& line, const char* name) {
  const nlohmann::json& k = recordField(line, name);
  // The integer test runs first, so get<int> is never tried on text or null. A kind written as 3.0
  // is a float in JSON and is refused.
  if (!k.is_number_integer() || !totem::isKind(k.get<int>()))
    return std::string("\"") + name + "\" must be a totem kind from 1 to 7";
  return std::nullopt;
}

// Expects an object, which both callers test beforehand. It turns a misspelt key into an error
// instead of ignoring it: {"aura":3,"kind":1} is refused for "kind".
std::optional<std::string> onlyFields(const nlohmann::json& line,
                                      std::initializer_list<const char*> known) {
  for (const auto& [key, value] : line.items()) {
    (void)value;
    bool ok = false;
    for (const char* k : known) ok = ok || key == k;
    if (!ok) return "unknown field \"" + key + "\"";
  }
  return std::nullopt;
}

bool finiteNumber(const nlohmann::json& v) {
  // The type test must come first, because get<double> throws on a value that is not a number.
  return v.is_number() && std::isfinite(v.get<double>());
}

// Rewrites floats in place, descending through arrays and objects; integers, text and booleans
// stay as they are.
void wholeNumbers(nlohmann::ordered_json& j) {
  if (j.is_number_float()) {
    j = ingame_counters::jsonNumber(j.get<double>());
    return;
  }
  if (j.is_structured())
    for (auto& v : j) wholeNumbers(v);
}

}  // namespace

nlohmann::ordered_json describeTotems(const EvsunGame& g) {
  nlohmann::ordered_json j = kit::describeTotems(g.totems->kit());
  wholeNumbers(j);
  return j;
}

// The values of "t" and "place" are accepted unread; just the kind and the coordinates are
// examined.
std::optional<std::string> checkTotemPlaceLine(const nlohmann::json& line) {
  if (!line.is_object()) return "a place line must be a JSON object";
  if (auto err = onlyFields(line, {"t", "place", "type", "x", "y"})) return err;
  if (auto err = kindField(line, "type")) return err;
  if (!finiteNumber(recordField(line, "x")) || !finiteNumber(recordField(line, "y")))
    return "a totem needs numbers \"x\" and \"y\"";
  return std::nullopt;
}

std::optional<std::string> checkAuraLine(const nlohmann::json& line) {
  if (!line.is_object()) return "an aura line must be a JSON object";
  if (auto err = onlyFields(line, {"t", "aura"})) return err;
  return kindField(line, "aura");
}

std::optional<std::string> placeTotemLine(EvsunGame& g, const nlohmann::json& line) {
  // Checked again here whatever the caller did, because the at() calls below throw on a missing
  // field.
  if (auto err = checkTotemPlaceLine(line)) return err;
  const vector2 at(line.at("x").get<double>(), line.at("y").get<double>());
  // The bounds are tested on applying, not in checkTotemPlaceLine, so a line can pass the check
  // and still be refused here.
  if (!world().contains(at)) return "the totem lies outside the world";
  totem::Totem* t = kit::placeTotem(totems(g).kit(), line.at("type").get<int>(), at.x, at.y);
  if (!t) return "no totem of that kind";
  // The kit made this totem without going through addTotem, so the link back to the game is set
  // here as well.
  t->lgref = &g;
  return std::nullopt;
}

std::optional<std::string> auraLine(EvsunGame& g, const nlohmann::json& line) {
  if (auto err = checkAuraLine(line)) return err;
  if (!kit::giveAura(totems(g).kit(), line.at("aura").get<int>())) return "the light takes no aura";
  return std::nullopt;
}

}  // namespace screen_maingame_evsun
