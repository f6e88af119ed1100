// The objects no screen makes yet: the black-hole portal, its spawner orb,
// the repel orb and the spawn-shape bitmaps. Each is built, ticked and torn
// down here as a screen would.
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
#include "gameplay/bhole.h"
#include "gameplay/bhole_spawner.h"
#include "gameplay/patterndb.h"
#include "gameplay/repel.h"
#include "gameplay_recording_owner.h"

namespace {

// One full turn in radians; the tests multiply it by a phase of 0 to 1 to get the sine argument of
// a pulse or breath.
constexpr double kTwoPi = 2 * std::numbers::pi;

// Two clocks run side by side here. Fades follow the app clock, moved by at(), while turning,
// breathing and lifetimes follow the milliseconds handed to tick(), so a test can drive one and
// leave the other still.
class DormantTest : public ::testing::Test {
 protected:
  DormantTest() { eng::setLogEcho(false); }
  // A test that stops early can leave scripted integers in the generator, which is reached through
  // a free function and not held by the fixture. Drawing until none are left keeps them out of
  // later draws.
  ~DormantTest() override {
    while (eng::rng().scriptedLeft() > 0) eng::rng().integer(0, 1);
  }
  // Takes an absolute reading on the scale of app_.nowMs(), not a delta: with the clock at 400,
  // at(575) advances by 175. A single frame then runs, so whatever is fading sees the whole gap at
  // once.
  void at(double ms) {
    app_.backend().advanceClock(ms - app_.nowMs());
    app_.engine().stepFrame();
  }

  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so both run with the engine alive.
  eng::HeadlessApp app_;
};

// ---------------------------------------------------------------------------
// Portal

TEST_F(DormantTest, PortalDefaultsToAnOutwardPortalAtOneHundred) {
  auto p = bhole::create();
  EXPECT_DOUBLE_EQ(p->dgroup->x, 100);
  EXPECT_DOUBLE_EQ(p->dgroup->y, 100);
  EXPECT_EQ(p->direction, bhole::OUT);
  EXPECT_EQ(p->darks.size(), 3u);
  // Turns per second, one for each dark layer: full turns of 5, 10 and 20 seconds.
  EXPECT_EQ(p->darkrate, (std::vector<double>{0.2, 0.1, 0.05}));
  EXPECT_EQ(p->darktimers, (std::vector<double>{0, 0, 0}));
  EXPECT_FALSE(p->bimg);
  for (const auto& d : p->darks) EXPECT_EQ(d->path(), "imgs/bhole/bhole_in.png");
}

// The match is exact and case-sensitive, so "IN" falls through to an outward portal. An inward one
// has a single dark layer plus the still picture, an outward one three layers and no picture.
TEST_F(DormantTest, OnlyInMakesAnInwardPortal) {
  struct Row {
    const char* direction;
    int expected;
    std::size_t layers;
  };
  for (const Row& r : {Row{"in", bhole::IN, 1}, Row{"out", bhole::OUT, 3}, Row{"IN", bhole::OUT, 3},
                       Row{"", bhole::OUT, 3}}) {
    SCOPED_TRACE(r.direction);
    bhole::Options o;
    o.x = 5;
    o.y = 6;
    o.direction = r.direction;
    auto p = bhole::create(o);
    EXPECT_EQ(p->direction, r.expected);
    EXPECT_EQ(p->darks.size(), r.layers);
    EXPECT_EQ(static_cast<bool>(p->bimg), r.expected == bhole::IN);
    if (p->bimg) {
      EXPECT_EQ(p->bimg->path(), "imgs/bhole/bhole_out.png");
      // The still picture covers the layer.
      EXPECT_GT(p->dgroup->indexOf(p->bimg.get()), p->dgroup->indexOf(p->darks[0].get()));
    }
  }
  EXPECT_DOUBLE_EQ(bhole::RADIUS, 40);
}

// The fade starts inside create and needs no tick: alpha is 0 at once and 1 when the clock has
// moved 350 ms.
TEST_F(DormantTest, PortalFadesIn) {
  const double t0 = app_.nowMs();
  auto p = bhole::create();
  EXPECT_DOUBLE_EQ(p->dgroup->alpha, 0);
  at(t0 + 350);
  EXPECT_DOUBLE_EQ(p->dgroup->alpha, 1);
}

TEST_F(DormantTest, LayersTurnAndPulseAtTheirOwnRates) {
  auto p = bhole::create();
  // A phase is seconds times rate: 1.25 s at 0.2, 0.1 and 0.05 turns per second.
  p->tick(1250);
  // Phases 0.25, 0.125, 0.0625: layer 1 at the top of its pulse.
  const double phases[] = {0.25, 0.125, 0.0625};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(p->darktimers[i], phases[i], 1e-12);
    // The pulse swings 0.35 either side of 0.65, so alpha stays within 0.3 to 1.
    EXPECT_NEAR(p->darks[i]->alpha, 0.65 + 0.35 * std::sin(kTwoPi * phases[i]), 1e-12);
    // Neighbouring layers turn opposite ways, here by -90, 45 and -22.5 degrees.
    const double sign = i % 2 == 0 ? -1 : 1;
    EXPECT_NEAR(p->darks[i]->rotation, sign * 360 * phases[i], 1e-9);
  }
  EXPECT_NEAR(p->darks[0]->alpha, 1, 1e-12);
}

TEST_F(DormantTest, PhasePastOneRestartsAtZero) {
  auto p = bhole::create();
  p->tick(6000);
  // Six seconds at 0.2 would be phase 1.2. The overshoot is dropped instead of carried on as 0.2,
  // which puts rotation back to 0 and alpha to its middle value of 0.65.
  EXPECT_DOUBLE_EQ(p->darktimers[0], 0);
  EXPECT_NEAR(p->darktimers[1], 0.6, 1e-12);
  EXPECT_NEAR(p->darktimers[2], 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(p->darks[0]->rotation, 0);
  EXPECT_NEAR(p->darks[0]->alpha, 0.65, 1e-12);
}

TEST_F(DormantTest, ClosingPortalFadesThenDestroysItself) {
  auto p = bhole::create({100, 100, "in", &eng::stage()});
  // Lets the 350 ms fade-in finish first, so that closing starts from alpha 1 and stands near 0.5
  // halfway, at 175 ms.
  at(app_.nowMs() + 400);
  const double t0 = app_.nowMs();
  p->beginDestructionAnimation();
  // The repeated call must leave the closing on its schedule, ending 350 ms after t0.
  p->beginDestructionAnimation();
  EXPECT_TRUE(p->closing());
  at(t0 + 175);
  EXPECT_NEAR(p->dgroup->alpha, 0.5, 0.05);
  EXPECT_FALSE(p->destroyed());
  at(t0 + 350);
  // The end of the fade destroys the portal and takes its group off the stage. The object itself
  // can still be asked because p holds it.
  EXPECT_TRUE(p->destroyed());
  EXPECT_EQ(p->dgroup->parent(), nullptr);
  p->tick(100);  // a destroyed portal stands still
  // No tick ran before the closing, so any advance from the 100 ms above would show as a phase
  // other than 0.
  EXPECT_DOUBLE_EQ(p->darktimers[0], 0);
}

TEST_F(DormantTest, PortalDroppedWhileClosingLeavesNothingBehind) {
  auto p = bhole::create({100, 100, "out", &eng::stage()});
  // Held weakly so the test can tell whether a pending fade still keeps the group alive.
  std::weak_ptr<eng::Group> group = p->dgroup;
  const double t0 = app_.nowMs();
  p->beginDestructionAnimation();
  p->r_destroy();
  p.reset();
  // Goes past the 350 ms at which the interrupted fade would have ended, with the portal already
  // gone.
  at(t0 + 500);
  EXPECT_TRUE(group.expired());
}

// ---------------------------------------------------------------------------
// Spawner orb

TEST_F(DormantTest, SpawnerBreathesAndAsksForRemovalAfterFiveSeconds) {
  gameplay_test::RecordingOwner owner;
  auto orb = bhole_spawner::create({&owner, &eng::stage()});
  EXPECT_EQ(orb->picture->path(), "imgs/nova.png");
  EXPECT_EQ(orb->picture->parent(), orb->bomb.get());
  int removals = 0;
  orb->rdestroy = [&] { ++removals; };
  struct Row {
    double dt, scale;
    int removals;
  };
  // Cumulative: 500, 1500, 4999, 5000, 5500.
  const Row rows[] = {{500, 1 + 1.0 / 7, 0},
                      {1000, 1 - 1.0 / 7, 0},
                      {3499, 1 + std::sin(kTwoPi * 999 / 2000) / 7, 0},
                      {1, 1, 1},
                      {500, 1 - 1.0 / 7, 2}};
  for (const Row& r : rows) {
    orb->tick(r.dt);
    SCOPED_TRACE(orb->elapsed());
    EXPECT_NEAR(orb->xScale, r.scale, 1e-9);
    // Nothing is asked at 4999. From 5000 on each tick calls rdestroy again, so the count reaches
    // 2 here because this callback leaves the orb in place.
    EXPECT_EQ(removals, r.removals);
  }
  // Removal goes through rdestroy alone; the owner hears nothing.
  EXPECT_TRUE(owner.calls().empty());
}

TEST_F(DormantTest, SpawnerSetOffOrWithoutRdestroyDoesNothing) {
  auto orb = bhole_spawner::create();
  orb->tick(6000);  // no rdestroy: nothing to call
  int removals = 0;
  orb->rdestroy = [&] { ++removals; };
  orb->exploded = true;
  // At 6000 ms the scale is back at 1. Had the next 500 ms counted, it would be 1 + 1/7 and
  // rdestroy would have been called, as the orb is past its five seconds.
  const double scale = orb->xScale;
  orb->tick(500);
  EXPECT_EQ(removals, 0);
  EXPECT_DOUBLE_EQ(orb->xScale, scale);
}

TEST_F(DormantTest, SpawnerRemovedFromInsideItsTickIsSafe) {
  std::vector<std::shared_ptr<bhole_spawner::Orb>> list{bhole_spawner::create()};
  std::weak_ptr<bhole_spawner::Orb> watch = list.front();
  // The list holds the sole strong reference, and the callback is itself stored in the orb, so
  // clearing the list mid-tick releases both. The orb has to stay alive until tick returns, yet be
  // gone right after it.
  list.front()->rdestroy = [&list] { list.clear(); };
  list.front()->tick(5000);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(watch.expired());
}

// ---------------------------------------------------------------------------
// Repel orb

class RepelTest : public DormantTest {
 protected:
  // Builds an orb that watches a fixed light, by default at the origin with radius 50, and counts
  // its activations. The caller sets orb->x afterwards, which is then its distance from the light.
  std::shared_ptr<repel::Orb> make(nova::LightSpot light = {0, 0, 50}) {
    repel::Options o;
    o.player = nova::fixedSpot(light);
    o.onActivate = [this] { ++activations_; };
    o.parent = &eng::stage();
    return repel::create(o);
  }
  int activations_ = 0;
};

TEST_F(RepelTest, NewRepelOrbIsSmallWithItsHaloBelow) {
  auto orb = make();
  EXPECT_DOUBLE_EQ(orb->xScale, 0.35);
  EXPECT_EQ(orb->halo->path(), "imgs/repel_bg.png");
  EXPECT_EQ(orb->image->path(), "imgs/repel.png");
  // Children are drawn in index order, so the lower index puts the halo underneath.
  EXPECT_LT(orb->indexOf(orb->halo.get()), orb->indexOf(orb->image.get()));
  EXPECT_FALSE(orb->activated);
}

TEST_F(RepelTest, ScaleAlphaAndHaloByDistance) {
  struct Row {
    double d;  // from the light's centre (radius 50)
    double base, alpha;
  };
  // The bases fit 0.05 + 0.3 * gap / 100, where gap is the distance to the rim held to 0 to 100.
  // At d = 100 the gap is 50, giving 0.2; at 60 it is 10, giving 0.08.
  const Row rows[] = {{400, 0.35, 1}, {150, 0.35, 1}, {100, 0.2, 1}, {60, 0.08, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.d);
    // A new orb for each row, because ticked time adds up and each row needs the phases of 500 ms.
    auto orb = make();
    orb->x = r.d;
    // 500 ms in: the breath at its widest, the halo a third through its cycle.
    orb->tick(500);
    EXPECT_NEAR(orb->xScale, r.base * (1 + 1.0 / 7), 1e-9);
    EXPECT_NEAR(orb->alpha, r.alpha, 1e-9);
    EXPECT_NEAR(orb->halo->alpha, 0.5 + 0.5 * std::sin(kTwoPi / 3), 1e-9);
  }
  // Inside the light's radius it fades by its distance to the centre.
  auto orb = make({0, 0, 50});
  orb->x = 15;
  // One whole breath, so the scale is the bare base of 0.05. The halo's 1500 ms cycle carries its
  // remainder over, leaving it at 500 ms.
  orb->tick(2000);
  EXPECT_NEAR(orb->alpha, 0.5, 1e-9);
  EXPECT_NEAR(orb->xScale, 0.05, 1e-9);
  EXPECT_NEAR(orb->halo->alpha, 0.5 + 0.5 * std::sin(kTwoPi * 500 / 1500), 1e-9);
}

TEST_F(RepelTest, OrbOnTheRimActivatesOnceAndDropsItsTransition) {
  auto orb = make({0, 0, 50});
  orb->x = 200;
  eng::TweenProps p;
  p.x = 50;
  eng::TweenOpts o;
  o.time = 1000;
  orb->transition = eng::tweenTo(orb, p, o);
  // Copied first, since activation sets the orb's own handle to 0.
  const auto tween = orb->transition;
  // Placed on the rim by hand: the ticks below do not move the app clock, so the tween would not
  // bring it there.
  orb->x = 50;
  for (int i = 0; i < 100; ++i) orb->tick(33);
  EXPECT_EQ(activations_, 1);
  EXPECT_TRUE(orb->activated);
  EXPECT_EQ(orb->transition, 0u);
  // The tween has to be stopped and not just forgotten, or it would go on moving the orb.
  EXPECT_FALSE(eng::tweens().running(tween));
}

TEST_F(RepelTest, OrbAwayFromTheLightNeverActivates) {
  auto orb = make({0, 0, 50});
  // One unit outside the rim, where 3.3 seconds of ticks must not add up to an activation.
  orb->x = 51;
  for (int i = 0; i < 100; ++i) orb->tick(33);
  EXPECT_EQ(activations_, 0);
  repel::Options none;  // no light, no callback
  auto lone = repel::create(none);
  lone->tick(33);
  EXPECT_FALSE(lone->activated);
}

TEST_F(RepelTest, ActivationThatDropsTheOrbIsSafe) {
  std::vector<std::shared_ptr<repel::Orb>> list;
  repel::Options o;
  o.player = nova::fixedSpot({0, 0, 50});
  // The callback drops the last strong reference while tick is still running, as with the spawner
  // orb.
  o.onActivate = [&list] { list.clear(); };
  list.push_back(repel::create(o));
  std::weak_ptr<repel::Orb> watch = list.front();
  list.front()->tick(33);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(watch.expired());
}

// ---------------------------------------------------------------------------
// Spawn shapes

TEST(PatternDb, ThreeOutlinesOfTheirCellCounts) {
  EXPECT_EQ(patterndb::KEYS, (std::array<std::string, 3>{"circle", "rectangle", "heart"}));
  struct Row {
    const char* key;
    int cells;
  };
  // The rectangle's 58 can be counted by hand on the 24 by 36 grid: 18 cells in the top row, 18 in
  // the bottom, and 11 down each side between them.
  for (const Row& r : {Row{"circle", 54}, Row{"rectangle", 58}, Row{"heart", 49}}) {
    SCOPED_TRACE(r.key);
    const patterndb::Pattern* p = patterndb::find(r.key);
    // find returns null for an unknown key, so the test stops here before using it.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->key, r.key);
    EXPECT_EQ(p->count(), r.cells);
    for (const auto& row : p->cells)
      for (auto c : row) EXPECT_TRUE(c == 0 || c == 1);
  }
  EXPECT_EQ(patterndb::DB().size(), 3u);
  EXPECT_EQ(patterndb::find("star"), nullptr);
}

TEST(PatternDb, CircleTouchesAllFourBorders) {
  const auto& p = *patterndb::find("circle");
  // Cells hold 0 or 1, so each sum is the number of set cells along that border.
  int top = 0, bottom = 0, left = 0, right = 0;
  for (int c = 0; c < patterndb::COLS; ++c) {
    top += p.at(0, c);
    bottom += p.at(patterndb::ROWS - 1, c);
  }
  for (int r = 0; r < patterndb::ROWS; ++r) {
    left += p.at(r, 0);
    right += p.at(r, patterndb::COLS - 1);
  }
  EXPECT_GT(top, 0);
  EXPECT_GT(bottom, 0);
  EXPECT_GT(left, 0);
  EXPECT_GT(right, 0);
  // A ring: nothing in the middle.
  EXPECT_EQ(p.at(12, 18), 0);
}

TEST(PatternDb, RectangleIsItsBorderInAlternateCells) {
  const auto& p = *patterndb::find("rectangle");
  const int R = patterndb::ROWS, C = patterndb::COLS;
  for (int r = 0; r < R; ++r) {
    for (int c = 0; c < C; ++c) {
      // 1-based parity: top odd columns, bottom even columns, left odd rows,
      // right even rows; nothing inside.
      int want = 0;
      // A corner lies on both a row and a column, and the two rules agree there: (0, 0) and (23,
      // 35) are set, (0, 35) and (23, 0) are not. The order of the branches therefore does not
      // matter.
      if (r == 0)
        want = (c + 1) % 2;
      else if (r == R - 1)
        want = c % 2;
      else if (c == 0)
        want = (r + 1) % 2;
      else if (c == C - 1)
        want = r % 2;
      EXPECT_EQ(p.at(r, c), want) << r << "," << c;
    }
  }
}

TEST(PatternDb, HeartHasItsPointAloneInTheBottomRow) {
  const auto& p = *patterndb::find("heart");
  std::vector<int> bottom;
  for (int c = 0; c < patterndb::COLS; ++c)
    if (p.at(patterndb::ROWS - 1, c)) bottom.push_back(c);
  ASSERT_EQ(bottom.size(), 1u);
  // With 36 columns the middle is 17.5, so column 17 or 18 passes and 16, which is 1.5 away,
  // fails.
  EXPECT_NEAR(bottom[0], (patterndb::COLS - 1) / 2.0, 1);
  // Two lobes: the top row is set on both halves, not in the middle.
  int leftTop = 0, rightTop = 0;
  for (int c = 0; c < patterndb::COLS / 2; ++c) leftTop += p.at(0, c);
  for (int c = patterndb::COLS / 2; c < patterndb::COLS; ++c) rightTop += p.at(0, c);
  EXPECT_GT(leftTop, 0);
  EXPECT_GT(rightTop, 0);
  EXPECT_EQ(p.at(0, 17) + p.at(0, 18), 0);
}

TEST(PatternDb, CellsOutsideTheGridReadEmpty) {
  const auto& p = *patterndb::find("rectangle");
  // Shows that the pattern has a set corner, so the zeros below come from the bounds check and not
  // from an empty bitmap.
  ASSERT_EQ(p.at(0, 0), 1);
  for (auto [r, c] : std::vector<std::pair<int, int>>{
           {-1, 0}, {0, -1}, {24, 0}, {0, 36}, {1000, 1000}, {-1000, 5}})
    EXPECT_EQ(p.at(r, c), 0) << r << "," << c;
}

TEST_F(DormantTest, RandomPatternHandsOutTheStoredBitmapItself) {
  // The drawn integer is a 1-based place in KEYS. Comparing addresses then shows that no copy is
  // made.
  eng::rng().scriptIntegers({1, 2, 3});
  std::vector<const patterndb::Pattern*> got;
  for (int i = 0; i < 3; ++i) got.push_back(&patterndb::randomPattern());
  EXPECT_EQ(got[0], &patterndb::DB().at("circle"));
  EXPECT_EQ(got[1], &patterndb::DB().at("rectangle"));
  EXPECT_EQ(got[2], &patterndb::DB().at("heart"));
  std::set<const patterndb::Pattern*> seen;
  // The script is used up, so these are ordinary draws; missing one of three shapes in 300 of them
  // is practically impossible.
  for (int i = 0; i < 300; ++i) seen.insert(&patterndb::randomPattern());
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
