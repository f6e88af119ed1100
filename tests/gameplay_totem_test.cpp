// Totems and the totem auras of the light: the kinds and their ids, the
// floating totem (fade-in, wobble, turning, pop), and the seven auras with
// their cuts, alpha curve, image sizes, kill flash, owner calls and the
// vortex blast, on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "gameplay/glow.h"
#include "gameplay/totem.h"
#include "gameplay/totem_auras.h"
#include "gameplay_recording_owner.h"

namespace {

using gameplay_test::RecordingOwner;
using totem::TOTEM_CONSTANTS;
using totem::TOTEM_TYPE;
using totem_auras::TotemAuras;
// The expected kill flash value is computed from this, as a half sine over the flash's length.
constexpr double kPi = std::numbers::pi;

// Draws off whatever a case left scripted.
void drainScript() {
  while (eng::rng().scriptedLeft() > 0) eng::rng().integer(0, 1);
}

// Base of the cases that need a running app. Each case gets its own headless app. Time moves when
// a case calls at() or runFor(), so tween and timer checks land on exact milliseconds.
class ClockTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so app_ already exists when the echo goes off.
  ClockTest() { eng::setLogEcho(false); }
  // Leftover scripted numbers would be handed to whatever draws next, so they are used up here.
  // The body runs before app_ is destroyed, so the draws still happen with a live app.
  ~ClockTest() override { drainScript(); }
  // Runs one frame (timers and tweens) with the clock at `ms`.
  void at(double ms) {
    // The argument is an absolute time and the backend wants a step, so the current time is
    // subtracted. Times within a case must therefore rise. However far the jump, a single frame
    // follows it: at(t0 + 3000) is one long frame, not many short ones.
    app_.backend().advanceClock(ms - app_.nowMs());
    app_.engine().stepFrame();
  }
  // The relative form of at(): the given length is added to the current time, again as one frame.
  void runFor(double ms) { at(app_.nowMs() + ms); }

  eng::HeadlessApp app_;
};

// ---------------------------------------------------------------------------
// Kinds

TEST(TotemKinds, IdsNamesAndPicturesOfTheSevenKinds) {
  struct Row {
    int kind;
    const char* id;
    const char* name;
  };
  const Row rows[] = {
      {TOTEM_TYPE::ELECTRIC_FIELD, "electric_field", "Electric Field"},
      {TOTEM_TYPE::CIRCLE_OF_PROTECTION, "circle_of_protection", "Circle of Protection"},
      {TOTEM_TYPE::EMBER_SOUL, "ember_soul", "Ember Soul"},
      {TOTEM_TYPE::VORTEX, "vortex", "Vortex"},
      {TOTEM_TYPE::DAYBREAK, "daybreak", "Daybreak"},
      {TOTEM_TYPE::RASPCORE, "raspcore", "Raspcore"},
      {TOTEM_TYPE::CHAKRA, "chakra", "Chakra"},
  };
  // Ties the table to the constants: the row at index k - 1 must hold kind k. So the kinds run
  // from 1 to 7 without a gap, and a renumbered constant fails here first.
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(rows[k - 1].kind, k);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    EXPECT_EQ(totem::getTotemIdFromIdx(r.kind), r.id);
    EXPECT_EQ(totem::getTotemDisplayName(r.kind), r.name);
    EXPECT_EQ(totem::totemImage(r.kind), std::string("imgs/totems/") + r.id + ".png");
  }
  // 0 and 8 are the direct neighbours of the valid range 1 to 7, where an off-by-one in a lookup
  // would show. All three lookups must give an empty result, not a default.
  for (int bad : {0, 8, -1, 100}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(totem::getTotemIdFromIdx(bad));
    EXPECT_FALSE(totem::getTotemDisplayName(bad));
    EXPECT_FALSE(totem::totemImage(bad));
  }
}

TEST_F(ClockTest, RandomKindCoversOneToSevenAndNothingElse) {
  std::set<int> seen;
  // These draws are not scripted. If they fall evenly, the chance that a given kind is missing
  // after 700 draws is (6/7)^700, far below one in 10^40, so the count of seven below does not
  // fail by luck.
  for (int i = 0; i < 700; ++i) {
    const int k = totem::getRandomTotemType();
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 7);
    seen.insert(k);
  }
  EXPECT_EQ(seen.size(), 7u);
}

// ---------------------------------------------------------------------------
// The floating totem

class TotemTest : public ClockTest {
 protected:
  // A totem whose first direction turn and period are scripted.
  std::shared_ptr<totem::Totem> make(int kind, int turnDeg = 90, int period = 3500) {
    // Scripted numbers are used in the order given, so the turn has to come before the period.
    // Both must be queued before create(), which draws them.
    eng::rng().scriptIntegers({turnDeg, period});
    totem::Options o;
    o.type = kind;
    o.parent = &eng::stage();
    return totem::create(o);
  }
};

// Checks the state right after creation, then the fade on the app clock: alpha is about 0.5 after
// 175 ms and exactly 1 by 360 ms.
TEST_F(TotemTest, NewTotemFadesInWithItsPictureAndScriptedWobble) {
  const double t0 = app_.nowMs();
  auto t = make(TOTEM_TYPE::VORTEX, 90, 3555);
  ASSERT_TRUE(t->image);
  EXPECT_EQ(t->image->path(), "imgs/totems/vortex.png");
  EXPECT_EQ(t->type, TOTEM_TYPE::VORTEX);
  // (1, 0) turned by 90 degrees.
  EXPECT_NEAR(t->perpdir.x, 0, 1e-9);
  EXPECT_NEAR(t->perpdir.y, 1, 1e-9);
  // One drawn period serves twice: as the length of a wobble swing and as the time between
  // direction changes. Both must show the scripted 3555.
  EXPECT_DOUBLE_EQ(t->wobblingTime, 3555);
  EXPECT_DOUBLE_EQ(t->changeDirTimer.maxtime, 3555);
  EXPECT_DOUBLE_EQ(t->internalTimer, 0);
  EXPECT_DOUBLE_EQ(t->dgroup->alpha, 0);
  at(t0 + 175);
  EXPECT_NEAR(t->dgroup->alpha, 0.5, 0.05);
  at(t0 + 360);
  EXPECT_DOUBLE_EQ(t->dgroup->alpha, 1);
}

TEST_F(TotemTest, PeriodStaysWithinNinetyOfThirtyFiveHundred) {
  // Scripted draws are clamped into the range asked for.
  for (int asked : {0, 3410, 3590, 9999}) {
    // 0 and 3410 should both give 3410, while 3590 and 9999 should give 3590, the two ends of 3500
    // plus or minus 90.
    auto t = make(TOTEM_TYPE::RASPCORE, 1, asked);
    EXPECT_GE(t->wobblingTime, 3410);
    EXPECT_LE(t->wobblingTime, 3590);
  }
}

// An unknown kind still yields a totem with a group, so callers can move and tick it, but the
// group has no children and there is no picture.
TEST_F(TotemTest, KindOutsideTheSevenHasAnEmptyGroup) {
  for (int bad : {0, 8}) {
    auto t = make(bad);
    ASSERT_TRUE(t->dgroup);
    EXPECT_EQ(t->dgroup->numChildren(), 0u);
    EXPECT_FALSE(t->image);
    t->tick(100);  // still floats harmlessly
  }
}

// The drawn position is the set position plus 20 times a sine of the elapsed share of the period,
// along perpdir. With a period of 3500, 875 ms is a quarter: sin(90 degrees) is 1, so y goes from
// 300 to 320. x stays put because perpdir has no x part.
TEST_F(TotemTest, WobbleSwingsTwentyUnitsAlongItsDirection) {
  auto t = make(TOTEM_TYPE::CHAKRA, 90, 3500);  // perpdir (0, 1)
  t->setPosition(200, 300);
  EXPECT_DOUBLE_EQ(t->dgroup->x, 200);
  EXPECT_DOUBLE_EQ(t->dgroup->y, 300);
  struct Row {
    double dt, offset;
  };
  // Cumulative: 875 ms is a quarter period, 1750 half, 2625 three quarters.
  const Row rows[] = {{875, 20}, {875, 0}, {875, -20}, {875, 0}};
  for (const Row& r : rows) {
    t->tick(r.dt);
    SCOPED_TRACE(t->internalTimer);
    EXPECT_NEAR(t->dgroup->x, 200, 1e-9);
    EXPECT_NEAR(t->dgroup->y, 300 + r.offset, 1e-9);
  }
}

// While a totem is being drawn in or is returning, the group sits exactly on its set position and
// the direction timer stands still, yet internalTimer goes on counting.
TEST_F(TotemTest, DrawnInTotemHoldsStillAndItsTurnWaits) {
  auto t = make(TOTEM_TYPE::DAYBREAK, 90, 3500);
  t->setPosition(50, 60);
  t->tick(875);
  // The totem is first moved to the top of its swing, 60 + 20, so the later check for y = 60
  // proves that the offset is dropped and not merely frozen.
  ASSERT_NEAR(t->dgroup->y, 80, 1e-9);
  // Each round sets exactly one of the two flags, so either must be enough by itself to hold the
  // totem.
  for (bool returning : {false, true}) {
    t->drawninto = !returning;
    t->returning = returning;
    // Read again in each round, because internalTimer has grown by 5000 in the round before.
    const double timer = t->changeDirTimer.curtime;
    const double internal = t->internalTimer;
    t->tick(5000);
    EXPECT_DOUBLE_EQ(t->dgroup->x, 50);
    EXPECT_DOUBLE_EQ(t->dgroup->y, 60);
    EXPECT_DOUBLE_EQ(t->changeDirTimer.curtime, timer);
    EXPECT_DOUBLE_EQ(t->internalTimer, internal + 5000);
  }
}

TEST_F(TotemTest, DirectionTurnsEveryPeriodOverFourFifthsOfIt) {
  auto t = make(TOTEM_TYPE::EMBER_SOUL, 90, 3500);  // perpdir (0, 1)
  // Queued after make(), which has used up its own two numbers, so this 90 goes to the next
  // direction change.
  eng::rng().scriptIntegers({90});                  // the next turn
  // One millisecond short of the period: no turn may have begun yet.
  t->tick(3499);
  EXPECT_NEAR(t->perpdir.y, 1, 1e-9);
  const double t0 = app_.nowMs();
  // The last millisecond completes the period, which sets the timer back to 0 and starts the turn.
  // tick() takes its own time step while the turn is a tween on the app clock, which is why the
  // checks below use at() and not more ticks.
  t->tick(1);
  EXPECT_DOUBLE_EQ(t->changeDirTimer.curtime, 0);
  // (0, 1) turned by 90 more degrees is (-1, 0), eased over 2800 ms; the
  // vector cuts the corner and is shorter than 1 on the way.
  at(t0 + 1400);
  // Halfway between (0, 1) and (-1, 0) is (-0.5, 0.5), whose length is about 0.71. So the wobble
  // is also smaller during a turn.
  EXPECT_NEAR(t->perpdir.x, -0.5, 0.02);
  EXPECT_NEAR(t->perpdir.y, 0.5, 0.02);
  EXPECT_LT(t->perpdir.magnitude(), 0.8);
  at(t0 + 2810);
  EXPECT_NEAR(t->perpdir.x, -1, 1e-9);
  EXPECT_NEAR(t->perpdir.y, 0, 1e-9);
}

// The pop has two stages on the app clock: growth to 1.2 over 150 ms, then shrinking to 0.01 over
// the next 350 ms. Each callback must fire once, at the end of its own stage.
TEST_F(TotemTest, PopSwellsThenShrinksCallingBackAtEachEnd) {
  auto t = make(TOTEM_TYPE::ELECTRIC_FIELD);
  std::vector<std::string> log;
  const double t0 = app_.nowMs();
  t->doExplodeAnim([&] { log.push_back("grown"); }, [&] { log.push_back("shrunk"); });
  // The flag is set in the call itself, before any frame runs. That lets a second call on the same
  // totem be ignored.
  EXPECT_TRUE(t->exploding);
  // A second tap on a popping totem changes nothing.
  t->doExplodeAnim([&] { log.push_back("again"); }, [&] { log.push_back("again"); });
  at(t0 + 140);
  EXPECT_TRUE(log.empty());
  at(t0 + 150);
  EXPECT_EQ(log, (std::vector<std::string>{"grown"}));
  EXPECT_NEAR(t->dgroup->xScale, 1.2, 1e-6);
  at(t0 + 490);
  EXPECT_EQ(log.size(), 1u);
  at(t0 + 500);
  EXPECT_EQ(log, (std::vector<std::string>{"grown", "shrunk"}));
  EXPECT_NEAR(t->dgroup->xScale, 0.01, 1e-9);
  EXPECT_NEAR(t->dgroup->yScale, 0.01, 1e-9);
}

// Both kinds of tween are in flight when the totem goes away: the pop and a direction turn.
// Neither may call back or touch the totem afterwards.
TEST_F(TotemTest, DestroyedTotemHearsNothingMoreFromItsPopOrItsTurn) {
  std::vector<std::string> log;
  auto t = make(TOTEM_TYPE::VORTEX);
  const double t0 = app_.nowMs();
  t->doExplodeAnim([&] { log.push_back("grown"); }, [&] { log.push_back("shrunk"); });
  eng::rng().scriptIntegers({45});
  t->tick(t->wobblingTime);  // a direction tween starts
  // Holding the group separately allows its parent to be checked after r_destroy().
  auto group = t->dgroup;
  t->r_destroy();
  // Destroying twice must be harmless, so the call is repeated.
  t->r_destroy();
  EXPECT_EQ(group->parent(), nullptr);
  // The owner drops it with tweens still scheduled: they must not run on it.
  t.reset();
  // Well past both ends: the pop would finish at 500 ms and the turn at 2800 ms, four fifths of
  // 3500.
  at(t0 + 3000);
  EXPECT_TRUE(log.empty());
}

// ---------------------------------------------------------------------------
// The end curve and the alpha

TEST(AuraCurve, EndCurveAtItsLandmarks) {
  struct Row {
    double t, alpha;
  };
  // The curve dips from 1 to 0.4 and recovers twice, the first time over 1000 ms and the second
  // over 400 ms, and then fades out after 1400. The last rows check that it stays at 0 once the
  // fade is over.
  const Row rows[] = {{0, 1},      {400, 0.7},  {800, 0.4}, {900, 0.7}, {1000, 1}, {1100, 0.7},
                      {1200, 0.4}, {1300, 0.7}, {1400, 1},  {1500, 1},  {2500, 0}, {2400, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    EXPECT_NEAR(totem_auras::endCurve(r.t), r.alpha, 1e-3);
  }
  // The fade reaches 0 at about 1989 ms and never leaves 0..1 on the way.
  EXPECT_GT(totem_auras::endCurve(1980), 0);
  EXPECT_DOUBLE_EQ(totem_auras::endCurve(2000), 0);
  // Steps through the whole fade and beyond it, since a curve that is not held at 0 would go
  // negative after about 1989 ms.
  for (double t = 1400; t <= 2500; t += 10) {
    EXPECT_GE(totem_auras::endCurve(t), 0);
    EXPECT_LE(totem_auras::endCurve(t), 1);
  }
}

TEST(AuraCurve, AlphaFadesInRestsThenFlickersOut) {
  struct Row {
    double e, T, alpha;
  };
  // Alpha rises as e / 500, rests at 1, and from T - 2500 follows the end curve. For T = 9000 that
  // stretch starts at 6500, so e = 6900 is curve time 400, which gives 0.7. For T = 2600, e = 900
  // is curve time 800, which gives 0.4.
  const Row rows[] = {
      {0, 9000, 0},
      {250, 9000, 0.5},
      {500, 9000, 1},
      {4000, 9000, 1},
      {6500, 9000, 1},
      {6900, 9000, 0.7},
      {9000, 9000, 0},
      // The chakra's closing stretch starts at 100, so after its fade-in it
      // is already 400 ms into the curve.
      {501, 2600, 0.7},
      {900, 2600, 0.4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.e);
    EXPECT_NEAR(totem_auras::auraAlpha(r.e, r.T), r.alpha, 2e-3);
  }
}

// ---------------------------------------------------------------------------
// The auras on the light

class AuraTest : public ClockTest {
 protected:
  // The light is put on the stage and given a recording owner, so every call an aura makes on its
  // owner can be counted. Images are not attached here: the auras run without them, and cases that
  // look at pictures call attach() themselves.
  AuraTest() {
    light_ = glow::create();
    eng::stage().insert(light_);
    light_->x = 320;
    light_->y = 480;
    light_->setRadius(64);
    light_->lgref = &owner_;
  }
  // Gives the auras of the current light, making them on first use. It is looked up on each call
  // because some cases replace light_, after which an older reference would be stale.
  TotemAuras& auras() { return totem_auras::auras(*light_); }
  void attach() { totem_auras::attachAuraImages(*light_); }
  void ticks(int n, double dt) {
    for (int i = 0; i < n; ++i) light_->tick(dt);
  }
  // Returns a reference into the current light, so it must not be kept across a change of light_.
  const glow::AuraImages& im() const { return light_->auraImages; }

  RecordingOwner owner_;
  std::shared_ptr<glow::Light> light_;
};

TEST_F(AuraTest, AurasComeOnceAndTheLightTicksThem) {
  TotemAuras& a = auras();
  EXPECT_EQ(&auras(), &a);
  EXPECT_EQ(totem_auras::findAuras(*light_), &a);
  EXPECT_EQ(light_->auras(), &a);
  auto other = glow::create();
  // Looking up does not create: a light whose auras were never asked for gives null, unlike
  // auras().
  EXPECT_EQ(totem_auras::findAuras(*other), nullptr);
}

TEST_F(AuraTest, EachKindRunsItsLengthWithItsFlag) {
  struct Row {
    int kind;
    bool glow::Light::*flag;
    double length;
  };
  const Row rows[] = {
      {TOTEM_TYPE::ELECTRIC_FIELD, &glow::Light::invulnerable, 9000},
      {TOTEM_TYPE::CIRCLE_OF_PROTECTION, &glow::Light::hasCircleOfProtection, 12000},
      {TOTEM_TYPE::EMBER_SOUL, &glow::Light::hasEmberSoul, 7000},
      {TOTEM_TYPE::VORTEX, &glow::Light::hasVortex, 12000},
      {TOTEM_TYPE::DAYBREAK, &glow::Light::hasDaybreak, 6000},
      {TOTEM_TYPE::RASPCORE, &glow::Light::hasRaspcore, 10000},
      {TOTEM_TYPE::CHAKRA, &glow::Light::hasChakra, 2600},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.kind);
    auras().auraReset();
    auras().triggerTotemAura(r.kind);
    // timerOf() returns a pointer to the slot that holds the timer, hence the double dereference.
    // The slot is empty while the aura is not running; for an unknown kind the pointer itself is
    // null.
    ASSERT_TRUE(*auras().timerOf(r.kind));
    EXPECT_DOUBLE_EQ((*auras().timerOf(r.kind))->maxtime, r.length);
    EXPECT_DOUBLE_EQ(totem_auras::auraLength(r.kind), r.length);
    EXPECT_TRUE((*light_).*r.flag);
    // One millisecond before the end the flag must still be set, and the next tick of 1 has to
    // clear both the flag and the timer.
    light_->tick(r.length - 1);
    EXPECT_TRUE((*light_).*r.flag);
    light_->tick(1);
    EXPECT_FALSE((*light_).*r.flag);
    EXPECT_FALSE(*auras().timerOf(r.kind));
  }
}

TEST_F(AuraTest, NewAuraCutsTheElectricFieldIntoItsLastStretch) {
  auras().triggerTotemAura(TOTEM_TYPE::ELECTRIC_FIELD);
  ticks(30, 100);
  auras().triggerTotemAura(TOTEM_TYPE::CIRCLE_OF_PROTECTION);
  ASSERT_TRUE(auras().electricFieldTimer);
  // The cut moves the timer forward to 2500 ms before its end: 9000 - 2500 = 6500, although only
  // 3000 had passed. The field then flickers out over its normal end curve instead of vanishing.
  EXPECT_DOUBLE_EQ(auras().electricFieldTimer->curtime, 6500);
  // 24 ticks bring the field to 8900 of 9000, so it is still on; the next tick ends it.
  ticks(24, 100);
  EXPECT_TRUE(light_->invulnerable);
  light_->tick(100);
  EXPECT_FALSE(light_->invulnerable);
  EXPECT_FALSE(auras().electricFieldTimer);
  EXPECT_TRUE(light_->hasCircleOfProtection);
  // The invulnerable flag has gone, but isInvulnerable() also counts the circle of protection, so
  // the light stays protected.
  EXPECT_TRUE(light_->isInvulnerable());
  ASSERT_TRUE(auras().circleOfProtectionTimer);
  EXPECT_DOUBLE_EQ(auras().circleOfProtectionTimer->curtime, 2500);
}

TEST_F(AuraTest, CutSparesRaspcoreAndAurasAlreadyClosing) {
  auras().triggerTotemAura(TOTEM_TYPE::RASPCORE);
  auras().triggerTotemAura(TOTEM_TYPE::ELECTRIC_FIELD);
  light_->tick(8000);  // electric field 8000 of 9000; raspcore 8000 of 10000
  auras().triggerTotemAura(TOTEM_TYPE::DAYBREAK);
  EXPECT_DOUBLE_EQ(auras().raspcoreTimer->curtime, 8000);
  // At 8000 the field is already past its cut point of 6500. Moving it there would send it back
  // and lengthen it by 1500 ms, so the cut must only ever move a timer forward.
  EXPECT_DOUBLE_EQ(auras().electricFieldTimer->curtime, 8000);

  // A fresh raspcore is left whole by every later totem.
  auras().auraReset();
  auras().triggerTotemAura(TOTEM_TYPE::RASPCORE);
  light_->tick(1000);
  for (int k = 1; k <= 7; ++k)
    if (k != TOTEM_TYPE::RASPCORE) auras().triggerTotemAura(k);
  EXPECT_DOUBLE_EQ(auras().raspcoreTimer->curtime, 1000);
}

TEST_F(AuraTest, KindOutsideTheSevenStillCutsAndStartsNothing) {
  auras().triggerTotemAura(TOTEM_TYPE::VORTEX);
  light_->tick(1000);
  auras().triggerTotemAura(0);
  // Even kind 0 runs the cut: the vortex jumps from 1000 to 12000 - 2500 = 9500. Only the start of
  // a new aura is skipped.
  EXPECT_DOUBLE_EQ(auras().vortexTimer->curtime, 9500);
  auras().triggerTotemAura(8);
  EXPECT_EQ(auras().timerOf(0), nullptr);
  EXPECT_EQ(auras().timerOf(8), nullptr);
  for (int k = 1; k <= 7; ++k) {
    if (k != TOTEM_TYPE::VORTEX) {
      EXPECT_FALSE(*auras().timerOf(k)) << k;
    }
  }
}

TEST_F(AuraTest, SameKindAgainRestartsFromTheFadeIn) {
  attach();
  auras().triggerTotemAura(TOTEM_TYPE::EMBER_SOUL);
  light_->tick(3000);
  ASSERT_DOUBLE_EQ(im().emberSoulAura->alpha, 1);
  auras().triggerTotemAura(TOTEM_TYPE::EMBER_SOUL);
  // The restart has to win over the cut. If the cut were applied last, the timer would stand at
  // 7000 - 2500 = 4500 instead of 0.
  EXPECT_DOUBLE_EQ(auras().emberSoulTimer->curtime, 0);
  EXPECT_DOUBLE_EQ(auras().emberSoulTimer->maxtime, 7000);
  // A tick of 0 refreshes the images without moving the timer, so alpha is exactly the start of
  // the fade-in. The image is visible even though its alpha is 0.
  light_->tick(0);
  EXPECT_DOUBLE_EQ(im().emberSoulAura->alpha, 0);
  EXPECT_TRUE(im().emberSoulAura->isVisible);
}

TEST_F(AuraTest, ImagesFollowTheAuraAlpha) {
  attach();
  auras().triggerTotemAura(TOTEM_TYPE::CIRCLE_OF_PROTECTION);
  struct Row {
    double dt, alpha;
  };
  // Cumulative elapsed: 250, 500, 9500 (end curve t 0), 9900 (t 400).
  const Row rows[] = {{250, 0.5}, {250, 1}, {9000, 1}, {400, 0.7}};
  for (const Row& r : rows) {
    light_->tick(r.dt);
    SCOPED_TRACE(auras().circleOfProtectionTimer->curtime);
    // The circle's three pictures share one alpha, so each is checked against the same value.
    for (auto* img : {&im().circleOfProtectionAura, &im().circleOfProtectionRing,
                      &im().circleOfProtectionThrob}) {
      EXPECT_TRUE((*img)->isVisible);
      EXPECT_NEAR((*img)->alpha, r.alpha, 1e-9);
    }
    // Nothing else shows.
    EXPECT_FALSE(im().vortexAura->isVisible);
    EXPECT_FALSE(im().electricFieldAuraRingBelow->isVisible);
  }
}

TEST_F(AuraTest, EndingHidesTheMainImageAndTheRestOnTheNextTick) {
  attach();
  auras().triggerTotemAura(TOTEM_TYPE::VORTEX);
  // Starting the field also cuts the vortex to 9500. After the 1000 ms tick the vortex stands at
  // 10500 of 12000 and the field at 1000 of 9000, so the long tick below carries both past their
  // ends.
  auras().triggerTotemAura(TOTEM_TYPE::ELECTRIC_FIELD);
  light_->tick(1000);
  light_->tick(11000);  // the vortex ends; the electric field ends too (9000)
  EXPECT_FALSE(im().vortexAura->isVisible);
  // The tick that ends the vortex hides only its main image. The ring goes on the following tick,
  // when the aura is found not to be running.
  EXPECT_TRUE(im().vortexAuraRing->isVisible);
  // The electric field hides all four at once.
  for (auto* img : {&im().electricFieldAura, &im().electricFieldAuraRingBelow,
                    &im().electricFieldAuraRingAbove, &im().electricFieldAuraRingAbove2})
    EXPECT_FALSE((*img)->isVisible);
  light_->tick(10);
  EXPECT_FALSE(im().vortexAuraRing->isVisible);
}

TEST_F(AuraTest, ResetDropsEveryFlagAtOnceAndImagesHideNextTick) {
  attach();
  for (bool viaLight : {false, true}) {
    SCOPED_TRACE(viaLight);
    // Started again in each round, because the reset of the previous round ended all of them.
    for (int k = 1; k <= 7; ++k) auras().triggerTotemAura(k);
    light_->tick(10);
    ASSERT_TRUE(im().raspcoreAura->isVisible);
    // Set by hand, since neither blast has happened here, to prove that the reset clears them too.
    auras().chakraExploded = true;
    auras().vortexExploded = true;
    if (viaLight)
      light_->reset();
    else
      auras().auraReset();
    EXPECT_FALSE(light_->invulnerable || light_->hasCircleOfProtection || light_->hasEmberSoul ||
                 light_->hasVortex || light_->hasDaybreak || light_->hasRaspcore ||
                 light_->hasChakra);
    EXPECT_FALSE(light_->isInvulnerable());
    for (int k = 1; k <= 7; ++k) EXPECT_FALSE(*auras().timerOf(k));
    EXPECT_FALSE(auras().chakraExploded);
    EXPECT_FALSE(auras().vortexExploded);
    // The reset touches flags and timers but not pictures; those are hidden by the next tick. A
    // light that is reset and not ticked again would go on showing them.
    EXPECT_TRUE(im().raspcoreAura->isVisible);
    light_->tick(10);
    EXPECT_FALSE(im().raspcoreAura->isVisible);
    EXPECT_FALSE(im().circleOfProtectionThrob->isVisible);
  }
}

TEST_F(AuraTest, ImagesAreSizedFromTheDrawnRadiusShownOrNot) {
  attach();
  light_->setRadius(64);
  // The throb follows the app clock and not the time passed to tick(), so the clock is set first
  // and tick(0) then only recomputes the sizes.
  at(2000);  // the throb at the start of its period: sin(0) = 0
  light_->tick(0);
  const double r = 64;
  // With a radius of 64 this is 1.4 * 64 / 60, about 1.493.
  const double main = 1.4 * r / 60;
  for (auto* img : {&im().electricFieldAura, &im().circleOfProtectionAura, &im().emberSoulAura,
                    &im().vortexAura, &im().daybreakAura, &im().raspcoreAura, &im().chakraAura}) {
    EXPECT_FALSE((*img)->isVisible);
    EXPECT_NEAR((*img)->xScale, main, 1e-12);
  }
  // (64 + 140) * 1.12 / 128 = 1.785. The fixed 140 means these rings grow more slowly than the
  // light does. The circle's ring uses the same formula with 132, which gives about 1.731.
  const double electric = (r + 140) * 1.12 / 128;
  for (auto* img : {&im().electricFieldAuraRingBelow, &im().electricFieldAuraRingAbove,
                    &im().electricFieldAuraRingAbove2})
    EXPECT_NEAR((*img)->xScale, electric, 1e-12);
  const double ring = (r + 140) * 1.12 / 132;
  EXPECT_NEAR(im().circleOfProtectionRing->xScale, ring, 1e-12);
  EXPECT_NEAR(im().circleOfProtectionThrob->xScale, ring, 1e-9);
  EXPECT_NEAR(im().vortexAuraRing->xScale, (r + 200) * 1.2 / 132, 1e-12);

  // A sixth of a swell period into the clock's 2000 ms the throb tops its
  // first swell; at 500 it rests at the ring's scale.
  at(2000 + 2000.0 / 12);
  light_->tick(0);
  // The swell is added to the ring's scale, not multiplied: about 1.731 + 0.08 = 1.811 at its
  // peak.
  EXPECT_NEAR(im().circleOfProtectionThrob->xScale, ring + 0.08, 1e-9);
  at(2500);
  light_->tick(0);
  EXPECT_NEAR(im().circleOfProtectionThrob->xScale, ring, 1e-9);
}

TEST_F(AuraTest, UpperElectricRingsTurnAgainstEachOther) {
  attach();
  // The rings turn 25 degrees per second in opposite directions, and they do so although no aura
  // is running. The second one goes below 0 and wraps to 360 - 25 = 335.
  light_->tick(1000);
  EXPECT_NEAR(im().electricFieldAuraRingAbove->rotation, 25, 1e-9);
  EXPECT_NEAR(im().electricFieldAuraRingAbove2->rotation, 335, 1e-9);
  EXPECT_DOUBLE_EQ(im().electricFieldAuraRingBelow->rotation, 0);
  light_->tick(14000);  // 375 degrees: kept within 0..360
  EXPECT_NEAR(im().electricFieldAuraRingAbove->rotation, 15, 1e-9);
  EXPECT_NEAR(im().electricFieldAuraRingAbove2->rotation, 345, 1e-9);
}

TEST_F(AuraTest, KillFlashIsAHalfSineOnTheOuterRing) {
  attach();
  auras().triggerTotemAura(TOTEM_TYPE::ELECTRIC_FIELD);
  light_->tick(1000);
  // The field is at full alpha here, yet the outer ring stays at 0 until a kill sets it off.
  EXPECT_DOUBLE_EQ(im().electricFieldAuraRingAbove2->alpha, 0);
  auras().showElectricFieldKillEffect();
  light_->tick(250);
  // The flash is 0.6 * sin(pi * t / 500), so it peaks at 250 ms. After another 125 ms it is 0.6 *
  // sin(0.75 * pi), about 0.42.
  EXPECT_NEAR(im().electricFieldAuraRingAbove2->alpha, 0.6, 1e-9);
  // The flash does not follow the aura's alpha; the other rings do.
  EXPECT_DOUBLE_EQ(im().electricFieldAuraRingAbove->alpha, 1);
  light_->tick(125);
  EXPECT_NEAR(im().electricFieldAuraRingAbove2->alpha, 0.6 * std::sin(0.75 * kPi), 1e-9);
  // Restarted mid-flash, it runs its 500 ms again.
  auras().showElectricFieldKillEffect();
  light_->tick(250);
  // The peak is back 250 ms after the restart. Without a restart the old flash would have been
  // over by now, at 625 of 500 ms.
  EXPECT_NEAR(im().electricFieldAuraRingAbove2->alpha, 0.6, 1e-9);
  light_->tick(250);
  EXPECT_FALSE(auras().electricFieldKillTimer);
  EXPECT_DOUBLE_EQ(im().electricFieldAuraRingAbove2->alpha, 0);
}

TEST_F(AuraTest, KillFlashNeedsTheImages) {
  auras().triggerTotemAura(TOTEM_TYPE::ELECTRIC_FIELD);
  auras().showElectricFieldKillEffect();
  light_->tick(1000);
  ASSERT_TRUE(auras().electricFieldKillTimer);
  // The flash timer is advanced along with the images, so without them it is kept but does not
  // move from 0.
  EXPECT_DOUBLE_EQ(auras().electricFieldKillTimer->curtime, 0);
}

TEST_F(AuraTest, TotemRatioOfTheThreeLoopedAuras) {
  attach();
  for (int k = 1; k <= 7; ++k) auras().triggerTotemAura(k);
  auras().auraReset();
  for (int k : {TOTEM_TYPE::CIRCLE_OF_PROTECTION, TOTEM_TYPE::EMBER_SOUL, TOTEM_TYPE::VORTEX}) {
    SCOPED_TRACE(k);
    auras().auraReset();
    EXPECT_EQ(auras().getTotemRatio(k), (std::pair<double, double>{0, 0}));
    auras().triggerTotemAura(k);
    light_->tick(250);
    const auto [ratio, alpha] = auras().getTotemRatio(k);
    // The first value is the elapsed share of the aura, for example 250 / 12000 for the vortex.
    // The second is its alpha, 0.5 halfway through the 500 ms fade-in.
    EXPECT_DOUBLE_EQ(ratio, 250 / totem_auras::auraLength(k));
    EXPECT_DOUBLE_EQ(alpha, 0.5);
  }
  // These kinds report nothing even while they are running, and the unknown kinds 0 and 8 do the
  // same.
  for (int k : {TOTEM_TYPE::ELECTRIC_FIELD, TOTEM_TYPE::DAYBREAK, TOTEM_TYPE::RASPCORE,
                TOTEM_TYPE::CHAKRA, 0, 8}) {
    auras().triggerTotemAura(k);
    light_->tick(250);
    EXPECT_EQ(auras().getTotemRatio(k), (std::pair<double, double>{0, 0})) << k;
  }
}

TEST_F(AuraTest, TotemRatioWithoutImagesHasNoAlpha) {
  auras().triggerTotemAura(TOTEM_TYPE::VORTEX);
  light_->tick(6000);
  // The ratio comes from the timer, 6000 / 12000, and works without images. The alpha stays 0
  // although the aura would be fully visible at this point.
  EXPECT_EQ(auras().getTotemRatio(TOTEM_TYPE::VORTEX), (std::pair<double, double>{0.5, 0}));
}

// ---------------------------------------------------------------------------
// Owner calls

TEST_F(AuraTest, EmberSoulThrowsFlamesEvery64MsAlsoOnItsLastFrame) {
  struct Row {
    double radius;
    int amt;
  };
  // The amount grows with the radius: 120 gives 2 and 300 gives 5. A small light of radius 20
  // still throws 1, never none.
  for (const Row& r : {Row{64, 1}, Row{120, 2}, Row{20, 1}, Row{300, 5}}) {
    SCOPED_TRACE(r.radius);
    owner_.clear();
    light_->setRadius(r.radius);
    auras().triggerTotemAura(TOTEM_TYPE::EMBER_SOUL);
    // 109 ticks of 64 ms reach 6976 of 7000, so the aura is still on. The 110th tick passes the
    // end and must throw once more before the flag drops.
    ticks(109, 64);
    EXPECT_TRUE(light_->hasEmberSoul);
    light_->tick(64);
    EXPECT_FALSE(light_->hasEmberSoul);
    const auto calls = owner_.callsOf("shootFlames");
    ASSERT_EQ(calls.size(), 110u);
    EXPECT_EQ(owner_.calls().size(), 110u);
    for (const auto& c : calls)
      EXPECT_EQ(c.args[0],
                (nlohmann::json{{"x", 320}, {"y", 480}, {"r", r.radius}, {"amt", r.amt}}));
    // No flames once it has ended.
    ticks(10, 64);
    EXPECT_EQ(owner_.calls().size(), 110u);
  }
}

TEST_F(AuraTest, ChakraLeavesFiveBombsAndBurstsOnceWithImages) {
  for (bool images : {true, false}) {
    SCOPED_TRACE(images);
    // A fresh light for each round, so that images attached in the first round are not there in
    // the second.
    light_ = glow::create();
    light_->x = 10;
    light_->y = 20;
    light_->lgref = &owner_;
    if (images) attach();
    owner_.clear();
    auras().triggerTotemAura(TOTEM_TYPE::CHAKRA);
    std::vector<std::string> at2500;
    for (int i = 1; i <= 26; ++i) {
      light_->tick(100);
      // Keeps the order of calls up to and including 2500 ms, where the last bomb and the burst
      // fall on the same tick.
      if (i == 25) at2500 = owner_.names();
    }
    EXPECT_FALSE(light_->hasChakra);
    const auto bombs = owner_.callsOf("createProximityBomb");
    // One bomb every 500 ms gives 500, 1000, 1500, 2000 and 2500; the aura ends at 2600, before a
    // sixth.
    ASSERT_EQ(bombs.size(), 5u);
    for (const auto& b : bombs)
      EXPECT_EQ(b.args[0], (nlohmann::json{{"x", 10}, {"y", 20}, {"size", 3}}));
    if (images) {
      ASSERT_EQ(owner_.count("explodeProximityBomb"), 1u);
      EXPECT_EQ(owner_.callsOf("explodeProximityBomb")[0].args[0],
                (nlohmann::json{{"x", 10}, {"y", 20}}));
      // Bomb at 2500 first, then the burst, on the same tick.
      EXPECT_EQ(at2500.back(), "explodeProximityBomb");
      // Five bombs plus one burst.
      EXPECT_EQ(at2500.size(), 6u);
      EXPECT_TRUE(auras().chakraExploded);
    } else {
      EXPECT_EQ(owner_.count("explodeProximityBomb"), 0u);
    }
  }
}

TEST_F(AuraTest, ChakraBombTimerKeepsItsCycleAcrossAuras) {
  auras().triggerTotemAura(TOTEM_TYPE::CHAKRA);
  ticks(26, 100);  // bombs at 500 .. 2500; the timer ends at 100 of 500
  owner_.clear();
  light_->tick(100);  // no aura: the bomb timer stands still
  auras().triggerTotemAura(TOTEM_TYPE::CHAKRA);
  // The leftover 100 plus 300 makes 400, so no bomb yet. Had the tick without an aura counted, the
  // third tick would have reached 500; had the timer started afresh, the tick after these would
  // not be enough.
  ticks(3, 100);
  EXPECT_EQ(owner_.count("createProximityBomb"), 0u);
  light_->tick(100);  // 500 of the old cycle
  EXPECT_EQ(owner_.count("createProximityBomb"), 1u);
}

TEST_F(AuraTest, LongFrameAcrossTheChakraEndSkipsTheBurst) {
  attach();
  auras().triggerTotemAura(TOTEM_TYPE::CHAKRA);
  light_->tick(2400);
  // This step goes from 2400 to 2700 and jumps over both the burst at 2500 and the end at 2600. An
  // aura that ends within the step no longer bursts.
  light_->tick(300);
  EXPECT_FALSE(light_->hasChakra);
  EXPECT_EQ(owner_.count("explodeProximityBomb"), 0u);
}

TEST_F(AuraTest, NoOwnerMeansNoCallsWhileTheAurasStillRun) {
  // With reporting on, a call made without an owner would leave a log line. The loop at the end
  // looks for such lines, so the log is emptied first.
  entity::setReportMissing(true);
  eng::clearLoggedLines();
  light_->lgref = nullptr;
  attach();
  auras().triggerTotemAura(TOTEM_TYPE::EMBER_SOUL);
  ticks(20, 64);
  auras().triggerTotemAura(TOTEM_TYPE::CHAKRA);
  ticks(26, 100);
  auras().showVortexExplodingAnimation();
  runFor(1200);
  EXPECT_FALSE(light_->hasChakra);
  // The burst still marks itself as done without an owner; only the call is left out.
  EXPECT_TRUE(auras().chakraExploded);
  EXPECT_TRUE(owner_.calls().empty());
  for (const auto& line : eng::loggedLines())
    EXPECT_EQ(line.find("[OWNER] missing"), std::string::npos) << line;
  // The setting is not part of the fixture, so it is switched off again for the cases that follow.
  entity::setReportMissing(false);
}

TEST_F(AuraTest, GoneOwnerIsNotCalled) {
  {
    RecordingOwner shortLived;
    light_->lgref = &shortLived;
    auras().triggerTotemAura(TOTEM_TYPE::EMBER_SOUL);
    light_->tick(64);
    // Proves that the owner was reached while it lived, so the silence afterwards is due to its
    // end.
    EXPECT_EQ(shortLived.count("shootFlames"), 1u);
  }
  ticks(10, 64);  // must not reach the destroyed owner
  EXPECT_TRUE(light_->hasEmberSoul);
}

// An owner that ends the game from inside an aura's call.
class DroppingOwner : public RecordingOwner {
 public:
  // Points at the holder, not at the light, so two different resets are possible:
  // (*light)->reset() resets the light, while light->reset() empties the shared pointer and may
  // destroy the light.
  std::shared_ptr<glow::Light>* light = nullptr;
  bool resetInstead = false;
  void createProximityBomb(const entity::BombRequest& r) override {
    // Recorded before the light is reset or dropped, so the call is counted in both cases.
    RecordingOwner::createProximityBomb(r);
    if (resetInstead)
      (*light)->reset();
    else
      light->reset();
  }
};

TEST_F(AuraTest, OwnerMayResetOrDropTheLightFromInsideACall) {
  for (bool resetInstead : {true, false}) {
    SCOPED_TRACE(resetInstead);
    DroppingOwner owner;
    owner.light = &light_;
    owner.resetInstead = resetInstead;
    // Not put on the stage, so light_ is its only holder here and dropping it from inside the call
    // really lets the light go.
    light_ = glow::create();
    light_->lgref = &owner;
    attach();
    auras().triggerTotemAura(TOTEM_TYPE::EMBER_SOUL);
    auras().triggerTotemAura(TOTEM_TYPE::CHAKRA);
    // The light's last holder lets go from inside the call.
    light_->tick(500);
    // The tick must come back from the call and finish without using a light that has been reset
    // or let go.
    EXPECT_EQ(owner.count("createProximityBomb"), 1u);
    if (resetInstead) {
      EXPECT_FALSE(light_->hasChakra);
      // A reset from inside the call has to last: another 500 ms would bring the next bomb if the
      // aura had survived.
      light_->tick(500);
      EXPECT_EQ(owner.count("createProximityBomb"), 1u);
    } else {
      EXPECT_FALSE(light_);
    }
  }
  light_ = glow::create();  // for the fixture
}

TEST_F(AuraTest, VortexBlastQueuesItsExplosionThreeHundredMsIn) {
  light_->setRadius(50);
  const double t0 = app_.nowMs();
  auras().showVortexExplodingAnimation();
  ASSERT_TRUE(auras().vortexBlastRing);
  // A second holder, so the ring can still be examined after the auras have let go of it.
  auto ring = auras().vortexBlastRing;
  // Five times the radius of 50. The ring starts at 0.6 of this, a scale of 300 / 384 = 0.78125,
  // and has grown to 2.4 times it, a scale of 3.125, after 300 ms. The queued explosion's radius
  // of 500 is twice this value.
  const double R = 250;
  EXPECT_NEAR(ring->xScale, R * 0.6 * 2 / 384, 1e-12);
  EXPECT_TRUE(light_->showingVortexExplosion);
  // Showing the blast is by itself enough to protect the light, with no aura running.
  EXPECT_TRUE(light_->isInvulnerable());
  light_->x = 100;  // the centre is taken when the explosion is queued
  light_->y = 200;
  at(t0 + 290);
  EXPECT_EQ(owner_.count("pushDeferredExplosionCalc"), 0u);
  at(t0 + 300);
  ASSERT_EQ(owner_.count("pushDeferredExplosionCalc"), 1u);
  EXPECT_EQ(
      owner_.calls()[0].args[0],
      (nlohmann::json{{"center", {{"x", 100}, {"y", 200}}}, {"radius", 500}, {"type", "normal"}}));
  EXPECT_NEAR(ring->xScale, R * 2.4 * 2 / 384, 1e-9);
  EXPECT_NEAR(ring->alpha, 0.5, 1e-9);
  at(t0 + 990);
  EXPECT_TRUE(light_->showingVortexExplosion);
  at(t0 + 1000);
  EXPECT_FALSE(light_->showingVortexExplosion);
  EXPECT_FALSE(light_->isInvulnerable());
  EXPECT_EQ(ring->parent(), nullptr);
  EXPECT_FALSE(auras().vortexBlastRing);
  EXPECT_EQ(owner_.count("pushDeferredExplosionCalc"), 1u);
}

TEST_F(AuraTest, VortexBlastDiesWithItsLight) {
  const double t0 = app_.nowMs();
  auras().showVortexExplodingAnimation();
  // The stage holds the light as well, so both holders have to let go before it can die.
  light_->removeSelf();
  light_.reset();
  // Past the 300 ms of the explosion and the 1000 ms end, so anything still scheduled would have
  // run.
  at(t0 + 1200);
  EXPECT_TRUE(owner_.calls().empty());
  light_ = glow::create();
}

TEST_F(AuraTest, SecondVortexBlastReplacesTheFirst) {
  const double t0 = app_.nowMs();
  auras().showVortexExplodingAnimation();
  auto first = auras().vortexBlastRing;
  at(t0 + 100);
  auras().showVortexExplodingAnimation();
  EXPECT_EQ(first->parent(), nullptr);
  at(t0 + 400);
  // The frame at 400 lies past 300 ms for both blasts. A count of one shows that the first was
  // cancelled and did not merely run late.
  EXPECT_EQ(owner_.count("pushDeferredExplosionCalc"), 1u);
  at(t0 + 1090);
  // The first blast would have ended at 1000. The flag must last until the second ends at 100 +
  // 1000, so the old ending may not clear it early.
  EXPECT_TRUE(light_->showingVortexExplosion);
  at(t0 + 1100);
  EXPECT_FALSE(light_->showingVortexExplosion);
}

TEST_F(AuraTest, AttachedImagesAreCentredHiddenAndBelowTheFrontOrbs) {
  attach();
  // Listed from back to front. Children later in the group are drawn over earlier ones, so the
  // indices must rise through this list.
  const std::shared_ptr<eng::Node> order[] = {im().electricFieldAura,
                                              im().electricFieldAuraRingBelow,
                                              im().electricFieldAuraRingAbove,
                                              im().electricFieldAuraRingAbove2,
                                              im().circleOfProtectionAura,
                                              im().circleOfProtectionRing,
                                              im().circleOfProtectionThrob,
                                              im().emberSoulAura,
                                              im().vortexAura,
                                              im().vortexAuraRing,
                                              im().daybreakAura,
                                              im().raspcoreAura,
                                              im().chakraAura};
  // Starts below 0 so that the first image may sit at index 0.
  std::ptrdiff_t last = -1;
  for (const auto& img : order) {
    ASSERT_TRUE(img);
    EXPECT_EQ(img->parent(), light_.get());
    EXPECT_FALSE(img->isVisible);
    EXPECT_DOUBLE_EQ(img->x, 0);
    EXPECT_DOUBLE_EQ(img->y, 0);
    const auto idx = light_->indexOf(img.get());
    EXPECT_GT(idx, last);
    last = idx;
  }
  // aboveLight must stay the last child, which keeps the front orbs over every aura picture.
  EXPECT_EQ(light_->indexOf(light_->aboveLight.get()),
            static_cast<std::ptrdiff_t>(light_->numChildren()) - 1);
  // Attaching again replaces, never doubles.
  const auto before = light_->numChildren();
  attach();
  EXPECT_EQ(light_->numChildren(), before);
}

}  // namespace
