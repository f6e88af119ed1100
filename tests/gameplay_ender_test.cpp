// Warpods: their body (adult and baby), the crawl and the stun of the
// per-frame rule, the tentacles' wave, the circle test with its body point
// behind the head, kills and teleports with the owner's calls, the fade, the
// registry, and what survives a restart or a lost owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/rng.h"
#include "gameplay/enemy_ender.h"
#include "gameplay_recording_owner.h"

namespace {

using enemy_ender::Ender;
using gameplay_test::RecordingOwner;

// The app clock's step, fine enough to put 340 ms and 350 ms of a fade on different frames.
constexpr double kFrameMs = 10;
// The goal lies straight down the screen, so the facing is 180 degrees and an undisturbed crawl
// changes y alone.
const vector2 kTop{320, 0}, kGoal{320, 480};

// A Warpod is driven from two sides: update() moves it by the milliseconds given, while its death
// fade follows the app clock through runThrough(). Kills report to owner_, and record_ holds the
// strong references and the flag that asks for a sweep. The registry is shared by the whole
// program, so it is emptied before and after each test.
class EnderTest : public ::testing::Test {
 public:
  EnderTest() : app_(options()) {
    enemy_ender::clean();
    entity::setReportMissing(false);
  }
  // Warpods are destroyed first, while app_ and its stage still exist. clean() comes second
  // because it forgets registered Warpods without destroying them.
  ~EnderTest() override {
    record_.destroyAll();
    enemy_ender::clean();
  }
  // Static because app_ is built from it in the initializer list, before the other members exist.
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    o.dtMs = kFrameMs;
    return o;
  }
  // Steps while the clock is at or before ms, so it ends beyond ms and the frame at ms itself has
  // been run.
  void runThrough(double ms) {
    while (app_.nowMs() <= ms) app_.step(1);
  }
  // A Warpod at `at` facing its goal, as the owners place one.
  std::shared_ptr<Ender> spawn(int lives = 5, vector2 at = kTop, std::optional<int> legs = {},
                               entity::Owner* owner = nullptr) {
    enemy_ender::CreateOptions o;
    o.lives = lives;
    // A null argument means the fixture's recording owner, not a Warpod without one.
    o.arr = &record_;
    o.lgref = owner ? owner : &owner_;
    o.spos = at;
    o.legs = legs;
    o.parent = &eng::stage();
    auto e = enemy_ender::create(o);
    e->dgroup->x = at.x;
    e->dgroup->y = at.y;
    e->goal = kGoal;
    // Rotation 0 points up the screen while atan2 measures from the x axis, hence the 90. Straight
    // down gives atan2 = 90 degrees and a rotation of 180.
    e->dgroup->rotation = std::atan2(kGoal.y - at.y, kGoal.x - at.x) * 180 / std::numbers::pi + 90;
    record_.list.push_back(e);
    return e;
  }
  // The owner's circle pass: every Warpod the circle encloses is killed.
  int circle(vector2 c, double r) {
    int hit = 0;
    // Covers the entries present when the pass begins. A kill can make the owner append babies to
    // the same list, and those must not be hit by the circle that created them.
    entity::walkStartingLength(record_.list, [&](std::shared_ptr<Ender>& e) {
      if (!e->encircledBy(c.x, c.y, r)) return;
      e->kill();
      ++hit;
    });
    return hit;
  }

  eng::HeadlessApp app_;
  RecordingOwner owner_;
  enemy_ender::EnderRecord record_;
};

void expectNear(const vector2& got, const vector2& want, double eps = 1e-6) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
}

// ---------------------------------------------------------------------------
// Body

TEST_F(EnderTest, AdultBodyHeadAndLegs) {
  // Length, then wave time, for each leg in turn.
  eng::rng().scriptIntegers({210, 1500, 320, 3000, 360, 2000, 330, 2500, 240, 1800});
  auto e = spawn();
  // Creation drew all ten values, two for each of five legs. Tests that script a later draw
  // therefore do so after spawn().
  EXPECT_EQ(eng::rng().scriptedLeft(), 0u);
  EXPECT_FALSE(e->isBaby);
  EXPECT_EQ(e->lives, 5);
  EXPECT_EQ(e->spos, kTop);
  EXPECT_DOUBLE_EQ(e->dgroup->xScale, 0.8);
  EXPECT_DOUBLE_EQ(e->dgroup->yScale, 0.8);
  EXPECT_EQ(e->head->sheet().path(), "imgs/e_ender/enderman.png");
  EXPECT_EQ(e->head->sheet().spec().frameW, 412);
  EXPECT_EQ(e->head->sheet().spec().frameH, 243);
  EXPECT_EQ(e->head->sheet().spec().numFrames, 8);
  EXPECT_EQ(e->head->sequence(), "main");
  EXPECT_TRUE(e->head->isPlaying());
  // Half the frame height of 243.
  EXPECT_DOUBLE_EQ(e->head->y, 121.5);
  EXPECT_EQ(e->dgroup->child(e->dgroup->numChildren() - 1), e->head);  // drawn on top

  struct Leg {
    double x, y, rotation, len, wave;
  };
  // Position and rotation mirror about the middle leg; length and wave time are the scripted pairs
  // in the order drawn.
  const Leg legs[] = {{-90, 95, 15, 210, 1500},
                      {-45, 55, 5, 320, 3000},
                      {0, 30, 0, 360, 2000},
                      {45, 55, -5, 330, 2500},
                      {90, 95, -15, 240, 1800}};
  ASSERT_EQ(e->tentacles.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    const auto& t = *e->tentacles[k];
    EXPECT_DOUBLE_EQ(t.dgroup->x, legs[k].x);
    EXPECT_DOUBLE_EQ(t.dgroup->y, legs[k].y);
    EXPECT_DOUBLE_EQ(t.dgroup->rotation, legs[k].rotation);
    EXPECT_DOUBLE_EQ(t.len, legs[k].len);
    EXPECT_DOUBLE_EQ(t.timer.maxtime, legs[k].wave);
    EXPECT_EQ(t.segments.size(), 23u);
    EXPECT_EQ(t.dgroup->parent(), e->dgroup.get());
  }
  // create enters the Warpod in the registry by itself, as a raw pointer that owns nothing.
  ASSERT_EQ(enemy_ender::registered().size(), 1u);
  EXPECT_EQ(enemy_ender::registered()[0], e.get());
}

TEST_F(EnderTest, LegSegmentsBorrowTheTendrilsLook) {
  auto e = spawn();
  const auto& t = e->tentacles[2];
  struct Case {
    int j;
    const char* image;
    double anchorX, yScale;
  };
  // Segments count from 1. Height tapers as 0.6 + 1.4 * (1 - ((j - 1) / 23)^2): 2.0 at the root
  // and about 1.958 at segment 5. The last segment leaves the curve, with scale 1 and its anchor
  // at the left edge.
  const Case cases[] = {
      {1, "imgs/e_slash/lvl_1.png", 0.5, 2.0},
      {5, "imgs/e_slash/lvl_1.png", 0.5, 0.6 + 1.4 * (1 - (4.0 / 23) * (4.0 / 23))},
      {6, "imgs/e_slash/lvl_4a.png", 0.5, 0.6 + 1.4 * (1 - (5.0 / 23) * (5.0 / 23))},
      {7, "imgs/e_slash/lvl_4b.png", 0.5, 0.6 + 1.4 * (1 - (6.0 / 23) * (6.0 / 23))},
      {23, "imgs/e_slash/tip.png", 0, 1}};
  for (const Case& c : cases) {
    const auto& seg = *t->segments[c.j - 1];
    EXPECT_EQ(seg.path(), c.image) << c.j;
    EXPECT_DOUBLE_EQ(seg.anchorX, c.anchorX) << c.j;
    EXPECT_NEAR(seg.yScale, c.yScale, 1e-12) << c.j;
    const entity::BackRef* ref = entity::findBackRef(seg);
    ASSERT_NE(ref, nullptr);
    // The segment refers to its tentacle through a type-erased weak pointer, so the tentacle is
    // cast to void for the comparison.
    EXPECT_EQ(ref->rparent_record.lock(), std::static_pointer_cast<void>(t));
    EXPECT_EQ(ref->ridx, c.j);
  }
}

TEST_F(EnderTest, BabyBodyFromOneLifeOrThreeLegs) {
  struct Case {
    int lives;
    std::optional<int> legs;
    bool baby;
    std::size_t tentacles, segments;
  };
  // One life makes a baby without any leg count, and three legs make one even with five lives,
  // which it keeps. Two lives with the default legs are still an adult.
  const Case cases[] = {
      {1, {}, true, 3, 12}, {5, 3, true, 3, 12}, {5, {}, false, 5, 23}, {2, {}, false, 5, 23}};
  for (const Case& c : cases) {
    auto e = spawn(c.lives, kTop, c.legs);
    EXPECT_EQ(e->isBaby, c.baby) << c.lives;
    EXPECT_EQ(e->lives, c.lives);
    ASSERT_EQ(e->tentacles.size(), c.tentacles);
    EXPECT_EQ(e->tentacles[0]->segments.size(), c.segments);
    if (c.baby) {
      EXPECT_DOUBLE_EQ(e->tentacles[0]->dgroup->x, -45);
      EXPECT_DOUBLE_EQ(e->tentacles[1]->dgroup->y, 30);
      EXPECT_DOUBLE_EQ(e->tentacles[2]->dgroup->rotation, -15);
    }
  }
}

// ---------------------------------------------------------------------------
// Crawl and stun

TEST_F(EnderTest, CrawlsTwentyFiveUnitsASecondTowardItsGoal) {
  auto e = spawn();
  const double rotation = e->dgroup->rotation;
  for (int i = 0; i < 10; ++i) {
    e->update(100);
    // 25 units a second over 100 ms is 2.5 units per update.
    expectNear(*e->actualpos, {320, 2.5 * (i + 1)});
  }
  EXPECT_EQ(vector2(e->dgroup->x, e->dgroup->y), *e->actualpos);
  EXPECT_DOUBLE_EQ(e->dgroup->rotation, rotation);  // it does not turn
  // A new goal off to the side pulls it that way.
  e->goal = vector2(1320, 25);
  // The Warpod stands at (320, 25), level with the new goal, so 200 ms moves it 5 units in x and
  // none in y.
  e->update(200);
  expectNear(*e->actualpos, {325, 25});
}

TEST_F(EnderTest, StunHoldsItForTwoSecondsAndTheFrameItEndsMoves) {
  struct Case {
    double restunAt;  // a second stun this far in; negative for none
    double y;         // after 40 frames of 100 ms
  };
  // 19 frames stand, the 20th drops the stun and moves: 21 moving frames.
  for (const Case& c : {Case{-1, 52.5}, Case{1000, 27.5}}) {
    auto e = spawn();
    e->stun();
    for (int i = 0; i < 40; ++i) {
      // A second stun starts the two seconds anew and does not add to the first. Stunned again at
      // 1000 ms, it stands through frame 28 and moves on frames 29 to 39: 11 * 2.5 = 27.5.
      if (c.restunAt >= 0 && i * 100 == c.restunAt) e->stun();
      e->update(100);
    }
    expectNear(e->position(), {320, c.y});
    EXPECT_FALSE(e->stunTimer);
    e->r_destroy();
  }
}

TEST_F(EnderTest, WithoutAGoalItNeitherMovesNorWaves) {
  auto e = spawn();
  e->goal.reset();
  const std::vector<vector2> before = e->tentacles[0]->points;
  e->update(500);
  EXPECT_EQ(e->position(), kTop);
  // The tracked position stays unset until the first crawl; until then position() still answers
  // with the place it was put.
  EXPECT_FALSE(e->actualpos);
  EXPECT_EQ(e->tentacles[0]->points, before);
  EXPECT_DOUBLE_EQ(e->tentacles[0]->timer.curtime, 0);
}

TEST_F(EnderTest, LegsWaveOnTheirOwnTimers) {
  // Baby legs of 12 segments: point 4 has sqrt(4 * 3 / 12) = 1, so its wave
  // term is sin(2 pi w), like the root's.
  eng::rng().scriptIntegers({220, 2000, 380, 2500, 230, 3000});
  auto e = spawn(1);
  // Each leg's phase is elapsed over its own wave time: 500 / 2000 = 0.25, 500 / 2500 = 0.2 and
  // 500 / 3000.
  e->update(500);
  struct Case {
    std::size_t leg;
    double sign, w;
  };
  // The first half of the legs waves one way, the rest the other.
  for (const Case& c : {Case{0, 1, 0.25}, Case{1, 1, 0.2}, Case{2, -1, 500.0 / 3000}}) {
    SCOPED_TRACE(c.leg);
    const auto& t = *e->tentacles[c.leg];
    // Of three legs the first two wave one way. Leg 0 is at its peak with s = 1, which puts its
    // first point at (-10, 18.33) and its fourth at (-16.67, 73.33).
    const double s = std::sin(2 * std::numbers::pi * c.w);
    expectNear(t.points[0], {-c.sign * 10 * s, t.len / 12});
    expectNear(t.points[3], {-c.sign * 5 * (40.0 / 12) * s, t.len * 4 / 12});
    // Segment 1 spans points 1 and 2; the last one reaches 10 units on.
    const vector2 d = t.points[1].subtract(t.points[0]);
    // A segment sits at the midpoint of its two points and is stretched to their distance, a scale
    // of 1 being 10 units.
    expectNear({t.segments[0]->x, t.segments[0]->y}, t.points[0].add(d.cmult(0.5)));
    EXPECT_NEAR(t.segments[0]->xScale, d.magnitude() / 10, 1e-12);
    EXPECT_NEAR(t.segments[11]->xScale, 1, 1e-12);
    // The segment before the last gets 0.5 of scale beyond its span.
    EXPECT_NEAR(t.segments[10]->xScale, t.points[11].subtract(t.points[10]).magnitude() / 10 + 0.5,
                1e-12);
  }
  // The frame that completes a wave shows w = 1 and starts the next one.
  e->update(1500);
  // Leg 0 has reached 500 + 1500 = 2000, its wave time. The timer already reads 0 while the points
  // are still those of w = 1, so the next 100 ms count from zero.
  EXPECT_DOUBLE_EQ(e->tentacles[0]->timer.curtime, 0);
  expectNear(e->tentacles[0]->points[3],
             {-5 * (40.0 / 12) * std::sin(2 * std::numbers::pi), 220.0 * 4 / 12});
  e->update(100);
  EXPECT_DOUBLE_EQ(e->tentacles[0]->timer.curtime, 100);
}

// ---------------------------------------------------------------------------
// Circle test

TEST_F(EnderTest, CircleCountsAroundTheHeadAndTheBodyBehindIt) {
  auto e = spawn();
  ASSERT_DOUBLE_EQ(e->dgroup->rotation, 180);  // facing (320, 480)
  struct Case {
    vector2 c;
    double r;
    bool in;
  };
  // Facing down, the body point lies 100 above the head, at (320, -100), and enclosing either
  // point is enough. A radius of 40 reaches centres up to 30 away, so -130 passes while -131 and
  // 351 fail. A radius of 39 fails even when centred on the head.
  const Case cases[] = {
      {{320, 0}, 39, false},   {{320, 30}, 40, true},    {{320, -100}, 40, true},  // behind
      {{320, 100}, 40, false},                                                     // ahead
      {{320, -130}, 40, true}, {{320, -131}, 40, false}, {{351, 0}, 40, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(e->encircledBy(c.c.x, c.c.y, c.r), c.in) << c.c.toString() << " r " << c.r;
  // Once it crawls, the circle follows its tracked position.
  for (int i = 0; i < 40; ++i) e->update(100);
  // Forty updates of 2.5 bring the head to y = 100, which puts the body point where the head
  // began.
  EXPECT_TRUE(e->encircledBy(320, 100, 40));
  EXPECT_TRUE(e->encircledBy(320, 0, 40));
  // The body point turns with the group.
  e->dgroup->rotation = 90;
  // At rotation 90 it faces right, so the body point is 100 to the left of the head, at (220,
  // 100).
  EXPECT_TRUE(e->encircledBy(220, 100, 40));
  EXPECT_FALSE(e->encircledBy(320, 0, 40));
}

// ---------------------------------------------------------------------------
// Kills and teleports

TEST_F(EnderTest, KillTeleportsToTheFarSideAndAsksForBabiesThenAFlash) {
  struct Case {
    std::int64_t turn;
    bool collided;
    vector2 lands;
    double rotation;
  };
  // It starts 480 from its goal and lands 20 closer than that, on the circle around the goal. A
  // collision lands it 200 farther out instead: 480 + 680 = 1160.
  const double k = 480 - 20;
  const Case cases[] = {
      {180, false, {320, 940}, 0},
      {180, true, {320, 1160}, 0},
      {135, false, {320 + k * std::sqrt(0.5), 480 + k * std::sqrt(0.5)}, -45},
      {225, false, {320 - k * std::sqrt(0.5), 480 + k * std::sqrt(0.5)}, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turn);
    owner_.clear();
    auto e = spawn();
    // Scripted after spawn, whose legs draw integers too, so that this value is the turn around
    // the goal. 180 is the opposite side; 135 and 225 land 45 degrees to either side of that.
    eng::rng().scriptIntegers({c.turn});
    enemy_ender::KillOptions o;
    o.collided = c.collided;
    e->kill(o);
    EXPECT_EQ(e->lives, 4);
    EXPECT_FALSE(e->isDead);
    expectNear(e->position(), c.lands);
    expectNear({e->dgroup->x, e->dgroup->y}, c.lands);
    // Angles that differ by whole turns are the same facing, so the difference is reduced to -180
    // to 180 first.
    EXPECT_NEAR(std::remainder(e->dgroup->rotation - c.rotation, 360), 0, 1e-9);
    ASSERT_EQ(owner_.names(), (std::vector<std::string>{"spawnBabyEnders", "flashTeleport"}));
    // The owner is told the landing point, so the move must be complete before spawnBabyEnders is
    // called.
    const auto& at = owner_.calls()[0].args[0];
    EXPECT_NEAR(at["x"].get<double>(), c.lands.x, 1e-6);
    EXPECT_NEAR(at["y"].get<double>(), c.lands.y, 1e-6);
    EXPECT_EQ(owner_.calls()[1].args, nlohmann::json::array());
    e->r_destroy();
  }
}

TEST_F(EnderTest, AlmanacTeleportGoesTowardTheScreenCentre) {
  auto e = spawn();
  e->goal = vector2(320, 100);
  e->is_encyclopedia_mode = true;
  eng::rng().scriptIntegers({0});
  e->kill();
  // The ordinary rule with a turn of 0 would land 80 from the goal on the starting side, at (320,
  // 20). Landing at 600 shows that this mode measures differently, though the owner gets the same
  // two calls.
  expectNear(e->position(), {320, 600});
  EXPECT_NEAR(std::remainder(e->dgroup->rotation, 360), 0, 1e-9);
  EXPECT_EQ(owner_.names(), (std::vector<std::string>{"spawnBabyEnders", "flashTeleport"}));
}

TEST_F(EnderTest, AdultCircledFiveTimesTeleportsFourTimesThenFades) {
  auto e = spawn();
  for (int i = 0; i < 5; ++i) {
    // Read anew each round, because the previous hit has moved the Warpod.
    const vector2 p = e->position();
    EXPECT_EQ(circle(p, 50), 1) << i;
    EXPECT_EQ(e->lives, 4 - i);
  }
  std::vector<std::string> expected;
  // Four pairs for five hits: the hit that takes the last life starts the fade and calls neither.
  for (int i = 0; i < 4; ++i) {
    expected.push_back("spawnBabyEnders");
    expected.push_back("flashTeleport");
  }
  EXPECT_EQ(owner_.names(), expected);
  EXPECT_TRUE(e->isDead);
  const double t0 = app_.nowMs();
  runThrough(t0 + 170);
  // After 170 of 350 ms the alpha is about 0.51.
  EXPECT_NEAR(e->dgroup->alpha, 0.5, 0.05);
  runThrough(t0 + 340);
  EXPECT_FALSE(e->deleteFlag);
  runThrough(t0 + 350);
  EXPECT_TRUE(e->deleteFlag);
  // The end of the fade marks the Warpod and also its record, which tells the list's owner that a
  // sweep is due.
  EXPECT_TRUE(record_.checkDelFlag);
  EXPECT_EQ(record_.sweep(), 1u);
  EXPECT_TRUE(e->destroyed());
  EXPECT_TRUE(enemy_ender::registered().empty());
}

TEST_F(EnderTest, LastLifeOrExplosionFadesWithoutTeleport) {
  struct Case {
    int lives;
    std::optional<int> legs;
    bool exploded;
    int kills;  // until it fades
  };
  // An explosion ends an adult with five lives at the first kill. Otherwise each life takes one
  // kill, and a three-legged baby with five lives teleports four times like an adult.
  const Case cases[] = {{1, {}, false, 1}, {5, {}, true, 1}, {5, 3, false, 5}, {2, {}, false, 2}};
  for (const Case& c : cases) {
    owner_.clear();
    // The record is shared by all cases, so the flag left by the previous one must be cleared or
    // the check below would prove nothing.
    record_.checkDelFlag = false;
    auto e = spawn(c.lives, kTop, c.legs);
    enemy_ender::KillOptions o;
    o.exploded = c.exploded;
    for (int i = 0; i < c.kills; ++i) {
      ASSERT_FALSE(e->isDead) << i;
      e->kill(o);
    }
    EXPECT_TRUE(e->isDead);
    EXPECT_EQ(owner_.count("spawnBabyEnders"), static_cast<std::size_t>(c.kills - 1));
    EXPECT_EQ(owner_.count("flashTeleport"), static_cast<std::size_t>(c.kills - 1));
    const double t0 = app_.nowMs();
    runThrough(t0 + 350);
    EXPECT_TRUE(e->deleteFlag);
    EXPECT_TRUE(record_.checkDelFlag);
    EXPECT_DOUBLE_EQ(e->dgroup->alpha, 0);
    e->r_destroy();
  }
}

TEST_F(EnderTest, DyingWarpodIgnoresKillsAndCirclesDuringItsFade) {
  auto baby = spawn(1);
  auto other = spawn(3, {320, 30});
  baby->kill();
  const double t0 = app_.nowMs();
  runThrough(t0 + 200);
  // A second circle over both: only the live one counts.
  EXPECT_EQ(circle({320, 10}, 60), 1);
  // The distance alone would count; being in its fade is what excludes it.
  EXPECT_FALSE(baby->encircledBy(320, 0, 60));
  baby->kill();
  baby->kill({true, false});
  // Neither an ordinary nor an exploding kill takes lives below zero.
  EXPECT_EQ(baby->lives, 0);
  // A fade restarted around 200 ms would still be running now.
  runThrough(t0 + 350);
  EXPECT_TRUE(baby->deleteFlag);  // the fade was not restarted
  EXPECT_DOUBLE_EQ(baby->dgroup->alpha, 0);
  EXPECT_EQ(other->lives, 2);
  EXPECT_EQ(owner_.count("spawnBabyEnders"), 1u);
  // A dying Warpod does not crawl.
  other->beginFadeDeath();
  const vector2 p = other->position();
  // A live Warpod would cover 25 units in this second.
  other->update(1000);
  EXPECT_EQ(other->position(), p);
}

TEST_F(EnderTest, BabiesMadeByAKillWaitForTheNextCircle) {
  // An owner that makes its two babies at the new position, into the list.
  class Spawner : public RecordingOwner {
   public:
    EnderTest* test = nullptr;
    void spawnBabyEnders(const vector2& p) override {
      RecordingOwner::spawnBabyEnders(p);
      // spawn appends to the very list that circle() is walking at this moment.
      for (int i = 0; i < 2; ++i) test->spawn(1, p);
    }
  } spawner;
  spawner.test = this;
  auto e = spawn(5, kTop, {}, &spawner);
  // The turn is drawn before the owner is called, so the babies' own leg draws cannot take this
  // value.
  eng::rng().scriptIntegers({180});
  // The babies land where the adult does, inside the same circle's reach
  // on the next pass but not this one.
  EXPECT_EQ(circle(kTop, 50), 1);
  EXPECT_EQ(record_.list.size(), 3u);
  // The adult and both babies stand at the centre. The babies die without offspring and the adult
  // asks for two more, which makes five entries, since the dying stay listed until a sweep.
  EXPECT_EQ(circle(e->position(), 50), 3);
  EXPECT_EQ(record_.list.size(), 5u);
}

// ---------------------------------------------------------------------------
// Registry and lifetime

TEST_F(EnderTest, RegistryPausesResumesAndForgets) {
  auto a = spawn();
  auto b = spawn(1);
  enemy_ender::pauseAllSprites();
  EXPECT_FALSE(a->head->isPlaying());
  EXPECT_FALSE(b->head->isPlaying());
  enemy_ender::resumeAllSprites();
  EXPECT_TRUE(a->head->isPlaying());
  // Counted beforehand so that the repeated r_destroy is seen to take one child off the stage, not
  // two.
  const std::size_t onStage = eng::stage().numChildren();
  a->r_destroy();
  a->r_destroy();
  EXPECT_EQ(eng::stage().numChildren(), onStage - 1);
  ASSERT_EQ(enemy_ender::registered().size(), 1u);
  EXPECT_EQ(enemy_ender::registered()[0], b.get());
  // clean forgets without destroying.
  enemy_ender::clean();
  EXPECT_TRUE(enemy_ender::registered().empty());
  EXPECT_FALSE(b->destroyed());
  EXPECT_NE(b->dgroup->parent(), nullptr);
  // Pausing reaches registered Warpods alone, so a forgotten one keeps playing.
  enemy_ender::pauseAllSprites();
  EXPECT_TRUE(b->head->isPlaying());
  b->r_destroy();  // leaving a registry it is no longer in
  EXPECT_TRUE(enemy_ender::registered().empty());
}

TEST_F(EnderTest, RestartDuringFadesLeavesNothingBehind) {
  // The returned pointers are dropped at once, which leaves the list as the lasting owner and lets
  // the weak pointers below prove the release.
  spawn(1)->kill();
  spawn(5)->kill({true, false});
  std::vector<std::weak_ptr<Ender>> watched(record_.list.begin(), record_.list.end());
  runThrough(app_.nowMs() + 100);
  record_.destroyAll();
  for (auto& w : watched) EXPECT_TRUE(w.expired());
  EXPECT_TRUE(enemy_ender::registered().empty());
  // Runs past the moment both fades would have ended. A surviving completion would set the
  // record's flag, and a leftover tween would show in the count.
  runThrough(app_.nowMs() + 500);
  EXPECT_FALSE(record_.checkDelFlag);
  EXPECT_EQ(eng::tweens().count(), 0u);
}

TEST_F(EnderTest, WarpodOutlivingItsOwnerAndListFlagsOnlyItself) {
  // Owner and record live on the heap so that each can be destroyed before the Warpod.
  auto owner = std::make_unique<RecordingOwner>();
  auto record = std::make_unique<enemy_ender::EnderRecord>();
  enemy_ender::CreateOptions o;
  o.arr = record.get();
  o.lgref = owner.get();
  auto e = enemy_ender::create(o);
  e->goal = kGoal;
  // The Warpod was given a plain pointer, yet it has to notice this and treat its owner as null
  // from here on.
  owner.reset();
  e->kill();  // teleports and calls the null owner
  EXPECT_EQ(e->lives, 4);
  e->kill({true, false});
  // The list goes away in mid-fade, so the end of the fade finds no record and marks just the
  // Warpod itself.
  record.reset();
  EXPECT_EQ(e->arr(), nullptr);
  runThrough(app_.nowMs() + 350);
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(EnderTest, OwnerRestartingInsideSpawnBabyEndersSkipsTheFlash) {
  class Restarts : public RecordingOwner {
   public:
    enemy_ender::EnderRecord* record = nullptr;
    void spawnBabyEnders(const vector2& p) override {
      RecordingOwner::spawnBabyEnders(p);
      // Drops the last strong reference while kill() is still on the stack. The Warpod must
      // outlast its own call, and kill() must notice the destruction before going on to
      // flashTeleport.
      record->destroyAll();
    }
  } owner;
  owner.record = &record_;
  // The result is discarded on purpose: a copy kept here would hold the Warpod alive and defeat
  // the expiry check.
  spawn(5, kTop, {}, &owner);
  std::weak_ptr<Ender> watched = record_.list[0];
  record_.list[0]->kill();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(owner.names(), std::vector<std::string>{"spawnBabyEnders"});
}

}  // namespace
