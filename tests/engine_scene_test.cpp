// The display tree: geometry, transforms and bounds, tree edits and removal,
// sprites on a clock, images and text measured through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/geom.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/shapes.h"
#include "engine/text.h"

namespace {

using namespace eng;

constexpr double kEps = 1e-9;

// Both coordinates are checked without stopping, so one failure shows the whole error, and `what`
// names the case in tests that loop over a table.
void expectPoint(Vec2 got, Vec2 want, const std::string& what, double eps = kEps) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
}

void expectBox(const Box& got, const Box& want, const std::string& what, double eps = kEps) {
  // An empty box has no edges worth comparing. The ASSERT leaves this helper only; the calling
  // test goes on with its next check.
  ASSERT_FALSE(got.empty()) << what;
  EXPECT_NEAR(got.xMin, want.xMin, eps) << what;
  EXPECT_NEAR(got.yMin, want.yMin, eps) << what;
  EXPECT_NEAR(got.xMax, want.xMax, eps) << what;
  EXPECT_NEAR(got.yMax, want.yMax, eps) << what;
}

// ---------------------------------------------------------------- geometry

TEST(Geometry, RotationTurnsClockwiseFromUp) {
  struct Case {
    double degrees;
    Vec2 up;  // where "up" (0, -1) ends
  };
  const double h = std::sqrt(0.5);
  for (const Case& c : std::vector<Case>{{90, {1, 0}},
                                         {180, {0, 1}},
                                         {-90, {-1, 0}},
                                         {270, {-1, 0}},
                                         {45, {h, -h}},
                                         {360, {0, -1}}}) {
    // The y axis points down, so up is (0, -1) and a positive angle turns clockwise on screen: 90
    // degrees takes up to (1, 0), the right.
    expectPoint(Affine::rotate(c.degrees).apply({0, -1}), c.up,
                "rotate " + std::to_string(c.degrees));
  }
}

// These checks use EXPECT_EQ with no tolerance. The cosine of pi / 2 in doubles is about 6e-17 and
// not zero, so quarter turns cannot come straight from the library's sine and cosine.
TEST(Geometry, QuarterTurnsAreExact) {
  const Affine m = Affine::rotate(90);
  EXPECT_EQ(m.a, 0.0);
  EXPECT_EQ(m.d, 0.0);
  // Turning by -270 equals turning by 90, which maps (x, y) to (-y, x), so (3, 4) ends on (-4, 3).
  const Vec2 p = Affine::rotate(-270).apply({3, 4});
  EXPECT_EQ(p.x, -4.0);
  EXPECT_EQ(p.y, 3.0);
  // Angles wound past a turn, either way, stay exact too.
  struct Case {
    double degrees;
    Vec2 turned;  // where (3, 4) ends
  };
  // Whole turns drop out first: 3690 is ten turns plus 90 and -630 is two turns back plus 90, so
  // both end on (-4, 3).
  for (const Case& c : std::vector<Case>{{360, {3, 4}},
                                         {450, {-4, 3}},
                                         {-450, {4, -3}},
                                         {540, {-3, -4}},
                                         {-630, {-4, 3}},
                                         {720, {3, 4}},
                                         {-810, {4, -3}},
                                         {3690, {-4, 3}}}) {
    const Vec2 q = Affine::rotate(c.degrees).apply({3, 4});
    EXPECT_EQ(q.x, c.turned.x) << c.degrees;
    EXPECT_EQ(q.y, c.turned.y) << c.degrees;
  }
}

// The drawing rounds corners, origins and colour channels with this in place
// of lround: any difference would move a picture by a pixel or shade it.
TEST(Geometry, RoundNearestIsLround) {
  // The hard values are halves, which go away from zero, and 0.49999999999999994, the last double
  // below 0.5: adding 0.5 to it gives exactly 1, so flooring the sum would wrongly answer 1.
  // Others sit at the edges of the 32-bit range or beyond it.
  for (double v : {0.0, -0.0, 0.49999999999999994, 0.5, 1.5, 2.5, -0.5, -1.5, -2.4999999999999996,
                   127.5, 254.99999999999997, 1e9 + 0.5, -1e9 - 0.5, 2147483647.5, -2147483648.5,
                   3e9 + 0.5, -3e9, 1e18})
    EXPECT_EQ(eng::roundNearest(v), std::lround(v)) << v;
  // Steps through -250..250 in eighths, which hits the halves. The i % 3 term leaves some values
  // exact and pushes the rest up to 2e-13 away from zero.
  for (int i = -2000; i <= 2000; ++i) {
    const double v = i / 8.0 + 1e-13 * (i % 3);
    EXPECT_EQ(eng::roundNearest(v), std::lround(v)) << v;
  }
}

// The order matters: (1, 1) scaled to (2, 3) and then moved gives (12, 3), but moved to (11, 1)
// and then scaled gives (22, 3).
TEST(Geometry, ProductAppliesTheRightFactorFirst) {
  expectPoint((Affine::translate(10, 0) * Affine::scale(2, 3)).apply({1, 1}), {12, 3},
              "scale then move");
  expectPoint((Affine::scale(2, 3) * Affine::translate(10, 0)).apply({1, 1}), {22, 3},
              "move then scale");
}

TEST(Geometry, InverseUndoesTheMapAndSingularMapsInvertToIdentity) {
  // The negative y scale makes the determinant negative, -6, so invertible() has to judge its size
  // and not its sign.
  const Affine m = Affine::translate(40, -7) * Affine::rotate(30) * Affine::scale(2, -3);
  ASSERT_TRUE(m.invertible());
  for (Vec2 p : {Vec2{0, 0}, Vec2{5, -9}, Vec2{-120.5, 33}})
    expectPoint(m.inverse().apply(m.apply(p)), p, "round trip");

  // A scene squeezed for a flip is thin but still converts touches.
  EXPECT_TRUE(Affine::scale(0.001, 1).invertible());
  // The inverse multiplies x by 1000, taking 0.5 to 500, and enlarges rounding errors with it,
  // hence the looser tolerance.
  expectPoint(Affine::scale(0.001, 1).inverse().apply({0.5, 2}), {500, 2}, "squeezed", 1e-6);

  // A zero scale loses x for good. The inverse is then the identity, so callers get their point
  // back unchanged instead of a division by zero.
  const Affine flat = Affine::scale(0, 1);
  EXPECT_FALSE(flat.invertible());
  const Affine inv = flat.inverse();
  expectPoint(inv.apply({3, 4}), {3, 4}, "identity");
}

TEST(Geometry, BoxesUniteIntersectAndStayEmpty) {
  Box b;
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.width(), 0);
  // Uniting with an empty box must change nothing, otherwise an empty child would stretch its
  // group's bounds.
  b.unite(Box{});
  EXPECT_TRUE(b.empty());
  b.include({3, 4});
  // A box around one point has no width or height but is not empty: expectBox would fail on an
  // empty one.
  expectBox(b, {3, 4, 3, 4}, "one point");
  b.unite(Box{-1, 0, 1, 10});
  expectBox(b, {-1, 0, 3, 10}, "united");
  // Edges belong to the box, so x = 3 is inside and 3.01 is not.
  EXPECT_TRUE(b.contains(3, 10));
  EXPECT_FALSE(b.contains(3.01, 10));
  expectBox(b.intersect(Box{2, 5, 20, 20}), {2, 5, 3, 10}, "overlap");
  EXPECT_TRUE(b.intersect(Box{4, 0, 5, 1}).empty());
  EXPECT_TRUE(b.intersect(Box{}).empty());
}

TEST(Geometry, ColoursTakeTheGamesComponents) {
  // The colour parts are divided by 255, so 51 becomes 0.2, while alpha is given as 0..1 already
  // and is taken as it is.
  const Color c = Color::rgb255(255, 51, 0, 0.5);
  EXPECT_DOUBLE_EQ(c.r, 1);
  EXPECT_DOUBLE_EQ(c.g, 0.2);
  EXPECT_DOUBLE_EQ(c.b, 0);
  EXPECT_DOUBLE_EQ(c.a, 0.5);
  // Values out of range are clamped: 300 to 1, -5 to 0 and an alpha of 2 to 1.
  const Color out = Color::rgb255(300, -5, 128, 2);
  EXPECT_DOUBLE_EQ(out.r, 1);
  EXPECT_DOUBLE_EQ(out.g, 0);
  EXPECT_DOUBLE_EQ(out.a, 1);
}

TEST(Geometry, RefPointFractions) {
  expectPoint(refPointFraction(RefPoint::TopLeft), {0, 0}, "top left");
  expectPoint(refPointFraction(RefPoint::CenterRight), {1, 0.5}, "centre right");
  expectPoint(refPointFraction(RefPoint::BottomCenter), {0.5, 1}, "bottom centre");
}

TEST(Geometry, BezierStartsAndEndsOnItsEndPoints) {
  // Coordinates such as 0.1 and 0.7 have no exact binary form, so a curve that merely computes its
  // end points may miss them by the last bit. The checks below are exact, for 2, 3, 6 and 8
  // points.
  const std::vector<std::vector<Vec2>> paths = {
      {{0.1, 0.7}, {0.3, 0.9}},
      {{0, 0}, {1, 2}, {2, 0}},
      {{-50.3, 960.1}, {120, 800}, {600, 700.7}, {30, 400}, {333.3, 200}, {320.1, -40.9}},
      {{0, 0}, {10, 0}, {20, 5}, {30, 50}, {40, 0}, {50, 90}, {60, 1}, {0.3, 0.7}},
  };
  for (const auto& pts : paths) {
    auto f = bezier(pts);
    const std::string what = std::to_string(pts.size()) + " points";
    EXPECT_EQ(f(0).x, pts.front().x) << what;
    EXPECT_EQ(f(0).y, pts.front().y) << what;
    EXPECT_EQ(f(1).x, pts.back().x) << what;
    EXPECT_EQ(f(1).y, pts.back().y) << what;
    // Outside 0..1 the curve stays at its ends instead of flying off.
    EXPECT_EQ(f(1.5).x, pts.back().x) << what;
    EXPECT_EQ(f(-1).y, pts.front().y) << what;
  }
  // The quadratic through (1, 2) peaks at its middle.
  expectPoint(bezier({{0, 0}, {1, 2}, {2, 0}})(0.5), {1, 1}, "quadratic middle");
  expectPoint(bezier({{5, 5}})(0.3), {5, 5}, "one point");
  // With no points there is no end to stay on, so the curve rests at the origin.
  expectPoint(bezier({})(0.3), {0, 0}, "no points");
}

// ---------------------------------------------------------------- transforms

class TreeTest : public ::testing::Test {
 protected:
  // A loose group with no engine or stage behind it. Each test gets a new fixture and so an empty
  // tree.
  std::shared_ptr<Group> root = std::make_shared<Group>();
};

// Local points are measured from the top-left corner of the leaf's own unturned box, while a
// leaf's x and y place its anchor, the centre unless set otherwise. Each case is checked in both
// directions.
TEST_F(TreeTest, LocalAndContentPointsConvertBothWays) {
  struct Case {
    std::string name;
    std::function<std::shared_ptr<Node>(Group&)> build;  // returns the leaf
    Vec2 local;                                          // in the leaf's box
    Vec2 content;
  };
  const std::vector<Case> cases = {
      {"leaf under a turned group",
       [](Group& r) {
         // Local (10, 5) is the centre of the 20 x 10 leaf, at (10, 0) in the group. The quarter
         // turn takes that to (0, 10), and the group's place moves it to (100, 60).
         auto g = Group::make(&r);
         g->x = 100, g->y = 50, g->rotation = 90;
         return Rect::make(g.get(), 10, 0, 20, 10);
       },
       {10, 5},
       {100, 60}},
      {"turned, unevenly scaled leaf under a scaled group",
       [](Group& r) {
         // Scale applies before rotation, and the leaf's own transform before its group's. Local
         // (20, 5) lies (10, 0) from the centre, is stretched to (30, 0), turned to (0, 30), moved
         // to (10, 40) and doubled to (20, 80).
         auto g = Group::make(&r);
         g->setScale(2);
         auto leaf = Rect::make(g.get(), 10, 10, 20, 10);
         leaf->rotation = 90, leaf->xScale = 3, leaf->yScale = 1;
         return leaf;
       },
       {20, 5},
       {20, 80}},
      {"mirrored group",
       [](Group& r) {
         // The right edge of the leaf is at x = 20 in the group. Mirroring makes that -20, and the
         // group's place brings it to 30.
         auto g = Group::make(&r);
         g->x = 50, g->xScale = -1;
         return Rect::make(g.get(), 10, 0, 20, 20);
       },
       {20, 10},
       {30, 0}},
      {"leaf pivoting on its top-left corner",
       [](Group& r) {
         // The pivot is now the corner itself, so local (40, 0) is 40 from it and turns to (0,
         // 40), which ends on (100, 140).
         auto leaf = Rect::make(&r, 100, 100, 40, 20);
         leaf->setAnchor(RefPoint::TopLeft);
         leaf->rotation = 90;
         return leaf;
       },
       {40, 0},
       {100, 140}},
      {"two half turns of nested groups",
       [](Group& r) {
         // The two 45 degree turns add up to a quarter turn, which takes the leaf's centre from
         // (10, 0) to (0, 10).
         auto outer = Group::make(&r);
         outer->rotation = 45;
         auto inner = Group::make(outer.get());
         inner->rotation = 45;
         return Rect::make(inner.get(), 10, 0, 2, 2);
       },
       {1, 1},
       {0, 10}},
      {"scene squeezed to a sliver holding a turned leaf",
       [](Group& r) {
         // The leaf's centre is its pivot, so its turn leaves it alone, and the squeeze takes x
         // from 100 to 0.1.
         auto g = Group::make(&r);
         g->xScale = 0.001;
         auto leaf = Rect::make(g.get(), 100, 0, 10, 10);
         leaf->rotation = 30;
         return leaf;
       },
       {5, 5},
       {0.1, 0}},
  };
  for (const Case& c : cases) {
    root = std::make_shared<Group>();
    // The builder's own group handles end when it returns. The groups live on because root holds
    // them, and the leaf needs them for the conversion.
    auto leaf = c.build(*root);
    expectPoint(leaf->localToContent(c.local), c.content, c.name, 1e-9);
    // The way back through the sliver divides by 0.001, which enlarges rounding errors a
    // thousandfold, so it gets a wider tolerance.
    expectPoint(leaf->contentToLocal(c.content), c.local, c.name + " (back)", 1e-6);
  }
}

TEST_F(TreeTest, LeafBoundsFollowAnchorRotationAndScale) {
  auto topLeft = Rect::make(root.get(), 10, 20, 30, 40);
  topLeft->setAnchor(RefPoint::TopLeft);
  expectBox(topLeft->contentBounds(), {10, 20, 40, 60}, "anchored top-left");

  auto turned = Rect::make(root.get(), 0, 0, 40, 20);
  // A 40 x 20 leaf turned a quarter about its centre covers 20 x 40.
  turned->rotation = 90;
  expectBox(turned->contentBounds(), {-10, -20, 10, 20}, "quarter turn");

  auto diamond = Rect::make(root.get(), 0, 0, 10, 10);
  diamond->rotation = 45;
  // Half the diagonal of a 10 x 10 square, about 7.07: the corners now point along the axes.
  const double r = 5 * std::sqrt(2.0);
  expectBox(diamond->contentBounds(), {-r, -r, r, r}, "eighth turn", 1e-9);

  auto mirrored = Circle::make(root.get(), 100, 0, 10);
  // A negative scale swaps left and right, so the bounds must be put back in order: the radius of
  // 10 doubles and spans 80..120, while the height keeps its scale of 1.
  mirrored->xScale = -2;
  expectBox(mirrored->contentBounds(), {80, -10, 120, 10}, "mirrored circle");
}

TEST_F(TreeTest, GroupBoundsUniteVisibleDescendantsOnly) {
  auto g = Group::make(root.get());
  EXPECT_TRUE(g->contentBounds().empty());

  auto hidden = Rect::make(g.get(), 1000, 1000, 10, 10);
  hidden->isVisible = false;
  EXPECT_TRUE(g->contentBounds().empty()) << "a hidden child adds nothing";

  // Scale comes before place: the children's span of -5..22 across becomes 2 * -5 + 100 = 90 to 2
  // * 22 + 100 = 144, and -5..7 down becomes 90..114.
  g->x = 100, g->y = 100, g->setScale(2);
  Rect::make(g.get(), 0, 0, 10, 10);
  auto inner = Group::make(g.get());
  inner->x = 20;
  Rect::make(inner.get(), 0, 5, 4, 4);
  auto hiddenGroup = Group::make(g.get());
  hiddenGroup->isVisible = false;
  // This leaf is visible itself, yet its hidden group must keep it out. Counted, it would pull the
  // left edge far below 90.
  Rect::make(hiddenGroup.get(), -500, 0, 10, 10);
  Group::make(g.get());  // empty groups add nothing either

  // Children span (-5, -5) .. (22, 7) in the group's units.
  expectBox(g->contentBounds(), {90, 90, 144, 114}, "scaled group");
  // The root sees the same, as the union goes through every level.
  expectBox(root->contentBounds(), {90, 90, 144, 114}, "root");
}

TEST_F(TreeTest, LineSitsOnItsFirstPointAndIsWidenedByItsStroke) {
  auto line = Line::make(root.get(), 10, 20, 30, 20);
  EXPECT_EQ(line->x, 10);
  EXPECT_EQ(line->y, 20);
  line->strokeWidth = 4;
  // append() takes a point in the parent's units, like make(), and stores it relative to the
  // line's first point: (30, 40) less (10, 20) is (20, 20).
  line->append(30, 40);
  ASSERT_EQ(line->points().size(), 3u);
  expectPoint(line->points()[2], {20, 20}, "appended point is kept relative");
  // Anchors do not move a line.
  line->anchorX = 0, line->anchorY = 1;
  // The points span 10..30 by 20..40, and half the stroke of 4 is added on every side, giving
  // 8..32 by 18..42.
  expectBox(line->contentBounds(), {8, 18, 32, 42}, "stroked polyline");
  // The relative points (0, 0), (20, 0), (20, 20) turn to (0, 0), (0, 20), (-20, 20). Moved to
  // (10, 20) and widened by 2 they span -12..12 by 18..42.
  line->rotation = 90;
  expectBox(line->contentBounds(), {-12, 18, 12, 42}, "turned about its first point");
}

TEST_F(TreeTest, PlaceByBoundsMovesTheNamedPointOnly) {
  auto parent = Group::make(root.get());
  parent->x = 10, parent->y = 10, parent->setScale(2);
  auto g = Group::make(parent.get());
  Rect::make(g.get(), 0, 0, 20, 10);
  Rect::make(g.get(), 30, 0, 20, 10);  // spans -10..40 x -5..5
  // The middle of the right side lies at (40, 0) in the group's units, so the group has to stand
  // at x = 300 - 40 = 260 and y = 200. The target is in the parent's units, not on screen.
  placeByBounds(*g, RefPoint::CenterRight, 300, 200);
  // The named point lands on (300, 200) of the parent, i.e. (610, 410) on screen.
  const Box b = g->contentBounds();
  EXPECT_NEAR(b.xMax, 610, kEps);
  EXPECT_NEAR((b.yMin + b.yMax) / 2, 410, kEps);
  EXPECT_NEAR(g->x, 260, kEps);
  EXPECT_NEAR(g->y, 200, kEps);
  EXPECT_EQ(g->anchorX, 0.5) << "placement leaves the pivot alone";

  auto leaf = Rect::make(root.get(), 0, 0, 40, 20);
  leaf->rotation = 90;
  // What counts is the box around the turned leaf, -10..10 by -20..20, and not the leaf's own
  // corner, so the leaf moves by (10, 20).
  placeByBounds(*leaf, RefPoint::TopLeft, 0, 0);
  expectBox(leaf->contentBounds(), {0, 0, 20, 40}, "turned leaf by its top-left");
}

// ---------------------------------------------------------------- tree edits

std::vector<Node*> childrenOf(const Group& g) {
  // Raw pointers add no owners, so taking this list cannot keep a removed node alive. They are for
  // comparing while the nodes exist.
  std::vector<Node*> out;
  for (const auto& c : g.children()) out.push_back(c.get());
  return out;
}

TEST_F(TreeTest, InsertAtIndexTakesThatPlace) {
  auto a = Rect::make(root.get(), 0, 0, 1, 1);
  auto b = Rect::make(root.get(), 0, 0, 1, 1);
  auto c = Rect::make(root.get(), 0, 0, 1, 1);
  auto d = std::make_shared<Rect>();
  // Indices count from 0, so 1 puts d between a and b.
  root->insert(1, d);
  EXPECT_EQ(childrenOf(*root), (std::vector<Node*>{a.get(), d.get(), b.get(), c.get()}));
  auto e = std::make_shared<Rect>();
  // An index past the end is no error and appends: e becomes the fifth child, index 4.
  root->insert(99, e);
  EXPECT_EQ(root->indexOf(e.get()), 4);
  // Moving within the same group: the index is the place it ends up in.
  root->insert(0, c);
  EXPECT_EQ(childrenOf(*root), (std::vector<Node*>{c.get(), a.get(), d.get(), b.get(), e.get()}));
  // The node is taken out first and the index applies to what is left: a, d, b, e with c put in at
  // 3 gives a, d, b, c, e. Counting c's old place as well would put it one place too early.
  root->insert(3, c);
  EXPECT_EQ(childrenOf(*root), (std::vector<Node*>{a.get(), d.get(), b.get(), c.get(), e.get()}));
  EXPECT_EQ(root->indexOf(nullptr), -1);
}

TEST_F(TreeTest, InsertingMovesTheNodeOutOfItsOldParent) {
  auto from = Group::make(root.get());
  auto to = Group::make(root.get());
  // Watched weakly, so the old parent's list is the one owner. If the move erased that entry
  // before the new parent held the node, the node would die on the way.
  std::weak_ptr<Node> moved = Rect::make(from.get(), 5, 5, 1, 1);
  Rect::make(to.get(), 0, 0, 1, 1);
  // The handle passed is the old parent's own entry, which the move erases.
  to->insert(from->child(0));
  // An ASSERT, because the lines below use lock() without a check of their own.
  ASSERT_FALSE(moved.expired());
  EXPECT_EQ(from->numChildren(), 0u);
  ASSERT_EQ(to->numChildren(), 2u);
  EXPECT_EQ(to->child(1).get(), moved.lock().get());
  EXPECT_EQ(moved.lock()->parent(), to.get());

  // Re-inserting on top of its own group just raises it.
  to->insert(to->child(0));
  // The first child went to the end of the list, so the moved node is now in front of it.
  EXPECT_EQ(to->child(0).get(), moved.lock().get());
}

TEST_F(TreeTest, AGroupCannotGoInsideItself) {
  auto outer = Group::make(root.get());
  auto inner = Group::make(outer.get());
  // Putting a group inside its own descendant would close a ring: walks up to the root would not
  // end, and the groups would keep each other alive. The call changes nothing, and the same goes
  // for a group inserted into itself.
  inner->insert(outer);
  inner->insert(inner);
  EXPECT_EQ(outer->parent(), root.get());
  EXPECT_EQ(inner->parent(), outer.get());
  EXPECT_EQ(inner->numChildren(), 0u);
}

TEST_F(TreeTest, ToFrontAndToBack) {
  auto a = Rect::make(root.get(), 0, 0, 1, 1);
  auto b = Rect::make(root.get(), 0, 0, 1, 1);
  auto c = Rect::make(root.get(), 0, 0, 1, 1);
  a->toFront();
  EXPECT_EQ(childrenOf(*root), (std::vector<Node*>{b.get(), c.get(), a.get()}));
  // The last child is the front. From b, c, a, sending a back gives a, b, c, and then sending c
  // back gives c, a, b.
  a->toBack();
  c->toBack();
  EXPECT_EQ(childrenOf(*root), (std::vector<Node*>{c.get(), a.get(), b.get()}));
  auto loose = std::make_shared<Rect>();
  loose->toFront();  // no parent: nothing to do
  EXPECT_EQ(loose->parent(), nullptr);
}

TEST_F(TreeTest, RemovingTakesDownTheSubtreeAndIsSafeTwice) {
  auto g = Group::make(root.get());
  auto inner = Group::make(g.get());
  auto leaf = Rect::make(inner.get(), 0, 0, 10, 10);
  auto sibling = Rect::make(root.get(), 0, 0, 10, 10);
  // Listeners at two depths show that removal clears them through the whole subtree and not just
  // on the node it is called on.
  leaf->addTouchListener([](const TouchEvent&) { return true; });
  g->addTouchListener([](const TouchEvent&) { return true; });

  // The second call finds the group already destroyed and must leave things as they are, sibling
  // included.
  g->removeSelf();
  g->removeSelf();
  EXPECT_TRUE(g->destroyed());
  EXPECT_TRUE(inner->destroyed());
  EXPECT_TRUE(leaf->destroyed());
  EXPECT_FALSE(sibling->destroyed());
  EXPECT_EQ(g->parent(), nullptr);
  // Nodes below the removed group are cut loose from their parents too, though the handles held
  // here keep the objects themselves alive.
  EXPECT_EQ(leaf->parent(), nullptr);
  EXPECT_EQ(g->numChildren(), 0u);
  EXPECT_EQ(childrenOf(*root), (std::vector<Node*>{sibling.get()}));
  EXPECT_FALSE(leaf->hasTouchListeners());
  EXPECT_FALSE(g->hasTouchListeners());
  leaf->removeSelf();  // a child of a removed group, removed again

  // A removed object stays out: it cannot be inserted again, takes no new
  // listener and no touch.
  root->insert(leaf);
  EXPECT_EQ(root->numChildren(), 1u);
  // An id of 0 means that no listener was added.
  EXPECT_EQ(leaf->addTouchListener([](const TouchEvent&) { return true; }), 0u);
  EXPECT_FALSE(leaf->hittable());
  // A removed group takes no children either, so nothing can be added to a tree that is already
  // gone.
  inner->insert(std::make_shared<Rect>());
  EXPECT_EQ(inner->numChildren(), 0u);
}

// Removing many at once leaves every parent's list as removing them one by
// one would: the rest in their order, the removed taken down with their
// subtrees, whatever the list holds twice, nested or loose.
TEST_F(TreeTest, RemovingManyAtOnceIsRemovingEachInTurn) {
  auto other = Group::make(root.get());
  std::vector<std::shared_ptr<Node>> kids;
  for (int i = 0; i < 6; ++i) kids.push_back(Rect::make(root.get(), i, 0, 1, 1));
  auto nested = Group::make(other.get());
  auto inNested = Rect::make(nested.get(), 0, 0, 1, 1);
  auto loose = std::make_shared<Rect>();
  kids[3]->addTouchListener([](const TouchEvent&) { return true; });

  // The list mixes the awkward entries: kids[1] twice, inNested after the group that holds it and
  // so already destroyed by then, a node without a parent, and a null.
  Node::removeAll({kids[1], kids[3], kids[1], nested, inNested, loose, nullptr, kids[5]});
  EXPECT_EQ(childrenOf(*root),
            (std::vector<Node*>{other.get(), kids[0].get(), kids[2].get(), kids[4].get()}));
  // The group other loses its only child but is not in the list itself, so it stays in the root.
  EXPECT_EQ(other->numChildren(), 0u);
  for (const auto& gone : {kids[1], kids[3], kids[5], std::shared_ptr<Node>(nested),
                           std::shared_ptr<Node>(inNested), std::shared_ptr<Node>(loose)}) {
    EXPECT_TRUE(gone->destroyed());
    EXPECT_EQ(gone->parent(), nullptr);
  }
  EXPECT_FALSE(kids[3]->hasTouchListeners());
  EXPECT_FALSE(kids[0]->destroyed());
  // Once out they stay out, and a later insert of a kept one still works.
  root->insert(kids[1]);
  root->insert(kids[0]);
  // kids[1] is refused, being destroyed, while kids[0] is merely moved from its place to the end.
  EXPECT_EQ(childrenOf(*root),
            (std::vector<Node*>{other.get(), kids[2].get(), kids[4].get(), kids[0].get()}));
}

TEST_F(TreeTest, RemovingANodeOnlyItsParentHeldFreesIt) {
  // The handle make() returns is gone after this line, so the root's list alone owns the node.
  std::weak_ptr<Node> watch = Rect::make(root.get(), 0, 0, 1, 1);
  Node* raw = root->child(0).get();
  // This drops the last owner while the node's own method is running, so raw must not be used
  // after the call.
  raw->removeSelf();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(root->numChildren(), 0u);
}

TEST_F(TreeTest, ChildrenOutliveADroppedGroupAsLooseObjects) {
  auto g = std::make_shared<Group>();
  auto kept = Rect::make(g.get(), 0, 0, 1, 1);
  // The child outlives its group through the handle kept here. Its link to the parent has to be
  // cleared as the group dies, or the calls below would follow a dangling pointer.
  g.reset();
  EXPECT_EQ(kept->parent(), nullptr);
  EXPECT_NO_FATAL_FAILURE(kept->toFront());
}

TEST_F(TreeTest, VisibilityAndAlphaThroughTheTree) {
  auto g = Group::make(root.get());
  g->alpha = 0.5;
  auto leaf = Rect::make(g.get(), 0, 0, 1, 1);
  leaf->alpha = 0.4;
  // Alpha multiplies down the tree, 0.5 * 0.4, while each node keeps its own value.
  EXPECT_DOUBLE_EQ(leaf->effectiveAlpha(), 0.2);
  EXPECT_TRUE(leaf->effectivelyVisible());
  g->isVisible = false;
  // The leaf's own isVisible is still true; one hidden ancestor is enough to hide it.
  EXPECT_FALSE(leaf->effectivelyVisible());
  EXPECT_FALSE(g->hittable()) << "groups are never hit themselves";
}

TEST(NodeKinds, Names) {
  EXPECT_STREQ(kindName(NodeKind::Group), "group");
  EXPECT_STREQ(kindName(NodeKind::Rect), "rect");
  EXPECT_STREQ(kindName(NodeKind::Circle), "circle");
  EXPECT_STREQ(kindName(NodeKind::Line), "line");
  EXPECT_STREQ(kindName(NodeKind::Image), "image");
  EXPECT_STREQ(kindName(NodeKind::Sprite), "sprite");
  EXPECT_STREQ(kindName(NodeKind::Text), "text");
}

TEST_F(TreeTest, ShapesAreMadeWhereAsked) {
  // Here 10, 20 is the top-left corner, while a rect is placed by its centre: 10 + 100 / 2 = 60
  // and 20 + 50 / 2 = 45.
  auto fromEdges = Rect::makeFromEdges(root.get(), 10, 20, 100, 50);
  EXPECT_EQ(fromEdges->x, 60);
  EXPECT_EQ(fromEdges->y, 45);
  expectBox(fromEdges->contentBounds(), {10, 20, 110, 70}, "from edges");
  auto circle = Circle::make(root.get(), 5, 6, 7);
  EXPECT_EQ(circle->width, 14);
  EXPECT_EQ(circle->radius(), 7);
  expectBox(circle->contentBounds(), {-2, -1, 12, 13}, "circle");
}

// ---------------------------------------------------------------- sprites

class SpriteTest : public TreeTest {
 protected:
  std::shared_ptr<Sprite> make(std::vector<Sequence> seqs) {
    // The frame size of 36 x 31 and the count of 7 come from the spec, and the tests below build
    // on those figures.
    auto sheet = ImageSheet::load("imgs/e_tap/legs.png", SheetSpec{36, 31, 7});
    return Sprite::make(root.get(), sheet, std::move(seqs));
  }
  // With no engine the first tick after play() is the start of the step.
  static void start(Sprite& s, double atMs) {
    // play() has no clock to read here, so the first advance() sets the time from which the step
    // is counted. Without it, the first tick of a test would be taken as the start.
    s.play();
    s.advance(atMs);
  }
};

TEST_F(SpriteTest, ShowsItsFirstStepUntilPlayed) {
  auto s = make({Sequence::range("main", 3, 5, 700, 0)});
  // frame() is the step within the sequence, counted from 1, and sheetFrame() is the picture of
  // the sheet shown at that step: step 1 shows picture 3.
  EXPECT_EQ(s->frame(), 1);
  EXPECT_EQ(s->sheetFrame(), 3);
  EXPECT_FALSE(s->isPlaying());
  s->advance(5000);
  EXPECT_EQ(s->frame(), 1);
  EXPECT_EQ(s->width, 36);
  EXPECT_EQ(s->height, 31);
  EXPECT_EQ(s->sequence(), "main");
}

TEST_F(SpriteTest, OnceStepsBySequenceTimeAndStopsOnTheLastStep) {
  auto s = make({Sequence::range("main", 1, 7, 700, 1)});
  start(*s, 1000);
  struct Tick {
    double at;
    int frame;
    bool playing;
  };
  // 700 ms over 7 steps is 100 ms each, counted from 1000. So 1099 is still step 1 and 1100 is
  // step 2. At 1700 the round is over, and the sprite stays on step 7.
  for (const Tick& t : std::vector<Tick>{{1099, 1, true},
                                         {1100, 2, true},
                                         {1650, 7, true},
                                         {1699, 7, true},
                                         {1700, 7, false},
                                         {9000, 7, false}}) {
    s->advance(t.at);
    EXPECT_EQ(s->frame(), t.frame) << "at " << t.at;
    EXPECT_EQ(s->isPlaying(), t.playing) << "at " << t.at;
  }
}

TEST_F(SpriteTest, LoopCountsRounds) {
  struct Case {
    int loopCount;
    double at;
    int frame;
    bool playing;
  };
  // A count of 0 loops without end. The step follows from the time within the round: 100000 is 600
  // ms into one, step 7, and 100100 is 143 full rounds, so step 1 again. Two rounds end at 1400
  // and three at 2100, on the last step.
  for (const Case& c : std::vector<Case>{{0, 1050, 4, true},
                                         {0, 100000, 7, true},
                                         {0, 100100, 1, true},
                                         {2, 1399, 7, true},
                                         {2, 1400, 7, false},
                                         {3, 1450, 1, true},
                                         {3, 2100, 7, false}}) {
    // Each case has its own sprite and jumps to its time in a single tick, so a late frame must
    // land on the right step without visiting those in between.
    auto s = make({Sequence::range("main", 1, 7, 700, c.loopCount)});
    start(*s, 0);
    s->advance(c.at);
    EXPECT_EQ(s->frame(), c.frame) << c.loopCount << " rounds at " << c.at;
    EXPECT_EQ(s->isPlaying(), c.playing) << c.loopCount << " rounds at " << c.at;
  }
}

TEST_F(SpriteTest, FrameListsPlayInTheirOwnOrder) {
  Sequence hop{"main", {2, 1, 2, 3, 1}, 1000, 1};
  auto s = make({hop});
  start(*s, 0);
  const std::vector<int> shown = {2, 1, 2, 3, 1};
  for (int i = 0; i < 5; ++i) {
    // Five steps in 1000 ms take 200 ms each. The extra millisecond puts the tick inside the step
    // and off its border.
    s->advance(i * 200.0 + 1);
    EXPECT_EQ(s->sheetFrame(), shown[static_cast<std::size_t>(i)]) << "step " << i + 1;
  }
  s->advance(1000);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(s->sheetFrame(), 1);
}

TEST_F(SpriteTest, SetFrameShowsAStepWithoutPlaying) {
  auto s = make({Sequence::range("main", 1, 10, 1000, 1)});
  s->setFrame(4);
  EXPECT_EQ(s->frame(), 4);
  EXPECT_EQ(s->sheetFrame(), 4);
  EXPECT_FALSE(s->isPlaying());
  s->advance(100000);
  EXPECT_EQ(s->frame(), 4);
  // Steps out of range are clamped at both ends: 99 to the last step and 0 to the first.
  s->setFrame(99);
  EXPECT_EQ(s->frame(), 7) << "the sheet has 7 frames, so the list does too";
  s->setFrame(0);
  EXPECT_EQ(s->frame(), 1);

  // A random start frame, then play: it runs on from there.
  auto ember = make({Sequence::range("main", 1, 7, 700, 0)});
  ember->setFrame(5);
  // The tick at 0 counts as the start of step 5, not of the sequence, so 100 ms later step 6
  // shows.
  start(*ember, 0);
  ember->advance(100);
  EXPECT_EQ(ember->frame(), 6);
}

TEST_F(SpriteTest, PlayRestartsAFinishedSequenceAndContinuesARunningOne) {
  auto s = make({Sequence::range("main", 1, 7, 700, 1)});
  start(*s, 0);
  s->advance(250);
  ASSERT_EQ(s->frame(), 3);
  s->play();  // still running: no restart
  // 300 ms after the start is step 4. Had play() begun again, the sprite would be back near step
  // 1.
  s->advance(300);
  EXPECT_EQ(s->frame(), 4);

  s->advance(700);
  ASSERT_FALSE(s->isPlaying());
  ASSERT_EQ(s->frame(), 7);
  s->play();
  EXPECT_TRUE(s->isPlaying());
  // A finished sequence goes back to step 1 in play() itself, before any tick.
  EXPECT_EQ(s->frame(), 1);
  s->advance(800);  // no engine clock: this tick starts the new round
  // The new round counts from 800, so this is 150 ms into it: step 2.
  s->advance(950);
  EXPECT_EQ(s->frame(), 2);
}

TEST_F(SpriteTest, PauseHoldsTheStepAndPlayGoesOnFromIt) {
  auto s = make({Sequence::range("main", 1, 7, 700, 0)});
  start(*s, 0);
  s->advance(250);
  s->pause();
  // Time spent paused does not count, however long it lasts.
  s->advance(5000);
  EXPECT_EQ(s->frame(), 3);
  EXPECT_FALSE(s->isPlaying());
  s->play();
  s->advance(6000);
  // The tick at 6000 restarts the clock on step 3. 100 ms later step 4 shows, whether or not the
  // 50 ms already spent in step 3 are kept.
  s->advance(6100);
  EXPECT_EQ(s->frame(), 4);
}

TEST_F(SpriteTest, SetSequenceStopsOnItsFirstStep) {
  auto s =
      make({Sequence::range("forward", 1, 7, 224, 1), Sequence::range("backward", 7, 7, 400, 1)});
  start(*s, 0);
  // Steps of 224 / 7 = 32 ms put the sprite on step 4 here, so the change of sequence has to reset
  // both the step and the playing state.
  s->advance(100);
  s->setSequence("backward");
  EXPECT_EQ(s->sequence(), "backward");
  EXPECT_EQ(s->frame(), 1);
  EXPECT_FALSE(s->isPlaying());
  s->setSequence("sideways");  // unknown: stays
  EXPECT_EQ(s->sequence(), "backward");
}

TEST_F(SpriteTest, SheetsAreSharedAndCutRowByRow) {
  auto a = ImageSheet::load("imgs/ingame/fillbar.png", SheetSpec{55, 55, 10});
  auto b = ImageSheet::load("imgs/ingame/fillbar.png", SheetSpec{55, 55, 10});
  auto other = ImageSheet::load("imgs/ingame/fillbar.png", SheetSpec{55, 55, 9});
  // Loading the same path with the same spec gives the very same sheet object. The spec is part of
  // the match, as a count of 9 gives another one.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, other);
  const Box first = a->frameRect(1);
  expectBox(first, {0, 0, 55, 55}, "frame 1");
  // A frame number past the end still yields an area to draw, not an empty box.
  EXPECT_FALSE(a->frameRect(99).empty());
}

// ---------------------------------------------------------------- with an engine

// A 24-bit picture of w x h, white where `lit` says and black elsewhere.
void writeBmp(
    const std::string& path, int w, int h,
    const std::function<bool(int x, int y)>& lit = [](int, int) { return true; }) {
  // Rows of a BMP are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16, and a
  // width of 10 needs 30 and takes 32.
  const int rowBytes = (w * 3 + 3) / 4 * 4;
  const auto dataSize = static_cast<std::uint32_t>(rowBytes * h);
  std::vector<unsigned char> out;
  // Numbers go low byte first, whatever the byte order of the machine running the test.
  auto put16 = [&](std::uint32_t v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  out.push_back('B');
  out.push_back('M');
  // The pixels start after 14 + 40 = 54 bytes of headers, so a 5 x 3 picture has 3 * 16 = 48 bytes
  // of data and a file size of 102.
  for (std::uint32_t v :
       {54 + dataSize, 0u, 54u, 40u, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)})
    put32(v);
  put16(1);
  put16(24);
  for (std::uint32_t v : {0u, dataSize, 2835u, 2835u, 0u, 0u}) put32(v);
  for (int row = 0; row < h; ++row) {
    const int y = h - 1 - row;  // rows are stored bottom first
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) out.push_back(lit(x, y) ? 0xff : 0x00);
    for (int pad = w * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  // The output stream does not create folders, so imgs has to exist first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Binary mode keeps bytes that look like line ends from being translated. The stream is a
  // temporary and closes at the end of the statement, so the file is complete when the function
  // returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// Gives each test its own assets folder with three small pictures and a headless engine that reads
// from it.
class EngineSceneTest : public ::testing::Test {
 protected:
  EngineSceneTest() {
    // The seed and the test's name go into the folder name, so that tests running side by side do
    // not delete each other's pictures.
    assets_ =
        std::filesystem::temp_directory_path() /
        ("veyra-scene-assets-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(assets_);
    writeBmp((assets_ / "imgs/block.bmp").string(), 5, 3);
    // Shows x 2..5, y 1..3 of a 10 x 8 picture.
    writeBmp((assets_ / "imgs/mask.bmp").string(), 10, 8,
             [](int x, int y) { return x >= 2 && x <= 5 && y >= 1 && y <= 3; });
    writeBmp((assets_ / "imgs/black.bmp").string(), 4, 4, [](int, int) { return false; });
    HeadlessOptions opts;
    opts.assetsDir = assets_.string();
    opts.fixedTextMetrics = true;  // layouts in font-independent units
    // Started last, once the options point at a folder that is already filled.
    app_ = std::make_unique<HeadlessApp>(opts);
  }
  ~EngineSceneTest() override {
    // The engine goes down before its assets folder is removed.
    app_.reset();
    std::error_code ec;
    // The error code overload reports failure without throwing, as an exception leaving a
    // destructor would end the whole test run.
    std::filesystem::remove_all(assets_, ec);
  }
  std::filesystem::path assets_;
  std::unique_ptr<HeadlessApp> app_;
};

TEST_F(EngineSceneTest, ObjectsWithNoParentGoOnTopOfTheStage) {
  auto a = Rect::make(nullptr, 0, 0, 1, 1);
  auto b = Group::make();
  EXPECT_EQ(a->parent(), &stage());
  EXPECT_EQ(&parentOrStage(nullptr), &stage());
  // New objects are appended, so the last child of the stage is the topmost.
  EXPECT_EQ(stage().child(stage().numChildren() - 1).get(), b.get());
}

TEST_F(EngineSceneTest, ImagesTakeTheirPicturesSize) {
  auto natural = Image::make(nullptr, "imgs/block.bmp");
  EXPECT_FALSE(natural->missing());
  EXPECT_EQ(natural->width, 5);
  EXPECT_EQ(natural->height, 3);
  auto sized = Image::make(nullptr, "imgs/block.bmp", 50, 30);
  EXPECT_EQ(sized->width, 50);
  // width and height are the size drawn, while contentWidth() and contentHeight() stay the size of
  // the picture itself.
  EXPECT_EQ(sized->contentWidth(), 5);
  EXPECT_EQ(sized->contentHeight(), 3);
  EXPECT_EQ(sized->path(), "imgs/block.bmp");
}

TEST_F(EngineSceneTest, MissingPicturesStandInAtTheAskedOrStandardSize) {
  auto plain = Image::make(nullptr, "imgs/not_there.png");
  EXPECT_TRUE(plain->missing());
  EXPECT_EQ(plain->width, Resources::kStandInSize);
  EXPECT_EQ(plain->contentHeight(), Resources::kStandInSize);
  auto sized = Image::make(nullptr, "imgs/not_there.png", 77, 76);
  EXPECT_TRUE(sized->missing());
  EXPECT_EQ(sized->width, 77);
  // There is no picture to measure, so the size asked for serves as the content size too.
  EXPECT_EQ(sized->contentWidth(), 77);
  EXPECT_EQ(sized->contentHeight(), 76);
}

TEST_F(EngineSceneTest, MasksClipToTheirShownPartInTheGroupsUnits) {
  auto g = Group::make();
  // The lit pixels cover 2..6 by 1..4, which is -3..1 by -3..0 from the centre (5, 4) of the
  // picture. Doubled and moved to (100, 50) that gives 94..102 by 44..50.
  g->setMask("imgs/mask.bmp", 100, 50, 2, 2);
  ASSERT_TRUE(g->clip().has_value());
  // Pixels 2..6 x 1..4 of a picture centred on (100, 50), doubled.
  expectBox(*g->clip(), {94, 44, 102, 50}, "mask clip");

  // The x scale of -1 turns -3..1 into -1..3, so the edges have to be put in order again.
  g->setMask("imgs/mask.bmp", 0, 0, -1, 1);  // mirrored
  expectBox(*g->clip(), {-1, -3, 3, 0}, "mirrored mask clip");

  g->setMask("imgs/black.bmp");
  // An empty clip and no clip are opposites: the first hides the whole content, the second, seen
  // below, lets it all through.
  ASSERT_TRUE(g->clip().has_value());
  EXPECT_TRUE(g->clip()->empty()) << "a mask that shows nothing hides everything";

  g->setMask("imgs/no_such_mask.png");
  EXPECT_FALSE(g->clip().has_value()) << "a missing mask must not hide the content";
}

TEST_F(EngineSceneTest, SpritesRunOnTheEngineClockUntilRemoved) {
  auto sheet = ImageSheet::load("imgs/e_tap/legs.png", SheetSpec{36, 31, 7});
  // The picture file does not exist, yet the sprite plays, since the timing needs no more than the
  // spec's frame count.
  EXPECT_TRUE(sheet->missing());
  auto s = Sprite::make(nullptr, sheet, {Sequence::range("main", 1, 7, 700, 0)});
  s->play();      // at clock 0
  // 99 ms is still within the first step of 100 ms, and the next frame, at 132, is in the second.
  app_->step(4);  // frames at 0, 33, 66, 99
  EXPECT_EQ(s->frame(), 1);
  app_->step(1);  // 132
  EXPECT_EQ(s->frame(), 2);
  s->removeSelf();
  EXPECT_FALSE(s->isPlaying());
  app_->step(10);
  EXPECT_EQ(s->frame(), 2);
  s->play();
  EXPECT_FALSE(s->isPlaying()) << "a removed sprite stays still";

  // A sprite dropped without removal leaves the engine's list as it dies.
  auto loose = std::make_shared<Group>();
  // The loose group is the sprite's sole owner, as only a weak handle is kept here.
  std::weak_ptr<Sprite> dropped = Sprite::make(loose.get(), sheet, {});
  dropped.lock()->play();
  loose.reset();
  EXPECT_TRUE(dropped.expired());
  // These frames would reach the dead sprite if the engine still had it listed.
  app_->step(2);
}

TEST_F(EngineSceneTest, TextIsMeasuredAndRemeasured) {
  // Headless runs measure each code point size / 2 wide and a line size high.
  auto t = Text::make(nullptr, "abcd", 10, 20, "MondaRegular", 20);
  EXPECT_EQ(t->width, 40);
  EXPECT_EQ(t->height, 20);
  // The free function gives the same width as the object, so a layout can be computed before any
  // text is made.
  EXPECT_EQ(t->width, measureWidth("MondaRegular", 20, "abcd"));
  EXPECT_EQ(lineHeight("MondaRegular", 20), 20);
  t->setText("ab");
  EXPECT_EQ(t->text(), "ab");
  EXPECT_EQ(t->width, 20);
  t->setText("d\xc3\xa9j\xc3\xa0");  // four code points in six bytes
  // Four code points at 10 each make 40; counting the six bytes would give 60.
  EXPECT_EQ(t->width, 40);

  auto unreadable = Text::make(nullptr, "x", 0, 0, "MondaBold", 0);
  EXPECT_EQ(unreadable->size(), 20) << "a size of 0 keeps the default";
  EXPECT_GT(unreadable->width, 0);
}

// Works on a Fonts object of its own, with no engine running.
TEST(EngineFonts, UnknownNamesFallBackToTheSystemFace) {
  Fonts f;
  // With no system face registered there is nothing to fall back to, and the answer is an empty
  // path.
  EXPECT_EQ(f.fileFor("Monda"), "");
  f.registerFace(Fonts::kSystem, "/fonts/sys.ttf");
  f.registerFace("MondaBold", "/fonts/bold.ttf");
  EXPECT_EQ(f.fileFor("MondaBold"), "/fonts/bold.ttf");
  EXPECT_EQ(f.fileFor("Monda"), "/fonts/sys.ttf");
  EXPECT_TRUE(f.has("MondaBold"));
  EXPECT_FALSE(f.has("Monda"));
}

}  // namespace
