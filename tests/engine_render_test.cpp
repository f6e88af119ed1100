// Drawing the display tree: pixels from SDL's software renderer, the
// letterbox mapping, and the decoded pictures and text metrics behind them.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <tuple>

#include "engine/draw_path.h"
#include "engine/engine.h"
#include "engine/headless.h"
#include "engine/image.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/render.h"
#include "engine/resources.h"
#include "engine/screen.h"
#include "engine/sdl_backend.h"
#include "engine/shapes.h"
#include "engine/software_device.h"
#include "engine/text.h"
#include "temp_folder.h"

namespace {

using eng::Pixels;
using Rgba = eng::Pixels::Rgba;

const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kWhite{255, 255, 255, 255};

// Compares channel by channel, so one channel out of tolerance fails the pixel. The default of 3
// leaves room for rounding in blending: a half-faded 255 is 127.5 and may be stored as 127 or 128.
bool near(Rgba a, Rgba b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// std::to_string is what makes the channels print as numbers; a byte-sized channel streamed
// directly would come out as a character.
std::string describe(Rgba c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
         ", " + std::to_string(c.a) + ")";
}

// The preprocessor splits arguments at commas outside parentheses, so a colour written in place
// must be wrapped, as in (Rgba{102, 102, 102, 255}). The streamed message names `pixels` again and
// is evaluated on failure, so passing draw() itself renders more frames when a check fails.
#define EXPECT_PIXEL(pixels, x, y, colour)                                             \
  EXPECT_TRUE(near((pixels).at((x), (y)), (colour)))                                   \
      << "pixel (" << (x) << ", " << (y) << ") is " << describe((pixels).at((x), (y))) \
      << ", expected " << describe(colour)

// ---------------------------------------------------------------- letterbox

struct WindowCase {
  // Window size in pixels, then the expected mapping: scale is pixels per content unit, while the
  // origin and viewable size are in content units.
  int w, h;
  double scale, originX, originY, viewableW, viewableH;
};

// The scale is the smaller of w / 640 and h / 960, so the canvas fits both ways and the other
// direction gets the margin. For 768 x 1024 that is min(1.2, 1.0667) = 1.0667; the viewable width
// is 768 / 1.0667 = 720, and the spare 80 units are split, which puts the origin at (640 - 720) /
// 2 = -40.
TEST(Letterbox, WindowShapesGiveScaleOriginAndViewableSize) {
  const WindowCase cases[] = {
      {640, 960, 1, 0, 0, 640, 960},                     // the canvas itself
      {480, 720, 0.75, 0, 0, 640, 960},                  // same shape, smaller
      {768, 1024, 1.2 * 1024 / 1152, -40, 0, 720, 960},  // iPad-like: margins left and right
      {1080, 2340, 1.6875, 0, -(2340 / 1.6875 - 960) / 2, 640, 2340 / 1.6875},  // tall phone
      {1280, 960, 1, -320, 0, 1280, 960},  // landscape window: wide margins
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const eng::Screen s = eng::Screen::forWindow(c.w, c.h);
    EXPECT_NEAR(s.scale, c.scale, 1e-9);
    EXPECT_NEAR(s.originX, c.originX, 1e-9);
    EXPECT_NEAR(s.originY, c.originY, 1e-9);
    EXPECT_NEAR(s.viewableW, c.viewableW, 1e-9);
    EXPECT_NEAR(s.viewableH, c.viewableH, 1e-9);
    // The whole canvas is visible and the visible screen is centred on it.
    EXPECT_GE(s.viewableW, 640 - 1e-9);
    EXPECT_GE(s.viewableH, 960 - 1e-9);
    // The canvas is 640 x 960, so its centre is (320, 480) whichever side the margins are on.
    EXPECT_NEAR(s.originX + s.viewableW / 2, 320, 1e-9);
    EXPECT_NEAR(s.originY + s.viewableH / 2, 480, 1e-9);
  }
}

// Pixel (0, 0) maps to the origin and pixel (w, h) to the far corner of the viewable area. At 768
// x 1024, x runs from -40 to 680. 333 x 777 is there for a scale that is no round number.
TEST(Letterbox, WindowPointsMapToContentAndBack) {
  for (auto [w, h] : {std::pair{640, 960}, {768, 1024}, {1080, 2340}, {1280, 960}, {333, 777}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const eng::Screen s = eng::Screen::forWindow(w, h);
    const eng::Vec2 topLeft = s.pixelToContent(0, 0);
    EXPECT_NEAR(topLeft.x, s.originX, 1e-9);
    EXPECT_NEAR(topLeft.y, s.originY, 1e-9);
    const eng::Vec2 bottomRight = s.pixelToContent(w, h);
    EXPECT_NEAR(bottomRight.x, s.originX + s.viewableW, 1e-9);
    EXPECT_NEAR(bottomRight.y, s.originY + s.viewableH, 1e-9);
    const eng::Vec2 middle = s.pixelToContent(w / 2.0, h / 2.0);
    EXPECT_NEAR(middle.x, 320, 1e-9);
    EXPECT_NEAR(middle.y, 480, 1e-9);
    // There and back again must give the same point, which ties the two directions together: a
    // change to the origin or scale in one of them alone fails here.
    const eng::Vec2 back = s.contentToPixel(123.5, 456.25);
    const eng::Vec2 again = s.pixelToContent(back.x, back.y);
    EXPECT_NEAR(again.x, 123.5, 1e-9);
    EXPECT_NEAR(again.y, 456.25, 1e-9);
  }
}

// A plain fit of a 0 x 0 window would give scale 0, and mapping a pixel to content divides by the
// scale. It therefore has to stay above zero for the result to be neither infinite nor NaN.
TEST(Letterbox, EmptyWindowStaysFinite) {
  const eng::Screen s = eng::Screen::forWindow(0, 0);
  EXPECT_TRUE(std::isfinite(s.scale));
  EXPECT_GT(s.scale, 0);
  const eng::Vec2 p = s.pixelToContent(10, 10);
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// ---------------------------------------------------------------- drawing

class RenderTest : public ::testing::Test {
 protected:
  // The body reads assets_, which is ready by then because members are initialised in the order
  // they are declared, before the constructor body runs.
  RenderTest() {
    eng::HeadlessOptions o;
    o.assetsDir = assets_;
    // Layout expectations here are in fixed metrics, independent of the font.
    o.fixedTextMetrics = true;
    app_ = std::make_unique<eng::HeadlessApp>(o);
  }
  // The app goes first, while the folder it was given for its assets is still held by the fixture.
  ~RenderTest() override { app_.reset(); }

  eng::Group& stage() { return app_->engine().stage(); }

  // Renders the whole tree at the given window size. stats_ then describes this draw alone, not a
  // running total, so tests read it straight after the call they mean.
  Pixels draw(int w = 640, int h = 960) {
    Pixels p = eng::renderPixels(app_->engine(), w, h, &stats_);
    EXPECT_EQ(p.w, w);
    return p;
  }

  // Writes a picture into the asset folder, coloured by `colour(x, y)`.
  void writePicture(const std::string& relative, int w, int h,
                    const std::function<Rgba(int, int)>& colour) {
    // Pictures are written while the app is already running, so a test must call this before
    // anything asks for the path: a picture found missing is remembered as missing.
    Pixels p(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) p.set(x, y, colour(x, y));
    const auto path = std::filesystem::path(assets_) / relative;
    std::filesystem::create_directories(path.parent_path());
    // A fatal assertion in a helper returns from the helper alone; the calling test is marked
    // failed but carries on.
    ASSERT_TRUE(eng::savePNG(p, path.string()));
  }

  // x and y are the rectangle's centre, and a null parent means the stage. The alpha in `c` is not
  // used, so a see-through rectangle needs its node's alpha set afterwards.
  std::shared_ptr<eng::Rect> rect(eng::Group* parent, double x, double y, double w, double h,
                                  Rgba c) {
    auto r = eng::Rect::make(parent ? parent : &stage(), x, y, w, h);
    r->setFillColor(c.r, c.g, c.b);
    return r;
  }

  // The order of these members matters: assets_ is made from folder_, and app_, declared after
  // both, is destroyed before them.
  TempFolder folder_{"veyra-render"};
  std::string assets_ = folder_.path();
  std::unique_ptr<eng::HeadlessApp> app_;
  eng::RenderStats stats_;
};

// Turned by 45 degrees, the square covers the points where |dx| + |dy| is at most 100 * sqrt(2),
// about 141. (0, -130) is inside although the unturned square ends at 100; (-90, -90) sums to 180
// and is outside although the unturned square holds it.
TEST_F(RenderTest, RotatedRectCoversItsDiamondAndNotItsUnrotatedCorner) {
  auto r = rect(nullptr, 320, 480, 200, 200, kRed);
  r->rotation = 45;
  const Pixels p = draw();
  EXPECT_PIXEL(p, 320, 480, kRed);
  EXPECT_PIXEL(p, 320, 480 - 130, kRed);        // the top vertex reaches 141 up
  EXPECT_PIXEL(p, 320 - 90, 480 - 90, kBlack);  // the square's own corner is empty
}

// The child's rotation applies before the parent's scale. The 100-unit square becomes a diamond
// reaching 71 each way, then the parent doubles x alone: 141 across and still 71 down. So 130
// across and 60 up are covered, and 90 up is not.
TEST_F(RenderTest, RotationUnderANonUniformlyScaledParentSkews) {
  auto g = eng::Group::make(&stage());
  g->x = 320;
  g->y = 480;
  g->xScale = 2;
  auto r = rect(g.get(), 0, 0, 100, 100, kRed);
  r->rotation = 45;
  const Pixels p = draw();
  // A diamond 283 wide and 141 high; a rotated 200 x 100 box would instead
  // reach 106 both ways.
  EXPECT_PIXEL(p, 320 + 130, 480, kRed);
  EXPECT_PIXEL(p, 320, 480 - 60, kRed);
  EXPECT_PIXEL(p, 320, 480 - 90, kBlack);
}

TEST_F(RenderTest, MirroredImageSwapsItsHalves) {
  // Each of the four columns is drawn 50 units wide, so smoothing between red and blue stays
  // within 25 units of the middle. The samples 60 units out see one pure colour.
  writePicture("imgs/halves.png", 4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; });
  struct Case {
    double xScale;
    Rgba left, right;
  };
  // A negative xScale mirrors about the node's own position, so the picture stays centred at x =
  // 320 and the halves change places.
  for (const Case& c : {Case{1, kRed, kBlue}, Case{-1, kBlue, kRed}}) {
    SCOPED_TRACE(c.xScale);
    auto img = eng::Image::make(&stage(), "imgs/halves.png", 200, 100);
    img->x = 320;
    img->y = 480;
    img->xScale = c.xScale;
    const Pixels p = draw();
    EXPECT_PIXEL(p, 320 - 60, 480, c.left);
    EXPECT_PIXEL(p, 320 + 60, 480, c.right);
    // The picture is taken out so that the next case draws on an empty stage.
    img->removeSelf();
  }
}

TEST_F(RenderTest, AlphaMultipliesDownTheTree) {
  auto outer = eng::Group::make(&stage());
  outer->alpha = 0.5;
  auto inner = eng::Group::make(outer.get());
  inner->alpha = 0.5;
  auto r = rect(inner.get(), 320, 480, 100, 100, kWhite);
  r->alpha = 0.8;
  const Pixels p = draw();
  const Rgba expected{51, 51, 51, 255};  // 255 * 0.5 * 0.5 * 0.8
  EXPECT_PIXEL(p, 320, 480, expected);

  outer->alpha = 0;
  const Pixels none = draw();
  EXPECT_PIXEL(none, 320, 480, kBlack);
  // A subtree with no alpha is skipped before it makes any quads; a black pixel alone could not
  // tell that from quads drawn fully transparent.
  EXPECT_EQ(stats_.quads, 0);
}

TEST_F(RenderTest, AlphasOutsideZeroToOneAreHeldThere) {
  // A parent faded past 1 does not brighten a half-faded child; below 0 or
  // not a number draws nothing.
  auto outer = eng::Group::make(&stage());
  // Held at 1, the parent leaves 255 * 0.4 = 102. Multiplied as it stands, 3 * 0.4 would be above
  // 1 and the rectangle would come out white.
  outer->alpha = 3;
  auto r = rect(outer.get(), 320, 480, 100, 100, kWhite);
  r->alpha = 0.4;
  EXPECT_PIXEL(draw(), 320, 480, (Rgba{102, 102, 102, 255}));
  EXPECT_DOUBLE_EQ(r->effectiveAlpha(), 0.4);
  // NaN fails every ordered comparison, so a clamp can let it through depending on how its
  // comparisons are written. It has to end as 0, both in the pixels and in effectiveAlpha().
  for (double bad : {-0.2, std::nan("")}) {
    outer->alpha = bad;
    EXPECT_PIXEL(draw(), 320, 480, kBlack);
    EXPECT_EQ(r->effectiveAlpha(), 0);
  }
}

TEST_F(RenderTest, HiddenGroupHidesItsSubtree) {
  auto g = eng::Group::make(&stage());
  rect(g.get(), 320, 480, 100, 100, kWhite);
  g->isVisible = false;
  const Pixels p = draw();
  EXPECT_PIXEL(p, 320, 480, kBlack);
  // Hiding the group keeps its visible child from making a quad, so the child's own isVisible need
  // not be touched.
  EXPECT_EQ(stats_.quads, 0);
}

TEST_F(RenderTest, AdditiveBlendAddsToWhatIsBelow) {
  rect(nullptr, 320, 480, 100, 100, kRed);
  // Upright and turned shapes take different paths through SDL.
  for (double rotation : {0.0, 30.0}) {
    SCOPED_TRACE(rotation);
    auto top = rect(nullptr, 320, 480, 100, 100, Rgba{0, 255, 0, 255});
    top->rotation = rotation;
    top->alpha = 0.5;
    top->blend = eng::BlendMode::Add;
    const Pixels p = draw();
    // Adding scales the new colour by its alpha and keeps what is below whole: green gives 255 *
    // 0.5 = 128 and red stays 255. Ordinary blending would have halved the red too.
    EXPECT_PIXEL(p, 320, 480, (Rgba{255, 128, 0, 255}));
    // Without this the first green square would still be there on the second pass and green would
    // add up to 255.
    top->removeSelf();
  }
}

// The two upper squares overlap from x = 290 to 350. At 270 there is red alone, and at 320 the
// later blue one wins.
TEST_F(RenderTest, LaterChildrenAndTheOverlayDrawOnTop) {
  rect(nullptr, 300, 480, 100, 100, kRed);
  rect(nullptr, 340, 480, 100, 100, kBlue);
  // The overlay is drawn after the whole stage, so this square stays on top of one added to the
  // stage later. It spans 295 to 345; at x = 360 the stage's red square shows beside it.
  auto alert = eng::Rect::make(&app_->engine().overlay(), 320, 600, 50, 50);
  alert->setFillColor(255, 255, 255);
  rect(nullptr, 320, 600, 100, 100, kRed);  // made later, but on the stage below
  const Pixels p = draw();
  EXPECT_PIXEL(p, 270, 480, kRed);
  EXPECT_PIXEL(p, 320, 480, kBlue);
  EXPECT_PIXEL(p, 320, 600, kWhite);
  EXPECT_PIXEL(p, 360, 600, kRed);
}

TEST_F(RenderTest, ClippedGroupDrawsOnlyInsideItsClip) {
  auto g = eng::Group::make(&stage());
  g->x = 320;
  g->y = 480;
  // The box is left, top, right, bottom in the group's own coordinates, so with the group at (320,
  // 480) it lets through x from 270 to 370 and y from 430 to 530.
  g->setClip(eng::Box{-50, -50, 50, 50});
  rect(g.get(), 0, 0, 300, 300, kWhite);
  const Pixels p = draw();
  EXPECT_PIXEL(p, 320 + 45, 480, kWhite);
  EXPECT_PIXEL(p, 320 + 55, 480, kBlack);
  EXPECT_PIXEL(p, 320, 480 - 55, kBlack);

  // The clip follows the group's scale, and a clip inside it only narrows it.
  g->setScale(2);
  auto inner = eng::Group::make(g.get());
  // Under the doubled scale this box covers x 320 to 520 and y 280 to 680, while the outer clip
  // has grown to x 220 to 420 and y 380 to 580. What is left for the red square is their overlap,
  // x 320 to 420 and y 380 to 580.
  inner->setClip(eng::Box{0, -100, 100, 100});
  rect(inner.get(), 0, 0, 300, 300, kRed);
  const Pixels q = draw();
  EXPECT_PIXEL(q, 320 - 90, 480, kWhite);  // outer clip only: now +-100 pixels
  EXPECT_PIXEL(q, 320 + 90, 480, kRed);    // both clips
  EXPECT_PIXEL(q, 320 + 110, 480, kBlack);
  EXPECT_PIXEL(q, 320 + 90, 480 - 110, kBlack);  // inner clip reaches further, outer does not
}

TEST_F(RenderTest, ClipOfNothingShowsNothing) {
  auto g = eng::Group::make(&stage());
  // A default box has no area. It must count as a clip that lets nothing through, not as the group
  // having no clip.
  g->setClip(eng::Box{});
  rect(g.get(), 320, 480, 300, 300, kWhite);
  const Pixels p = draw();
  EXPECT_PIXEL(p, 320, 480, kBlack);
}

TEST_F(RenderTest, ContentOutsideTheCanvasShowsInTheLetterboxMargins) {
  // 768 x 1024: scale 16/15, the canvas starts 40 content units in.
  const eng::Screen s = eng::Screen::forWindow(768, 1024);
  // makeFromEdges takes the left and top edges and then a size, unlike make, which takes the
  // centre. This strip fills x from -40 to 0, the left margin.
  auto margin = eng::Rect::makeFromEdges(&stage(), -40, 0, 40, 960);
  margin->setFillColor(255, 0, 0);
  auto cover = eng::Rect::makeFromEdges(&stage(), 640, 0, 40, 960);
  cover->setFillColor(0, 0, 255);
  const Pixels p = draw(768, 1024);
  // Window pixels map to content by dividing by 16/15 and subtracting 40: pixel 10 is x = -30.6 in
  // the left strip, 60 is 16.3 on the bare canvas, and 760 is 672.5 in the right strip.
  EXPECT_PIXEL(p, 10, 500, kRed);
  EXPECT_PIXEL(p, 60, 500, kBlack);
  EXPECT_PIXEL(p, 760, 500, kBlue);

  // A backdrop of the visible screen covers every window pixel.
  margin->removeSelf();
  cover->removeSelf();
  auto backdrop =
      eng::Rect::makeFromEdges(&stage(), s.originX, s.originY, s.viewableW, s.viewableH);
  backdrop->setFillColor(255, 255, 255);
  const Pixels q = draw(768, 1024);
  // The first and last pixels are the ones that rounding at the backdrop's edges would leave
  // black.
  EXPECT_PIXEL(q, 0, 0, kWhite);
  EXPECT_PIXEL(q, 767, 1023, kWhite);
  EXPECT_PIXEL(q, 384, 512, kWhite);
}

TEST_F(RenderTest, MissingImageShowsItsStandInAtTheRequestedSize) {
  // The log is shared by the whole process, so lines from earlier tests have to go before the
  // count at the end means anything.
  eng::clearLoggedLines();
  auto img = eng::Image::make(&stage(), "imgs/nothing_here.png", 200, 100);
  img->x = 320;
  img->y = 480;
  // A second picture with the same missing path, placed out of view, is there for the log count: a
  // missing file is reported once, however many pictures name it.
  eng::Image::make(&stage(), "imgs/nothing_here.png", 10, 10)->x = -500;
  const Pixels p = draw();
  // The frame is 2/64 of the width; the inside is magenta and dark checks.
  EXPECT_PIXEL(p, 221, 480, kWhite);
  EXPECT_PIXEL(p, 418, 480, kWhite);
  EXPECT_PIXEL(p, 218, 480, kBlack);
  EXPECT_PIXEL(p, 422, 480, kBlack);
  EXPECT_PIXEL(p, 320, 428, kBlack);
  // The checks are two colours and a sample may land on either, so both are accepted.
  for (auto [x, y] : {std::pair{300, 470}, {330, 500}, {250, 450}}) {
    const Rgba inside = p.at(x, y);
    EXPECT_TRUE(near(inside, Rgba{255, 0, 255, 255}) || near(inside, Rgba{48, 16, 48, 255}))
        << "pixel (" << x << ", " << y << ") is " << describe(inside);
  }
  EXPECT_EQ(std::count(eng::loggedLines().begin(), eng::loggedLines().end(),
                       "[IMAGE] missing imgs/nothing_here.png"),
            1);
}

TEST_F(RenderTest, SpriteShowsTheFrameItIsOn) {
  writePicture("imgs/two.png", 20, 10, [](int x, int) { return x < 10 ? kRed : kBlue; });
  // Frames are 10 x 10 and there are two, cut from left to right. Frame numbers start at 1: a new
  // sprite shows the red one, and frame 2 is the blue one.
  auto sheet = eng::ImageSheet::load("imgs/two.png", eng::SheetSpec{10, 10, 2});
  auto s = eng::Sprite::make(&stage(), sheet, {eng::Sequence::range("main", 1, 2, 1000, 0)});
  s->x = 320;
  s->y = 480;
  s->setScale(10);
  EXPECT_PIXEL(draw(), 320, 480, kRed);
  s->setFrame(2);
  EXPECT_PIXEL(draw(), 320, 480, kBlue);
}

// Strokes are centred on their path. A width of 10 at y = 300 covers 295 to 305, so 303 is lit and
// 307 is not. The outline's top edge lies at y = 550 with a stroke of 4, which covers 548 to 552.
TEST_F(RenderTest, LinesAndOutlinesHaveTheirStrokeWidth) {
  auto l = eng::Line::make(&stage(), 100, 300, 540, 300);
  l->strokeWidth = 10;
  l->setStrokeColor(255, 0, 0);
  auto frame = rect(nullptr, 320, 600, 200, 100, kWhite);
  // rect() has already given it a white fill colour, so the black centre below shows that hasFill
  // decides, not whether a colour was set.
  frame->hasFill = false;
  frame->strokeWidth = 4;
  frame->setStrokeColor(0, 0, 255);
  const Pixels p = draw();
  EXPECT_PIXEL(p, 320, 303, kRed);
  EXPECT_PIXEL(p, 320, 307, kBlack);
  EXPECT_PIXEL(p, 221, 600, kBlue);  // left edge at 220, stroke 218..222
  EXPECT_PIXEL(p, 320, 551, kBlue);
  EXPECT_PIXEL(p, 320, 600, kBlack);  // no fill
  EXPECT_PIXEL(p, 215, 600, kBlack);
}

TEST_F(RenderTest, TextIsDrawnInItsBoxInItsColour) {
  auto t = eng::Text::make(&stage(), "VEYRA", 320, 480, "Monda", 60);
  t->setFillColor(255, 0, 0);
  const Pixels p = draw();
  int lit = 0, stray = 0;
  for (int y = 0; y < 960; ++y) {
    for (int x = 0; x < 640; ++x) {
      const Rgba c = p.at(x, y);
      // Red text over black fades to darker red at its smooth edges, with green and blue still 0.
      // Any pixel that is not black is therefore either text in its own colour or a fault, and no
      // tolerance is needed.
      if (c.r == 0 && c.g == 0 && c.b == 0) continue;
      // One pixel of slack on each side allows for rounding at the edge of the box.
      const bool inBox =
          std::abs(x - 320) <= t->width / 2 + 1 && std::abs(y - 480) <= t->height / 2 + 1;
      if (inBox && c.g == 0 && c.b == 0)
        ++lit;
      else
        ++stray;
    }
  }
  // The floor keeps the test from passing on an empty picture, which has no stray pixels either.
  EXPECT_GT(lit, 200);
  EXPECT_EQ(stray, 0);
}

TEST_F(RenderTest, QuadsSharingTextureBlendAndClipGoInOneCall) {
  // Plain rectangles with the same blend and clip share one texture, so all 30 quads can go to the
  // device together.
  for (int i = 0; i < 30; ++i) rect(nullptr, 20 + i * 20, 480, 10, 10, kWhite);
  draw();
  EXPECT_EQ(stats_.quads, 30);
  EXPECT_EQ(stats_.geometryCalls, 1);

  auto img = eng::Image::make(&stage(), "imgs/nothing_here.png", 10, 10);
  img->x = 100;
  img->y = 100;
  // This rectangle matches the first thirty, but the picture comes between them in the tree.
  // Joining it to the earlier call would change the drawing order, so it starts a third one even
  // though nothing overlaps.
  rect(nullptr, 320, 200, 10, 10, kWhite);
  draw();
  EXPECT_EQ(stats_.geometryCalls, 3);  // rects, the picture, the rect above it
}

// The first rectangle ends at x = -1950 and the second begins at y = 4950, both clear of the 640 x
// 960 window. Such nodes are counted in `culled` and add nothing to `quads`.
TEST_F(RenderTest, NodesOutsideTheWindowAreCulled) {
  rect(nullptr, -2000, 480, 100, 100, kWhite);
  rect(nullptr, 320, 5000, 100, 100, kWhite);
  rect(nullptr, 320, 480, 100, 100, kWhite);
  draw();
  EXPECT_EQ(stats_.culled, 2);
  EXPECT_EQ(stats_.quads, 1);
}

TEST_F(RenderTest, ScreenshotWritesAPngOrReportsFailure) {
  rect(nullptr, 320, 480, 100, 100, kWhite);
  const std::string good = assets_ + "/shot.png";
  EXPECT_TRUE(eng::saveScreenshotPNG(app_->engine(), good));
  EXPECT_GT(std::filesystem::file_size(good), 0u);
  // Neither success nor failure may leave a temporary file beside the target, so the .tmp name is
  // checked in both cases.
  EXPECT_FALSE(std::filesystem::exists(good + ".tmp"));

  const std::string bad = assets_ + "/no/such/folder/shot.png";
  // The folder does not exist and is not created for the caller: failure comes back as false, not
  // as an exception.
  EXPECT_FALSE(eng::saveScreenshotPNG(app_->engine(), bad));
  EXPECT_FALSE(std::filesystem::exists(bad + ".tmp"));
}

// ---------------------------------------------------------------- resources

TEST_F(RenderTest, OpaqueBoundsIgnoreTransparentAndBlackPixels) {
  writePicture("imgs/mask.png", 40, 30, [](int x, int y) {
    if (x >= 5 && x < 25 && y >= 10 && y < 20) return kWhite;
    if (x == 35) return kBlack;  // drawn but black: hides content
    return Rgba{255, 255, 255, 0};
  });
  eng::Resources& res = app_->engine().resources();
  // The box is half open: white fills columns 5 to 24 and rows 10 to 19, which gives maxima of 25
  // and 20. If the black column at 35 counted, xMax would be 36.
  const eng::Box b = res.opaqueBounds("imgs/mask.png");
  EXPECT_EQ(b.xMin, 5);
  EXPECT_EQ(b.yMin, 10);
  EXPECT_EQ(b.xMax, 25);
  EXPECT_EQ(b.yMax, 20);

  writePicture("imgs/clear.png", 8, 8, [](int, int) { return Rgba{0, 0, 0, 0}; });
  // With no pixel that counts, the answer is an empty box, not the full size of the picture.
  EXPECT_TRUE(res.opaqueBounds("imgs/clear.png").empty());
}

TEST_F(RenderTest, PicturesLoadOnceWithTheirSizeAndMissingOnesAreMarked) {
  writePicture("imgs/small.png", 12, 7, [](int, int) { return kRed; });
  eng::Resources& res = app_->engine().resources();
  const eng::ImageInfo info = res.imageInfo("imgs/small.png");
  EXPECT_FALSE(info.missing);
  EXPECT_EQ(info.w, 12);
  EXPECT_EQ(info.h, 7);
  // The same pointer twice means the decoded surface is kept between calls, not decoded for every
  // caller.
  EXPECT_EQ(res.surface("imgs/small.png"), res.surface("imgs/small.png"));
  // An absolute path is taken as it stands.
  EXPECT_FALSE(res.imageInfo(assets_ + "/imgs/small.png").missing);

  // A missing picture still has a usable size and a non-null surface, so callers can lay it out
  // and draw it without a special case; `missing` is how they tell.
  const eng::ImageInfo gone = res.imageInfo("imgs/gone.png");
  EXPECT_TRUE(gone.missing);
  EXPECT_EQ(gone.w, eng::Resources::kStandInSize);
  EXPECT_NE(res.surface("imgs/gone.png"), nullptr);
}

// A picture's size comes from its file's header; its pixels are decoded
// when it is drawn and let go once the device holds them, so a screen full
// of pictures never shown (a popup built hidden) costs nothing.
TEST_F(RenderTest, PicturesAreDecodedToBeDrawnAndLetGoOnceTheDeviceHoldsThem) {
  writePicture("imgs/wide.png", 30, 20, [](int, int) { return kRed; });
  {
    // The pixels are left as created because the test is about the size alone. 33 x 17 differs
    // from the PNG's size, so the two answers cannot be mixed up.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 33, 17, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(IMG_SaveJPG(s, (assets_ + "/imgs/photo.jpg").c_str(), 90), 0);
    SDL_FreeSurface(s);
  }
  eng::Resources& res = app_->engine().resources();
  const eng::ImageInfo png = res.imageInfo("imgs/wide.png");
  const eng::ImageInfo jpg = res.imageInfo("imgs/photo.jpg");
  EXPECT_EQ(std::make_tuple(png.w, png.h, png.missing), std::make_tuple(30, 20, false));
  EXPECT_EQ(std::make_tuple(jpg.w, jpg.h, jpg.missing), std::make_tuple(33, 17, false));
  // Both sizes are known at this point while no decoded bytes are held, which is how the test
  // knows they came without decoding.
  EXPECT_EQ(res.surfaceBytes(), 0u);

  auto img = eng::Image::make(&stage(), "imgs/wide.png");
  img->x = 320;
  img->y = 480;
  const Pixels shot = eng::renderPixels(app_->engine(), 640, 960);
  EXPECT_EQ(shot.at(320, 480), kRed);
  // Drawing had to decode the picture, yet nothing is held afterwards: the surface was dropped
  // once its pixels were on the device.
  EXPECT_EQ(res.surfaceBytes(), 0u);

  // Asked for again, it is decoded again, the same size.
  SDL_Surface* again = res.surface("imgs/wide.png");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::make_pair(again->w, again->h), std::make_pair(30, 20));
  EXPECT_GT(res.surfaceBytes(), 0u);
  // The resources own the surface, so it is given back by name and not with SDL_FreeSurface;
  // `again` is not to be used past this line.
  res.releaseSurface("imgs/wide.png");
  EXPECT_EQ(res.surfaceBytes(), 0u);
}

// A picture without alpha (a JPEG decodes to RGB) is kept as it came and
// widened a band of rows at a time as it is uploaded: it draws exactly as
// the same pixels stored with alpha do, big (a page of its own, many bands)
// and small (on an atlas), and its mask's bounds read the same.
TEST_F(RenderTest, APictureWithoutAlphaDrawsAsItsTwinWithAlpha) {
  // The first 3 columns and 5 rows are black, which mask bounds skip, so both pictures must report
  // bounds starting at (3, 5). Beyond them the values wrap at 256 (x = 100 gives 300 - 256 = 44),
  // so neighbouring rows and columns differ and a shifted band would show.
  const auto colour = [](int x, int y) {
    const bool border = x < 3 || y < 5;
    return Rgba{std::uint8_t(border ? 0 : x * 3), std::uint8_t(border ? 0 : y * 2),
                std::uint8_t(border ? 0 : (x ^ y)), 255};
  };
  for (const auto& [w, h] : {std::pair{600, 530}, std::pair{40, 30}}) {
    SCOPED_TRACE(w);
    SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, w, h, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(rgb, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Rows are stepped by the surface's pitch, which can be larger than w * 3 when SDL pads
        // them, and RGB24 keeps its bytes in the order red, green, blue.
        auto* p = static_cast<std::uint8_t*>(rgb->pixels) + y * rgb->pitch + x * 3;
        const Rgba c = colour(x, y);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    const std::string name = "imgs/rgb" + std::to_string(w) + ".png";
    std::filesystem::create_directories(assets_ + "/imgs");
    // The result is held until the surface has been freed: a failing ASSERT returns from the test
    // at once and would leak it.
    const int saved = IMG_SavePNG(rgb, (assets_ + "/" + name).c_str());
    SDL_FreeSurface(rgb);
    ASSERT_EQ(saved, 0);
    const std::string twin = "imgs/rgba" + std::to_string(w) + ".png";
    writePicture(twin, w, h, colour);

    eng::Resources& res = app_->engine().resources();
    // If loading had already widened the picture to four channels, the comparisons below would
    // pass without trying the band-by-band path.
    ASSERT_EQ(res.surface(name)->format->format, SDL_PIXELFORMAT_RGB24);
    // Letting the surface go makes the steps that follow load the picture again for themselves.
    res.releaseSurface(name);
    const auto bounds = [&res](const std::string& picture) {
      const eng::Box b = res.opaqueBounds(picture);
      return std::make_tuple(b.xMin, b.yMin, b.xMax, b.yMax);
    };
    EXPECT_EQ(bounds(name), std::make_tuple(3.0, 5.0, double(w), double(h)));
    EXPECT_EQ(bounds(name), bounds(twin));

    // Draws one picture alone on the stage and removes it, so the twin is drawn in the same place
    // with nothing beneath it. The 0.9 scale forces resampling, which brings in neighbouring
    // texels and the picture's edges.
    const auto shot = [&](const std::string& picture) {
      auto img = eng::Image::make(&stage(), picture);
      img->x = 300;
      img->y = 400;
      img->setScale(0.9);
      Pixels out = eng::renderPixels(app_->engine(), 640, 960);
      img->removeSelf();
      return out;
    };
    // Wrapped in EXPECT_TRUE because a failing EXPECT_EQ would try to print the contents of both
    // buffers. The match is exact, with no tolerance.
    EXPECT_TRUE(shot(name).bytes == shot(twin).bytes);
  }
}

// The pictures of a scene that has gone give their pages back once no frame
// has drawn them for a while; a picture still in the tree, hidden, keeps its
// page; and the scene shown again draws the same pixels from new pages.
TEST_F(RenderTest, PicturesOfAGoneSceneGiveTheirPagesBackAndShowTheSameAgain) {
  writePicture("imgs/small.png", 24, 16, [](int x, int y) {
    return Rgba{std::uint8_t(x * 10), std::uint8_t(y * 15), 200, std::uint8_t(100 + x * 6)};
  });
  writePicture("imgs/big.png", 600, 520, [](int x, int y) {
    return Rgba{std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y), 255};
  });
  writePicture("imgs/kept.png", 530, 530, [](int, int) { return kBlue; });
  // One renderer is kept for the whole test, since pages age over many frames of the same device.
  // Its 160 x 240 target is a quarter of the canvas each way.
  eng::Renderer renderer(std::make_unique<eng::SoftwareDevice>(160, 240, 1),
                         app_->engine().resources());
  auto kept = eng::Image::make(&stage(), "imgs/kept.png", 100, 100);
  kept->x = 100;
  kept->y = 100;
  // A removed node is done with, so the scene is made anew to come back.
  const auto showScene = [this] {
    auto scene = eng::Group::make(&stage());
    auto small = eng::Image::make(scene.get(), "imgs/small.png", 90, 60);
    small->x = 300;
    small->y = 500;
    small->rotation = 20;
    auto big = eng::Image::make(scene.get(), "imgs/big.png", 400, 300);
    big->x = 320;
    big->y = 700;
    return scene;
  };
  auto scene = showScene();
  // Copies the pixels out, because the device draws its next frame into the same buffer.
  const auto shot = [&renderer] {
    const auto& device = static_cast<eng::SoftwareDevice&>(renderer.device());
    return std::vector<std::uint32_t>(device.pixels(), device.pixels() + 160 * 240);
  };
  renderer.draw(app_->engine());
  const std::vector<std::uint32_t> first = shot();
  const int pagesShown = renderer.stats().pages;

  // The two cases differ on purpose: the scene leaves the tree, while `kept` stays in it and is
  // merely hidden.
  scene->removeSelf();
  kept->isVisible = false;
  // Pages are let go after a run of frames without use, so the loop has to be longer than that
  // run.
  for (int frame = 0; frame < 400; ++frame) renderer.draw(app_->engine());
  // The atlas that held the small picture and the big one's own page.
  EXPECT_EQ(renderer.stats().pages, pagesShown - 2);

  scene = showScene();
  kept->isVisible = true;
  renderer.draw(app_->engine());
  // pagesMade counts the last draw alone; the first frame needed at least three pages, and this
  // one makes the two that were given back. `kept` needs none, which shows its page outlived being
  // hidden.
  EXPECT_EQ(renderer.stats().pagesMade, 2);
  EXPECT_EQ(renderer.stats().pages, pagesShown);
  EXPECT_TRUE(shot() == first);
}

// A node taken out of the tree without being removed (held in a group of
// its own) lets its picture go like any other; put back, the very same node
// has it decoded and packed anew and shows as before.
TEST_F(RenderTest, ANodeWhosePictureWasLetGoShowsItAgainWhenPutBack) {
  writePicture("imgs/spot.png", 20, 20, [](int x, int y) {
    return Rgba{std::uint8_t(x * 12), std::uint8_t(y * 12), 90, 255};
  });
  eng::Renderer renderer(std::make_unique<eng::SoftwareDevice>(160, 240, 1),
                         app_->engine().resources());
  auto spot = eng::Image::make(&stage(), "imgs/spot.png", 60, 60);
  spot->x = 200;
  spot->y = 300;
  spot->rotation = 30;
  const auto shot = [&renderer] {
    const auto& device = static_cast<eng::SoftwareDevice&>(renderer.device());
    return std::vector<std::uint32_t>(device.pixels(), device.pixels() + 160 * 240);
  };
  // The page count is taken once a few frames have drawn the picture, as the figure to compare
  // with later.
  for (int frame = 0; frame < 3; ++frame) renderer.draw(app_->engine());
  const std::vector<std::uint32_t> first = shot();
  const int pagesShown = renderer.stats().pages;

  // This group has no parent, so inserting the picture moves it off the stage while the node
  // itself lives on with its position, size and rotation.
  auto aside = std::make_shared<eng::Group>();
  aside->insert(spot);
  for (int frame = 0; frame < 400; ++frame) renderer.draw(app_->engine());
  EXPECT_EQ(renderer.stats().pages, pagesShown - 1);

  stage().insert(spot);
  renderer.draw(app_->engine());
  // Whatever the node remembers of its old page must not be used now: exactly one page is made,
  // and the pixels match the first shot in full.
  EXPECT_EQ(renderer.stats().pagesMade, 1);
  EXPECT_TRUE(shot() == first);
}

// A file whose header reads as a picture but whose pixels do not decode
// draws as the stand-in, and is missing from then on.
TEST_F(RenderTest, APictureThatDoesNotDecodeBecomesTheStandIn) {
  const auto path = std::filesystem::path(assets_) / "imgs/torn.png";
  std::filesystem::create_directories(path.parent_path());
  {
    // The inner scope closes the stream, so the bytes are on disk before the resources open the
    // file. They stop after the start of a header, enough to read a size from, and plain text
    // stands where the rest should be.
    std::ofstream out(path, std::ios::binary);
    const unsigned char head[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                  'I',  'H', 'D', 'R', 0,    0,    0,    40,   0, 0, 0, 40};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out << "not the rest of a picture";
  }
  eng::Resources& res = app_->engine().resources();
  // The order of these checks matters. Asking for the size does not decode, so the picture still
  // counts as present; asking for the surface is what finds the damage, and from then on the same
  // question gets another answer.
  EXPECT_FALSE(res.imageInfo("imgs/torn.png").missing);
  SDL_Surface* s = res.surface("imgs/torn.png");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, eng::Resources::kStandInSize);
  EXPECT_TRUE(res.imageInfo("imgs/torn.png").missing);
}

TEST_F(RenderTest, FixedMetricsCountCodePointsAndLines) {
  eng::Resources& res = app_->engine().resources();
  ASSERT_EQ(res.metrics(), eng::TextMetrics::Fixed);
  struct Case {
    const char* text;
    double w, h;
  };
  // Width is the longest line's code points times half the font size, height is the lines times
  // the size. "ab\ncde" at 20 gives 3 * 10 = 30 by 2 * 20 = 40. The accented case is five bytes
  // but three code points, so 30. Empty text is still one line high, and a trailing newline opens
  // a second line.
  for (const Case& c : {Case{"ab", 20, 20}, Case{"ab\ncde", 30, 40}, Case{"", 0, 20},
                        Case{"\xC3\xA9t\xC3\xA9", 30, 20}, Case{"a\n", 10, 40}}) {
    SCOPED_TRACE(c.text);
    const eng::Vec2 m = res.measureText("Monda", 20, c.text);
    EXPECT_DOUBLE_EQ(m.x, c.w);
    EXPECT_DOUBLE_EQ(m.y, c.h);
  }
  EXPECT_DOUBLE_EQ(res.lineHeight("Monda", 18), 18);
}

TEST_F(RenderTest, FontMetricsFollowTheFont) {
  eng::Engine& e = app_->engine();
  // The fixture's own resources use fixed metrics, so a second set is made over the same files and
  // fonts to measure with the real font.
  eng::Resources res(e.files(), e.fonts(), eng::TextMetrics::Font);
  ASSERT_NE(res.font("Monda", 20), nullptr);
  const eng::Vec2 ab = res.measureText("Monda", 20, "ab");
  const eng::Vec2 abcd = res.measureText("Monda", 20, "abcd");
  const eng::Vec2 twoLines = res.measureText("Monda", 20, "abcd\nab");
  const eng::Vec2 big = res.measureText("Monda", 40, "abcd");
  EXPECT_GT(ab.x, 0);
  EXPECT_GT(abcd.x, ab.x * 1.5);
  // The shorter second line adds height but no width, because the widest line decides.
  EXPECT_DOUBLE_EQ(twoLines.x, abcd.x);
  EXPECT_NEAR(twoLines.y, 2 * abcd.y, 1e-9);
  // Twice the size gives about twice the width, not exactly, so the ratio has some slack.
  EXPECT_NEAR(big.x / abcd.x, 2, 0.15);
  EXPECT_NEAR(res.lineHeight("Monda", 20), abcd.y, 1e-9);
  // An unknown face falls back to the system one rather than measuring nothing.
  EXPECT_GT(res.measureText("NoSuchFace", 20, "abcd").x, 0);
}

// ---------------------------------------------------------------- window backend

TEST(ArrowTilt, EachArrowSteersTheLightItsWay) {
  struct Case {
    const char* name;
    bool left, right, up, down;
    int steerX, steerY;  // signs of the game's steering (-yGravity, -xGravity)
  };
  const Case cases[] = {
      {"none", false, false, false, false, 0, 0},     {"left", true, false, false, false, -1, 0},
      {"right", false, true, false, false, 1, 0},     {"up", false, false, true, false, 0, -1},
      {"down", false, false, false, true, 0, 1},      {"left+up", true, false, true, false, -1, -1},
      {"left+right", true, true, false, false, 0, 0},
  };
  // Values within 1e-12 of zero count as zero, so rounding left over when opposite arrows cancel
  // is not read as a tilt.
  auto sign = [](double v) { return v > 1e-12 ? 1 : v < -1e-12 ? -1 : 0; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const eng::AccelEvent g = eng::arrowGravity(c.left, c.right, c.up, c.down);
    // The axes are crossed: left and right act through yGravity, up and down through xGravity,
    // both with the sign turned. Left alone must therefore give a positive yGravity.
    EXPECT_EQ(sign(-g.yGravity), c.steerX);
    EXPECT_EQ(sign(-g.xGravity), c.steerY);
    // Still one g in all, pulling through the back of the device.
    EXPECT_NEAR(std::hypot(g.xGravity, g.yGravity, g.zGravity), 1, 1e-9);
    EXPECT_LT(g.zGravity, 0);
  }
}

// Runs SDL on its dummy drivers, so no window shows and no sound plays.
class SdlWindowTest : public ::testing::Test {
 protected:
  // The old values are copied into strings before anything is set, as a later setenv may
  // invalidate what getenv returned. nullopt marks a variable that was not set, which is different
  // from one set to nothing. TZ is saved here too because a test below changes it.
  SdlWindowTest() {
    for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "TZ"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  // Restores each variable, or removes it if it was not set, so later tests in the process see the
  // environment they started with. tzset makes the C library read TZ again.
  ~SdlWindowTest() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    ::tzset();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(SdlWindowTest, ScreenFollowsTheWindowAndFramesDraw) {
  auto backend = std::make_unique<eng::SdlBackend>(480, 720);
  if (!backend->ok()) GTEST_SKIP() << "SDL has no dummy video driver here";
  // The engine takes ownership of the backend below, so this plain pointer is kept for the checks
  // and must not be used once the engine is gone.
  eng::SdlBackend* window = backend.get();
  const eng::Screen s = window->screen();
  EXPECT_EQ(s.pixelW, 480);
  EXPECT_EQ(s.pixelH, 720);
  EXPECT_NEAR(s.scale, 0.75, 1e-9);
  EXPECT_FALSE(window->fixedTextMetrics());

  // mkdtemp overwrites the six X characters in place with the name it chose, so it needs a
  // writable string, and `docs` holds the real path afterwards.
  std::string docs = (std::filesystem::temp_directory_path() / "veyra-window-XXXXXX").string();
  ASSERT_NE(::mkdtemp(docs.data()), nullptr);
  eng::EngineConfig config;
  config.documentsDir = docs;
  {
    // The inner scope ends the engine, and the window with it, before its documents folder is
    // deleted.
    eng::Engine engine(std::move(backend), config);
    auto r = eng::Rect::make(&engine.stage(), 320, 480, 100, 100);
    r->rotation = 30;
    eng::Text::make(&engine.stage(), "VEYRA", 320, 200, "Monda", 30);
    const double before = engine.nowMs();
    engine.stepFrame();
    engine.present();
    // Presenting again without a step in between must work as well, with nothing in the tree
    // changed.
    engine.present();
    EXPECT_GE(engine.nowMs(), before);
    EXPECT_FALSE(engine.quitting());
  }
  std::error_code ec;
  // With an error code passed in, a failed clean-up does not throw and so cannot fail the test.
  std::filesystem::remove_all(docs, ec);
}

eng::RendererFacts facts(const std::string& name, std::uint32_t flags, const std::string& gl) {
  eng::RendererFacts f;
  f.known = true;
  f.name = name;
  f.flags = flags;
  f.glRenderer = gl;
  return f;
}

// Without a GPU driver SDL's "accelerated" renderer is a GL drawn on the
// processor: such a window takes the compositor.
TEST(DrawPathChoice, SoftwareRasterisersAreToldFromGpus) {
  // Either source can give a processor-drawn renderer away: the flags, where SDL's 0x01 bit means
  // software and 0x02 accelerated, or the GL renderer's name. The traps are names that look like
  // the other kind: the Radeon string contains "LLVM" but is a GPU, while the Intel one names a
  // graphics chip but ends in swrast. Metal gives no GL name, and an empty one must not count as
  // software.
  struct Case {
    eng::RendererFacts facts;
    bool onCpu;
  };
  const Case cases[] = {
      {facts("opengl", 0x0A, "llvmpipe (LLVM 15.0.6, 256 bits)"), true},
      {facts("opengles2", 0x0A, "softpipe"), true},
      {facts("opengl", 0x0A, "Mesa DRI Intel(R) HD Graphics (swrast)"), true},
      {facts("opengl", 0x0A, "Software Rasterizer"), true},
      {facts("opengl", 0x0A, "Google SwiftShader"), true},
      {facts("software", 0x09, ""), true},
      {facts("direct3d", 0x01, ""), true},  // SDL_RENDERER_SOFTWARE
      {facts("", 0, ""), true},             // no accelerated renderer at all
      {facts("opengl", 0x0A, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"), false},
      {facts("opengl", 0x0A, "NVIDIA GeForce RTX 3060/PCIe/SSE2"), false},
      {facts("metal", 0x0A, ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facts.name + " / " + c.facts.glRenderer);
    EXPECT_EQ(eng::rastersOnCpu(c.facts), c.onCpu);
  }
  // Names and paths must convert both ways without loss. The match is exact, so "Auto" with a
  // capital and the empty string give no path at all instead of falling back to a default.
  for (const char* name : {"auto", "gpu", "compositor"}) {
    const auto path = eng::drawPathNamed(name);
    ASSERT_TRUE(path);
    EXPECT_STREQ(eng::drawPathName(*path), name);
  }
  EXPECT_FALSE(eng::drawPathNamed("Auto"));
  EXPECT_FALSE(eng::drawPathNamed(""));
}

// SDL's dummy video driver has only its software renderer: every path asked
// for ends on the compositor, and says why.
TEST_F(SdlWindowTest, WithoutAnAcceleratedRendererEveryPathTakesTheCompositor) {
  // All three end on the same path but report different reasons: the first two were turned away
  // for want of an accelerated renderer, the last got what it asked for.
  const std::pair<eng::DrawPath, std::string> cases[] = {
      {eng::DrawPath::Auto, "compositor (auto: SDL has no accelerated renderer here)"},
      {eng::DrawPath::Gpu, "compositor (--renderer gpu: SDL has no accelerated renderer here)"},
      {eng::DrawPath::Compositor, "compositor (--renderer compositor)"},
  };
  for (const auto& [path, report] : cases) {
    eng::SdlBackend window(64, 96, path);
    if (!window.ok()) GTEST_SKIP() << "SDL has no dummy video driver here";
    EXPECT_TRUE(window.drawsWithCompositor());
    EXPECT_EQ(window.drawPathReport(), report);
  }
}

TEST_F(SdlWindowTest, LocalDateReadsTheCalendar) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  auto backend = std::make_unique<eng::SdlBackend>(64, 96);
  // The last second of a day, read with TZ set to UTC so the machine's own zone cannot shift it.
  // The month counts from 1 and the year is the full one, unlike the fields of C's struct tm.
  const eng::LocalDate d = backend->localDate(1768435200 + 86399);  // 2026-01-15 23:59:59 UTC
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 15);
  EXPECT_EQ(d.hour, 23);
  EXPECT_EQ(d.minute, 59);
  EXPECT_EQ(d.second, 59);
  // One second later the day turns to 16 and the hour goes back to 0.
  const eng::LocalDate next = backend->localDate(1768435200 + 86400);
  EXPECT_EQ(next.day, 16);
  EXPECT_EQ(next.hour, 0);
}

}  // namespace
