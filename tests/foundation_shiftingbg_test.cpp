// The animated background: layers per mode, the endless rise of the
// ambiance, the teleport flash curves, the crossfades and the theme, the
// drifting glow, and where the flash ends up in a scene.
#include <gtest/gtest.h>

#include <memory>

#include "engine/shapes.h"
#include "foundation/shiftingbg.h"
#include "foundation/stagehand.h"
#include "foundation_ui_fixture.h"

namespace {

using uikit_test::UiTest;

// Fixture for the background tests. The theme number in shiftingbg::currentbg is a global that
// outlives any one background, while gtest builds a new fixture per test, so the constructor puts
// it back to 0 and no test inherits the theme an earlier one left behind.
class BackgroundTest : public UiTest {
 protected:
  BackgroundTest() { shiftingbg::currentbg = 0; }
  // Creates a background and puts it on the stage. Tests that check what creation alone does, or
  // that need another parent, call shiftingbg::create themselves.
  std::shared_ptr<shiftingbg::Background> make(const char* mode = "normal") {
    auto bg = shiftingbg::create({.mode = mode});
    stage().insert(bg);
    return bg;
  }
};

TEST_F(BackgroundTest, LayersOfTheNormalMode) {
  const std::size_t before = stage().numChildren();
  // Created but not inserted, so the child count further down shows that creation by itself adds
  // nothing to the stage.
  auto bg = shiftingbg::create();
  ASSERT_NE(bg->normalImage, nullptr);
  EXPECT_EQ(bg->normalImage->path(), "imgs/bg.jpg");
  EXPECT_DOUBLE_EQ(bg->normalImage->alpha, 1);
  EXPECT_EQ(bg->redImage->path(), "imgs/bgred.jpg");
  EXPECT_DOUBLE_EQ(bg->redImage->alpha, 0);
  EXPECT_EQ(bg->greyImage, nullptr);
  EXPECT_EQ(bg->flashWhite, nullptr);
  EXPECT_EQ(stage().numChildren(), before);  // nothing loose on the stage
  EXPECT_FALSE(bg->overlay->isVisible);
  EXPECT_EQ(bg->overlay->path(), "imgs/overlay.png");
  // Bottom up: normal, red, two ambiance copies, the glow layer, the overlay.
  ASSERT_EQ(bg->numChildren(), 6u);
  EXPECT_EQ(bg->child(0), bg->normalImage);
  EXPECT_EQ(bg->child(5), bg->overlay);
  // The two copies start 960 apart, one canvas height: the first centred on the canvas, the second
  // directly below it.
  EXPECT_DOUBLE_EQ(bg->ambiance1->y, 480);
  EXPECT_DOUBLE_EQ(bg->ambiance2->y, 1440);
}

TEST_F(BackgroundTest, LayersOfTheFrenzyMode) {
  auto bg = make("frenzy");
  EXPECT_EQ(bg->normalImage, nullptr);
  ASSERT_NE(bg->greyImage, nullptr);
  EXPECT_EQ(bg->greyImage->path(), "imgs/bg_gray.jpg");
  EXPECT_DOUBLE_EQ(bg->greyImage->alpha, 0);
  EXPECT_DOUBLE_EQ(bg->redImage->alpha, 0);
  ASSERT_NE(bg->flashWhite, nullptr);
  ASSERT_NE(bg->flashBlack, nullptr);
  // The flash rectangles hang on the stage beside the background, not inside it. They therefore
  // don't go away with its children, which is why removal has a test of its own.
  EXPECT_EQ(bg->flashWhite->parent(), &stage());
  EXPECT_EQ(bg->flashBlack->parent(), &stage());
  EXPECT_DOUBLE_EQ(bg->flashWhite->fill.r, 1);
  EXPECT_DOUBLE_EQ(bg->flashBlack->fill.r, 0);
  EXPECT_DOUBLE_EQ(bg->flashWhite->alpha, 0);
}

TEST_F(BackgroundTest, RemovingAFrenzyBackgroundTakesItsFlashAlong) {
  auto bg = make("frenzy");
  // Shared pointers taken before the removal keep both rectangles readable afterwards.
  auto white = bg->flashWhite;
  auto black = bg->flashBlack;
  bg->removeSelf();
  EXPECT_TRUE(white->destroyed());
  EXPECT_TRUE(black->destroyed());
  EXPECT_EQ(stage().indexOf(white.get()), -1);
}

TEST_F(BackgroundTest, TheAmbianceRisesAndWrapsOneCanvasApart) {
  auto bg = make();
  // The rise is 10 units per second: 95 ticks of 1000 ms take the copies from 480 and 1440 to -470
  // and 490.
  for (int i = 0; i < 95; ++i) bg->tick(1000);
  EXPECT_DOUBLE_EQ(bg->ambiance1->y, -470);
  EXPECT_DOUBLE_EQ(bg->ambiance2->y, 490);
  // The 96th tick brings the first copy to -480, fully above the canvas, and it jumps down by 1920
  // to 1440. The other is then at 480, so the two stay 960 apart and leave no gap.
  bg->tick(1000);
  EXPECT_DOUBLE_EQ(bg->ambiance1->y, 1440);
  EXPECT_DOUBLE_EQ(bg->ambiance2->y, 480);
  // Another 96 ticks move each copy 960 further; now the second one wraps, and the starting layout
  // is back.
  for (int i = 0; i < 96; ++i) bg->tick(1000);
  EXPECT_DOUBLE_EQ(bg->ambiance1->y, 480);
  EXPECT_DOUBLE_EQ(bg->ambiance2->y, 1440);
  bg->tick(33);
  EXPECT_NEAR(bg->ambiance1->y, 480 - 0.33, 1e-9);
}

TEST_F(BackgroundTest, TeleportFlashCurves) {
  struct Case {
    double r, white, black;
  };
  // The values follow quarter sine waves of length 0.33 with a peak of 0.3. White rises until 0.33
  // and is gone at 0.66; black starts at 0.33, peaks at 0.66 and then falls. At r = 0.5 white is
  // 0.3 * cos(pi/2 * 0.17/0.33) = 0.2070 and black the matching sine, 0.2171. A negative r gives
  // no flash.
  const Case cases[] = {{0, 0, 0},      {0.2, 0.2444, 0}, {0.33, 0.3, 0}, {0.5, 0.2070, 0.2171},
                        {0.66, 0, 0.3}, {0.9, 0, 0.1246}, {1.0, 0, 0},    {-0.1, 0, 0}};
  auto bg = make("frenzy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r);
    const auto f = shiftingbg::flashAlphas(c.r);
    EXPECT_NEAR(f.white, c.white, 5e-5);
    EXPECT_NEAR(f.black, c.black, 5e-5);
    bg->updateFlashTeleport(c.r);
    EXPECT_DOUBLE_EQ(bg->flashWhite->alpha, f.white);
    EXPECT_DOUBLE_EQ(bg->flashBlack->alpha, f.black);
  }
  bg->updateFlashTeleport(0.5);
  bg->hideFlashTeleport();
  EXPECT_DOUBLE_EQ(bg->flashWhite->alpha, 0);
  EXPECT_DOUBLE_EQ(bg->flashBlack->alpha, 0);
}

// In normal mode both flash pointers are null, so the two flash calls must cope with that and must
// not create the rectangles on demand.
TEST_F(BackgroundTest, ANormalBackgroundIgnoresTheFlash) {
  auto bg = make();
  const std::size_t before = stage().numChildren();
  bg->updateFlashTeleport(0.5);
  bg->hideFlashTeleport();
  EXPECT_EQ(stage().numChildren(), before);
  EXPECT_EQ(bg->flashWhite, nullptr);
}

TEST_F(BackgroundTest, ThemesSetAtOnceAndCrossfadeOverASecond) {
  struct Case {
    const char* mode;
    // A pointer to member function lets one loop run every theme method against both modes.
    void (shiftingbg::Background::*show)();
    int theme;
    double normal, red, grey;  // -1: the mode has no such picture
  };
  const Case cases[] = {
      {"normal", &shiftingbg::Background::showFrenzy, 1, 0, 1, -1},
      {"normal", &shiftingbg::Background::showEnder, 2, 0, 0, -1},  // black under the ambiance
      {"normal", &shiftingbg::Background::showNormal, 0, 1, 0, -1},
      {"frenzy", &shiftingbg::Background::showFrenzy, 1, -1, 1, 0},
      {"frenzy", &shiftingbg::Background::showEnder, 2, -1, 0, 1},
      {"frenzy", &shiftingbg::Background::showNormal, 0, -1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.theme));
    // 7 is no theme's number, so even showNormal, which stores 0, has to write the global for the
    // check to pass.
    shiftingbg::currentbg = 7;
    auto bg = make(c.mode);
    const double t0 = app_.nowMs();
    ((*bg).*c.show)();
    EXPECT_EQ(shiftingbg::currentbg, c.theme);  // before any frame
    runTo(t0, 500);
    if (c.red > 0) {
      EXPECT_GT(bg->redImage->alpha, 0.4);
    }
    if (c.red > 0) {
      EXPECT_LT(bg->redImage->alpha, 0.6);
    }
    runTo(t0, 1000);
    if (c.normal >= 0) {
      EXPECT_DOUBLE_EQ(bg->normalImage->alpha, c.normal);
    }
    EXPECT_DOUBLE_EQ(bg->redImage->alpha, c.red);
    if (c.grey >= 0) {
      EXPECT_DOUBLE_EQ(bg->greyImage->alpha, c.grey);
    }
    // A picture is missing exactly where the table says -1, which also justifies skipping its
    // alpha check above.
    EXPECT_EQ(bg->normalImage == nullptr, c.normal < 0);
    EXPECT_EQ(bg->greyImage == nullptr, c.grey < 0);
    bg->removeSelf();
  }
}

TEST_F(BackgroundTest, TheLastCrossfadeWins) {
  auto bg = make();
  const double t0 = app_.nowMs();
  bg->showFrenzy();
  runTo(t0, 300);
  bg->showNormal();
  EXPECT_EQ(shiftingbg::currentbg, 0);
  // 1400 ms lies past the end of both fades, 1000 for the first and 300 + 1000 for the second, so
  // a first fade still running would have left its mark on the alphas.
  runTo(t0, 1400);
  EXPECT_DOUBLE_EQ(bg->normalImage->alpha, 1);
  EXPECT_DOUBLE_EQ(bg->redImage->alpha, 0);
}

TEST_F(BackgroundTest, TheThemeOutlivesItsBackground) {
  auto bg = make();
  bg->showEnder();
  bg->removeSelf();
  bg.reset();
  EXPECT_EQ(shiftingbg::currentbg, 2);
  auto next = make();
  EXPECT_EQ(shiftingbg::currentbg, 2);
}

TEST_F(BackgroundTest, DriftingGlowsStartOnAnEdgeAndFadeOnTheWayToTheCentre) {
  auto bg = make();
  for (int i = 0; i < 12; ++i) bg->createGlowEffect();
  ASSERT_EQ(bg->glowLayer->numChildren(), 12u);
  int bigger = 0;
  for (const auto& g : bg->glowLayer->children()) {
    // One coordinate exactly on a border is enough; the other may lie anywhere along that edge.
    const bool onEdge = g->x == 0 || g->x == 640 || g->y == 0 || g->y == 960;
    EXPECT_TRUE(onEdge) << g->x << "," << g->y;
    EXPECT_TRUE(g->xScale == 1 || g->xScale == 1.5);
    bigger += g->xScale == 1.5;
  }
  // Both sizes have to turn up among the twelve glows.
  EXPECT_GT(bigger, 0);
  EXPECT_LT(bigger, 12);
  auto first = bg->glowLayer->child(0);
  const double t0 = app_.nowMs();
  // A glow travels for 15 seconds and fades during the last two: alpha is still 1 at 13000 ms, 0.5
  // at 14000, and at 15000 the glow leaves the layer.
  runTo(t0, 13000);
  EXPECT_DOUBLE_EQ(first->alpha, 1);
  runTo(t0, 14000);
  EXPECT_NEAR(first->alpha, 0.5, 1e-9);
  runTo(t0, 14950);
  EXPECT_EQ(bg->glowLayer->numChildren(), 12u);
  runTo(t0, 15000);
  // The pointer taken earlier keeps the glow readable after the layer has dropped it, so its end
  // point, the canvas centre, can be checked.
  EXPECT_DOUBLE_EQ(first->x, 320);
  EXPECT_DOUBLE_EQ(first->y, 480);
  EXPECT_EQ(bg->glowLayer->numChildren(), 0u);
}

TEST_F(BackgroundTest, InAScene) {
  Stagehand sh;
  stage().insert(sh.stagehandView());
  std::shared_ptr<shiftingbg::Background> bg;
  std::shared_ptr<eng::Rect> content;
  sh.registerScene("screen_frenzy", [&](const nlohmann::json&) {
    auto scene = Scene::make();
    bg = shiftingbg::create({.mode = "frenzy"});
    // The background goes in before the content, yet the flash must end up above that content, so
    // the index checks below fail if it merely keeps the background's place.
    scene->insert(bg);
    content = eng::Rect::make(scene.get(), 320, 480, 100, 100);
    return scene;
  });
  sh.changeScene("screen_frenzy");
  app_.advance(500);
  auto scene = sh.currentGroup();
  ASSERT_NE(scene, nullptr);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->flashWhite->parent(), scene.get());
  EXPECT_EQ(bg->flashBlack->parent(), scene.get());
  EXPECT_GT(scene->indexOf(bg->flashWhite.get()), scene->indexOf(content.get()));
  EXPECT_GT(scene->indexOf(bg->flashBlack.get()), scene->indexOf(content.get()));
}

// A window wider than the canvas: the full-screen pictures cover the margins.
class WideBackgroundTest : public UiTest {
 protected:
  WideBackgroundTest() : UiTest(720, 960) {}
};

TEST_F(WideBackgroundTest, PicturesSpanTheVisibleScreen) {
  auto bg = shiftingbg::create({.mode = "frenzy"});
  stage().insert(bg);
  ASSERT_DOUBLE_EQ(magicres::width(), 720);
  for (const auto& img : {bg->redImage, bg->greyImage}) {
    // A 720 wide window around the 640 wide canvas leaves 40 on each side, hence -40 to 680; the
    // height matches the canvas and has no margin.
    const eng::Box b = img->contentBounds();
    EXPECT_DOUBLE_EQ(b.xMin, -40);
    EXPECT_DOUBLE_EQ(b.xMax, 680);
    EXPECT_DOUBLE_EQ(b.yMin, 0);
    EXPECT_DOUBLE_EQ(b.yMax, 960);
    EXPECT_TRUE(img->isHitTestable);
  }
  EXPECT_DOUBLE_EQ(bg->flashWhite->contentBounds().xMin, -40);
  // The ambiance keeps its own size.
  EXPECT_DOUBLE_EQ(bg->ambiance1->width, 64);
}

TEST_F(BackgroundTest, TheBackgroundTakesTouchesAnywhereEvenWhenTransparent) {
  auto bg = make("frenzy");  // no normal picture, red and grey transparent
  int touches = 0;
  // The listener's result is true on every call, so it claims the touch; Began and Ended both
  // reach it, which makes two.
  bg->addTouchListener([&](const eng::TouchEvent&) { return ++touches > 0; });
  EXPECT_EQ(touch(eng::TouchPhase::Began, {5, 950}).claimedBy, bg.get());
  touch(eng::TouchPhase::Ended, {5, 950});
  EXPECT_EQ(touches, 2);
}

}  // namespace
