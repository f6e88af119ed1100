/*
 * Assembles the layered background, moves its ambiance copies and crossfades its theme pictures.
 * build() creates the pictures first, then the ambiance, glow layer and overlay; frenzy mode adds
 * two flash rectangles on the stage. The owner drives the motion through tick() and the flash
 * through updateFlashTeleport(), while crossfades and glows run on engine tweens. Because the
 * flash lies outside the group, the background has to remove it itself.
 */
#include "foundation/shiftingbg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"
#include "engine/tween.h"
#include "foundation/magicres.h"

namespace shiftingbg {

int currentbg = THEME_NORMAL;

namespace {

// The flash curves span two thirds of the timer each, a third apart.
constexpr double kFlashSpan = 0.66;
constexpr double kBlackStart = 0.33;

std::shared_ptr<eng::Image> fullScreenImage(eng::Group& parent, const char* path) {
  auto img = eng::Image::make(&parent, path, magicres::width(), magicres::height());
  img->x = magicres::CENTER_X;
  img->y = magicres::CENTER_Y;
  // The game screens take their play-field touches on the background, so
  // every part of it counts, transparent or not.
  img->isHitTestable = true;
  return img;
}

std::shared_ptr<eng::Rect> flashRect(double grey) {
  auto r = magicres::newFullScreenRect(nullptr);  // on the stage
  r->setFillColor(grey, grey, grey);
  r->alpha = 0;
  return r;
}

}  // namespace

// White peaks at r = 0.33 and black at 0.66. At 0.495 the curves cross, both at about 0.21.
// Black's sine ends at 0.99 and dips below zero after that, which the clamp turns into 0.
FlashAlphas flashAlphas(double r) {
  FlashAlphas f;
  if (r < kFlashSpan)
    f.white = std::max(0.0, FLASH_PEAK * std::sin(std::numbers::pi * r / kFlashSpan));
  if (r > kBlackStart)
    f.black = std::clamp(FLASH_PEAK * std::sin(std::numbers::pi * (r - kBlackStart) / kFlashSpan),
                         0.0, FLASH_PEAK);
  return f;
}

std::shared_ptr<Background> create(const Options& options) {
  auto bg = std::make_shared<Background>();
  bg->build(options);
  return bg;
}

void Background::build(const Options& options) {
  frenzy_ = options.mode == "frenzy";
  if (!frenzy_) normalImage = fullScreenImage(*this, NORMAL_IMAGE);
  redImage = fullScreenImage(*this, RED_IMAGE);
  redImage->alpha = 0;
  if (frenzy_) {
    greyImage = fullScreenImage(*this, GREY_IMAGE);
    // Both pictures of this mode start transparent, so neither shows until a crossfade picks one.
    greyImage->alpha = 0;
  }
  ambiance1 = eng::Image::make(this, AMBIANCE_IMAGE);
  ambiance1->x = magicres::CENTER_X;
  ambiance1->y = magicres::CENTER_Y;
  ambiance2 = eng::Image::make(this, AMBIANCE_IMAGE);
  ambiance2->x = magicres::CENTER_X;
  ambiance2->y = magicres::CENTER_Y + AMBIANCE_PITCH;
  glowLayer = eng::Group::make(this);
  overlay = eng::Image::make(this, OVERLAY_IMAGE);
  overlay->x = magicres::CENTER_X;
  overlay->y = magicres::CENTER_Y;
  overlay->isVisible = false;
  if (frenzy_) {
    flashWhite = flashRect(255);
    flashBlack = flashRect(0);
  }
}

Background::~Background() {
  dropFlash();
}

// Removes the flash as soon as the group is destroyed, even if someone still holds a pointer to
// the background and the destructor has yet to run.
void Background::onDestroy() {
  Group::onDestroy();
  dropFlash();
}

void Background::dropFlash() {
  // The flash lives outside the group but belongs to it.
  for (auto* r : {&flashWhite, &flashBlack}) {
    if (*r) (*r)->removeSelf();
    // Clearing the pointer makes the second call, from the destructor, do nothing.
    r->reset();
  }
}

void Background::tick(double dt) {
  // dt is in milliseconds: a 16 ms frame rises 0.16.
  const double rise = RISE_PER_SECOND * dt / 1000;
  ambiance1->y -= rise;
  ambiance2->y -= rise;
  // Placed from the other copy, not at a fixed height, so overshoot leaves no gap: with the copies
  // at -480.4 and 479.6, this one moves to 1439.6.
  if (ambiance1->y <= AMBIANCE_WRAP_Y) ambiance1->y = ambiance2->y + AMBIANCE_PITCH;
  if (ambiance2->y <= AMBIANCE_WRAP_Y) ambiance2->y = ambiance1->y + AMBIANCE_PITCH;
}

void Background::crossfadeTo(int theme) {
  currentbg = theme;
  // The order must match the theme constants, since the index is compared with the theme below.
  const std::shared_ptr<eng::Image> layers[] = {normalImage, redImage, greyImage};
  for (int i = 0; i < 3; ++i) {
    if (!layers[i]) continue;
    eng::TweenProps props;
    props.alpha = i == theme ? 1.0 : 0.0;
    eng::TweenOpts opts;
    opts.time = CROSSFADE_MS;
    eng::tweenTo(layers[i], props, opts);
  }
}

void Background::showNormal() {
  crossfadeTo(THEME_NORMAL);
}

void Background::showFrenzy() {
  crossfadeTo(THEME_FRENZY);
}

void Background::showEnder() {
  crossfadeTo(THEME_ENDER);
}

void Background::hideFlashTeleport() {
  // Both rectangles are made and dropped together, so testing one covers the other.
  if (!flashWhite) return;
  flashWhite->alpha = 0;
  flashBlack->alpha = 0;
}

void Background::updateFlashTeleport(double r) {
  if (!flashWhite) return;
  const FlashAlphas f = flashAlphas(r);
  flashWhite->alpha = f.white;
  flashBlack->alpha = f.black;
}

void Background::createGlowEffect() {
  eng::Rng& rng = eng::rng();
  auto glow = eng::Image::make(glowLayer.get(), GLOW_IMAGE);
  // Sides 1 and 2 are the left and right edges, 3 and 4 the top and bottom.
  const auto side = rng.integer(1, 4);
  const bool vertical = side <= 2;
  // The position along the chosen edge; side 2, for example, puts the glow at x = CANVAS_W with
  // this as its y.
  const auto along = static_cast<double>(rng.integer(
      0, static_cast<std::int64_t>(vertical ? magicres::CANVAS_H : magicres::CANVAS_W)));
  const bool far = side == 2 || side == 4;
  if (vertical) {
    glow->x = far ? magicres::CANVAS_W : 0;
    glow->y = along;
  } else {
    glow->x = along;
    glow->y = far ? magicres::CANVAS_H : 0;
  }
  if (rng.integer(1, 2) == 1) glow->setScale(1.5);

  eng::TweenProps travel;
  travel.x = magicres::CENTER_X;
  travel.y = magicres::CENTER_Y;
  eng::TweenOpts travelOpts;
  travelOpts.time = GLOW_TRAVEL_MS;
  travelOpts.ease = eng::Ease::OutQuad;
  // A weak pointer keeps the completion callback from holding the glow alive by itself.
  std::weak_ptr<eng::Node> weak = glow;
  travelOpts.onComplete = [weak] {
    if (auto g = weak.lock()) g->removeSelf();
  };
  eng::tweenTo(glow, travel, travelOpts);

  eng::TweenProps fade;
  fade.alpha = 0;
  eng::TweenOpts fadeOpts;
  fadeOpts.time = GLOW_FADE_MS;
  // The delay of 13000 plus the fade of 2000 equals the 15000 of travel, so the glow has faded out
  // by the time it is removed at the centre.
  fadeOpts.delay = GLOW_FADE_DELAY_MS;
  eng::tweenTo(glow, fade, fadeOpts);
}

}  // namespace shiftingbg
