// Tendrils: their segments per level, the shape of each mode, the cut test,
// the kill table of the levels (death, regrowth, split through the owner),
// the flights and the children's reveal, the sway and its departure, the
// level-0 calls, and what survives a restart or lost children.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/headless.h"
#include "engine/log.h"
#include "engine/rng.h"
#include "foundation/magicres.h"
#include "gameplay/enemy_slash.h"
#include "gameplay/rveyra_particles.h"
#include "gameplay_recording_owner.h"

namespace {

using enemy_slash::KillOptions;
using enemy_slash::SlashEnemy;
using gameplay_test::RecordingOwner;

constexpr double kFrameMs = 10;
constexpr double kHalfRootTwo = 0.70710678118654752;

// A tentacle straight down the middle of the screen: points then lie at
// y = 19.2 i - 480 (1 - r) and wave along x only.
const vector2 kTop{320, 0}, kMiddle{320, 480};

KillOptions with(std::initializer_list<bool KillOptions::*> flags) {
  KillOptions o;
  for (auto f : flags) o.*f = true;
  return o;
}

class SlashTest : public ::testing::Test {
 protected:
  SlashTest() : app_(options()) {
    magicres::load(app_.engine().screen());
    entity::setReportMissing(false);
    owner_.slashFactory = [this](const entity::SlashChildOptions& o) -> SlashEnemy* {
      enemy_slash::NewOptions n;
      n.start = o.start;
      n.goal = o.goal;
      n.time = o.time;
      n.lgref = o.lgref.raw();
      n.lvl = o.lvl;
      n.lives = o.lives;
      n.parent = &eng::stage();
      auto c = enemy_slash::create(n);
      c->move_speed = o.move_speed;
      c->tobhole = o.tobhole;
      c->init();
      record_.list.push_back(c);
      return c.get();
    };
  }
  ~SlashTest() override {
    record_.destroyAll();
    magicres::unload();
  }
  static eng::HeadlessOptions options() {
    eng::HeadlessOptions o;
    o.dtMs = kFrameMs;
    return o;
  }
  std::shared_ptr<SlashEnemy> make(int lvl, double time = 1000, vector2 from = kTop,
                                   vector2 to = kMiddle) {
    enemy_slash::NewOptions o;
    o.start = from;
    o.goal = to;
    o.time = time;
    o.lgref = &owner_;
    o.lvl = lvl;
    o.parent = &eng::stage();
    auto e = enemy_slash::create(o);
    e->init();
    record_.list.push_back(e);
    return e;
  }
  // Frame after frame of 10 ms, as the owner's update pass does.
  static void updateFor(SlashEnemy& e, double ms) {
    for (double t = 0; t < ms - 1e-9; t += kFrameMs) e.update(kFrameMs);
  }
  // The slots that hold a segment.
  static std::vector<int> present(SlashEnemy& e) {
    std::vector<int> out;
    for (int i = 1; i <= enemy_slash::numpts; ++i)
      if (e.getSegmentAt(i)) out.push_back(i);
    return out;
  }
  static std::vector<int> range(int a, int b) {
    std::vector<int> out;
    for (int i = a; i <= b; ++i) out.push_back(i);
    return out;
  }
  std::shared_ptr<SlashEnemy> child(std::size_t k) { return record_.list.at(k); }

  eng::HeadlessApp app_;
  RecordingOwner owner_;
  enemy_slash::SlashRecord record_;
};

void expectNear(const vector2& got, const vector2& want, double eps = 1e-6) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
}

// ---------------------------------------------------------------------------
// Construction

TEST_F(SlashTest, MadeWithNoOptions) {
  auto e = enemy_slash::create();
  EXPECT_EQ(e->lvl, 1);
  EXPECT_DOUBLE_EQ(e->timer.maxtime, 1000);
  EXPECT_EQ(e->spos, vector2(0, 0));
  EXPECT_EQ(e->epos, vector2(0, 0));
  EXPECT_EQ(present(*e), std::vector<int>{});  // no segments before init
  EXPECT_EQ(e->dgroup->parent(), nullptr);
  EXPECT_EQ(entity::findBackRef(*e->dgroup)->rparent_entity.lock(), e);
  e->init();
  EXPECT_EQ(e->lives, 1);
  EXPECT_EQ(present(*e), range(1, 25));
  EXPECT_TRUE(e->points.empty());  // no shape yet: nothing to cut
  EXPECT_FALSE(e->checkClosestSeg({-100, -100}, {100, 100}));
}

TEST_F(SlashTest, LivesPerLevelUnlessGiven) {
  struct Case {
    int lvl;
    std::optional<int> option;
    int lives;
  };
  const Case cases[] = {{0, {}, 1}, {1, {}, 1}, {2, {}, 2}, {3, {}, 2}, {4, {}, 2}, {2, 5, 5}};
  for (const Case& c : cases) {
    enemy_slash::NewOptions o;
    o.lvl = c.lvl;
    o.lives = c.option;
    auto e = enemy_slash::create(o);
    e->init();
    EXPECT_EQ(e->lives, c.lives) << c.lvl;
  }
}

TEST_F(SlashTest, SegmentImagesAnchorsAndThickness) {
  struct Case {
    int lvl, i;
    const char* image;
    double anchorX, yScale;
  };
  const Case cases[] = {
      {1, 1, "imgs/e_slash/lvl_1.png", 0.5, 2.0},
      {3, 24, "imgs/e_slash/lvl_3.png", 0.5, 0.6 + 1.4 * (1 - 0.92 * 0.92)},
      {4, 2, "imgs/e_slash/lvl_4a.png", 0.5, 0.6 + 1.4 * (1 - 0.04 * 0.04)},
      {4, 3, "imgs/e_slash/lvl_4b.png", 0.5, 0.6 + 1.4 * (1 - 0.08 * 0.08)},
      {0, 25, "imgs/e_slash/tip_0.png", 0.5, 1},
      {2, 25, "imgs/e_slash/tip.png", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    auto e = make(c.lvl);
    const auto* s = e->getSegmentAt(c.i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->image->path(), c.image);
    EXPECT_DOUBLE_EQ(s->image->anchorX, c.anchorX);
    EXPECT_DOUBLE_EQ(s->image->anchorY, 0.5);
    EXPECT_NEAR(s->image->yScale, c.yScale, 1e-12);
    const entity::BackRef* ref = entity::findBackRef(*s->image);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(ref->obj.lock(), e);
    EXPECT_EQ(ref->rparent.lock(), e->dgroup);
    EXPECT_EQ(ref->ridx, c.i);
  }
}

// ---------------------------------------------------------------------------
// Shapes

TEST_F(SlashTest, GrowthShapeAndOpacityAtHalfWay) {
  auto e = make(1);
  updateFor(*e, 500);  // r = 0.5: the wave's phase moves by 31.25 pi
  ASSERT_EQ(e->points.size(), 25u);
  // Where sqrt(i - 1) is whole the wave term is A(i) sin(1.25 pi), pushed
  // along N = (-1, 0).
  struct Case {
    int i;
    double amplitude;
  };
  for (const Case& c : {Case{1, 48}, Case{2, 46}, Case{5, 40}, Case{17, 16}}) {
    SCOPED_TRACE(c.i);
    expectNear(e->points[c.i - 1].pos, {320 + c.amplitude * kHalfRootTwo, 19.2 * c.i - 240});
    expectNear(e->points[c.i - 1].prevRev, {0, -240});
  }
  // Lit from the tip back: (25 - i - 1.5) / 25 <= r.
  for (int i = 1; i <= 25; ++i)
    EXPECT_DOUBLE_EQ(e->getSegmentAt(i)->image->alpha, i >= 11 ? 1 : 0) << i;
  EXPECT_TRUE(e->dgroup->isVisible);
}

TEST_F(SlashTest, SegmentsAreLaidAlongThePoints) {
  auto e = make(1);
  updateFor(*e, 500);
  const auto& p = e->points;
  // Segment 10 spans from point 10 to point 11.
  const vector2 d = p[10].pos.subtract(p[9].pos);
  const auto& s10 = *e->getSegmentAt(10)->image;
  expectNear({s10.x, s10.y}, p[9].pos.add(d.cmult(0.5)));
  EXPECT_NEAR(s10.xScale, d.magnitude() / 10, 1e-12);
  EXPECT_NEAR(s10.rotation, std::atan2(d.y, d.x) * 180 / std::numbers::pi, 1e-9);
  // Segment 24 reaches half a unit further, under the tip.
  const vector2 d24 = p[24].pos.subtract(p[23].pos);
  EXPECT_NEAR(e->getSegmentAt(24)->image->xScale, d24.magnitude() / 10 + 0.5, 1e-12);
  // The tip ends 10 units past point 25, along the last span.
  const auto& tip = *e->getFront()->image;
  expectNear({tip.x, tip.y}, p[24].pos.add(d24.normalized().cmult(5)));
  EXPECT_NEAR(tip.xScale, 1, 1e-12);
  EXPECT_DOUBLE_EQ(tip.yScale, 1);
}

TEST_F(SlashTest, GrowthEndsWithTheTipOnTheGoal) {
  struct Case {
    double ms;
    double tipY;
    int firstLit;
  };
  // At r = 0 only the tip and the segment behind it show.
  for (const Case& c : {Case{0, 0, 24}, Case{1000, 480, 1}, Case{3000, 480, 1}}) {
    auto e = make(1);
    if (c.ms == 0)
      e->updatePositions({enemy_slash::Mode::alive, 0});
    else
      updateFor(*e, c.ms);
    EXPECT_NEAR(e->points[24].pos.y, c.tipY, 1e-9) << c.ms;
    EXPECT_LE(std::abs(e->points[24].pos.x - 320), 10 + 1e-9);
    for (int i = 1; i <= 25; ++i)
      EXPECT_DOUBLE_EQ(e->getSegmentAt(i)->image->alpha, i >= c.firstLit ? 1 : 0) << i;
    e->r_destroy();
  }
}

TEST_F(SlashTest, SetHeadPosPushesTheGrowthBack) {
  auto e = make(1, 8000);
  updateFor(*e, 8000);
  e->setHeadPos({320, 120});
  EXPECT_DOUBLE_EQ(e->timer.getRatio(), 0.25);
  e->update(0);
  EXPECT_NEAR(e->points[24].pos.y, 120, 1e-9);
}

// ---------------------------------------------------------------------------
// Cut test

TEST_F(SlashTest, CutIndexOfASwipe) {
  auto e = make(1);
  updateFor(*e, 500);
  // y = 100 falls between points 17 (86.4) and 18 (105.6).
  EXPECT_EQ(e->checkClosestSeg({0, 100}, {640, 100}), 17);
  // A touch that stands within 10 units of a point.
  const vector2 p3 = e->points[2].pos;
  EXPECT_EQ(e->checkClosestSeg(p3.add(vector2(0, 9)), p3.add(vector2(0, 9))), 3);
  EXPECT_FALSE(e->checkClosestSeg(p3.add(vector2(11, 0)), p3.add(vector2(11, 0))));
  EXPECT_FALSE(e->checkClosestSeg({0, 100}, {100, 100}));
}

TEST_F(SlashTest, NothingToCutWhileFrozenHiddenRegrowingRevealingOrDying) {
  const std::vector<bool SlashEnemy::*> flags = {&SlashEnemy::stopped, &SlashEnemy::hidden,
                                                 &SlashEnemy::regrowing,
                                                 &SlashEnemy::reverseGrowing, &SlashEnemy::isDead};
  for (auto flag : flags) {
    auto e = make(1);
    updateFor(*e, 500);
    ASSERT_EQ(e->checkClosestSeg({0, 100}, {640, 100}), 17);
    (*e).*flag = true;
    EXPECT_FALSE(e->checkClosestSeg({0, 100}, {640, 100}));
    e->r_destroy();
  }
}

// ---------------------------------------------------------------------------
// Kills by level

TEST_F(SlashTest, LevelOneDiesAndIsDeletedAfterPauseAndFlay) {
  auto e = make(1);
  updateFor(*e, 500);
  e->kill(17);
  EXPECT_TRUE(e->isDead);
  EXPECT_EQ(e->lives, 0);
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(e->getSegmentAt(i)->isDead, i >= 17) << i;
  const vector2 rootBefore = e->points[0].pos;
  updateFor(*e, 100);  // the pause: nothing moves
  expectNear(e->points[0].pos, rootBefore);
  updateFor(*e, 250);  // half the flay
  // The stump whips and is pulled back by r^2 L; the cut part fades.
  const double r = 0.5;
  const double whip = 15 * 9.6 * std::sin(5 * r * std::numbers::pi);
  expectNear(e->points[0].pos, {320 - whip, 19.2 - 240 - r * r * 480});
  EXPECT_NEAR(e->getSegmentAt(20)->image->alpha, 0.125, 1e-12);
  EXPECT_DOUBLE_EQ(e->getSegmentAt(5)->image->alpha, 1);
  updateFor(*e, 240);
  EXPECT_FALSE(e->deleteFlag);
  EXPECT_TRUE(owner_.calls().empty());
  updateFor(*e, 10);
  EXPECT_TRUE(e->deleteFlag);
  ASSERT_EQ(owner_.names(), std::vector<std::string>{"onDelete"});
  EXPECT_EQ(owner_.calls()[0].args, nlohmann::json::parse(R"([{"type":"slash"}])"));
  // An owner that has not swept yet gets no second call.
  updateFor(*e, 100);
  EXPECT_EQ(owner_.count("onDelete"), 1u);
  e->kill(3);  // a kill on a dying tentacle is ignored
  EXPECT_EQ(e->lives, 0);
}

TEST_F(SlashTest, CutAtTheEndsTakesTheTipOrEverything) {
  struct Case {
    int c;
    std::vector<int> cut;
  };
  for (const Case& c : {Case{24, {24, 25}}, Case{1, range(1, 25)}, Case{0, range(1, 25)}}) {
    auto e = make(1);
    updateFor(*e, 500);
    e->kill(c.c);
    std::vector<int> cut;
    for (int i = 1; i <= 25; ++i)
      if (e->getSegmentAt(i)->isDead) cut.push_back(i);
    EXPECT_EQ(cut, c.cut) << c.c;
    e->r_destroy();
  }
}

TEST_F(SlashTest, LevelTwoRegrowsOneSegmentPer100MsThenDiesAtTheSecondCut) {
  auto e = make(2);
  updateFor(*e, 1000);
  e->kill(10);
  EXPECT_FALSE(e->isDead);
  EXPECT_TRUE(e->regrowing);
  EXPECT_EQ(e->lives, 1);
  EXPECT_FALSE(e->checkClosestSeg({0, 300}, {640, 300}));
  updateFor(*e, 100 + 250);  // pause, then half the fade
  EXPECT_NEAR(e->getSegmentAt(12)->image->alpha, 0.125, 1e-12);
  EXPECT_DOUBLE_EQ(e->getSegmentAt(9)->image->alpha, 1);
  updateFor(*e, 250);  // the fade is over: the cut part is gone
  EXPECT_EQ(present(*e), range(1, 9));
  EXPECT_EQ(e->getFront(), nullptr);
  updateFor(*e, 100);
  EXPECT_EQ(present(*e), range(1, 10));
  updateFor(*e, 1400);
  EXPECT_EQ(present(*e), range(1, 24));  // the tip comes back last
  EXPECT_TRUE(e->regrowing);
  updateFor(*e, 100);  // 100 + 500 + 1600 ms after the cut
  EXPECT_FALSE(e->regrowing);
  ASSERT_EQ(present(*e), range(1, 25));
  // The regrown part wears the level-1 look.
  EXPECT_EQ(e->getSegmentAt(9)->image->path(), "imgs/e_slash/lvl_2.png");
  for (int i = 10; i <= 24; ++i)
    EXPECT_EQ(e->getSegmentAt(i)->image->path(), "imgs/e_slash/lvl_1.png") << i;
  EXPECT_EQ(e->getFront()->image->path(), "imgs/e_slash/tip.png");
  EXPECT_EQ(e->getFront()->image->anchorX, 0);
  // Standing again, it can be cut, and the second cut kills it.
  e->update(kFrameMs);
  ASSERT_TRUE(e->checkClosestSeg({0, 300}, {640, 300}));
  e->kill(12);
  EXPECT_TRUE(e->isDead);
  updateFor(*e, 600);
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_EQ(owner_.names(), std::vector<std::string>{"onDelete"});
}

TEST_F(SlashTest, LevelThreeDiesAndSplitsIntoTwoHiddenChildren) {
  auto e = make(3, 8000);
  e->move_speed = 7;
  e->tobhole = true;
  updateFor(*e, 5000);
  e->kill(17);
  EXPECT_TRUE(e->isDead);
  EXPECT_FALSE(e->regrowing);
  ASSERT_EQ(owner_.names(), (std::vector<std::string>{"createSlashEinner", "createSlashEinner"}));
  // A from the +20 degree ray, B from the -20 degree one, both on the top
  // edge, growing toward a copy of the parent's goal.
  const double off = 480 * std::tan(20 * std::numbers::pi / 180);
  const double xs[] = {320 + off, 320 - off};
  for (int k = 0; k < 2; ++k) {
    const auto& a = owner_.calls()[k].args[0];
    EXPECT_NEAR(a["start"]["x"].get<double>(), xs[k], 1e-6);
    EXPECT_NEAR(a["start"]["y"].get<double>(), 0, 1e-6);
    EXPECT_EQ(a["goal"], nlohmann::json::parse(R"({"x":320.0,"y":480.0})"));
    EXPECT_EQ(a["time"], 8000.0);
    EXPECT_EQ(a["lvl"], 3);
    EXPECT_EQ(a["lives"], 1);
    EXPECT_EQ(a["lgref"], true);
    EXPECT_EQ(a["move_speed"], 7.0);
    EXPECT_EQ(a["tobhole"], true);
  }
  ASSERT_EQ(record_.list.size(), 3u);
  ASSERT_EQ(e->e_children.size(), 2u);
  for (std::size_t k : {1u, 2u}) {
    auto c = child(k);
    EXPECT_EQ(c->lvl, 3);
    EXPECT_EQ(c->lives, 1);
    EXPECT_DOUBLE_EQ(c->timer.curtime, 3000);
    EXPECT_TRUE(c->hidden);
    EXPECT_FALSE(c->dgroup->isVisible);
    EXPECT_EQ(c->points.size(), 25u);  // its first shape, at 3000 / 8000
    EXPECT_EQ(e->e_children[k - 1].lock(), c);
    // Hidden: not updated, not cuttable.
    c->update(1000);
    EXPECT_DOUBLE_EQ(c->timer.curtime, 3000);
    EXPECT_FALSE(c->checkClosestSeg({0, 100}, {640, 100}));
  }
  // The severed part flies apart: odd segments to B, even ones to A.
  for (int i = 17; i <= 25; ++i) {
    const auto* s = e->getSegmentAt(i);
    ASSERT_TRUE(s->isDead);
    ASSERT_TRUE(s->dead_goalPos);
    const auto& to = *child(i % 2 == 1 ? 2 : 1)->getSegmentAt(i);
    EXPECT_EQ(*s->dead_goalPos, vector2(to.image->x, to.image->y)) << i;
    EXPECT_TRUE(to.alwaysShown);
    EXPECT_FALSE(child(i % 2 == 1 ? 1 : 2)->getSegmentAt(i)->alwaysShown);
  }
  EXPECT_FALSE(e->getSegmentAt(16)->isDead);

  // Half-way through the flay a flying segment follows its curve, opaque.
  const auto* s = e->getSegmentAt(18);
  const vector2 a = *s->dead_startPos, b = *s->dead_goalPos;
  updateFor(*e, 100 + 250);
  const double ease = std::pow(0.5, 0.35);
  const vector2 side = b.subtract(a).normalized().rotate(90);
  expectNear({s->image->x, s->image->y},
             a.add(b.subtract(a).cmult(ease))
                 .add(side.cmult((1 - ease) * 20 * std::sin(2 * std::numbers::pi * ease))));
  EXPECT_DOUBLE_EQ(s->image->alpha, 1);

  // The flay ends: the parent goes and the children show and reveal.
  updateFor(*e, 250);
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_EQ(owner_.names().back(), "onDelete");
  for (std::size_t k : {1u, 2u}) {
    auto c = child(k);
    EXPECT_FALSE(c->hidden);
    EXPECT_TRUE(c->reverseGrowing);
    EXPECT_TRUE(c->dgroup->isVisible);
  }
}

TEST_F(SlashTest, RevealGrowsFromTheTipAndKeepsTheRootHidden) {
  auto e = make(3, 8000);
  updateFor(*e, 5000);
  e->kill(1);  // every segment flies: B's root receives segment 1
  updateFor(*e, 600);
  auto a = child(1), b = child(2);
  ASSERT_TRUE(a->reverseGrowing);
  auto shown = [](SlashEnemy& c) {
    std::vector<int> out;
    for (int i = 1; i <= 25; ++i)
      if (c.getSegmentAt(i)->image->isVisible) out.push_back(i);
    return out;
  };
  // Only the segments that receive a flight show at first: even ones on A.
  std::vector<int> evens;
  for (int i = 2; i <= 25; i += 2) evens.push_back(i);
  EXPECT_EQ(shown(*a), evens);
  // 300 of 750 ms: k = round(25 * 0.4) = 10 shows the indices above 16.
  updateFor(*a, 300);
  std::vector<int> mid = evens;
  for (int i = 17; i <= 25; i += 2) mid.push_back(i);
  std::sort(mid.begin(), mid.end());
  EXPECT_EQ(shown(*a), mid);
  updateFor(*a, 450);
  EXPECT_FALSE(a->reverseGrowing);
  EXPECT_EQ(shown(*a), range(2, 25));  // A's root got no flight
  updateFor(*b, 750);
  EXPECT_EQ(shown(*b), range(1, 25));  // B's root did
  // Afterwards the child grows on from where its timer stood.
  const double before = a->timer.curtime;
  a->update(kFrameMs);
  EXPECT_DOUBLE_EQ(a->timer.curtime, before + kFrameMs);
}

TEST_F(SlashTest, LevelFourRegrowsAndSplitsThenDiesAtTheSecondCut) {
  auto e = make(4, 8000);
  updateFor(*e, 5000);
  e->kill(17);
  EXPECT_FALSE(e->isDead);
  EXPECT_TRUE(e->regrowing);
  ASSERT_EQ(record_.list.size(), 3u);
  for (std::size_t k : {1u, 2u}) {
    EXPECT_EQ(child(k)->lvl, 4);
    EXPECT_EQ(child(k)->lives, 1);
    EXPECT_DOUBLE_EQ(child(k)->timer.curtime, 3000);
    EXPECT_TRUE(child(k)->hidden);
  }
  // The fade ends: the flying segments vanish, the children reveal and the
  // parent lets go of them.
  updateFor(*e, 590);
  EXPECT_TRUE(child(1)->hidden);
  updateFor(*e, 10);
  EXPECT_FALSE(child(1)->hidden);
  EXPECT_TRUE(child(2)->reverseGrowing);
  EXPECT_TRUE(e->e_children.empty());
  EXPECT_EQ(present(*e), range(1, 16));
  // The parent grows its nine segments back with the level-4 look.
  updateFor(*e, 900);
  EXPECT_FALSE(e->regrowing);
  ASSERT_EQ(present(*e), range(1, 25));
  EXPECT_EQ(e->getSegmentAt(18)->image->path(), "imgs/e_slash/lvl_4a.png");
  EXPECT_EQ(e->getSegmentAt(19)->image->path(), "imgs/e_slash/lvl_4b.png");
  e->kill(17);
  EXPECT_TRUE(e->isDead);
  EXPECT_EQ(owner_.count("createSlashEinner"), 2u);  // no second split
  updateFor(*e, 600);
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_EQ(owner_.count("onDelete"), 1u);
  // The children die at their first cut and never split.
  auto c = child(1);
  updateFor(*c, 750);
  c->kill(5);
  EXPECT_TRUE(c->isDead);
  EXPECT_EQ(owner_.count("createSlashEinner"), 2u);
}

TEST_F(SlashTest, ChildrenOfASplitWaitForTheNextPass) {
  auto a = make(3, 8000);
  auto b = make(3, 8000, {0, 480}, kMiddle);
  updateFor(*a, 5000);
  updateFor(*b, 5000);
  // An explosion pass over every Tendril not yet dead.
  auto pass = [&] {
    int killed = 0;
    entity::walkStartingLength(record_.list, [&](std::shared_ptr<SlashEnemy>& e) {
      if (e->isDead) return;
      e->kill(2, with({&KillOptions::exploded}));
      ++killed;
    });
    return killed;
  };
  EXPECT_EQ(pass(), 2);
  ASSERT_EQ(record_.list.size(), 6u);  // two children each, made during the pass
  for (std::size_t k = 2; k < 6; ++k) EXPECT_FALSE(child(k)->isDead) << k;
  EXPECT_EQ(pass(), 4);
  EXPECT_EQ(record_.list.size(), 6u);  // one-life children never split
}

TEST_F(SlashTest, SplitWhoseRaysMeetNoEdgeMakesNoChildren) {
  struct Case {
    int lvl;
    bool dying, regrowing;
    int firstCut;  // none cut off when 26
  };
  for (const Case& c : {Case{3, true, false, 26}, Case{4, false, true, 17}}) {
    // Above the screen, pointing away from it.
    auto e = make(c.lvl, 8000, {320, -1000}, {320, -500});
    updateFor(*e, 5000);
    e->kill(17);
    EXPECT_EQ(e->isDead, c.dying);
    EXPECT_EQ(e->regrowing, c.regrowing);
    EXPECT_EQ(owner_.count("createSlashEinner"), 0u);
    EXPECT_TRUE(e->e_children.empty());
    for (int i = 1; i <= 25; ++i) EXPECT_EQ(e->getSegmentAt(i)->isDead, i >= c.firstCut) << i;
    e->r_destroy();
  }
}

TEST_F(SlashTest, OwnerWithoutChildrenStillKillsTheParent) {
  owner_.slashFactory = nullptr;
  auto e = make(3, 8000);
  updateFor(*e, 5000);
  e->kill(17);
  EXPECT_EQ(owner_.count("createSlashEinner"), 2u);
  EXPECT_TRUE(e->e_children.empty());
  for (int i = 17; i <= 25; ++i) EXPECT_FALSE(e->getSegmentAt(i)->dead_goalPos);
  updateFor(*e, 600);
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(SlashTest, ChildOfASwayingParentStartsNoFurtherThanSeventyPercent) {
  auto e = make(3, 8000);
  e->sway = true;
  updateFor(*e, 7900);  // swaying since 5600 ms
  ASSERT_TRUE(e->swaytimer);
  e->kill(17);
  ASSERT_EQ(record_.list.size(), 3u);
  EXPECT_DOUBLE_EQ(child(1)->timer.curtime, 5600);  // not 5900
  // Its first shape is the sway's (held 30 % back along its own line).
  const double childLength = 480 / std::cos(20 * std::numbers::pi / 180);
  EXPECT_NEAR(child(1)->points[24].prevRev.magnitude(), 0.3 * childLength, 1e-6);
}

TEST_F(SlashTest, LevelZeroCallsPerKillOption) {
  struct Case {
    KillOptions opts;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {with({&KillOptions::fullDeath, &KillOptions::collided}),
       {"playerGainLife", "playerShowAbsorbEffect"}},
      {with({&KillOptions::fullDeath, &KillOptions::exploded}), {}},
      {{}, {"callWipeoutSlashE"}},
  };
  for (const Case& c : cases) {
    owner_.clear();
    auto e = make(0);
    updateFor(*e, 500);
    e->kill(2, c.opts);
    EXPECT_TRUE(e->isDead);
    EXPECT_EQ(owner_.names(), c.calls);
    if (!c.calls.empty() && c.calls[0] == "playerGainLife") {
      EXPECT_EQ(owner_.calls()[0].args, nlohmann::json::parse("[16.0]"));
      EXPECT_EQ(owner_.calls()[1].args, nlohmann::json::parse("[{}]"));
    }
    e->r_destroy();
  }
}

TEST_F(SlashTest, ExtraLivesOfLevelsZeroAndOneAreSimplyLost) {
  enemy_slash::NewOptions o;
  o.lvl = 1;
  o.lives = 2;
  o.start = kTop;
  o.goal = kMiddle;
  auto e = enemy_slash::create(o);
  e->init();
  updateFor(*e, 500);
  e->kill(10);
  EXPECT_EQ(e->lives, 1);
  EXPECT_FALSE(e->isDead);
  EXPECT_FALSE(e->regrowing);
  EXPECT_EQ(present(*e), range(1, 25));
  EXPECT_FALSE(e->getSegmentAt(10)->isDead);
}

TEST_F(SlashTest, DeathDustOnOneCutSegmentInThree) {
  auto layer = rveyra_particles::create();
  struct Case {
    std::vector<std::int64_t> script;  // the 1..3 draw, then the rise
    bool withLayer;
    std::size_t specks;
    std::size_t scriptLeft;
  };
  const Case cases[] = {{{1, -100}, true, 3, 0}, {{2, -100}, true, 0, 1}, {{1, -100}, false, 0, 1}};
  for (const Case& c : cases) {
    layer->particles.clear();
    enemy_slash::NewOptions o;
    o.start = kTop;
    o.goal = kMiddle;
    if (c.withLayer) o.psystem = layer;
    auto e = enemy_slash::create(o);
    e->init();
    updateFor(*e, 500);
    eng::rng().scriptIntegers(c.script);
    e->kill(25);  // the tip alone
    const std::size_t left = eng::rng().scriptedLeft();
    while (eng::rng().scriptedLeft() > 0) eng::rng().integer(0, 1);
    EXPECT_EQ(left, c.scriptLeft);
    ASSERT_EQ(layer->particles.size(), c.specks);
    for (const auto& p : layer->particles) EXPECT_NEAR(p->goaly - p->starty, -100, 1e-9);
  }
}

// ---------------------------------------------------------------------------
// Sway

TEST_F(SlashTest, SwayingTendrilLeavesByItselfWithoutTellingTheOwner) {
  auto e = make(1, 1000);
  e->sway = true;
  updateFor(*e, 700);
  ASSERT_TRUE(e->swaytimer);
  updateFor(*e, 4000);
  // Holding at 70 % of the way: the tip's backward shift is 0.3 L.
  expectNear(e->points[24].prevRev, {0, -144});
  EXPECT_NEAR(e->points[24].pos.y, 336, 1e-9);
  for (int i = 1; i <= 25; ++i)
    EXPECT_DOUBLE_EQ(e->getSegmentAt(i)->image->alpha, i >= 6 ? 1 : 0) << i;
  updateFor(*e, 4000 + 4000);  // the sway is over, half the return done
  EXPECT_NEAR(e->points[24].prevRev.y, -480 * (1 - 0.35), 1e-9);
  updateFor(*e, 3990);
  EXPECT_FALSE(e->deleteFlag);
  updateFor(*e, 10);  // 0.7 T + 16000 ms
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_TRUE(owner_.calls().empty());
  EXPECT_FALSE(record_.checkDelFlag);
}

TEST_F(SlashTest, UprightSwayHoldsAtFortyPercentForAsLongAsItLives) {
  auto e = make(1, 1000);
  e->sway = true;
  e->vertical = true;
  updateFor(*e, 30000);
  EXPECT_FALSE(e->deleteFlag);
  EXPECT_FALSE(e->swayreturn_timer);
  EXPECT_GT(e->swaytimer->getRatio(), 3);
  EXPECT_NEAR(e->points[24].pos.y, 192, 1e-9);
}

// ---------------------------------------------------------------------------
// Lifetime

TEST_F(SlashTest, ChildrenDestroyedBeforeTheParentsAnimationEnds) {
  auto e = make(3, 8000);
  updateFor(*e, 5000);
  e->kill(17);
  ASSERT_EQ(record_.list.size(), 3u);
  std::weak_ptr<SlashEnemy> a = child(1), b = child(2);
  // The owner drops the children (a restart, in list order backward).
  record_.list.resize(1);
  EXPECT_TRUE(a.expired());
  EXPECT_TRUE(b.expired());
  updateFor(*e, 600);
  EXPECT_TRUE(e->deleteFlag);
  EXPECT_EQ(owner_.count("onDelete"), 1u);
}

class SplitRestarts : public RecordingOwner {
 public:
  enemy_slash::SlashRecord* record = nullptr;
  enemy_slash::SlashEnemy* createSlashEinner(const entity::SlashChildOptions& o) override {
    RecordingOwner::createSlashEinner(o);
    record->destroyAll();
    return nullptr;
  }
};

TEST_F(SlashTest, OwnerRestartingInsideTheSplitEndsTheKillQuietly) {
  SplitRestarts owner;
  owner.record = &record_;
  enemy_slash::NewOptions o;
  o.start = kTop;
  o.goal = kMiddle;
  o.time = 8000;
  o.lgref = &owner;
  o.lvl = 4;
  record_.list.push_back(enemy_slash::create(o));
  std::weak_ptr<SlashEnemy> watched = record_.list[0];
  record_.list[0]->init();
  updateFor(*record_.list[0], 5000);
  record_.list[0]->kill(17);
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(owner.count("createSlashEinner"), 1u);  // no second child asked
}

TEST_F(SlashTest, TendrilOutlivingItsOwnerCallsTheNullOwner) {
  auto owner = std::make_unique<RecordingOwner>();
  enemy_slash::NewOptions o;
  o.start = kTop;
  o.goal = kMiddle;
  o.lgref = owner.get();
  o.lvl = 0;
  auto e = enemy_slash::create(o);
  e->init();
  updateFor(*e, 500);
  owner.reset();
  e->kill(2);
  updateFor(*e, 600);
  EXPECT_TRUE(e->deleteFlag);
}

TEST_F(SlashTest, DestroyTwiceRemovesTheSegmentsOnceAndStopsTheUpdates) {
  auto e = make(2);
  updateFor(*e, 500);
  const std::size_t onStage = eng::stage().numChildren();
  auto tip = e->getFront()->image;
  e->r_destroy();
  e->r_destroy();
  EXPECT_TRUE(e->destroyed());
  EXPECT_EQ(eng::stage().numChildren(), onStage - 1);
  EXPECT_EQ(tip->parent(), nullptr);
  EXPECT_EQ(present(*e), std::vector<int>{});
  const double t = e->timer.curtime;
  e->update(100);
  EXPECT_DOUBLE_EQ(e->timer.curtime, t);
  EXPECT_FALSE(e->checkClosestSeg({0, 100}, {640, 100}));
  e->kill(3);
  EXPECT_EQ(e->lives, 2);
  e->init();
  EXPECT_EQ(present(*e), std::vector<int>{});
}

}  // namespace
