/*
 * Runs the timed auras a light gains from totems. triggerTotemAura() starts a kind's timer and
 * raises its flag on the light; tick() then steps the kinds in table order, advancing the timer,
 * calling the owner and updating the images. A filled timer means that the aura runs, an empty one
 * that it does not. Owner calls may destroy this object, so the steps return false in that case
 * and tick() stops without touching a member again. The vortex blast runs on tweens beside tick().
 * The light holds the aura object, which auras() makes on first use.
 */
#include "gameplay/totem_auras.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/timer.h"

namespace totem_auras {

using totem::TOTEM_CONSTANTS;
using totem::TOTEM_TYPE;

namespace {

constexpr double kPi = std::numbers::pi;

using ImageField = std::shared_ptr<eng::Node> glow::AuraImages::*;

// fmod keeps the sign of its input, so -10 stays -10 and needs the added turn to become 350.
double wrapDegrees(double deg) {
  const double m = std::fmod(deg, 360.0);
  return m < 0 ? m + 360 : m;
}

// Images are optional: a light without them passes null here, and the call does nothing.
void setVisible(const std::shared_ptr<eng::Node>& node, bool on) {
  if (node) node->isVisible = on;
}

void setAlpha(const std::shared_ptr<eng::Node>& node, double a) {
  if (node) node->alpha = a;
}

void setScale(const std::shared_ptr<eng::Node>& node, double s) {
  if (node) node->setScale(s);
}

}  // namespace

double auraLength(int kind) {
  switch (kind) {
    case TOTEM_TYPE::ELECTRIC_FIELD:
      return TOTEM_CONSTANTS::ELECTRIC_FIELD_INVULNERABILITY_TIME;
    case TOTEM_TYPE::CIRCLE_OF_PROTECTION:
      return TOTEM_CONSTANTS::CIRCLE_OF_PROTECTION_AURA_TIME;
    case TOTEM_TYPE::EMBER_SOUL:
      return TOTEM_CONSTANTS::EMBER_SOUL_AURA_TIME;
    case TOTEM_TYPE::VORTEX:
      return TOTEM_CONSTANTS::VORTEX_ALIVE_TIME;
    case TOTEM_TYPE::DAYBREAK:
      return TOTEM_CONSTANTS::DAYBREAK_AURA_TIME;
    case TOTEM_TYPE::RASPCORE:
      return TOTEM_CONSTANTS::RASPCORE_AURA_TIME;
    case TOTEM_TYPE::CHAKRA:
      return TOTEM_CONSTANTS::CHAKRA_AURA_TIME;
    default:
      return 0;
  }
}

double endCurve(double t) {
  // One slow dip, then two quick ones, each an arc of the same sine.
  if (t < 800) return 0.7 + 0.3 * std::sin(kPi / 2 + kPi * t / 800);
  // The arcs join without a jump: alpha goes from 1 to 0.4 at 800, back to 1 at 1000, to 0.4 at
  // 1200 and to 1 at 1400.
  if (t < 1000) return 0.7 + 0.3 * std::sin(3 * kPi / 2 + kPi * (t - 800) / 200);
  if (t < 1200) return 0.7 + 0.3 * std::sin(kPi / 2 + kPi * (t - 1000) / 200);
  if (t < 1400) return 0.7 + 0.3 * std::sin(3 * kPi / 2 + kPi * (t - 1200) / 200);
  // The cubic starts at 1, falls below 0 at u of about 0.54 and is back at 0 when u is 1. The
  // clamp therefore keeps the image dark from about t = 1990 to 2500, and also trims a slight rise
  // above 1 at the start.
  const double u = (t - 1400) / 1100;
  const double a = 7.467 * u * u * u - 9.6 * u * u + 1.133 * u + 1;
  return std::clamp(a, 0.0, 1.0);
}

double auraAlpha(double e, double T) {
  // The fade-in is tested first, so it wins where the two windows of a short aura overlap.
  if (e <= FADE_IN_MS) return std::max(0.0, e / FADE_IN_MS);
  if (e > T - END_MS) return endCurve(e - (T - END_MS));
  return 1;
}

// ---------------------------------------------------------------------------
// The seven auras

struct TotemAuras::AuraKind {
  int kind;
  // Pointers to members let one routine serve every kind: this one picks the timer in TotemAuras,
  // the next the flag in the light.
  std::optional<rtimer> TotemAuras::*timer;
  bool glow::Light::*flag;
  // The main image first; the first `faded` take the aura's alpha.
  std::array<ImageField, 4> images;
  // The electric field lists four images but fades three, because tickKillFlash() sets the alpha
  // of the last.
  int faded;
  // At its end the aura hides every image at once, not only the main one.
  bool hideAllAtEnd;

  ImageField main() const { return images[0]; }
};

namespace {
using AI = glow::AuraImages;
}

// Painted and stepped in this order.
const std::array<TotemAuras::AuraKind, totem::KIND_COUNT>& TotemAuras::auraKinds() {
  // The rows must stay in the order of the kind numbers, since lookups take row kind - 1.
  static const std::array<AuraKind, totem::KIND_COUNT> all{{
      {TOTEM_TYPE::ELECTRIC_FIELD,
       &TotemAuras::electricFieldTimer,
       &glow::Light::invulnerable,
       {&AI::electricFieldAura, &AI::electricFieldAuraRingBelow, &AI::electricFieldAuraRingAbove,
        &AI::electricFieldAuraRingAbove2},
       3,
       true},
      {TOTEM_TYPE::CIRCLE_OF_PROTECTION,
       &TotemAuras::circleOfProtectionTimer,
       &glow::Light::hasCircleOfProtection,
       {&AI::circleOfProtectionAura, &AI::circleOfProtectionRing, &AI::circleOfProtectionThrob,
        nullptr},
       3,
       false},
      {TOTEM_TYPE::EMBER_SOUL,
       &TotemAuras::emberSoulTimer,
       &glow::Light::hasEmberSoul,
       {&AI::emberSoulAura, nullptr, nullptr, nullptr},
       1,
       false},
      {TOTEM_TYPE::VORTEX,
       &TotemAuras::vortexTimer,
       &glow::Light::hasVortex,
       {&AI::vortexAura, &AI::vortexAuraRing, nullptr, nullptr},
       2,
       false},
      {TOTEM_TYPE::DAYBREAK,
       &TotemAuras::daybreakTimer,
       &glow::Light::hasDaybreak,
       {&AI::daybreakAura, nullptr, nullptr, nullptr},
       1,
       false},
      {TOTEM_TYPE::RASPCORE,
       &TotemAuras::raspcoreTimer,
       &glow::Light::hasRaspcore,
       {&AI::raspcoreAura, nullptr, nullptr, nullptr},
       1,
       false},
      {TOTEM_TYPE::CHAKRA,
       &TotemAuras::chakraTimer,
       &glow::Light::hasChakra,
       {&AI::chakraAura, nullptr, nullptr, nullptr},
       1,
       false},
  }};
  return all;
}

TotemAuras::~TotemAuras() = default;

// Null means an unknown kind. For a known kind the pointer is valid even when the aura is off, and
// then the optional it points to is empty.
std::optional<rtimer>* TotemAuras::timerOf(int kind) {
  if (!totem::isKind(kind)) return nullptr;
  return &(this->*auraKinds()[static_cast<std::size_t>(kind - 1)].timer);
}

const std::optional<rtimer>* TotemAuras::timerOf(int kind) const {
  return const_cast<TotemAuras*>(this)->timerOf(kind);
}

void TotemAuras::triggerTotemAura(int kind) {
  for (const AuraKind& s : auraKinds()) {
    // Raspcore always keeps its full time.
    if (s.kind == TOTEM_TYPE::RASPCORE) continue;
    std::optional<rtimer>& t = this->*s.timer;
    // Jumps a running aura to the start of its ending. The max keeps one that is already ending
    // from being set back, which would replay its blinking. Its flag stays up until the timer runs
    // out, so the old and the new aura overlap for a while.
    if (t) t->curtime = std::max(t->curtime, t->maxtime - END_MS);
  }
  // An unknown kind starts nothing, but the running auras have been wound down by then.
  if (!totem::isKind(kind)) return;
  const AuraKind& s = auraKinds()[static_cast<std::size_t>(kind - 1)];
  // Taking the same kind again replaces the timer just moved to its ending, so the aura starts
  // over in full.
  this->*s.timer = rtimer::create(auraLength(kind));
  light_.*s.flag = true;
  // Clears the mark of the previous blast, so that the new aura can have its own.
  if (kind == TOTEM_TYPE::VORTEX) vortexExploded = false;
  if (kind == TOTEM_TYPE::CHAKRA) chakraExploded = false;
}

// Ends the auras at once without a fade. The images are left alone here; the next tick() finds the
// timers empty and hides them.
void TotemAuras::auraReset() {
  for (const AuraKind& s : auraKinds()) {
    (this->*s.timer).reset();
    light_.*s.flag = false;
  }
  chakraExploded = false;
  vortexExploded = false;
}

void TotemAuras::reset(glow::Light&) {
  auraReset();
}

std::pair<double, double> TotemAuras::getTotemRatio(int kind) const {
  // Other kinds report zeros even while they run. The check also keeps timerOf() below from
  // returning null.
  if (kind != TOTEM_TYPE::CIRCLE_OF_PROTECTION && kind != TOTEM_TYPE::EMBER_SOUL &&
      kind != TOTEM_TYPE::VORTEX)
    return {0, 0};
  const std::optional<rtimer>& t = *timerOf(kind);
  if (!t) return {0, 0};
  const auto& main = light_.auraImages.*auraKinds()[static_cast<std::size_t>(kind - 1)].main();
  // The second value is the main image's current alpha, so it follows the fade and the blinking; a
  // light without images gives 0.
  return {t->getRatio(), main ? main->alpha : 0};
}

void TotemAuras::showElectricFieldKillEffect() {
  // A kill during a running flash starts the flash over.
  electricFieldKillTimer = rtimer::create(KILL_FLASH_MS);
}

// ---------------------------------------------------------------------------
// Tick

void TotemAuras::tick(glow::Light&, double dt) {
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  // An owner call below may drop the light or these auras.
  const auto keepLight = light_.weak_from_this().lock();
  for (const AuraKind& s : auraKinds())
    if (!stepAura(s, dt)) return;
}

// Calls the owner once per completed period. False means that the call destroyed these auras, and
// the caller must return without using any member.
bool TotemAuras::runPeriodic(std::optional<rtimer>& timer, double period, double dt,
                             void (TotemAuras::*call)()) {
  // The timer is made on first use and stays when the aura ends, so a part-run period carries over
  // to the next aura of that kind.
  if (!timer) timer = rtimer::create(period);
  timer->tick(dt);
  if (!timer->isFinished()) return true;
  // The arrow matters: this rewinds the timer, whereas timer.reset() would empty the optional.
  timer->reset();
  if (!owner()) return true;
  // The watch is taken before the call because afterwards only this local may be read.
  const auto alive = life_.watch();
  (this->*call)();
  return !alive.expired();
}

bool TotemAuras::stepAura(const AuraKind& s, double dt) {
  const glow::AuraImages& im = light_.auraImages;
  // The main image stands for the whole set. Without it the timer and the periodic calls still
  // run, but nothing is shown or sized.
  const bool attached = im.*s.main() != nullptr;
  std::optional<rtimer>& timer = this->*s.timer;
  if (!timer) {
    // An idle aura is hidden again on each tick, which also clears up after auraReset().
    for (ImageField f : s.images)
      if (f) setVisible(im.*f, false);
  } else {
    timer->tick(dt);
    // The period timers run before the end test, so a flame or a bomb can
    // still go out on the frame the aura ends.
    if (s.kind == TOTEM_TYPE::EMBER_SOUL &&
        !runPeriodic(emberSoulFiringTimer, FLAME_PERIOD_MS, dt, &TotemAuras::shootFlames))
      return false;
    if (s.kind == TOTEM_TYPE::CHAKRA &&
        !runPeriodic(chakraDepositTimer, BOMB_PERIOD_MS, dt, &TotemAuras::depositBomb))
      return false;
    // The owner may have ended the auras meanwhile.
    if (timer && timer->isFinished()) {
      // Empties the optional, which is what marks the aura as over.
      timer.reset();
      light_.*s.flag = false;
      // For most kinds only the main image goes now; their other images are hidden on the next
      // tick, when the timer is found empty.
      for (std::size_t i = 0; i < (s.hideAllAtEnd ? s.images.size() : 1); ++i)
        if (s.images[i]) setVisible(im.*s.images[i], false);
    } else if (timer && attached) {
      for (ImageField f : s.images)
        if (f) setVisible(im.*f, true);
      const double e = timer->curtime;
      const double a = auraAlpha(e, timer->maxtime);
      for (int i = 0; i < s.faded; ++i) setAlpha(im.*s.images[static_cast<std::size_t>(i)], a);
      // The burst goes out once per aura, and only for a light with its images attached. The mark
      // is set before the owner is called, so a nested tick cannot fire it again.
      if (s.kind == TOTEM_TYPE::CHAKRA && e > BURST_AFTER_MS && !chakraExploded) {
        chakraExploded = true;
        if (owner()) {
          const auto alive = life_.watch();
          burst();
          if (alive.expired()) return false;
        }
      }
    }
  }
  // Sizes are kept up even while the aura is off, so an image fits the light from the first frame
  // it shows.
  if (attached) sizeImages(s, dt);
  return true;
}

void TotemAuras::shootFlames() {
  entity::FlameRequest r;
  r.x = light_.x;
  r.y = light_.y;
  r.r = light_.r_dradius;
  // The count follows r_radius while the request's r is the drawn radius; the max still gives a
  // very small light one flame.
  r.amt = std::max(1, static_cast<int>(std::floor(light_.r_radius / FLAME_LIFE_STEP)));
  owner()->shootFlames(r);
}

void TotemAuras::depositBomb() {
  entity::BombRequest r;
  r.x = light_.x;
  r.y = light_.y;
  r.size = BOMB_SIZE;
  // owner() is not tested here because runPeriodic() has done so just before; shootFlames() relies
  // on the same check, and burst() on the one in stepAura().
  owner()->createProximityBomb(r);
}

void TotemAuras::burst() {
  owner()->explodeProximityBomb({light_.x, light_.y});
}

void TotemAuras::sizeImages(const AuraKind& s, double dt) {
  const glow::AuraImages& im = light_.auraImages;
  const double r = light_.r_dradius;
  // The main image grows in proportion to the drawn radius: at twice kReferenceRadius it has twice
  // the scale.
  setScale(im.*s.main(), MAIN_IMAGE_FACTOR * r / glow::kReferenceRadius);
  switch (s.kind) {
    case TOTEM_TYPE::ELECTRIC_FIELD: {
      // A ring marks a reach, not the light's size: a drawn radius of 60 gives 60 + 140 = 200
      // units, which is then divided by the ring's radius in the picture.
      const double ring =
          (r + TOTEM_CONSTANTS::ELECTRIC_FIELD_ADD_R) * RING_REACH_FACTOR / ELECTRIC_RING_RADIUS;
      setScale(im.electricFieldAuraRingBelow, ring);
      setScale(im.electricFieldAuraRingAbove, ring);
      setScale(im.electricFieldAuraRingAbove2, ring);
      // The two upper rings turn against each other.
      const double turn = RING_TURN_DEG_PER_S * dt / 1000;
      if (auto& a = im.electricFieldAuraRingAbove) a->rotation = wrapDegrees(a->rotation + turn);
      if (auto& a = im.electricFieldAuraRingAbove2) a->rotation = wrapDegrees(a->rotation - turn);
      // Called from the sizing step, so the flash runs down even when the electric field has
      // ended.
      tickKillFlash(dt);
      break;
    }
    case TOTEM_TYPE::CIRCLE_OF_PROTECTION: {
      const double ring = (r + TOTEM_CONSTANTS::CIRCLE_OF_PROTECTION_ADD_R) * RING_REACH_FACTOR /
                          PROTECTION_RING_RADIUS;
      setScale(im.circleOfProtectionRing, ring);
      const double c = std::fmod(eng::nowMs(), THROB_PERIOD_MS);
      // The sine makes three full waves per period and the max drops their lower halves, leaving
      // three swells with rests between them. The first peaks at a twelfth of the period. The
      // clock is the engine's, not dt, so lights throb in step.
      const double swell = std::max(0.0, THROB_SWELL * std::sin(6 * kPi * c / THROB_PERIOD_MS));
      setScale(im.circleOfProtectionThrob, ring + swell);
      break;
    }
    case TOTEM_TYPE::VORTEX:
      setScale(im.vortexAuraRing,
               (r + TOTEM_CONSTANTS::VORTEX_ADD_R) * VORTEX_RING_FACTOR / VORTEX_RING_RADIUS);
      break;
    default:
      break;
  }
}

void TotemAuras::tickKillFlash(double dt) {
  const auto& ring = light_.auraImages.electricFieldAuraRingAbove2;
  if (!electricFieldKillTimer) {
    // Written on each tick without a flash, so the ring is shown but stays clear.
    setAlpha(ring, 0);
    return;
  }
  electricFieldKillTimer->tick(dt);
  if (electricFieldKillTimer->isFinished()) {
    electricFieldKillTimer.reset();
    setAlpha(ring, 0);
    return;
  }
  // Half a sine wave: the alpha rises from 0 to KILL_FLASH_ALPHA at the middle of the flash and
  // falls back to 0.
  setAlpha(ring, KILL_FLASH_ALPHA * std::sin(kPi * electricFieldKillTimer->getRatio()));
}

// ---------------------------------------------------------------------------
// The vortex blast

void TotemAuras::showVortexExplodingAnimation() {
  // A blast still running is taken down first, so there is one ring and one pair of tweens at a
  // time.
  endVortexBlast();
  const double R = light_.r_radius + TOTEM_CONSTANTS::VORTEX_ADD_R;
  // At this scale the picture is 2R wide. A light radius of 50 gives R = 250 and a width of 500.
  const double unit = 2 * R / VORTEX_BLAST_IMAGE_SIZE;
  vortexBlastRing = eng::Image::make(&light_, VORTEX_BLAST_IMAGE, VORTEX_BLAST_IMAGE_SIZE,
                                     VORTEX_BLAST_IMAGE_SIZE);
  vortexBlastRing->x = vortexBlastRing->y = 0;
  vortexBlastRing->setScale(VORTEX_BLAST_START * unit);
  light_.showingVortexExplosion = true;
  vortexExploded = true;

  eng::TweenProps grow;
  grow.xScale = grow.yScale = VORTEX_BLAST_MID * unit;
  grow.alpha = VORTEX_BLAST_MID_ALPHA;
  eng::TweenOpts g;
  g.time = VORTEX_BLAST_GROW_MS;
  // R is copied, so the blast keeps the size it had at its start, while the centre is read when
  // the growth ends and follows the light. The explosion's radius is 2R, twice that of the ring at
  // unit scale.
  g.onComplete = [this, R] {
    entity::Owner* o = owner();
    if (!o) return;
    entity::DeferredExplosion req;
    req.center = vector2(light_.x, light_.y);
    req.radius = 2 * R;
    req.type = "normal";
    o->pushDeferredExplosionCalc(req);
  };
  blastTweens_[0] = life_.tweenTo(vortexBlastRing, grow, std::move(g));

  eng::TweenProps fade;
  fade.xScale = fade.yScale = VORTEX_BLAST_END * unit;
  fade.alpha = 0;
  eng::TweenOpts f;
  f.time = VORTEX_BLAST_FADE_MS;
  // The fade waits for the growth to end, since both tweens drive the same scale and alpha.
  f.delay = VORTEX_BLAST_GROW_MS;
  f.onComplete = [this] { endVortexBlast(); };
  blastTweens_[1] = life_.tweenTo(vortexBlastRing, fade, std::move(f));
}

// May be called with no blast running. Cancelling the tweens before the ring goes keeps a pending
// growth from still sending its explosion.
void TotemAuras::endVortexBlast() {
  for (eng::TweenId& id : blastTweens_) {
    life_.cancelTween(id);
    id = 0;
  }
  if (vortexBlastRing) {
    vortexBlastRing->removeSelf();
    vortexBlastRing.reset();
    light_.showingVortexExplosion = false;
  }
}

// ---------------------------------------------------------------------------
// Module

TotemAuras& auras(glow::Light& light) {
  if (TotemAuras* a = findAuras(light)) return *a;
  auto made = std::make_unique<TotemAuras>(light);
  // The reference is taken before the move and stays valid, because only the pointer changes
  // hands.
  TotemAuras& ref = *made;
  light.setAuras(std::move(made));
  return ref;
}

// Null when the light has no auras or has some of another type.
TotemAuras* findAuras(const glow::Light& light) {
  return dynamic_cast<TotemAuras*>(light.auras());
}

void attachAuraImages(glow::Light& light) {
  struct Made {
    ImageField field;
    const char* path;
    double size;
  };
  static const Made kImages[] = {
      {&AI::electricFieldAura, "imgs/totems/electric_field_aura.png", AURA_IMAGE_SIZE},
      {&AI::electricFieldAuraRingBelow, "imgs/totems/electric_field_aura_ring.png",
       ELECTRIC_RING_IMAGE_SIZE},
      {&AI::electricFieldAuraRingAbove, "imgs/totems/electric_field_aura_ring.png",
       ELECTRIC_RING_IMAGE_SIZE},
      {&AI::electricFieldAuraRingAbove2, "imgs/totems/electric_field_aura_ring.png",
       ELECTRIC_RING_IMAGE_SIZE},
      {&AI::circleOfProtectionAura, "imgs/totems/circle_of_protection_aura.png", AURA_IMAGE_SIZE},
      {&AI::circleOfProtectionRing, "imgs/totems/circle_of_protection_ring.png",
       PROTECTION_RING_IMAGE_SIZE},
      {&AI::circleOfProtectionThrob, "imgs/totems/circle_of_protection_throb.png",
       PROTECTION_RING_IMAGE_SIZE},
      {&AI::emberSoulAura, "imgs/totems/ember_soul_aura.png", AURA_IMAGE_SIZE},
      {&AI::vortexAura, "imgs/totems/vortex_aura.png", AURA_IMAGE_SIZE},
      {&AI::vortexAuraRing, "imgs/totems/vortex_aura_ring.png", VORTEX_RING_IMAGE_SIZE},
      {&AI::daybreakAura, "imgs/totems/daybreak_aura.png", AURA_IMAGE_SIZE},
      {&AI::raspcoreAura, "imgs/totems/raspcore_aura.png", AURA_IMAGE_SIZE},
      {&AI::chakraAura, "imgs/totems/chakra_aura.png", AURA_IMAGE_SIZE},
  };
  for (const Made& m : kImages) {
    std::shared_ptr<eng::Node>& slot = light.auraImages.*m.field;
    // A second call replaces the images instead of stacking new ones on the old.
    if (slot) slot->removeSelf();
    auto img = eng::Image::make(&light, m.path, m.size, m.size);
    img->x = img->y = 0;
    img->isVisible = false;
    slot = img;
  }
  // The kill flash shows only while it runs.
  light.auraImages.electricFieldAuraRingAbove2->alpha = 0;
  // The new images were added to the light after aboveLight, so it is brought back to the front.
  if (light.aboveLight) light.aboveLight->toFront();
  // A light with aura images runs the auras that show them.
  auras(light);
}

}  // namespace totem_auras
