/*
 * Makes and animates a floating totem, and maps its kind number to texts and a picture path. The
 * owner sets a resting point with setPosition(), and tick() places the group there plus a sine
 * offset along perpdir. Tweens started through life() work beside tick(): the fade-in, the turning
 * of perpdir and the pop.
 */
#include "gameplay/totem.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/rng.h"

namespace totem {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

struct KindNames {
  const char* id;
  const char* displayName;
};

constexpr std::array<KindNames, KIND_COUNT> kNames{{
    {"electric_field", "Electric Field"},
    {"circle_of_protection", "Circle of Protection"},
    {"ember_soul", "Ember Soul"},
    {"vortex", "Vortex"},
    {"daybreak", "Daybreak"},
    {"raspcore", "Raspcore"},
    {"chakra", "Chakra"},
}};

// Kinds count from 1 and the table from 0, so kind 3 reads entry 2. The check must come first, as
// the cast would turn kind 0 into a huge index.
std::optional<KindNames> namesOf(int kind) {
  if (!isKind(kind)) return std::nullopt;
  return kNames[static_cast<std::size_t>(kind - 1)];
}

// A whole angle of 1 to 360 degrees.
double randomTurn() {
  return static_cast<double>(eng::rng().integer(1, 360));
}

}  // namespace

bool isKind(int kind) {
  return kind >= 1 && kind <= KIND_COUNT;
}

int getRandomTotemType() {
  return static_cast<int>(eng::rng().integer(1, KIND_COUNT));
}

std::optional<std::string> getTotemIdFromIdx(int kind) {
  if (auto n = namesOf(kind)) return std::string(n->id);
  return std::nullopt;
}

std::optional<std::string> getTotemDisplayName(int kind) {
  if (auto n = namesOf(kind)) return std::string(n->displayName);
  return std::nullopt;
}

std::optional<std::string> totemImage(int kind) {
  if (auto id = getTotemIdFromIdx(kind)) return "imgs/totems/" + *id + ".png";
  return std::nullopt;
}

std::shared_ptr<Totem> create(const Options& opts) {
  auto t = std::make_shared<Totem>();
  t->type = opts.type;
  t->build();
  if (opts.parent) opts.parent->insert(t->dgroup);
  return t;
}

Totem::~Totem() {
  r_destroy();
}

void Totem::build() {
  dgroup = std::make_shared<eng::Group>();
  if (auto path = totemImage(type)) {
    image = eng::Image::make(dgroup.get(), *path, IMAGE_SIZE, IMAGE_SIZE);
    image->x = image->y = 0;
    entity::backRef(*image).obj = weakAs<Entity>();
  }
  perpdir = vector2(1, 0).rotate(randomTurn());
  // A whole number from 3410 to 3590, so tick() never divides by zero.
  wobblingTime = static_cast<double>(eng::rng().integer(
      WOBBLE_PERIOD_MS - WOBBLE_PERIOD_JITTER_MS, WOBBLE_PERIOD_MS + WOBBLE_PERIOD_JITTER_MS));
  changeDirTimer = rtimer::create(wobblingTime);
  internalTimer = 0;

  dgroup->alpha = 0;
  eng::TweenProps show;
  show.alpha = 1;
  eng::TweenOpts o;
  o.time = FADE_IN_MS;
  life().tweenTo(dgroup, show, o);
}

void Totem::setPosition(double px, double py) {
  x = px;
  y = py;
  if (!dgroup) return;
  dgroup->x = px;
  dgroup->y = py;
}

void Totem::tick(double dt) {
  if (destroyed() || !dgroup) return;
  // A bad frame time counts as 0, since a NaN added to internalTimer would stay there.
  if (!std::isfinite(dt) || dt < 0) dt = 0;
  internalTimer += dt;
  // During the hold the wobble clock above runs on, while the turn timer below stands still.
  if (drawninto || returning) {
    dgroup->x = x;
    dgroup->y = y;
    return;
  }
  // The phase p runs from 0 to 1 over a period: at a quarter the offset is 20, at three quarters
  // -20.
  const double p = std::fmod(internalTimer, wobblingTime) / wobblingTime;
  const double offset = WOBBLE_AMPLITUDE * std::sin(kTwoPi * p);
  dgroup->x = x + perpdir.x * offset;
  dgroup->y = y + perpdir.y * offset;

  changeDirTimer.tick(dt);
  if (changeDirTimer.isFinished()) {
    turnDirection();
    changeDirTimer.reset();
  }
}

// Turns by a random angle from the current direction. A turn still under way is cancelled first,
// so two tweens never pull at one axis.
void Totem::turnDirection() {
  const vector2 goal = perpdir.rotate(randomTurn());
  // Each axis eases on its own, so the vector cuts the corner and is briefly
  // shorter than 1: the swing narrows while the totem turns.
  life().cancelTween(turnX_);
  life().cancelTween(turnY_);
  eng::TweenOpts o;
  // With a period of 3500 ms the turn takes 2800, so it ends before the next one is due.
  o.time = TURN_SHARE * wobblingTime;
  turnX_ = life().tweenValue(&perpdir.x, goal.x, o);
  turnY_ = life().tweenValue(&perpdir.y, goal.y, o);
}

void Totem::doExplodeAnim(std::function<void()> onGrown, std::function<void()> onShrunk) {
  // Nothing here clears exploding again, so a second tap does nothing; absorbTotems() also passes
  // over such a totem.
  if (exploding || destroyed() || !dgroup) return;
  exploding = true;
  eng::TweenProps grow;
  grow.xScale = grow.yScale = POP_SCALE;
  eng::TweenOpts g;
  g.time = POP_GROW_MS;
  g.onComplete = std::move(onGrown);
  life().tweenTo(dgroup, grow, std::move(g));

  eng::TweenProps shrink;
  shrink.xScale = shrink.yScale = POP_END_SCALE;
  eng::TweenOpts s;
  s.time = POP_SHRINK_MS;
  // The shrink waits out the swell, so the whole pop lasts 150 + 350 = 500 ms.
  s.delay = POP_GROW_MS;
  s.onComplete = std::move(onShrunk);
  life().tweenTo(dgroup, shrink, std::move(s));
}

}  // namespace totem
