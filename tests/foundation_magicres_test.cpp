/*
 * Checks the visible-screen geometry against headless windows of several shapes: edges,
 * containment, quadrants, per-mille position codes, random positions and scaling. A typical test
 * builds an app with window(), passes its screen to magicres::load and then calls free functions
 * that use the bounds stored by that load. Those bounds are shared state that outlives the test's
 * own engine, so the fixture unloads them after each test. The kShapes table supplies the tests
 * that have to hold for tall, wide and exactly fitting windows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "engine/headless.h"
#include "engine/shapes.h"
#include "foundation/magicres.h"

namespace {

struct ShapeCase {
  int pixelW, pixelH;
  // In canvas units, ordered left, top, right, bottom, width, height. For 768 x 1024 the scale is
  // the smaller of 768/640 and 1024/960, about 1.067, so 720 units fit across; the 80 beyond 640
  // split into 40 per side, giving -40 to 680.
  magicres::Bounds expected;
};

// Letterbox keeps the whole canvas visible: the longer side of the window
// relative to 640 x 960 gets equal margins on both ends.
const ShapeCase kShapes[] = {
    {640, 960, {0, 0, 640, 960, 640, 960}},
    {320, 480, {0, 0, 640, 960, 640, 960}},
    {768, 1024, {-40, 0, 680, 960, 720, 960}},
    {1080, 2340, {0, -640.0 / 3, 640, 960 + 640.0 / 3, 640, 960 + 1280.0 / 3}},
    {1920, 1080, {-1600.0 / 3, 0, 640 + 1600.0 / 3, 960, 640 + 3200.0 / 3, 960}},
};

std::string shapeName(const ShapeCase& c) {
  return std::to_string(c.pixelW) + "x" + std::to_string(c.pixelH);
}

eng::HeadlessOptions window(int w, int h) {
  eng::HeadlessOptions opt;
  opt.pixelW = w;
  opt.pixelH = h;
  return opt;
}

// The tolerance is needed because edges such as -640/3 have no exact binary form.
void expectBounds(const magicres::Bounds& got, const magicres::Bounds& want,
                  const std::string& name) {
  EXPECT_NEAR(got.left, want.left, 1e-9) << name;
  EXPECT_NEAR(got.top, want.top, 1e-9) << name;
  EXPECT_NEAR(got.right, want.right, 1e-9) << name;
  EXPECT_NEAR(got.bottom, want.bottom, 1e-9) << name;
  EXPECT_NEAR(got.width, want.width, 1e-9) << name;
  EXPECT_NEAR(got.height, want.height, 1e-9) << name;
}

class MagicRes : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so no test inherits the bounds of another.
  void TearDown() override { magicres::unload(); }
};

TEST_F(MagicRes, BoundsOfTheVisibleScreenForEachWindowShape) {
  for (const auto& c : kShapes) {
    eng::HeadlessApp app(window(c.pixelW, c.pixelH));
    magicres::load(app.engine().screen());
    expectBounds(magicres::bounds(), c.expected, shapeName(c));
    // The bounds are the window's own corners, margins included.
    const eng::Screen& s = app.engine().screen();
    // Maps the edges back through the screen's own transform: at 768 x 1024, -40 must land on
    // pixel 0 and 680 on pixel 768.
    eng::Vec2 topLeft = s.contentToPixel(magicres::left(), magicres::top());
    eng::Vec2 bottomRight = s.contentToPixel(magicres::right(), magicres::bottom());
    EXPECT_NEAR(topLeft.x, 0, 1e-6) << shapeName(c);
    EXPECT_NEAR(topLeft.y, 0, 1e-6) << shapeName(c);
    EXPECT_NEAR(bottomRight.x, c.pixelW, 1e-6) << shapeName(c);
    EXPECT_NEAR(bottomRight.y, c.pixelH, 1e-6) << shapeName(c);
  }
}

TEST_F(MagicRes, ReadBeforeLoadTakesTheCurrentEngine) {
  // With nothing loaded, the first read has to fetch the bounds itself, from the app created on
  // the next line.
  magicres::unload();
  eng::HeadlessApp app(window(1080, 2340));
  EXPECT_NEAR(magicres::top(), -640.0 / 3, 1e-9);
  EXPECT_EQ(magicres::width(), 640);
}

TEST_F(MagicRes, LoadedBoundsStayFixed) {
  eng::HeadlessApp first(window(768, 1024));
  magicres::load(first.engine().screen());
  // This window's left edge would be -1600/3, so a result of -40 can only come from the first
  // load.
  eng::HeadlessApp second(window(1920, 1080));
  EXPECT_EQ(magicres::left(), -40) << "fixed at load, not re-read per call";
}

TEST_F(MagicRes, FullScreenRectCoversTheVisibleScreen) {
  for (const auto& c : kShapes) {
    eng::HeadlessApp app(window(c.pixelW, c.pixelH));
    magicres::load(app.engine().screen());
    auto rect = magicres::newFullScreenRect();
    eng::Box box = rect->contentBounds();
    EXPECT_NEAR(box.xMin, c.expected.left, 1e-9) << shapeName(c);
    EXPECT_NEAR(box.yMin, c.expected.top, 1e-9) << shapeName(c);
    EXPECT_NEAR(box.xMax, c.expected.right, 1e-9) << shapeName(c);
    EXPECT_NEAR(box.yMax, c.expected.bottom, 1e-9) << shapeName(c);
  }
}

// Quadrants run clockwise from the top left: 1, 2, 3, 4. A point on a centre line belongs to the
// left or upper side, so (320, 480) is in 1 and (321, 480) in 2. Points off the canvas are still
// sorted.
TEST_F(MagicRes, QuadrantsAboutTheCanvasCentre) {
  const struct {
    double x, y;
    int q;
  } cases[] = {
      {320, 480, 1},   {321, 480, 2}, {320, 481, 4}, {321, 481, 3},
      {-100, -100, 1}, {700, 0, 2},   {640, 960, 3}, {0, 1000, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(magicres::getQuadrant(c.x, c.y), c.q) << c.x << "," << c.y;
}

TEST_F(MagicRes, OutOfBoundsOnlyBeyondTheMargin) {
  eng::HeadlessApp app(window(768, 1024));  // visible x from -40 to 680
  magicres::load(app.engine().screen());
  // The limit itself is still inside: with margin 50 the left limit is -40 - 50 = -90, so -90
  // passes and -90.5 is out. The other limits are 730, -50 and 1010.
  const struct {
    double x, y, margin;
    bool out;
  } cases[] = {
      {-90, 480, 50, false},  {-90.5, 480, 50, true},  {730, 480, 50, false},
      {730.5, 480, 50, true}, {320, -50, 50, false},   {320, -50.5, 50, true},
      {320, 1010, 50, false}, {320, 1010.5, 50, true}, {-40, 0, 0, false},
      {-40.01, 0, 0, true},   {680, 960, 0, false},    {320, 480, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(magicres::isOutOfBounds(c.x, c.y, c.margin), c.out) << c.x << "," << c.y;
    EXPECT_EQ(magicres::isOutOfBounds(vector2{c.x, c.y}, c.margin), c.out) << "as a point";
  }
  EXPECT_TRUE(magicres::isOutOfBounds(eng::Vec2{-40.5, 0})) << "margin 0 by default";
}

TEST_F(MagicRes, PerMilleCodesOfKnownPositions) {
  eng::HeadlessApp app(window(768, 1024));  // half extents 360 and 480
  magicres::load(app.engine().screen());
  // A code is the distance from the centre in thousandths of the half extent, rounded down. For x
  // = 0, -320/360 gives -888.9 and so -889. Rounding down rather than towards zero is why 319.9
  // gives -1 while 320.1 gives 0.
  const struct {
    double x;
    int code;
  } xs[] = {{320, 0}, {-40, -1000}, {680, 1000}, {0, -889}, {320.1, 0}, {319.9, -1}, {500, 500}};
  for (const auto& c : xs) EXPECT_EQ(magicres::ratio_encode_x(c.x), c.code) << c.x;
  const struct {
    double y;
    int code;
  } ys[] = {{480, 0}, {0, -1000}, {960, 1000}, {240, -500}, {479.99, -1}};
  for (const auto& c : ys) EXPECT_EQ(magicres::ratio_encode_y(c.y), c.code) << c.y;
  // Decoding does not restore the exact position: -889 gives 320 - 0.889 * 360 = -0.04, slightly
  // left of the 0 that was encoded.
  EXPECT_NEAR(magicres::ratio_decode_x(-889), -0.04, 1e-9);
  EXPECT_NEAR(magicres::ratio_decode_y(500), 720, 1e-9);
}

TEST_F(MagicRes, DecodingAnEncodedPositionLandsAtOrJustBeforeIt) {
  for (const auto& c : kShapes) {
    eng::HeadlessApp app(window(c.pixelW, c.pixelH));
    magicres::load(app.engine().screen());
    // Splitting the span into 997 and 991 parts keeps the samples out of step with the 2000 code
    // steps across it, so they fall at varied points within a step.
    const double stepX = magicres::width() / 997, stepY = magicres::height() / 991;
    for (double x = magicres::left(); x <= magicres::right(); x += stepX) {
      double back = magicres::ratio_decode_x(magicres::ratio_encode_x(x));
      ASSERT_LE(back, x + 1e-9) << shapeName(c) << " x " << x;
      // Rounding down loses less than one code step, which is the full width over 2000, or 0.36
      // units when the screen is 720 wide.
      ASSERT_LT(x - back, magicres::width() / 2000 + 1e-9) << shapeName(c) << " x " << x;
    }
    for (double y = magicres::top(); y <= magicres::bottom(); y += stepY) {
      double back = magicres::ratio_decode_y(magicres::ratio_encode_y(y));
      ASSERT_LE(back, y + 1e-9) << shapeName(c) << " y " << y;
      ASSERT_LT(y - back, magicres::height() / 2000 + 1e-9) << shapeName(c) << " y " << y;
    }
  }
}

TEST_F(MagicRes, CodesOfPositionsFarOffScreenStayDefined) {
  magicres::load(eng::Screen{});
  // Converting a double that is out of range, or not a number, to int is undefined in C++, so the
  // codes must be clamped to the int limits and NaN turned into 0 first.
  EXPECT_EQ(magicres::ratio_encode_x(1e300), INT_MAX);
  EXPECT_EQ(magicres::ratio_encode_x(-1e300), INT_MIN);
  EXPECT_EQ(magicres::ratio_encode_y(std::nan("")), 0);
}

TEST_F(MagicRes, RandomDrawsAreWholeNumbersOnTheScreen) {
  eng::HeadlessApp app(window(1920, 1080));  // x from -533.3 to 1173.3
  magicres::load(app.engine().screen());
  int minW = INT_MAX, maxW = INT_MIN, minH = INT_MAX, maxH = INT_MIN;
  for (int i = 0; i < 4000; ++i) {
    int w = magicres::randomW(), h = magicres::randomH();
    minW = std::min(minW, w);
    maxW = std::max(maxW, w);
    minH = std::min(minH, h);
    maxH = std::max(maxH, h);
  }
  // The edge is at -533.33, so -533 is the lowest whole number still on screen; rounding the edge
  // down to -534 would leave it.
  EXPECT_GE(minW, -533);
  EXPECT_LE(maxW, 1173);
  // If the draws are even over about 1707 values, 4000 of them miss the lowest 20 with a chance
  // near e^-47, so this does not fail by bad luck.
  EXPECT_LT(minW, -533 + 20) << "draws spread over the whole width";
  EXPECT_GT(maxW, 1173 - 20);
  EXPECT_GE(minH, 0);
  EXPECT_LE(maxH, 960);
  EXPECT_LT(minH, 20);
  EXPECT_GT(maxH, 940);
}

TEST_F(MagicRes, EdgePositionsLieOnTheFourEdges) {
  eng::HeadlessApp app(window(1080, 2340));
  magicres::load(app.engine().screen());
  // Collects which edges were hit, numbered for this test only: 1 left, 2 right, 3 top, 4 bottom.
  // All four must turn up within the 400 draws.
  std::set<int> sides;
  for (int i = 0; i < 400; ++i) {
    vector2 p = magicres::createRandomEdgePosition();
    // A point exactly on an edge counts as inside with the default margin of 0.
    EXPECT_FALSE(magicres::isOutOfBounds(p)) << p.toString();
    // Whole numbers along the edge; the top and bottom of this shape are not
    // whole, so the order of these tests cannot confuse the sides.
    if (p.y == magicres::top() || p.y == magicres::bottom()) {
      sides.insert(p.y == magicres::top() ? 3 : 4);
      EXPECT_EQ(p.x, std::floor(p.x)) << p.toString();
    } else if (p.x == magicres::left() || p.x == magicres::right()) {
      sides.insert(p.x == magicres::left() ? 1 : 2);
      EXPECT_EQ(p.y, std::floor(p.y)) << p.toString();
    } else {
      ADD_FAILURE() << "not on an edge: " << p.toString();
    }
  }
  EXPECT_EQ(sides.size(), 4u);
}

TEST_F(MagicRes, ApplyStretchesTheCanvasOntoTheScreen) {
  eng::HeadlessApp app(window(1920, 1080));
  magicres::load(app.engine().screen());
  // The canvas corners go to the screen corners: across, 0 to 640 becomes about -533.33 to
  // 1173.33, while y keeps its range because this window has no margin above or below.
  EXPECT_EQ(magicres::apply(0, 0), vector2(magicres::left(), magicres::top()));
  vector2 far = magicres::apply(640, 960);
  EXPECT_NEAR(far.x, magicres::right(), 1e-9);
  EXPECT_NEAR(far.y, magicres::bottom(), 1e-9);
  EXPECT_EQ(magicres::apply(320).y, magicres::top()) << "y is 0 when left out";
}

TEST_F(MagicRes, ImgscaleSpansTheScreenByTheLongerSide) {
  eng::HeadlessApp app(window(768, 1024));  // 720 x 960
  magicres::load(app.engine().screen());
  // The width is the longer side, so the factor is 720/360 = 2 and applies to both axes. Fitting
  // the height instead would give 960/100 = 9.6. The tall rectangle below uses its height: 960/480
  // = 2.
  auto wide = eng::Rect::make(nullptr, 0, 0, 360, 100);
  magicres::imgscale(*wide);
  EXPECT_DOUBLE_EQ(wide->xScale, 2);
  EXPECT_DOUBLE_EQ(wide->yScale, 2);
  auto tall = eng::Rect::make(nullptr, 0, 0, 100, 480);
  magicres::imgscale(*tall);
  EXPECT_DOUBLE_EQ(tall->xScale, 2);
  // Both sides are zero, so a factor would mean dividing by zero; the scale has to stay at 1.
  auto empty = eng::Rect::make(nullptr, 0, 0, 0, 0);
  magicres::imgscale(*empty);
  EXPECT_EQ(empty->xScale, 1) << "nothing to measure, nothing scaled";
}

}  // namespace
